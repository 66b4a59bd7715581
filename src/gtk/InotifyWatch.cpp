#include "gtk/InotifyWatch.h"

#include <glib-unix.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "shell/PathRules.h"

namespace twdesktop {

namespace {

// What may change a repository's state: an entry made, removed, renamed, written and closed, or
// its mode changed (git tracks the executable bit). A write not yet closed is not enough: an
// editor or a build writes a file in many pieces, and closing it is the change. Links are not
// followed, and a watch is set only on a folder.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                           IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                           IN_EXCL_UNLINK;

}  // namespace

TInotifyWatch::TInotifyWatch(size_t ABudget, TOnChange AOnChange)
    : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      FBudget(ABudget),
      FOnChange(std::move(AOnChange)) {
  // Without a descriptor (the user's instances are used up) nothing is watched; the refresh on
  // focus still works.
  if (FFd >= 0) {
    FSource = g_unix_fd_add_full(G_PRIORITY_DEFAULT, FFd, G_IO_IN, OnReadable, this, nullptr);
  }
}

TInotifyWatch::~TInotifyWatch() {
  if (FSource != 0) g_source_remove(FSource);
  // Closing the descriptor drops every watch at once.
  if (FFd >= 0) close(FFd);
}

std::optional<uint64_t> TInotifyWatch::MaxUserWatches() {
  gchar* Raw = nullptr;
  if (!g_file_get_contents("/proc/sys/fs/inotify/max_user_watches", &Raw, nullptr, nullptr)) {
    return std::nullopt;
  }
  g_autofree gchar* Text = Raw;
  gchar* End = nullptr;
  const guint64 Value = g_ascii_strtoull(Text, &End, 10);
  if (End == Text) return std::nullopt;
  return Value;
}

std::vector<TWatchedFolder> TInotifyWatch::Watched() const {
  std::vector<TWatchedFolder> Result;
  for (const auto& [Wd, Watch] : FByWd) Result.push_back({Watch.Path, Watch.Kind});
  return Result;
}

void TInotifyWatch::WatchTrees(const std::vector<std::string>& ATrees) {
  if (FFd < 0) return;
  bool Walk = ATrees != FTrees;
  if (!Walk && Count() < FBudget) {
    Walk = std::any_of(ATrees.begin(), ATrees.end(), [this](const std::string& ATree) {
      return !IsWatched(ATree) && g_file_test(ATree.c_str(), G_FILE_TEST_IS_DIR);
    });
  }
  if (!Walk) return;
  FTrees = ATrees;
  std::vector<TWatchedFolder> Start;
  for (const std::string& Tree : FTrees) Start.push_back({Tree, EWatchedKind::Tree});
  Plan(Start);
}

// The whole plan again, from the trees: what it no longer holds is dropped, what is new added.
void TInotifyWatch::Plan(const std::vector<TWatchedFolder>& AStart) {
  const std::vector<TWatchedFolder> Wanted = PlanWatches(AStart, FBudget);
  std::set<std::string> WantedPaths;
  for (const TWatchedFolder& Folder : Wanted) WantedPaths.insert(Folder.Path);
  std::vector<int> Dropped;
  for (const auto& [Path, Wd] : FByPath) {
    if (WantedPaths.count(Path) == 0) Dropped.push_back(Wd);
  }
  for (const int Wd : Dropped) {
    inotify_rm_watch(FFd, Wd);
    Forget(Wd);
  }
  Add(Wanted);
}

void TInotifyWatch::Clear() {
  for (const auto& [Wd, Watch] : FByWd) inotify_rm_watch(FFd, Wd);
  FByWd.clear();
  FByPath.clear();
  FTrees.clear();
}

void TInotifyWatch::Add(const std::vector<TWatchedFolder>& APlan) {
  for (const TWatchedFolder& Folder : APlan) {
    if (IsWatched(Folder.Path)) {
      FByWd[FByPath[Folder.Path]].Kind = Folder.Kind;
      continue;
    }
    if (Count() >= FBudget) return;
    const int Wd = inotify_add_watch(FFd, Folder.Path.c_str(), kMask);
    if (Wd < 0) {
      // The user's watches are used up: the folders still waiting are the deepest.
      if (errno == ENOSPC) return;
      continue;  // gone meanwhile, or not readable
    }
    // The same folder under another name (it was moved and its watch kept): one watch, this name.
    if (const auto Old = FByWd.find(Wd); Old != FByWd.end()) FByPath.erase(Old->second.Path);
    FByWd[Wd] = TWatch{Folder.Path, Folder.Kind};
    FByPath[Folder.Path] = Wd;
  }
}

void TInotifyWatch::RemoveUnder(const std::string& APath) {
  const std::string Below = APath + "/";
  std::vector<int> Gone;
  if (const auto It = FByPath.find(APath); It != FByPath.end()) Gone.push_back(It->second);
  for (auto It = FByPath.lower_bound(Below);
       It != FByPath.end() && It->first.compare(0, Below.size(), Below) == 0; ++It) {
    Gone.push_back(It->second);
  }
  for (const int Wd : Gone) {
    inotify_rm_watch(FFd, Wd);
    Forget(Wd);
  }
}

void TInotifyWatch::Forget(int AWd) {
  const auto It = FByWd.find(AWd);
  if (It == FByWd.end()) return;
  if (const auto Path = FByPath.find(It->second.Path);
      Path != FByPath.end() && Path->second == AWd) {
    FByPath.erase(Path);
  }
  FByWd.erase(It);
}

void TInotifyWatch::ReadEvents() {
  if (FFd < 0) return;
  alignas(inotify_event) char Buffer[64 * 1024];
  while (true) {
    const ssize_t Got = read(FFd, Buffer, sizeof Buffer);
    if (Got <= 0) return;  // EAGAIN: nothing more for now
    const auto End = static_cast<size_t>(Got);
    for (size_t At = 0; At + sizeof(inotify_event) <= End;) {
      inotify_event Event{};
      std::memcpy(&Event, Buffer + At, sizeof Event);
      const size_t Size = sizeof(inotify_event) + Event.len;
      if (At + Size > End) return;
      // The name follows the header, padded with NULs.
      const char* Name = Buffer + At + sizeof(inotify_event);
      Handle(Event, std::string_view(Name, strnlen(Name, Event.len)));
      At += Size;
    }
  }
}

void TInotifyWatch::Handle(const inotify_event& AEvent, std::string_view AName) {
  if ((AEvent.mask & IN_Q_OVERFLOW) != 0) {
    // Changes were lost, folders made among them too: walk again, and take it as a change.
    const std::vector<std::string> Trees = FTrees;
    FTrees.clear();
    WatchTrees(Trees);
    FOnChange(EWatchedKind::Tree, "");
    return;
  }
  const auto It = FByWd.find(AEvent.wd);
  if (It == FByWd.end()) return;  // a watch dropped already; its last events still come
  const TWatch Watch = It->second;
  if ((AEvent.mask & IN_IGNORED) != 0) {
    // The kernel dropped the watch: the folder is gone.
    Forget(AEvent.wd);
    return;
  }
  if ((AEvent.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
    // Gone, or moved to where its old name no longer leads; its parent, if watched, says so too.
    RemoveUnder(Watch.Path);
    FOnChange(Watch.Kind, "");
    return;
  }
  if ((AEvent.mask & IN_ISDIR) != 0 && !AName.empty()) {
    const std::string Folder = JoinedPath(Watch.Path, AName, kPosixPaths);
    // A folder moved away keeps its watches under names that no longer lead to it.
    if ((AEvent.mask & IN_MOVED_FROM) != 0) RemoveUnder(Folder);
    if ((AEvent.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && Count() < FBudget) {
      if (const std::optional<EWatchedKind> Kind = SubfolderKind(Watch.Kind, AName)) {
        // What it holds already (made in one go, or moved in whole) is walked with it.
        Add(PlanWatches({{Folder, *Kind}}, FBudget - Count(),
                        [this](const std::string& APath) { return IsWatched(APath); }));
      }
    }
  }
  FOnChange(Watch.Kind, AName);
}

gboolean TInotifyWatch::OnReadable(gint, GIOCondition, gpointer ASelf) {
  static_cast<TInotifyWatch*>(ASelf)->ReadEvents();
  return G_SOURCE_CONTINUE;
}

}  // namespace twdesktop

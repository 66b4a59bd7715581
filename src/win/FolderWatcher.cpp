/*
 * Turns a list of folders into watch roots, sorts changed paths into news, and runs one
 * completion-port thread that watches each root with a recursive ReadDirectoryChangesW. WatchOnly
 * opens and issues watches under FMutex on the caller's thread. Run, on the watcher's thread,
 * takes each completion, finds its watch by OVERLAPPED address, reads the entries, issues the read
 * again, and calls the callback outside the lock. A cancelled watch stays in FWatches until its
 * last completion arrives; the destructor waits on FGone for the map to empty, then posts kLeave
 * and joins.
 */
#include "win/FolderWatcher.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <utility>

#include "shell/WatchFolders.h"
#include "win/WideText.h"

namespace twdesktop {

namespace {

// The completion keys: a watch's completion (found by its OVERLAPPED), and the packet that ends
// the thread.
constexpr ULONG_PTR kWatchKey = 1;
// Posted by the destructor with a null OVERLAPPED; Run returns on it before looking at anything
// else.
constexpr ULONG_PTR kLeave = 2;

constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                           FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

bool IsSeparator(char AChar) {
  return AChar == '/' || AChar == '\\';
}

// AInner lies below AOuter.
bool IsBelow(std::string_view AInner, std::string_view AOuter) {
  while (!AOuter.empty() && IsSeparator(AOuter.back())) AOuter.remove_suffix(1);
  // Trailing separators of AOuter are stripped first, so "C:\ws/a/" covers "C:\ws/a/.git". For
  // "C:\ws/core-ui" against "C:\ws/core", the prefix matches but the next character is '-', so it
  // is not below. The size test needs at least one character after the separator, so a folder is
  // never below itself.
  return AInner.size() > AOuter.size() + 1 && AInner.substr(0, AOuter.size()) == AOuter &&
         IsSeparator(AInner[AOuter.size()]);
}

}  // namespace

std::vector<std::string> WatchRoots(const std::vector<std::string>& AFolders) {
  std::vector<std::string> Roots;
  for (const std::string& Folder : AFolders) {
    // The covered check runs against every given folder, later ones included, so the outer folder
    // may come after its inner ones.
    if (Folder.empty() || std::find(Roots.begin(), Roots.end(), Folder) != Roots.end()) continue;
    const bool Covered = std::any_of(AFolders.begin(), AFolders.end(),
                                     [&](const std::string& A) { return IsBelow(Folder, A); });
    if (!Covered) Roots.push_back(Folder);
  }
  return Roots;
}

std::optional<EFolderNews> NewsOf(const std::vector<std::wstring_view>& ARelativePaths) {
  std::optional<EFolderNews> News;
  for (const std::wstring_view Path : ARelativePaths) {
    const std::string Utf8 = Utf8FromWide(Path);
    const std::optional<TTreeChange> Change = ChangeInTree(Utf8);
    // Whether a status read runs is for the main thread to tell.
    if (!Change || !ChangeCounts(Change->Kind, Change->Name, false)) continue;
    // A change in the tree ends the scan at once; GitOnly is the answer only when no counted
    // change touched the tree.
    if (Change->Kind == EWatchedKind::Tree) return EFolderNews::WorkingTree;
    News = EFolderNews::GitOnly;
  }
  return News;
}

// One watched folder. The system writes into Buffer and signals through Overlapped until the
// watch is cancelled and its last completion has arrived; only then may it be freed.
struct TFolderWatcher::TWatch {
  std::string Folder;
  HANDLE Directory = INVALID_HANDLE_VALUE;
  OVERLAPPED Overlapped{};
  bool Cancelled = false;
  // ReadDirectoryChangesW needs a DWORD-aligned buffer. When a batch does not fit, the completion
  // carries zero bytes.
  alignas(DWORD) std::byte Buffer[16 * 1024];
};

TFolderWatcher::TFolderWatcher(TOnChange AOnChange)
    : FOnChange(std::move(AOnChange)),
      FPort(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1)) {
  // Without a port there is no thread, and every method that needs the port returns early.
  if (FPort != nullptr) FThread = std::thread([this] { Run(); });
}

TFolderWatcher::~TFolderWatcher() {
  if (FPort == nullptr) return;
  bool AllGone = false;
  {
    std::unique_lock Lock(FMutex);
    for (auto& [Key, Watch] : FWatches) Cancel(*Watch);
    // The system answers every cancelled watch; until it has, their buffers are its.
    AllGone = FGone.wait_for(Lock, std::chrono::seconds(5), [this] { return FWatches.empty(); });
  }
  ::PostQueuedCompletionStatus(FPort, 0, kLeave, nullptr);
  FThread.join();
  if (!AllGone) {
    // The system never answered: its buffers are left to it rather than freed under it.
    for (auto& [Key, Watch] : FWatches) static_cast<void>(Watch.release());
  }
  ::CloseHandle(FPort);
}

void TFolderWatcher::WatchOnly(const std::vector<std::string>& AFolders) {
  if (FPort == nullptr) return;
  const std::set<std::string> Wanted(AFolders.begin(), AFolders.end());
  std::lock_guard Lock(FMutex);
  std::set<std::string> Watched;
  for (auto& [Key, Watch] : FWatches) {
    if (Watch->Cancelled) continue;
    // Watches already cancelled are skipped, so a folder that is wanted again gets a fresh watch.
    // Keys are OVERLAPPED addresses, so the old and new watches can sit in the map side by side.
    if (Wanted.count(Watch->Folder) == 0) {
      Cancel(*Watch);
    } else {
      Watched.insert(Watch->Folder);
    }
  }
  for (const std::string& Folder : Wanted) {
    if (Watched.count(Folder) != 0) continue;
    const std::optional<std::wstring> Path = WideFromUtf8(Folder);
    // A folder that cannot be converted, opened or issued is dropped without notice, and Count
    // does not include it.
    if (!Path) continue;
    auto Watch = std::make_unique<TWatch>();
    Watch->Folder = Folder;
    Watch->Directory = ::CreateFileW(
        Path->c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (Watch->Directory == INVALID_HANDLE_VALUE) continue;
    if (::CreateIoCompletionPort(Watch->Directory, FPort, kWatchKey, 0) == nullptr ||
        !Issue(*Watch)) {
      ::CloseHandle(Watch->Directory);
      continue;
    }
    // The key is taken before the move; it stays valid because the TWatch lives on the heap.
    const OVERLAPPED* Key = &Watch->Overlapped;
    FWatches.emplace(Key, std::move(Watch));
  }
}

size_t TFolderWatcher::Count() const {
  std::lock_guard Lock(FMutex);
  return static_cast<size_t>(
      std::count_if(FWatches.begin(), FWatches.end(),
                    [](const auto& AEntry) { return !AEntry.second->Cancelled; }));
}

void TFolderWatcher::Cancel(TWatch& AWatch) {
  if (AWatch.Cancelled) return;
  AWatch.Cancelled = true;
  ::CancelIoEx(AWatch.Directory, &AWatch.Overlapped);
  ::CloseHandle(AWatch.Directory);
  AWatch.Directory = INVALID_HANDLE_VALUE;
}

bool TFolderWatcher::Issue(TWatch& AWatch) {
  AWatch.Overlapped = OVERLAPPED{};
  return ::ReadDirectoryChangesW(AWatch.Directory, AWatch.Buffer, sizeof AWatch.Buffer, TRUE,
                                 kChanges, nullptr, &AWatch.Overlapped, nullptr) != FALSE;
}

void TFolderWatcher::Run() {
  for (;;) {
    DWORD Bytes = 0;
    ULONG_PTR Key = 0;
    OVERLAPPED* Overlapped = nullptr;
    // Ok is false for an aborted read, for example after a cancel or when the folder was removed.
    const bool Ok = ::GetQueuedCompletionStatus(FPort, &Bytes, &Key, &Overlapped, INFINITE) != 0;
    if (Key == kLeave) return;
    if (Key != kWatchKey || Overlapped == nullptr) continue;

    std::optional<EFolderNews> News;
    {
      std::lock_guard Lock(FMutex);
      const auto Found = FWatches.find(Overlapped);
      // A completion for a watch that was already erased is ignored.
      if (Found == FWatches.end()) continue;
      TWatch& Watch = *Found->second;
      if (Watch.Cancelled || !Ok) {
        // Cancelled, or the folder went away: the system is done with this watch.
        if (!Watch.Cancelled) ::CloseHandle(Watch.Directory);
        FWatches.erase(Found);
        if (FWatches.empty()) FGone.notify_all();
        continue;
      }
      if (Bytes == 0) {
        // More changed than the buffer could tell: anything may have.
        News = EFolderNews::WorkingTree;
      } else {
        std::vector<std::wstring_view> Paths;
        const std::byte* Entry = Watch.Buffer;
        for (;;) {
          const auto* Info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(Entry);
          // FileNameLength counts bytes, and the name has no terminator. The views point into
          // Buffer, so NewsOf must run before Issue hands the buffer back.
          Paths.emplace_back(Info->FileName, Info->FileNameLength / sizeof(wchar_t));
          if (Info->NextEntryOffset == 0) break;
          Entry += Info->NextEntryOffset;
        }
        News = NewsOf(Paths);
      }
      if (!Issue(Watch)) {
        ::CloseHandle(Watch.Directory);
        FWatches.erase(Found);
        if (FWatches.empty()) FGone.notify_all();
      }
    }
    // The callback runs after the lock is released, so it does not run while FMutex is held.
    if (News && FOnChange) FOnChange(*News);
  }
}

}  // namespace twdesktop

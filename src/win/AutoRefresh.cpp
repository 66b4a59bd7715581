/*
 * Turns folder changes and window activation into throttled refreshes of the shown graph. A
 * watcher reports news, possibly off the main thread, by setting atomic flags and posting one
 * message to a hidden message-only window. That window's procedure runs FilesChanged and Fire on
 * the main thread. TRefreshThrottle decides when a refresh is due, a single timer waits for that
 * moment, and Fire calls the refresh callback. GraphShown supplies the folders to watch, and
 * SetOn(false) drops the watches, the timer and the throttle's state.
 */
#include "win/AutoRefresh.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include "shell/WatchFolders.h"
#include "win/WideText.h"
#include "win/WindowCasts.h"

namespace twdesktop {

namespace {

constexpr const wchar_t* kClassName = L"TwdAutoRefresh";
constexpr UINT_PTR kTimerId = 1;
// Private message that carries folder news to the window's thread.
constexpr UINT kFilesChanged = WM_APP + 3;

bool IsFolder(const std::string& APath) {
  const std::optional<std::wstring> Wide = WideFromUtf8(APath);
  if (!Wide) return false;
  const DWORD Attributes = ::GetFileAttributesW(Wide->c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

TWinAutoRefresh::TWinAutoRefresh(std::function<bool()> ARefreshShownIfIdle,
                                 std::function<bool()> AStatusReadRuns, std::string AStartFolder,
                                 bool AOn, std::function<TClock::time_point()> ANow)
    : FRefreshShownIfIdle(std::move(ARefreshShownIfIdle)),
      FStatusReadRuns(std::move(AStatusReadRuns)),
      FStartFolder(std::move(AStartFolder)),
      FOn(AOn),
      FNow(std::move(ANow)),
      FWatcher([this](EFolderNews ANews) { FolderNews(ANews); }) {
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof Class;
  Class.lpfnWndProc = &WindowProc;
  Class.hInstance = ::GetModuleHandleW(nullptr);
  Class.lpszClassName = kClassName;
  ::RegisterClassExW(&Class);
  FWindow = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              Class.hInstance, nullptr);
  // Lets WindowProc find this object from the window handle.
  SetWindowOwner(FWindow, this);
}

TWinAutoRefresh::~TWinAutoRefresh() {
  // Stops the watcher first, so no news is posted to a window that is about to be destroyed.
  FWatcher.WatchOnly({});
  if (FWindow != nullptr) {
    ::KillTimer(FWindow, kTimerId);
    // Cleared before destruction so any later message falls through to DefWindowProcW.
    SetWindowOwner<TWinAutoRefresh>(FWindow, nullptr);
    ::DestroyWindow(FWindow);
  }
}

TWinAutoRefresh::TClock::time_point TWinAutoRefresh::Now() const {
  return FNow ? FNow() : TClock::now();
}

void TWinAutoRefresh::SetOn(bool AOn) {
  FOn = AOn;
  if (FOn) {
    Watch();
    return;
  }
  FWatcher.WatchOnly({});
  ::KillTimer(FWindow, kTimerId);
  FTimerSet = false;
  // A fresh throttle forgets any pending due time, so turning the switch back on starts clean.
  FThrottle = TRefreshThrottle();
}

void TWinAutoRefresh::GraphShown(const std::optional<std::string>& AFolder,
                                 const std::string& AStatusJson) {
  // nullopt clears the list, and an empty folder stands for the start folder: GraphShown("", json)
  // reads the trees under FStartFolder.
  FWanted = AFolder ? RepositoryTrees(AFolder->empty() ? FStartFolder : *AFolder, AStatusJson)
                    : std::vector<std::string>();
  if (FOn) Watch();
}

void TWinAutoRefresh::WindowActivated(bool AActive) {
  if (!AActive) {
    // Focus loss is recorded even while the switch is off.
    FThrottle.FocusLost(Now());
    return;
  }
  if (!FOn) return;
  FThrottle.FocusGained(Now());
  Schedule();
}

// A repository not cloned yet has no folder; it is looked at again with the next graph, which
// follows the clone that makes it.
void TWinAutoRefresh::Watch() {
  std::vector<std::string> Existing;
  std::copy_if(FWanted.begin(), FWanted.end(), std::back_inserter(Existing), IsFolder);
  FWatcher.WatchOnly(WatchRoots(Existing));
}

// The exchange posts at most one message until FilesChanged clears the flag, however much news
// arrives.
void TWinAutoRefresh::FolderNews(EFolderNews ANews) {
  (ANews == EFolderNews::WorkingTree ? FTreeNews : FGitNews) = true;
  // Only a message crosses to the main thread.
  if (!FChangePosted.exchange(true)) ::PostMessageW(FWindow, kFilesChanged, 0, 0);
}

void TWinAutoRefresh::FilesChanged() {
  // Cleared before the flags are read, so news arriving meanwhile posts a new message.
  FChangePosted = false;
  const bool Tree = FTreeNews.exchange(false);
  const bool Git = FGitNews.exchange(false);
  // Working-tree news always counts; git-only news counts only when no status read runs (Tree
  // false, Git true, read running gives false).
  const bool Counts = Tree || (Git && !(FStatusReadRuns && FStatusReadRuns()));
  if (!FOn || !Counts) return;
  FThrottle.FilesChanged(Now());
  Schedule();
}

void TWinAutoRefresh::Schedule() {
  // One timer at a time; Fire clears FTimerSet and reschedules.
  if (FTimerSet || !FOn) return;
  const auto Due = FThrottle.DueAt();
  if (!Due) return;
  // A due time 1.2 ms ahead waits 2 ms; a past due time waits 0.
  const auto Wait = std::max(std::chrono::milliseconds(0),
                             std::chrono::ceil<std::chrono::milliseconds>(*Due - Now()));
  FTimerSet = ::SetTimer(FWindow, kTimerId, static_cast<UINT>(Wait.count()), nullptr) != 0;
}

void TWinAutoRefresh::Fire() {
  ::KillTimer(FWindow, kTimerId);
  FTimerSet = false;
  const auto Due = FThrottle.DueAt();
  if (!FOn || !Due) return;
  if (*Due <= Now()) {
    // A false result (refresh not done) is reported as deferred, and Schedule then waits for the
    // throttle's next due time.
    if (FRefreshShownIfIdle && FRefreshShownIfIdle()) {
      FThrottle.Refreshed(Now());
    } else {
      FThrottle.Deferred(Now());
    }
  }
  Schedule();
}

LRESULT CALLBACK TWinAutoRefresh::WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam,
                                             LPARAM ALParam) {
  auto* Self = WindowOwner<TWinAutoRefresh>(AWindow);
  if (Self != nullptr) {
    if (AMessage == WM_TIMER && AWParam == kTimerId) {
      Self->Fire();
      return 0;
    }
    if (AMessage == kFilesChanged) {
      Self->FilesChanged();
      return 0;
    }
  }
  return ::DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
}

}  // namespace twdesktop

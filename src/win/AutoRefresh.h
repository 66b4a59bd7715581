#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "view/RefreshThrottle.h"
#include "win/FolderWatcher.h"

namespace twdesktop {

// Reads the shown workspace again when the window comes back to the front after it was away
// for a while, or when files change in the shown workspace's repositories, through
// ARefreshShownIfIdle (the frame's TTarnwickFrame::RefreshShownIfIdle, which refuses while that
// workspace is read or changed already). How often follows TRefreshThrottle, as on Linux.
// Which folders are watched follows each graph the page is given (WatchFolders): each
// repository's working tree with everything below it, its .git included, one watch each. A
// change in git's own folders counts only while no status read runs (AStatusReadRuns): the
// read writes there itself, and counting that would make every read ask for the next. Main
// thread only, but for FolderNews; the timer and the watcher's news arrive on a message-only
// window of its own.
class TWinAutoRefresh {
 public:
  using TClock = TRefreshThrottle::TClock;

  // AStartFolder: the folder the program started in, where the start workspace's commands run.
  // ANow: the clock (the steady clock when empty).
  TWinAutoRefresh(std::function<bool()> ARefreshShownIfIdle, std::function<bool()> AStatusReadRuns,
                  std::string AStartFolder, bool AOn,
                  std::function<TClock::time_point()> ANow = {});
  ~TWinAutoRefresh();
  TWinAutoRefresh(const TWinAutoRefresh&) = delete;
  TWinAutoRefresh& operator=(const TWinAutoRefresh&) = delete;

  // Off: no folder is watched and the window's activation changes nothing.
  void SetOn(bool AOn);
  // A graph was shown: watch its repositories (none when its folder is unknown here).
  void GraphShown(const std::optional<std::string>& AFolder, const std::string& AStatusJson);
  // The window was activated or deactivated (WM_ACTIVATE).
  void WindowActivated(bool AActive);
  // What the watcher saw, from its thread or any other: a burst of news costs the main thread
  // one message.
  void FolderNews(EFolderNews ANews);

  size_t WatchCount() const { return FWatcher.Count(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);
  TClock::time_point Now() const;
  void Watch();
  void Schedule();
  void Fire();
  void FilesChanged();

  std::function<bool()> FRefreshShownIfIdle;
  std::function<bool()> FStatusReadRuns;
  std::string FStartFolder;
  bool FOn;
  std::function<TClock::time_point()> FNow;
  HWND FWindow = nullptr;
  bool FTimerSet = false;
  TRefreshThrottle FThrottle;
  std::vector<std::string> FWanted;  // the folders of the graph shown last
  // Set when news was posted that the window has not read yet, and what that news holds.
  std::atomic<bool> FChangePosted{false};
  std::atomic<bool> FTreeNews{false};
  std::atomic<bool> FGitNews{false};
  TFolderWatcher FWatcher;  // last: its thread ends before the rest goes
};

}  // namespace twdesktop

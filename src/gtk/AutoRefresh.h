#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gtk/InotifyWatch.h"
#include "view/RefreshThrottle.h"
#include "view/TarnwickFrame.h"

namespace twdesktop {

// Reads the shown workspace again when its files change or the window comes back to the
// front, through the frame, which refuses while that workspace is read or changed already.
// Which folders are watched follows each graph the page is given (RepositoryTrees, watched by
// TInotifyWatch); how often it refreshes follows TRefreshThrottle, which also hears of every
// graph shown, so that a read the user or a change started answers the changes before it.
// Main thread only.
class TAutoRefresh {
 public:
  // AStartFolder: the folder the program started in, where the start workspace's commands run.
  TAutoRefresh(GtkWindow* AWindow, TTarnwickFrame& AFrame, std::string AStartFolder, bool AOn);
  ~TAutoRefresh();
  TAutoRefresh(const TAutoRefresh&) = delete;
  TAutoRefresh& operator=(const TAutoRefresh&) = delete;

  // Off: no folder is watched and the focus changes nothing.
  void SetOn(bool AOn);
  // A graph was shown: it answers what asked before its read started; its repositories are
  // watched (none when its folder is unknown here).
  void GraphShown(const std::optional<std::string>& AFolder, const std::string& AStatusJson);

  size_t WatchCount() const { return FWatch.Count(); }

 private:
  void FilesChanged(EWatchedKind AKind, std::string_view AName);
  void Schedule();
  void Fire();
  static gboolean OnFocusIn(GtkWidget* AWindow, GdkEventFocus* AEvent, gpointer ASelf);
  static gboolean OnFocusOut(GtkWidget* AWindow, GdkEventFocus* AEvent, gpointer ASelf);
  static gboolean OnTimer(gpointer ASelf);

  GtkWindow* FWindow;
  TTarnwickFrame& FFrame;
  std::string FStartFolder;
  bool FOn;
  std::vector<std::string> FTrees;  // the working trees of the graph shown last
  TInotifyWatch FWatch;
  TRefreshThrottle FThrottle;
  TStatusReadStarts FReadStarts;
  guint FTimer = 0;
  gulong FFocusInHandler = 0;
  gulong FFocusOutHandler = 0;
};

}  // namespace twdesktop

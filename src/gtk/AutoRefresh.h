#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <map>
#include <optional>
#include <string>

#include "gtk/GObjectPtr.h"
#include "view/RefreshThrottle.h"
#include "view/TarnwickFrame.h"

namespace twdesktop {

// Reads the shown workspace again when its files change or the window comes back to the
// front, through the frame, which refuses while that workspace is read or changed already.
// Which folders are watched follows each graph the page is given (WatchFolders); how often it
// refreshes follows TRefreshThrottle. Main thread only.
class TAutoRefresh {
 public:
  // AStartFolder: the folder the program started in, where the start workspace's commands run.
  TAutoRefresh(GtkWindow* AWindow, TTarnwickFrame& AFrame, std::string AStartFolder, bool AOn);
  ~TAutoRefresh();
  TAutoRefresh(const TAutoRefresh&) = delete;
  TAutoRefresh& operator=(const TAutoRefresh&) = delete;

  // Off: no folder is watched and the focus changes nothing.
  void SetOn(bool AOn);
  // A graph was shown: watch its repositories (none when its folder is unknown here).
  void GraphShown(const std::optional<std::string>& AFolder, const std::string& AStatusJson);

  size_t WatchCount() const { return FMonitors.size(); }

 private:
  void Watch();
  void Unwatch();
  void Schedule();
  void Fire();
  static void OnFileChanged(GFileMonitor* AMonitor, GFile* AFile, GFile* AOther,
                            GFileMonitorEvent AEvent, gpointer ASelf);
  static gboolean OnFocusIn(GtkWidget* AWindow, GdkEventFocus* AEvent, gpointer ASelf);
  static gboolean OnFocusOut(GtkWidget* AWindow, GdkEventFocus* AEvent, gpointer ASelf);
  static gboolean OnTimer(gpointer ASelf);

  GtkWindow* FWindow;
  TTarnwickFrame& FFrame;
  std::string FStartFolder;
  bool FOn;
  std::vector<std::string> FWanted;  // the folders of the graph shown last
  std::map<std::string, GObjectPtr<GFileMonitor>> FMonitors;
  TRefreshThrottle FThrottle;
  guint FTimer = 0;
  gulong FFocusInHandler = 0;
  gulong FFocusOutHandler = 0;
};

}  // namespace twdesktop

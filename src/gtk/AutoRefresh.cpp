#include "gtk/AutoRefresh.h"

#include <algorithm>
#include <set>

#include "shell/WatchFolders.h"

namespace twdesktop {

namespace {

TRefreshThrottle::TClock::time_point Now() {
  return TRefreshThrottle::TClock::now();
}

// git writes a lock file beside whatever it is about to change, then renames it over; the
// rename is the change, the lock alone is none. Our own status runs take such locks too.
bool IsNoise(GFile* AFile) {
  if (AFile == nullptr) return true;
  g_autofree gchar* Name = g_file_get_basename(AFile);
  if (Name == nullptr) return true;
  return g_str_has_suffix(Name, ".lock") != FALSE;
}

}  // namespace

TAutoRefresh::TAutoRefresh(GtkWindow* AWindow, TTarnwickFrame& AFrame, std::string AStartFolder,
                           bool AOn)
    : FWindow(AWindow), FFrame(AFrame), FStartFolder(std::move(AStartFolder)), FOn(AOn) {
  FFocusInHandler = g_signal_connect(AWindow, "focus-in-event", G_CALLBACK(OnFocusIn), this);
  FFocusOutHandler = g_signal_connect(AWindow, "focus-out-event", G_CALLBACK(OnFocusOut), this);
}

TAutoRefresh::~TAutoRefresh() {
  g_signal_handler_disconnect(FWindow, FFocusInHandler);
  g_signal_handler_disconnect(FWindow, FFocusOutHandler);
  if (FTimer != 0) g_source_remove(FTimer);
  Unwatch();
}

void TAutoRefresh::SetOn(bool AOn) {
  FOn = AOn;
  if (!FOn) {
    Unwatch();
    if (FTimer != 0) g_source_remove(FTimer);
    FTimer = 0;
    FThrottle = TRefreshThrottle();
    return;
  }
  Watch();
}

void TAutoRefresh::GraphShown(const std::optional<std::string>& AFolder,
                              const std::string& AStatusJson) {
  FWanted = AFolder ? WatchFolders(AFolder->empty() ? FStartFolder : *AFolder, AStatusJson)
                    : std::vector<std::string>();
  if (FOn) Watch();
}

// Every graph shown asks for its folders again; only the difference is watched anew, so a
// refresh of an unchanged workspace costs no system call beyond a look at which folders exist.
void TAutoRefresh::Watch() {
  std::set<std::string> Keep;
  for (const std::string& Folder : FWanted) {
    // A missing repository has no folder yet; GLib would poll for it. It is looked at again
    // with the next graph, which follows the clone that makes it.
    if (g_file_test(Folder.c_str(), G_FILE_TEST_IS_DIR)) Keep.insert(Folder);
  }
  for (auto It = FMonitors.begin(); It != FMonitors.end();) {
    It = Keep.count(It->first) != 0 ? std::next(It) : FMonitors.erase(It);
  }
  for (const std::string& Folder : Keep) {
    if (FMonitors.count(Folder) != 0) continue;
    GObjectPtr<GFile> File(g_file_new_for_path(Folder.c_str()));
    GFileMonitor* Monitor =
        g_file_monitor_directory(File.get(), G_FILE_MONITOR_NONE, nullptr, nullptr);
    if (Monitor == nullptr) continue;
    g_signal_connect(Monitor, "changed", G_CALLBACK(OnFileChanged), this);
    FMonitors.emplace(Folder, GObjectPtr<GFileMonitor>(Monitor));
  }
}

void TAutoRefresh::Unwatch() {
  // Disconnect before the monitors go: a cancelled monitor may still emit its last events.
  for (auto& [Folder, Monitor] : FMonitors) {
    g_signal_handlers_disconnect_by_data(Monitor.get(), this);
    g_file_monitor_cancel(Monitor.get());
  }
  FMonitors.clear();
}

void TAutoRefresh::Schedule() {
  if (FTimer != 0 || !FOn) return;
  const auto Due = FThrottle.DueAt();
  if (!Due) return;
  const auto Wait = std::max(std::chrono::milliseconds(0),
                             std::chrono::ceil<std::chrono::milliseconds>(*Due - Now()));
  FTimer = g_timeout_add(static_cast<guint>(Wait.count()), OnTimer, this);
}

void TAutoRefresh::Fire() {
  const auto Due = FThrottle.DueAt();
  if (!FOn || !Due) return;
  if (*Due <= Now()) {
    if (FFrame.RefreshShownIfIdle()) {
      FThrottle.Refreshed(Now());
    } else {
      FThrottle.Deferred(Now());
    }
  }
  Schedule();
}

void TAutoRefresh::OnFileChanged(GFileMonitor*, GFile* AFile, GFile*, GFileMonitorEvent,
                                 gpointer ASelf) {
  auto* Self = static_cast<TAutoRefresh*>(ASelf);
  if (!Self->FOn || IsNoise(AFile)) return;
  Self->FThrottle.FilesChanged(Now());
  Self->Schedule();
}

gboolean TAutoRefresh::OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer ASelf) {
  auto* Self = static_cast<TAutoRefresh*>(ASelf);
  if (!Self->FOn) return FALSE;
  Self->FThrottle.FocusGained(Now());
  Self->Schedule();
  return FALSE;
}

gboolean TAutoRefresh::OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer ASelf) {
  static_cast<TAutoRefresh*>(ASelf)->FThrottle.FocusLost(Now());
  return FALSE;
}

gboolean TAutoRefresh::OnTimer(gpointer ASelf) {
  auto* Self = static_cast<TAutoRefresh*>(ASelf);
  Self->FTimer = 0;
  Self->Fire();
  return G_SOURCE_REMOVE;
}

}  // namespace twdesktop

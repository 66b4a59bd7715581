/*
 * Connects file watches, window focus signals and one GLib timeout to a TRefreshThrottle. File
 * changes, focus gains and shown graphs are reported to the throttle, and Schedule arms at most
 * one timeout (FTimer, zero when none is pending) for the throttle's due time. When the timeout
 * fires, Fire asks the frame to refresh if it is idle and tells the throttle whether it did.
 * FReadStarts records when status reads begin, so that a shown graph can tell the throttle which
 * changes its read already answers. FOn gates every path except focus loss.
 */
#include "gtk/AutoRefresh.h"

#include <algorithm>

#include "shell/WatchFolders.h"

namespace twdesktop {

namespace {

TRefreshThrottle::TClock::time_point Now() {
  return TRefreshThrottle::TClock::now();
}

}  // namespace

// FWatch's callback captures this, so it calls into an object whose earlier members, FTrees among
// them, are already built.
TAutoRefresh::TAutoRefresh(GtkWindow* AWindow, TTarnwickFrame& AFrame, std::string AStartFolder,
                           bool AOn)
    : FWindow(AWindow),
      FFrame(AFrame),
      FStartFolder(std::move(AStartFolder)),
      FOn(AOn),
      FWatch(WatchBudget(TInotifyWatch::MaxUserWatches()),
             [this](EWatchedKind AKind, std::string_view AName) { FilesChanged(AKind, AName); }) {
  FFocusInHandler = g_signal_connect(AWindow, "focus-in-event", G_CALLBACK(OnFocusIn), this);
  FFocusOutHandler = g_signal_connect(AWindow, "focus-out-event", G_CALLBACK(OnFocusOut), this);
}

// The focus handlers and the timeout hold a raw this. They are removed here so that none of them
// reaches a destroyed object.
TAutoRefresh::~TAutoRefresh() {
  g_signal_handler_disconnect(FWindow, FFocusInHandler);
  g_signal_handler_disconnect(FWindow, FFocusOutHandler);
  if (FTimer != 0) g_source_remove(FTimer);
}

void TAutoRefresh::SetOn(bool AOn) {
  FOn = AOn;
  if (!FOn) {
    FWatch.Clear();
    if (FTimer != 0) g_source_remove(FTimer);
    FTimer = 0;
    // The throttle is reset so that a due time gathered before switching off does not fire after
    // switching back on.
    FThrottle = TRefreshThrottle();
    return;
  }
  // Switching on watches the trees of the last graph again but schedules nothing until the next
  // change, focus gain or graph.
  FWatch.WatchTrees(FTrees);
}

void TAutoRefresh::GraphShown(const std::optional<std::string>& AFolder,
                              const std::string& AStatusJson) {
  // If the start of the read behind this graph is known, the throttle drops the changes it saw
  // before that start.
  if (const auto Start = FReadStarts.ShownReadStart(FFrame.Operations(), Now())) {
    FThrottle.ReadShown(*Start);
  }
  // An empty folder stands for the start folder. An unknown folder (nullopt) leaves nothing to
  // watch.
  FTrees = AFolder ? RepositoryTrees(AFolder->empty() ? FStartFolder : *AFolder, AStatusJson)
                   : std::vector<std::string>();
  if (!FOn) return;
  FWatch.WatchTrees(FTrees);
  // What the read answered is no longer due; what asked during it still is.
  if (FTimer != 0) g_source_remove(FTimer);
  FTimer = 0;
  Schedule();
}

void TAutoRefresh::FilesChanged(EWatchedKind AKind, std::string_view AName) {
  // ChangeCounts decides whether this change matters, given whether any status read is running
  // now.
  if (!FOn || !ChangeCounts(AKind, AName, FFrame.Operations().ReadsAnyStatus())) return;
  const auto At = Now();
  FReadStarts.Look(FFrame.Operations(), At);
  FThrottle.FilesChanged(At);
  Schedule();
}

void TAutoRefresh::Schedule() {
  if (FTimer != 0 || !FOn) return;
  const auto Due = FThrottle.DueAt();
  if (!Due) return;
  // Rounding up keeps the timeout from firing before the due time, and the max turns a due time
  // already past into 0. Example: 2.3 ms ahead gives a 3 ms timeout.
  const auto Wait = std::max(std::chrono::milliseconds(0),
                             std::chrono::ceil<std::chrono::milliseconds>(*Due - Now()));
  FTimer = g_timeout_add(static_cast<guint>(Wait.count()), OnTimer, this);
}

void TAutoRefresh::Fire() {
  const auto Due = FThrottle.DueAt();
  if (!FOn || !Due) return;
  // When the due time has moved later since the timeout was armed, nothing refreshes; Schedule
  // below arms a new timeout for the new time.
  if (*Due <= Now()) {
    if (FFrame.RefreshShownIfIdle()) {
      const auto At = Now();
      FThrottle.Refreshed(At);
      FReadStarts.Look(FFrame.Operations(), At);
    } else {
      FThrottle.Deferred(Now());
    }
  }
  Schedule();
}

gboolean TAutoRefresh::OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer ASelf) {
  auto* Self = static_cast<TAutoRefresh*>(ASelf);
  if (!Self->FOn) return FALSE;
  const auto At = Now();
  Self->FReadStarts.Look(Self->FFrame.Operations(), At);
  Self->FThrottle.FocusGained(At);
  Self->Schedule();
  return FALSE;
}

gboolean TAutoRefresh::OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer ASelf) {
  static_cast<TAutoRefresh*>(ASelf)->FThrottle.FocusLost(Now());
  return FALSE;
}

gboolean TAutoRefresh::OnTimer(gpointer ASelf) {
  auto* Self = static_cast<TAutoRefresh*>(ASelf);
  // FTimer is cleared before Fire so that Schedule inside it can arm a new timeout;
  // G_SOURCE_REMOVE ends this one.
  Self->FTimer = 0;
  Self->Fire();
  return G_SOURCE_REMOVE;
}

}  // namespace twdesktop

#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "shell/WindowPlacement.h"
#include "shell/WindowSettings.h"

namespace twdesktop {

// Puts a window where it was last closed and follows it while it is moved, resized, maximised
// and restored, so that its place can be stored when it closes. The size is the client area's,
// as gtk_window_resize takes it; the position is the frame's, as gtk_window_move takes it; the
// decoration the window manager draws between them is followed too.
class TWindowGeometry {
 public:
  TWindowGeometry(GtkWindow* AWindow, TSizeLimits ALimits);
  ~TWindowGeometry();
  TWindowGeometry(const TWindowGeometry&) = delete;
  TWindowGeometry& operator=(const TWindowGeometry&) = delete;

  // Before the window is first shown: the saved place, fitted to today's monitors with the
  // decoration it had when saved; without a saved place, the default size, centred.
  void Restore(const TWindowSettings& ASaved);
  // The place to remember: the last normal bounds, whether it is maximised now, and its
  // decoration.
  void Store(TWindowSettings& ASettings) const;

 private:
  static gboolean OnConfigure(GtkWidget* AWindow, GdkEventConfigure* AEvent, gpointer ASelf);
  static gboolean OnWindowState(GtkWidget* AWindow, GdkEventWindowState* AEvent, gpointer ASelf);
  void Track();
  // The window still lies where Restore put it, but its decoration is not the one assumed
  // there (none was saved, or the window manager's theme changed): place it again.
  void RefitIfMisplaced(const TWindowDecoration& ADecoration, const TWindowBounds& ANow);

  GtkWindow* FWindow;
  TSizeLimits FLimits;
  TWindowSettings FSaved;
  std::optional<TWindowBounds> FPlaced;  // where Restore put it, until it is moved
  TWindowDecoration FAssumed;
  std::optional<TWindowDecoration> FDecoration;
  TNormalBounds FNormal;
  bool FMaximized = false;
  gulong FConfigureHandler = 0;
  gulong FStateHandler = 0;
};

}  // namespace twdesktop

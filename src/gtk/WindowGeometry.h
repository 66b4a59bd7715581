#pragma once

#include <gtk/gtk.h>

#include "shell/WindowPlacement.h"
#include "shell/WindowSettings.h"

namespace twdesktop {

// Puts a window where it was last closed and follows it while it is moved, resized, maximised
// and restored, so that its place can be stored when it closes. The size is the client area's,
// as gtk_window_resize takes it; the position is the frame's, as gtk_window_move takes it.
class TWindowGeometry {
 public:
  TWindowGeometry(GtkWindow* AWindow, TSizeLimits ALimits);
  ~TWindowGeometry();
  TWindowGeometry(const TWindowGeometry&) = delete;
  TWindowGeometry& operator=(const TWindowGeometry&) = delete;

  // Before the window is first shown: the saved place, fitted to today's monitors; without
  // one, the default size, centred.
  void Restore(const TWindowSettings& ASaved);
  // The place to remember: the last unmaximised bounds, and whether it is maximised now.
  void Store(TWindowSettings& ASettings) const;

 private:
  static gboolean OnConfigure(GtkWidget* AWindow, GdkEventConfigure* AEvent, gpointer ASelf);
  static gboolean OnWindowState(GtkWidget* AWindow, GdkEventWindowState* AEvent, gpointer ASelf);
  void Track();

  GtkWindow* FWindow;
  TSizeLimits FLimits;
  std::optional<TWindowBounds> FBounds;
  bool FMaximized = false;
  gulong FConfigureHandler = 0;
  gulong FStateHandler = 0;
};

}  // namespace twdesktop

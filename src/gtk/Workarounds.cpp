/*
 * Holds the shell's workarounds for GTK and WebKitGTK. It reads a script message's value through a
 * deprecated accessor, keeps an X11 minimum-size hint tied to the outer window size, and asks for
 * CPU painting when no DRM render node exists. KeepOuterMinimumSize measures the decoration on
 * each call and goes through SetMinimumClientSize only when that size has changed.
 */
#include "gtk/Workarounds.h"

#include <algorithm>
#include <string_view>

namespace twdesktop::workaround {

JSCValue* ScriptMessageValue(WebKitJavascriptResult* AResult) {
  // The macros bracket only this call, so deprecation warnings stay on everywhere else in the
  // shell.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return webkit_javascript_result_get_js_value(AResult);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void SetMinimumClientSize(GtkWidget* AWindow, int AWidth, int AHeight) {
  GdkGeometry Hints{};
  Hints.min_width = AWidth;
  Hints.min_height = AHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(AWindow), nullptr, &Hints, GDK_HINT_MIN_SIZE);
}

void KeepOuterMinimumSize(GtkWidget* AWindow, int AMinOuterWidth, int AMinOuterHeight,
                          int& AFrameWidth, int& AFrameHeight) {
  GdkWindow* Window = gtk_widget_get_window(AWindow);
  if (Window == nullptr) return;
  GdkRectangle Outer{};
  gdk_window_get_frame_extents(Window, &Outer);
  // The decoration is the frame extents minus the client size, clamped at 0. For example, a frame
  // of 1024x768 around a 1000x740 client gives 24x28.
  const int FrameWidth = std::max(0, Outer.width - gdk_window_get_width(Window));
  const int FrameHeight = std::max(0, Outer.height - gdk_window_get_height(Window));
  // When the decoration is unchanged, the hint already set stays, so repeated configure events
  // don't reset the geometry hints each time.
  if (FrameWidth == AFrameWidth && FrameHeight == AFrameHeight) return;
  AFrameWidth = FrameWidth;
  AFrameHeight = FrameHeight;
  // With an outer minimum of 800x600 and a 24x28 decoration, the client minimum becomes 776x572.
  SetMinimumClientSize(AWindow, AMinOuterWidth - FrameWidth, AMinOuterHeight - FrameHeight);
}

namespace {

bool HasRenderNode(const char* ADriFolder) {
  GDir* Folder = g_dir_open(ADriFolder, 0, nullptr);
  if (Folder == nullptr) return false;
  bool Found = false;
  while (const gchar* Name = g_dir_read_name(Folder)) {
    // rfind at position 0 only tests for a prefix: renderD128 matches, card0 does not.
    if (std::string_view(Name).rfind("renderD", 0) == 0) {
      Found = true;
      break;
    }
  }
  g_dir_close(Folder);
  return Found;
}

}  // namespace

void PaintOnTheCpuWithoutAGpu(const char* ADriFolder) {
  // A folder that can't be opened counts as having no render node, so CPU painting is asked for.
  if (HasRenderNode(ADriFolder)) return;
  // Not overwritten: a user's own setting, either way, stands.
  (void)g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

}  // namespace twdesktop::workaround

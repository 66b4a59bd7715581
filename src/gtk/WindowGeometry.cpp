#include "gtk/WindowGeometry.h"

#include <vector>

namespace twdesktop {

namespace {

std::vector<TScreenRect> MonitorWorkAreas(GtkWindow* AWindow) {
  std::vector<TScreenRect> Areas;
  GdkDisplay* Display = gtk_widget_get_display(GTK_WIDGET(AWindow));
  if (Display == nullptr) return Areas;
  // The primary monitor first: a window with nowhere to go is fitted to it.
  GdkMonitor* Primary = gdk_display_get_primary_monitor(Display);
  const auto Add = [&](GdkMonitor* AMonitor) {
    GdkRectangle Area{};
    gdk_monitor_get_workarea(AMonitor, &Area);
    if (Area.width > 0 && Area.height > 0) {
      Areas.push_back({Area.x, Area.y, Area.width, Area.height});
    }
  };
  if (Primary != nullptr) Add(Primary);
  const int Count = gdk_display_get_n_monitors(Display);
  for (int I = 0; I < Count; ++I) {
    GdkMonitor* Monitor = gdk_display_get_monitor(Display, I);
    if (Monitor != nullptr && Monitor != Primary) Add(Monitor);
  }
  return Areas;
}

}  // namespace

TWindowGeometry::TWindowGeometry(GtkWindow* AWindow, TSizeLimits ALimits)
    : FWindow(AWindow), FLimits(ALimits) {
  FConfigureHandler = g_signal_connect(AWindow, "configure-event", G_CALLBACK(OnConfigure), this);
  FStateHandler = g_signal_connect(AWindow, "window-state-event", G_CALLBACK(OnWindowState), this);
}

TWindowGeometry::~TWindowGeometry() {
  g_signal_handler_disconnect(FWindow, FConfigureHandler);
  g_signal_handler_disconnect(FWindow, FStateHandler);
}

void TWindowGeometry::Restore(const TWindowSettings& ASaved) {
  const TWindowPlacement Place = PlaceWindow(ASaved, MonitorWorkAreas(FWindow), FLimits);
  gtk_window_set_default_size(FWindow, Place.Width, Place.Height);
  if (Place.Position) {
    gtk_window_set_position(FWindow, GTK_WIN_POS_NONE);
    gtk_window_move(FWindow, Place.Position->X, Place.Position->Y);
    FBounds = TWindowBounds{Place.Position->X, Place.Position->Y, Place.Width, Place.Height};
  }
  // The unmaximised place is the one it comes back to when the user restores it.
  if (Place.Maximized) gtk_window_maximize(FWindow);
}

void TWindowGeometry::Store(TWindowSettings& ASettings) const {
  if (FBounds) ASettings.Bounds = FBounds;
  ASettings.Maximized = FMaximized;
}

void TWindowGeometry::Track() {
  // A maximised or full-screen window's size is the monitor's, not one to come back to.
  GdkWindow* Window = gtk_widget_get_window(GTK_WIDGET(FWindow));
  if (Window == nullptr) return;
  const GdkWindowState State = gdk_window_get_state(Window);
  if ((State & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                GDK_WINDOW_STATE_ICONIFIED)) != 0) {
    return;
  }
  TWindowBounds Bounds;
  gtk_window_get_position(FWindow, &Bounds.X, &Bounds.Y);
  gtk_window_get_size(FWindow, &Bounds.Width, &Bounds.Height);
  if (Bounds.Width > 0 && Bounds.Height > 0) FBounds = Bounds;
}

gboolean TWindowGeometry::OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer ASelf) {
  static_cast<TWindowGeometry*>(ASelf)->Track();
  return FALSE;
}

gboolean TWindowGeometry::OnWindowState(GtkWidget*, GdkEventWindowState* AEvent, gpointer ASelf) {
  auto* Self = static_cast<TWindowGeometry*>(ASelf);
  Self->FMaximized = (AEvent->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

}  // namespace twdesktop

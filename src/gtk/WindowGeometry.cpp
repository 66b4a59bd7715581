/*
 * Places a GTK window from saved settings and follows its geometry through the window's configure
 * and state signals until it closes. Restore computes a placement with PlaceWindow from the
 * monitors' work areas and an assumed decoration, remembering where it put the window. Each
 * configure event measures the real decoration and passes the bounds to TNormalBounds; while the
 * window still sits where Restore put it and the measured decoration differs from the assumed one,
 * it is placed again. Store reads back the normal bounds, the maximised flag and the last known
 * decoration.
 */
#include "gtk/WindowGeometry.h"

#include <algorithm>
#include <vector>

namespace twdesktop {

namespace {

std::vector<TScreenRect> MonitorWorkAreas(GtkWindow* AWindow) {
  std::vector<TScreenRect> Areas;
  GdkDisplay* Display = gtk_widget_get_display(GTK_WIDGET(AWindow));
  // No display gives an empty list, which PlaceWindow then receives as is.
  if (Display == nullptr) return Areas;
  // The primary monitor first: a window with nowhere to go is fitted to it.
  GdkMonitor* Primary = gdk_display_get_primary_monitor(Display);
  const auto Add = [&](GdkMonitor* AMonitor) {
    GdkRectangle Area{};
    gdk_monitor_get_workarea(AMonitor, &Area);
    // Monitors with an empty work area are skipped, so the list may be shorter than the monitor
    // count.
    if (Area.width > 0 && Area.height > 0) {
      Areas.push_back({Area.x, Area.y, Area.width, Area.height});
    }
  };
  if (Primary != nullptr) Add(Primary);
  const int Count = gdk_display_get_n_monitors(Display);
  for (int I = 0; I < Count; ++I) {
    GdkMonitor* Monitor = gdk_display_get_monitor(Display, I);
    // The primary monitor was added first, so it is skipped here to avoid a duplicate.
    if (Monitor != nullptr && Monitor != Primary) Add(Monitor);
  }
  return Areas;
}

// What the window manager draws around the client area, once the window is on screen.
std::optional<TWindowDecoration> DecorationOf(GdkWindow* AWindow) {
  if (AWindow == nullptr || !gdk_window_is_viewable(AWindow)) return std::nullopt;
  GdkRectangle Outer{};
  gdk_window_get_frame_extents(AWindow, &Outer);
  int ClientX = 0;
  int ClientY = 0;
  gdk_window_get_origin(AWindow, &ClientX, &ClientY);
  TWindowDecoration Decoration;
  // E.g. a frame at 100,50 of 820x640 around a 810x605 client at 105,80 gives Left 5, Top 30,
  // Right 100+820-105-810 = 5 and Bottom 50+640-80-605 = 5.
  Decoration.Left = ClientX - Outer.x;
  Decoration.Top = ClientY - Outer.y;
  Decoration.Right = Outer.x + Outer.width - ClientX - gdk_window_get_width(AWindow);
  Decoration.Bottom = Outer.y + Outer.height - ClientY - gdk_window_get_height(AWindow);
  // A negative side, or one beyond kMaxDecoration, means the measurement is not usable, and the
  // whole decoration is discarded.
  const auto Plausible = [](int ASide) { return ASide >= 0 && ASide <= kMaxDecoration; };
  if (!Plausible(Decoration.Left) || !Plausible(Decoration.Top) || !Plausible(Decoration.Right) ||
      !Plausible(Decoration.Bottom)) {
    return std::nullopt;
  }
  return Decoration;
}

}  // namespace

TWindowGeometry::TWindowGeometry(GtkWindow* AWindow, TSizeLimits ALimits)
    : FWindow(AWindow), FLimits(ALimits) {
  // The handler ids are kept so the destructor can disconnect exactly these; the window must still
  // exist when this object is destroyed.
  FConfigureHandler = g_signal_connect(AWindow, "configure-event", G_CALLBACK(OnConfigure), this);
  FStateHandler = g_signal_connect(AWindow, "window-state-event", G_CALLBACK(OnWindowState), this);
}

TWindowGeometry::~TWindowGeometry() {
  g_signal_handler_disconnect(FWindow, FConfigureHandler);
  g_signal_handler_disconnect(FWindow, FStateHandler);
}

void TWindowGeometry::Restore(const TWindowSettings& ASaved) {
  FSaved = ASaved;
  // With no saved decoration a zero one is assumed, while FDecoration keeps the saved one so Store
  // writes it back even if nothing is ever measured.
  FAssumed = ASaved.Decoration.value_or(TWindowDecoration{});
  FDecoration = ASaved.Decoration;
  const TWindowPlacement Place = PlaceWindow(ASaved, MonitorWorkAreas(FWindow), FLimits, FAssumed);
  gtk_window_set_default_size(FWindow, Place.Width, Place.Height);
  if (Place.Position) {
    // Without an explicit position GTK or the window manager places the window and FPlaced stays
    // empty, so no refit happens later.
    gtk_window_set_position(FWindow, GTK_WIN_POS_NONE);
    gtk_window_move(FWindow, Place.Position->X, Place.Position->Y);
    FPlaced = TWindowBounds{Place.Position->X, Place.Position->Y, Place.Width, Place.Height};
    FNormal = TNormalBounds(FPlaced);
  }
  // The unmaximised place is the one it comes back to when the user restores it.
  if (Place.Maximized) gtk_window_maximize(FWindow);
}

void TWindowGeometry::Store(TWindowSettings& ASettings) const {
  // When FNormal has no normal bounds, or no decoration is known, the settings keep what they
  // already held.
  if (const std::optional<TWindowBounds> Normal = FNormal.Normal()) ASettings.Bounds = Normal;
  ASettings.Maximized = FMaximized;
  if (FDecoration) ASettings.Decoration = FDecoration;
}

void TWindowGeometry::Track() {
  GdkWindow* Window = gtk_widget_get_window(GTK_WIDGET(FWindow));
  // Before the window is realised there is nothing to measure.
  if (Window == nullptr) return;
  const GdkWindowState State = gdk_window_get_state(Window);
  // An iconified window's place says nothing; a maximised or full-screen window's size is the
  // monitor's, not one to come back to.
  if ((State & GDK_WINDOW_STATE_ICONIFIED) != 0) return;
  const bool NotNormal = (State & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0;
  TWindowBounds Bounds;
  gtk_window_get_position(FWindow, &Bounds.X, &Bounds.Y);
  gtk_window_get_size(FWindow, &Bounds.Width, &Bounds.Height);
  // A zero or negative size is ignored.
  if (Bounds.Width <= 0 || Bounds.Height <= 0) return;
  const std::optional<TWindowDecoration> Decoration = DecorationOf(Window);
  // When the decoration cannot be measured now, the last measured or saved one is kept.
  if (Decoration) FDecoration = Decoration;
  const TWindowDecoration Around = FDecoration.value_or(TWindowDecoration{});
  // FNormal is told the bounds, whether the window is maximised or full-screen, and whether the
  // bounds fill a work area with the decoration around them.
  FNormal.Configured(Bounds, NotNormal, FillsAWorkArea(Bounds, Around, MonitorWorkAreas(FWindow)));
  // A refit is tried only for a normal window whose decoration was just measured.
  if (!NotNormal && Decoration) RefitIfMisplaced(*Decoration, Bounds);
}

void TWindowGeometry::RefitIfMisplaced(const TWindowDecoration& ADecoration,
                                       const TWindowBounds& ANow) {
  // Nothing to refit unless Restore placed the window and the placement still holds.
  if (!FPlaced) return;
  if (ANow != *FPlaced) {
    // Moved or resized since (by the user, or by the window manager's own placement): theirs.
    FPlaced.reset();
    return;
  }
  if (ADecoration == FAssumed) return;
  // Set before placing, so each new decoration leads to at most one new placement.
  FAssumed = ADecoration;
  const TWindowPlacement Place =
      PlaceWindow(FSaved, MonitorWorkAreas(FWindow), FLimits, ADecoration);
  if (!Place.Position) return;
  const TWindowBounds Better{Place.Position->X, Place.Position->Y, Place.Width, Place.Height};
  if (Better == ANow) return;
  // Recorded before moving, so the configure event this move and resize causes matches FPlaced and
  // is not taken for a move by the user.
  FPlaced = Better;
  gtk_window_move(FWindow, Better.X, Better.Y);
  gtk_window_resize(FWindow, Better.Width, Better.Height);
}

gboolean TWindowGeometry::OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer ASelf) {
  static_cast<TWindowGeometry*>(ASelf)->Track();
  // FALSE lets other handlers and GTK's default handling run as well.
  return FALSE;
}

gboolean TWindowGeometry::OnWindowState(GtkWidget*, GdkEventWindowState* AEvent, gpointer ASelf) {
  auto* Self = static_cast<TWindowGeometry*>(ASelf);
  const GdkWindowState State = AEvent->new_window_state;
  // Full screen does not count as maximised here, so a full-screen window is stored as not
  // maximised, while FNormal is told about both.
  Self->FMaximized = (State & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  Self->FNormal.StateChanged((State & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) !=
                             0);
  return FALSE;
}

}  // namespace twdesktop

#pragma once

#include <optional>
#include <vector>

#include "shell/WindowSettings.h"

namespace twdesktop {

// A rectangle of the screen, such as a monitor's work area.
struct TScreenRect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
};

// The lower limit is the window's outer size, decoration included; the default size is its
// client area's.
struct TSizeLimits {
  int MinWidth = 0;
  int MinHeight = 0;
  int DefaultWidth = 0;
  int DefaultHeight = 0;
};

// Where the window opens: the size of its client area and the position of its frame's top-left
// corner, as a window manager takes them. No position means centred, as on a first start.
struct TWindowPlacement {
  int Width = 0;
  int Height = 0;
  std::optional<TScreenRect> Position;  // only X and Y are used
  bool Maximized = false;
};

// Where a window remembered at ASaved opens on today's monitors (their work areas, the primary
// one first), with ADecoration around its client area. The remembered place may no longer fit:
// a monitor was unplugged, the resolution dropped, the file was edited. So the window is never
// smaller than the limits; a window that still shows enough of itself on some monitor is moved
// and shrunk until it lies wholly on that monitor, decoration included; one that shows too
// little of itself anywhere is centred.
TWindowPlacement PlaceWindow(const TWindowSettings& ASaved,
                             const std::vector<TScreenRect>& AMonitors, const TSizeLimits& ALimits,
                             const TWindowDecoration& ADecoration = {});

// Whether a window at ABounds, with ADecoration, covers the whole work area of a monitor: the
// size a window manager gives a maximised window.
bool FillsAWorkArea(const TWindowBounds& ABounds, const TWindowDecoration& ADecoration,
                    const std::vector<TScreenRect>& AMonitors);

// The place to remember for a window: its last normal one, never the size it had maximised or
// full screen. A window manager may tell of a window's new size before it tells that the window
// is now maximised; so when it turns out maximised, the place heard just before is taken as
// normal only if it did not fill a monitor's work area.
class TNormalBounds {
 public:
  // AStart: where the window was placed when it opened, if anywhere.
  explicit TNormalBounds(std::optional<TWindowBounds> AStart = std::nullopt) : FConfirmed(AStart) {}

  // The window's place changed. AMaximized: it is known to be maximised or full screen now;
  // AFillsWorkArea: FillsAWorkArea for this place.
  void Configured(const TWindowBounds& ABounds, bool AMaximized, bool AFillsWorkArea);
  // The window became maximised or full screen (AMaximized), or normal again.
  void StateChanged(bool AMaximized);
  // The place to remember now; none when the window was never seen normal.
  std::optional<TWindowBounds> Normal() const;

 private:
  std::optional<TWindowBounds> FConfirmed;
  std::optional<TWindowBounds> FLatest;  // heard last, not yet known to be normal
  bool FLatestFills = false;
  bool FMaximized = false;
};

// How much of the window must lie on a monitor, in each direction, for it to count as shown
// there: enough to see it and take hold of it.
inline constexpr int kMinVisiblePixels = 64;

}  // namespace twdesktop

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

struct TSizeLimits {
  int MinWidth = 0;
  int MinHeight = 0;
  int DefaultWidth = 0;
  int DefaultHeight = 0;
};

// Where the window opens. No position means centred, as on a first start.
struct TWindowPlacement {
  int Width = 0;
  int Height = 0;
  std::optional<TScreenRect> Position;  // only X and Y are used
  bool Maximized = false;
};

// Where a window remembered at ASaved opens on today's monitors (their work areas, the primary
// one first). The remembered place may no longer fit: a monitor was unplugged, the resolution
// dropped, the file was edited. So the window is never smaller than the limits; a window that
// still shows enough of itself on some monitor is moved and shrunk until it lies wholly on
// that monitor; one that shows too little of itself anywhere is centred.
TWindowPlacement PlaceWindow(const TWindowSettings& ASaved,
                             const std::vector<TScreenRect>& AMonitors, const TSizeLimits& ALimits);

// How much of the window must lie on a monitor, in each direction, for it to count as shown
// there: enough to see it and take hold of it.
inline constexpr int kMinVisiblePixels = 64;

}  // namespace twdesktop

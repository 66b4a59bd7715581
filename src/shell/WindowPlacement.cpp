#include "shell/WindowPlacement.h"

#include <algorithm>
#include <cstdint>

namespace twdesktop {

namespace {

// The length of the overlap of [AStart, AStart + ALength) and [BStart, BStart + BLength),
// computed wide so that coordinates near the limits of int cannot overflow.
int64_t Overlap(int64_t AStart, int64_t ALength, int64_t BStart, int64_t BLength) {
  return std::max<int64_t>(0,
                           std::min(AStart + ALength, BStart + BLength) - std::max(AStart, BStart));
}

int Fit(int AStart, int ALength, int AAreaStart, int AAreaLength) {
  const int64_t Last = static_cast<int64_t>(AAreaStart) + AAreaLength - ALength;
  if (Last < AAreaStart) return AAreaStart;
  return static_cast<int>(std::clamp<int64_t>(AStart, AAreaStart, Last));
}

}  // namespace

TWindowPlacement PlaceWindow(const TWindowSettings& ASaved,
                             const std::vector<TScreenRect>& AMonitors,
                             const TSizeLimits& ALimits) {
  TWindowPlacement Placement;
  Placement.Maximized = ASaved.Maximized;
  Placement.Width = ALimits.DefaultWidth;
  Placement.Height = ALimits.DefaultHeight;
  if (!ASaved.Bounds) return Placement;

  const TWindowBounds& Saved = *ASaved.Bounds;
  Placement.Width = std::max(Saved.Width, ALimits.MinWidth);
  Placement.Height = std::max(Saved.Height, ALimits.MinHeight);

  const TScreenRect* Best = nullptr;
  int64_t BestArea = 0;
  for (const TScreenRect& Monitor : AMonitors) {
    const int64_t Across = Overlap(Saved.X, Placement.Width, Monitor.X, Monitor.Width);
    const int64_t Down = Overlap(Saved.Y, Placement.Height, Monitor.Y, Monitor.Height);
    const bool Shown = Across >= std::min(kMinVisiblePixels, Placement.Width) &&
                       Down >= std::min(kMinVisiblePixels, Placement.Height);
    if (Shown && Across * Down > BestArea) {
      Best = &Monitor;
      BestArea = Across * Down;
    }
  }
  const TScreenRect* Area = Best != nullptr ? Best : (AMonitors.empty() ? nullptr : &AMonitors[0]);
  if (Area != nullptr) {
    Placement.Width = std::max(std::min(Placement.Width, Area->Width), ALimits.MinWidth);
    Placement.Height = std::max(std::min(Placement.Height, Area->Height), ALimits.MinHeight);
  }
  if (Best == nullptr) return Placement;
  Placement.Position = TScreenRect{Fit(Saved.X, Placement.Width, Best->X, Best->Width),
                                   Fit(Saved.Y, Placement.Height, Best->Y, Best->Height),
                                   Placement.Width, Placement.Height};
  return Placement;
}

}  // namespace twdesktop

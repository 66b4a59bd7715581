/*
 * Computes where a remembered window reopens on the current monitors, and tracks which of the
 * places a window manager reports is the window's normal one. PlaceWindow first settles the client
 * size from the saved bounds and the limits. It then picks the monitor showing the most of the
 * frame, shrinks the size to that monitor, or to the first monitor when none shows enough, and
 * clamps the frame onto the chosen one. TNormalBounds keeps a confirmed place and the latest
 * unconfirmed one. Configured and StateChanged promote the latest to confirmed only when it is
 * known not to be a maximised size, using FillsAWorkArea's answer.
 */
#include "shell/WindowPlacement.h"

#include <algorithm>
#include <cstdint>

namespace twdesktop {

namespace {

// The length of the overlap of [AStart, AStart + ALength) and [BStart, BStart + BLength),
// computed wide so that coordinates near the limits of int cannot overflow.
int64_t Overlap(int64_t AStart, int64_t ALength, int64_t BStart, int64_t BLength) {
  // Disjoint ranges give a negative difference, clamped to 0. Example: [1100, 2100) against [0,
  // 1280) is 1280 - 1100 = 180.
  return std::max<int64_t>(0,
                           std::min(AStart + ALength, BStart + BLength) - std::max(AStart, BStart));
}

// Returns the start nearest AStart that keeps the whole length inside the area, or the area's
// start when the length does not fit. Example: start 300, length 530, area [0, 800) gives last
// 270, so 270.
int Fit(int AStart, int ALength, int AAreaStart, int AAreaLength) {
  const int64_t Last = static_cast<int64_t>(AAreaStart) + AAreaLength - ALength;
  if (Last < AAreaStart) return AAreaStart;
  return static_cast<int>(std::clamp<int64_t>(AStart, AAreaStart, Last));
}

}  // namespace

TWindowPlacement PlaceWindow(const TWindowSettings& ASaved,
                             const std::vector<TScreenRect>& AMonitors, const TSizeLimits& ALimits,
                             const TWindowDecoration& ADecoration) {
  TWindowPlacement Placement;
  // Kept even when no bounds are saved.
  Placement.Maximized = ASaved.Maximized;
  Placement.Width = ALimits.DefaultWidth;
  Placement.Height = ALimits.DefaultHeight;
  if (!ASaved.Bounds) return Placement;

  // Sizes are the client area's, positions the frame's: every fit adds the decoration.
  const int ExtraWidth = ADecoration.Left + ADecoration.Right;
  const int ExtraHeight = ADecoration.Top + ADecoration.Bottom;
  // The limits are outer sizes, so the decoration is taken off to compare with client sizes. The
  // result is at least 1.
  const int MinWidth = std::max(1, ALimits.MinWidth - ExtraWidth);
  const int MinHeight = std::max(1, ALimits.MinHeight - ExtraHeight);
  const TWindowBounds& Saved = *ASaved.Bounds;
  Placement.Width = std::max(Saved.Width, MinWidth);
  Placement.Height = std::max(Saved.Height, MinHeight);

  const int64_t OuterWidth = int64_t{Placement.Width} + ExtraWidth;
  const int64_t OuterHeight = int64_t{Placement.Height} + ExtraHeight;
  const TScreenRect* Best = nullptr;
  int64_t BestArea = 0;
  for (const TScreenRect& Monitor : AMonitors) {
    const int64_t Across = Overlap(Saved.X, OuterWidth, Monitor.X, Monitor.Width);
    const int64_t Down = Overlap(Saved.Y, OuterHeight, Monitor.Y, Monitor.Height);
    const bool Shown = Across >= std::min<int64_t>(kMinVisiblePixels, OuterWidth) &&
                       Down >= std::min<int64_t>(kMinVisiblePixels, OuterHeight);
    // A strict comparison keeps the earlier monitor on a tie, so the primary wins. Both overlaps
    // are below 2^32, so their product fits int64_t.
    if (Shown && Across * Down > BestArea) {
      Best = &Monitor;
      BestArea = Across * Down;
    }
  }
  // With no monitor showing enough, the size is still shrunk to fit the first monitor, but the
  // position stays empty, so the window is centred.
  const TScreenRect* Area = Best != nullptr ? Best : (AMonitors.empty() ? nullptr : &AMonitors[0]);
  if (Area != nullptr) {
    // Shrinking comes before raising, so the lower limit wins on a monitor smaller than it.
    Placement.Width = std::max(std::min(Placement.Width, Area->Width - ExtraWidth), MinWidth);
    Placement.Height = std::max(std::min(Placement.Height, Area->Height - ExtraHeight), MinHeight);
  }
  if (Best == nullptr) return Placement;
  Placement.Position =
      TScreenRect{Fit(Saved.X, Placement.Width + ExtraWidth, Best->X, Best->Width),
                  Fit(Saved.Y, Placement.Height + ExtraHeight, Best->Y, Best->Height),
                  Placement.Width, Placement.Height};
  return Placement;
}

bool FillsAWorkArea(const TWindowBounds& ABounds, const TWindowDecoration& ADecoration,
                    const std::vector<TScreenRect>& AMonitors) {
  // The outer rectangle must cover the work area on all four sides, so the window can be larger
  // than the area and still count.
  const int64_t Right = int64_t{ABounds.X} + ABounds.Width + ADecoration.Left + ADecoration.Right;
  const int64_t Bottom = int64_t{ABounds.Y} + ABounds.Height + ADecoration.Top + ADecoration.Bottom;
  return std::any_of(AMonitors.begin(), AMonitors.end(), [&](const TScreenRect& AArea) {
    return ABounds.X <= AArea.X && ABounds.Y <= AArea.Y &&
           Right >= int64_t{AArea.X} + AArea.Width && Bottom >= int64_t{AArea.Y} + AArea.Height;
  });
}

void TNormalBounds::Configured(const TWindowBounds& ABounds, bool AMaximized, bool AFillsWorkArea) {
  // The flag is updated even when the place is dropped.
  FMaximized = AMaximized;
  // A place heard while maximised is the maximised size and is never kept.
  if (AMaximized) return;
  // A place followed by another while the window stays normal was a normal one.
  if (FLatest && !FLatestFills) FConfirmed = FLatest;
  FLatest = ABounds;
  FLatestFills = AFillsWorkArea;
}

void TNormalBounds::StateChanged(bool AMaximized) {
  FMaximized = AMaximized;
  // On restore, only the flag changes: the latest place, if any, becomes the answer again through
  // Normal.
  if (!AMaximized || !FLatest) return;
  // Maximising settles the latest place. It was normal unless it filled a work area. Either way it
  // is dropped, since the next place will be heard afresh.
  if (!FLatestFills) FConfirmed = FLatest;
  FLatest.reset();
}

std::optional<TWindowBounds> TNormalBounds::Normal() const {
  // While normal, the latest place wins even when it fills a monitor, as a window sized by hand to
  // the screen should be remembered so.
  if (!FMaximized && FLatest) return FLatest;
  return FConfirmed;
}

}  // namespace twdesktop

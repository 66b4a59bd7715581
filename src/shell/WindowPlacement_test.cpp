/*
 * Checks window placement by tables of saved bounds against one or two monitors, with and without
 * decoration. It then replays sequences of window-manager reports into TNormalBounds. The limits
 * are a lower bound of 680 by 420 and a default of 900 by 560, and the first monitor is 1280 by
 * 800 at the origin.
 */
#include "shell/WindowPlacement.h"

#include <gtest/gtest.h>

namespace twdesktop {
namespace {

constexpr TSizeLimits kLimits{680, 420, 900, 560};
const std::vector<TScreenRect> kOneMonitor{{0, 0, 1280, 800}};
// A laptop on the left, a large monitor to its right, top edges aligned.
const std::vector<TScreenRect> kTwoMonitors{{0, 0, 1280, 800}, {1280, 0, 2560, 1440}};
// A window manager's title bar alone, 30 pixels high.
constexpr TWindowDecoration kTitleBar{0, 30, 0, 0};

struct TExpected {
  int Width;
  int Height;
  std::optional<std::pair<int, int>> Position;  // none: centred
};

// ASSERT only returns from this helper, so a missing position stops the dereference below while
// the calling loop goes on to its next case.
void ExpectPlacement(const TWindowPlacement& AGot, const TExpected& AWant, const char* AName) {
  EXPECT_EQ(AGot.Width, AWant.Width) << AName;
  EXPECT_EQ(AGot.Height, AWant.Height) << AName;
  ASSERT_EQ(AGot.Position.has_value(), AWant.Position.has_value()) << AName;
  if (AGot.Position) {
    EXPECT_EQ(AGot.Position->X, AWant.Position->first) << AName;
    EXPECT_EQ(AGot.Position->Y, AWant.Position->second) << AName;
  }
}

// The sliver shows only 1280 - 1250 = 30 pixels across, under 64, so it is centred. Half off the
// edge clamps X to 1280 - 1000 = 280 and Y to 800 - 700 = 100. The unplugged monitor's window is
// shrunk to the first monitor, 1280 by 800, and centred. Across two monitors, 180 pixels lie on
// the first and 820 on the second. The second wins, and X clamps to its left edge, 1280. At the
// edge of int, sums are computed wide, nothing overlaps, and the size still shrinks to 1280 by
// 800.
TEST(WindowPlacementTest, WhereTheWindowOpens) {
  struct Case {
    const char* Name;
    const std::vector<TScreenRect>* Monitors;
    std::optional<TWindowBounds> Saved;
    TExpected Expected;
  } Cases[] = {
      {"nothing saved: default size, centred", &kOneMonitor, std::nullopt, {900, 560, {}}},
      {"saved and on screen",
       &kOneMonitor,
       TWindowBounds{100, 50, 1000, 700},
       {1000, 700, {{100, 50}}}},
      {"too small is raised to the limit",
       &kOneMonitor,
       TWindowBounds{100, 50, 200, 100},
       {680, 420, {{100, 50}}}},
      {"far off to the right is centred",
       &kOneMonitor,
       TWindowBounds{5000, 50, 1000, 700},
       {1000, 700, {}}},
      {"far above is centred", &kOneMonitor, TWindowBounds{100, -3000, 1000, 700}, {1000, 700, {}}},
      {"a sliver on screen is centred",
       &kOneMonitor,
       TWindowBounds{1250, 50, 1000, 700},
       {1000, 700, {}}},
      {"half off the edge is pulled in",
       &kOneMonitor,
       TWindowBounds{900, 400, 1000, 700},
       {1000, 700, {{280, 100}}}},
      {"larger than the monitor is shrunk to it",
       &kOneMonitor,
       TWindowBounds{0, 0, 3000, 2000},
       {1280, 800, {{0, 0}}}},
      {"on the monitor that was unplugged",
       &kOneMonitor,
       TWindowBounds{2000, 300, 1400, 900},
       {1280, 800, {}}},
      {"on the second monitor stays there",
       &kTwoMonitors,
       TWindowBounds{2000, 300, 1400, 900},
       {1400, 900, {{2000, 300}}}},
      {"across two monitors goes to the one with more of it",
       &kTwoMonitors,
       TWindowBounds{1100, 100, 1000, 700},
       {1000, 700, {{1280, 100}}}},
      {"no monitor known: size kept, centred",
       nullptr,
       TWindowBounds{100, 50, 1000, 700},
       {1000, 700, {}}},
      {"coordinates at the edge of int",
       &kOneMonitor,
       TWindowBounds{2147483000, 2147483000, 2000, 2000},
       {1280, 800, {}}},
  };
  // A case with no monitors gets this empty list, so no monitor can shrink the size.
  const std::vector<TScreenRect> None;
  for (const Case& C : Cases) {
    TWindowSettings Saved;
    Saved.Bounds = C.Saved;
    ExpectPlacement(PlaceWindow(Saved, C.Monitors ? *C.Monitors : None, kLimits), C.Expected,
                    C.Name);
  }
}

TEST(WindowPlacementTest, NeverBelowTheLimitsEvenOnATinyMonitor) {
  TWindowSettings Saved;
  Saved.Bounds = TWindowBounds{0, 0, 1000, 700};
  // The 640 by 400 monitor first shrinks the window to 640 by 400, then the limits raise it back
  // to 680 by 420.
  const TWindowPlacement Got = PlaceWindow(Saved, {{0, 0, 640, 400}}, kLimits);
  EXPECT_EQ(Got.Width, 680);
  EXPECT_EQ(Got.Height, 420);
}

TEST(WindowPlacementTest, MaximisedIsKeptWithTheSizeToComeBackTo) {
  TWindowSettings Saved;
  Saved.Bounds = TWindowBounds{100, 50, 1000, 700};
  Saved.Maximized = true;
  // The saved bounds are the normal place to come back to, so they are placed as usual, with
  // Maximized carried alongside.
  const TWindowPlacement Got = PlaceWindow(Saved, kOneMonitor, kLimits);
  EXPECT_TRUE(Got.Maximized);
  ExpectPlacement(Got, {1000, 700, {{100, 50}}}, "maximised");
}

// A window manager's title bar and borders lie outside the client area that the file keeps, but
// on the monitor all the same.
TEST(WindowPlacementTest, TheDecorationFitsOnTheMonitorToo) {
  // Two pixels of border on the left, right and bottom and a 30 pixel title bar: 4 extra across
  // and 32 down.
  const TWindowDecoration kFramed{2, 30, 2, 2};
  struct Case {
    const char* Name;
    TWindowBounds Saved;
    TWindowDecoration Decoration;
    TExpected Expected;
  } Cases[] = {
      {"the title bar would push it past the bottom",
       {100, 300, 1000, 500},
       kTitleBar,
       {1000, 500, {{100, 270}}}},
      {"fits as it is", {100, 200, 1000, 500}, kTitleBar, {1000, 500, {{100, 200}}}},
      {"past the right edge with borders",
       {300, 100, 1000, 500},
       kFramed,
       {1000, 500, {{276, 100}}}},
      {"larger than the monitor: the client area leaves room for the decoration",
       {0, 0, 3000, 2000},
       kFramed,
       {1276, 768, {{0, 0}}}},
      {"the lower limit is the outer size",
       {100, 50, 200, 100},
       kTitleBar,
       {680, 390, {{100, 50}}}},
  };
  // Title bar pushing past the bottom: the outer height is 530, so Y clamps to 800 - 530 = 270.
  // Past the right edge, the outer width is 1004, so X clamps to 276. Too large, the client gets
  // 1280 - 4 by 800 - 32. The lower height limit becomes 420 - 30 = 390.
  for (const Case& C : Cases) {
    TWindowSettings Saved;
    Saved.Bounds = C.Saved;
    ExpectPlacement(PlaceWindow(Saved, kOneMonitor, kLimits, C.Decoration), C.Expected, C.Name);
  }
}

// With a 30 pixel title bar, a client height of 770 reaches 800 and fills the monitor, while 769
// stops at 799 and does not.
TEST(WindowPlacementTest, AWindowThatFillsAWorkArea) {
  struct Case {
    const char* Name;
    TWindowBounds Bounds;
    TWindowDecoration Decoration;
    bool Fills;
  } Cases[] = {
      {"maximised on the first monitor", {0, 0, 1280, 770}, kTitleBar, true},
      {"maximised without decoration", {0, 0, 1280, 800}, {}, true},
      {"the second monitor", {1280, 0, 2560, 1410}, kTitleBar, true},
      {"one pixel short", {0, 0, 1280, 769}, kTitleBar, false},
      {"a normal window", {100, 50, 1000, 700}, kTitleBar, false},
      {"across both, filling neither", {1000, 0, 1000, 1400}, kTitleBar, false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(FillsAWorkArea(C.Bounds, C.Decoration, kTwoMonitors), C.Fills) << C.Name;
  }
}

// What a window manager tells while the user moves, maximises and restores the window, in the
// orders different window managers tell it; the place to remember is the normal one.
TEST(WindowPlacementTest, AMaximisedWindowRemembersItsNormalPlace) {
  const TWindowBounds kStart{100, 50, 1000, 700};
  const TWindowBounds kMoved{200, 80, 1000, 700};
  const TWindowBounds kFull{0, 0, 1280, 800};
  enum class EHeard { Place, PlaceWhileMaximised, Maximised, Restored };
  struct THeard {
    EHeard What;
    TWindowBounds Bounds{};
  };
  struct Case {
    const char* Name;
    std::vector<THeard> Heard;
    std::optional<TWindowBounds> Expected;
  } Cases[] = {
      {"nothing heard", {}, kStart},
      {"moved", {{EHeard::Place, kMoved}}, kMoved},
      {"the size first, then that it is maximised",
       {{EHeard::Place, kMoved}, {EHeard::Place, kFull}, {EHeard::Maximised}},
       kMoved},
      {"maximised first, then the size",
       {{EHeard::Place, kMoved}, {EHeard::Maximised}, {EHeard::PlaceWhileMaximised, kFull}},
       kMoved},
      {"opened maximised and closed so", {{EHeard::Place, kFull}, {EHeard::Maximised}}, kStart},
      {"maximised, restored, the restored place told later",
       {{EHeard::Place, kFull}, {EHeard::Maximised}, {EHeard::Restored}, {EHeard::Place, kMoved}},
       kMoved},
      {"restored and closed before its place is told",
       {{EHeard::Place, kMoved}, {EHeard::Place, kFull}, {EHeard::Maximised}, {EHeard::Restored}},
       kMoved},
      {"sized by hand to fill the screen, never maximised", {{EHeard::Place, kFull}}, kFull},
  };
  const std::vector<TScreenRect> Monitors{{0, 0, 1280, 800}};
  for (const Case& C : Cases) {
    // Every case starts with the window placed at kStart, which is the answer until a normal place
    // is confirmed.
    TNormalBounds Normal(kStart);
    for (const THeard& Heard : C.Heard) {
      switch (Heard.What) {
        case EHeard::Place:
        case EHeard::PlaceWhileMaximised:
          // The place-while-maximised report passes AMaximized as true, so it is dropped. Fills is
          // worked out without decoration on one monitor, so only kFull fills.
          Normal.Configured(Heard.Bounds, Heard.What == EHeard::PlaceWhileMaximised,
                            FillsAWorkArea(Heard.Bounds, {}, Monitors));
          break;
        case EHeard::Maximised:
          Normal.StateChanged(true);
          break;
        case EHeard::Restored:
          Normal.StateChanged(false);
          break;
      }
    }
    EXPECT_EQ(Normal.Normal(), C.Expected) << C.Name;
  }
}

}  // namespace
}  // namespace twdesktop

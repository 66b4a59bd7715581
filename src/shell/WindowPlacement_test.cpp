#include "shell/WindowPlacement.h"

#include <gtest/gtest.h>

namespace twdesktop {
namespace {

constexpr TSizeLimits kLimits{680, 420, 900, 560};
const std::vector<TScreenRect> kOneMonitor{{0, 0, 1280, 800}};
// A laptop on the left, a large monitor to its right, top edges aligned.
const std::vector<TScreenRect> kTwoMonitors{{0, 0, 1280, 800}, {1280, 0, 2560, 1440}};

struct TExpected {
  int Width;
  int Height;
  std::optional<std::pair<int, int>> Position;  // none: centred
};

void ExpectPlacement(const TWindowPlacement& AGot, const TExpected& AWant, const char* AName) {
  EXPECT_EQ(AGot.Width, AWant.Width) << AName;
  EXPECT_EQ(AGot.Height, AWant.Height) << AName;
  ASSERT_EQ(AGot.Position.has_value(), AWant.Position.has_value()) << AName;
  if (AGot.Position) {
    EXPECT_EQ(AGot.Position->X, AWant.Position->first) << AName;
    EXPECT_EQ(AGot.Position->Y, AWant.Position->second) << AName;
  }
}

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
  const TWindowPlacement Got = PlaceWindow(Saved, {{0, 0, 640, 400}}, kLimits);
  EXPECT_EQ(Got.Width, 680);
  EXPECT_EQ(Got.Height, 420);
}

TEST(WindowPlacementTest, MaximisedIsKeptWithTheSizeToComeBackTo) {
  TWindowSettings Saved;
  Saved.Bounds = TWindowBounds{100, 50, 1000, 700};
  Saved.Maximized = true;
  const TWindowPlacement Got = PlaceWindow(Saved, kOneMonitor, kLimits);
  EXPECT_TRUE(Got.Maximized);
  ExpectPlacement(Got, {1000, 700, {{100, 50}}}, "maximised");
}

}  // namespace
}  // namespace twdesktop

/*
 * Checks ParseWindowSettings two ways: against WindowSettingsText, and against hand-written files.
 * Every written setting must read back equal. Every malformed or partial file must fall back
 * member by member to the defaults, while the readable rest survives.
 */
#include "shell/WindowSettings.h"

#include <gtest/gtest.h>

namespace twdesktop {
namespace {

TEST(WindowSettingsTest, WhatWasWrittenReadsBack) {
  // Aggregate order is Bounds, Maximized, AutoRefresh, Decoration. The cases cover negative
  // coordinates, both flags flipped, no bounds at all, and a decoration.
  TWindowSettings Cases[] = {
      {},
      {TWindowBounds{10, 20, 1000, 700}, false, true, std::nullopt},
      {TWindowBounds{-1200, -5, 700, 430}, true, false, std::nullopt},
      {std::nullopt, true, false, std::nullopt},
      {TWindowBounds{10, 20, 1000, 700}, false, true, TWindowDecoration{1, 37, 2, 3}},
  };
  for (const TWindowSettings& Settings : Cases) {
    const std::string Text = WindowSettingsText(Settings);
    // The written text is printed on failure, showing which case broke.
    EXPECT_EQ(ParseWindowSettings(Text), Settings) << Text;
  }
}

// A missing file reads as empty text; a damaged one as whatever is left of it. Either way the
// program starts with the defaults for what it cannot read, and the rest as written.
TEST(WindowSettingsTest, WhatDoesNotReadKeepsItsDefault) {
  // The bounds that every fully readable [window] case below expects.
  const TWindowBounds Good{10, 20, 1000, 700};
  struct Case {
    const char* Name;
    // A const char* is read up to its first zero byte, so the "binary" case ends at its \x00. Its
    // literal is split after \x7f so the hex escape does not swallow the letters that follow.
    const char* Text;
    // {} means all defaults. In "odd flags", maximized=yes and auto=0 do not read, so both flags
    // keep false and true and the result equals {}.
    TWindowSettings Expected;
  } Cases[] = {
      {"missing", "", {}},
      {"binary",
       "\x7f"
       "ELF\x01\x02\x00\xff\xfe",
       {}},
      {"no sections", "x=10\ny=20\nwidth=1000\nheight=700\n", {}},
      {"cut short", "[window]\nx=10\ny=20\nwidth=1000\nhei", {}},
      {"not numbers", "[window]\nx=ten\ny=20\nwidth=1000\nheight=700\n", {}},
      {"trailing junk", "[window]\nx=10px\ny=20\nwidth=1000\nheight=700\n", {}},
      {"too large", "[window]\nx=99999999999\ny=20\nwidth=1000\nheight=700\n", {}},
      {"zero size", "[window]\nx=10\ny=20\nwidth=0\nheight=700\n", {}},
      {"negative size", "[window]\nx=10\ny=20\nwidth=1000\nheight=-700\n", {}},
      {"odd flags", "[window]\nmaximized=yes\n[refresh]\nauto=0\n", {}},
      {"unclosed heading", "[window\nx=10\ny=20\nwidth=1000\nheight=700\n", {}},
      {"other keys and comments",
       "# mine\n[window]\nx = 10\r\n "
       "y=20\nwidth=1000\nheight=700\ncolour=red\n[other]\nauto=false\n",
       {Good, false, true, std::nullopt}},
      {"switch alone", "[refresh]\nauto=false\n", {std::nullopt, false, false, std::nullopt}},
      {"later line wins",
       "[window]\nx=1\ny=20\nwidth=1000\nheight=700\nx=10\n",
       {Good, false, true, std::nullopt}},
      {"decoration",
       "[window]\ndecoration-left=0\ndecoration-top=37\ndecoration-right=0\n"
       "decoration-bottom=0\n",
       {std::nullopt, false, true, TWindowDecoration{0, 37, 0, 0}}},
      {"decoration missing a side",
       "[window]\ndecoration-left=0\ndecoration-top=37\ndecoration-right=0\n",
       {}},
      {"decoration too wide or negative",
       "[window]\ndecoration-left=0\ndecoration-top=3700\ndecoration-right=0\n"
       "decoration-bottom=-1\n",
       {}},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(ParseWindowSettings(C.Text), C.Expected) << C.Name;
  }
}

}  // namespace
}  // namespace twdesktop

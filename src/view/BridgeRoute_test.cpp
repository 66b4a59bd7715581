/*
 * Table-driven tests of RouteBridgeMessage. Each row gives a message (action word, then node) and
 * the exact calls expected. The rows cover ASCII case folding, words that must not match because
 * of blanks or non-ASCII bytes, words that ignore or pass on the node, and the fallback to a node
 * action.
 */
#include "view/BridgeRoute.h"

#include <gtest/gtest.h>

namespace twdesktop {
namespace {

using enum EFrameAction;

// One row. Name also becomes the test's name through the generator at the end of the
// instantiation, so each must be unique and hold only letters, digits or underscores.
struct TRouteCase {
  const char* Name;
  TBridgeMessage Message;
  // Compared as a whole vector, so both the order and the count of calls matter.
  std::vector<TActionCall> Expected;
};

// Test names in listings show the case name, not the bytes of the case.
void PrintTo(const TRouteCase& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

class BridgeRouteTest : public testing::TestWithParam<TRouteCase> {};

// Equality uses TActionCall's defaulted ==, comparing action, argument and node.
TEST_P(BridgeRouteTest, CallsTheActionsOfTheFirstMatchingRow) {
  EXPECT_EQ(RouteBridgeMessage(GetParam().Message), GetParam().Expected);
}

// "Commit" shows the node passed untouched as the commit message, quotes included.
// "NodeWordKeepsItsCase" shows that an unmatched word keeps its original case in the call.
// "ReadyLeadingBlank" shows that blanks are not trimmed before matching.
INSTANTIATE_TEST_SUITE_P(
    Words, BridgeRouteTest,
    testing::Values(
        TRouteCase{"Ready",
                   {"ready", "x"},
                   {{LoadWorkspaces, "", ""}, {RefreshStatus, "", ""}, {TellAutoRefresh, "", ""}}},
        TRouteCase{"ReadyCapitals",
                   {"READY", ""},
                   {{LoadWorkspaces, "", ""}, {RefreshStatus, "", ""}, {TellAutoRefresh, "", ""}}},
        TRouteCase{"ReadyFirstCapital",
                   {"Ready", ""},
                   {{LoadWorkspaces, "", ""}, {RefreshStatus, "", ""}, {TellAutoRefresh, "", ""}}},
        TRouteCase{"ReadyLeadingBlank", {" ready", "n"}, {{RunNodeAction, " ready", "n"}}},
        TRouteCase{"ReadyTrailingBlank", {"ready ", ""}, {{RunNodeAction, "ready ", ""}}},
        // Dotless capital I (U+0130) folds to i in some locales; here it is just another byte.
        TRouteCase{
            "NonAsciiLookalike", {"log\xC4\xB0n", "t"}, {{RunNodeAction, "log\xC4\xB0n", "t"}}},
        TRouteCase{"RefreshIgnoresNode", {"refresh-status", "ws9"}, {{RefreshShown, "", ""}}},
        TRouteCase{"Pull", {"Pull-All", "n"}, {{PullWorkspace, "", ""}}},
        TRouteCase{
            "Commit", {"commit-all", "fix: a \"b\""}, {{CommitWorkspace, "fix: a \"b\"", ""}}},
        TRouteCase{"Diff", {"DIFF-ALL", "n"}, {{ShowDiff, "", ""}}},
        TRouteCase{"Switch", {"switch-workspace", "ws2"}, {{SwitchWorkspace, "ws2", ""}}},
        TRouteCase{"SwitchWithoutNode", {"switch-workspace", ""}, {{SwitchWorkspace, "", ""}}},
        TRouteCase{"Cancel", {"Cancel", "17"}, {{CancelOperation, "17", ""}}},
        TRouteCase{"Details", {"show-details", "x"}, {{ShowDetails, "", ""}}},
        TRouteCase{"DetailOutput", {"details-output", "7"}, {{ShowDetailOutput, "7", ""}}},
        TRouteCase{"AutoRefreshOff", {"set-auto-refresh", "off"}, {{SetAutoRefresh, "off", ""}}},
        TRouteCase{"AutoRefreshOn", {"Set-Auto-Refresh", "on"}, {{SetAutoRefresh, "on", ""}}},
        TRouteCase{"Clone", {"clone-workspace", "ws3"}, {{CloneWorkspace, "ws3", ""}}},
        TRouteCase{"Login", {"Login", "twk_abc"}, {{DoLogin, "twk_abc", ""}}},
        TRouteCase{"NodeWordKeepsItsCase", {"STATUS", "n1"}, {{RunNodeAction, "STATUS", "n1"}}},
        TRouteCase{"UnknownWord", {"Action", ""}, {{RunNodeAction, "Action", ""}}},
        // What null, a number and true read as in a message.
        TRouteCase{"EmptyWord", {"", "n"}, {{RunNodeAction, "", "n"}}},
        TRouteCase{"NumberWord", {"7", "true"}, {{RunNodeAction, "7", "true"}}},
        TRouteCase{"TrueWord", {"true", ""}, {{RunNodeAction, "true", ""}}}),
    [](const testing::TestParamInfo<TRouteCase>& AInfo) { return AInfo.param.Name; });

}  // namespace
}  // namespace twdesktop

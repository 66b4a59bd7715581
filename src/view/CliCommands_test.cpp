/*
 * Parameterised tests check two things: that each command builder yields the expected argument
 * vector, and that CommandLineText joins it with blanks. The values hold spaces, semicolons,
 * quotes, newlines and option-like text, to show they stay single arguments. A separate test
 * checks the token masking.
 */
#include "view/CliCommands.h"

#include <gtest/gtest.h>

namespace twdesktop {
namespace {

// Args is built at instantiation by the function under test. Expected is the literal vector, and
// Shown is the joined text.
struct TCommandCase {
  const char* Name;
  TCliArgs Args;
  TCliArgs Expected;
  std::string Shown;
};

// Test names in listings show the case name, not the bytes of the case.
void PrintTo(const TCommandCase& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

class CliCommandsTest : public testing::TestWithParam<TCommandCase> {};

// Both checks run for each row: the vector proves no value was split, and the text shows how the
// strip would print it.
TEST_P(CliCommandsTest, PassesEachValueAsOneArgumentAndShowsThemJoinedByBlanks) {
  EXPECT_EQ(GetParam().Args, GetParam().Expected);
  EXPECT_EQ(CommandLineText(GetParam().Args), GetParam().Shown);
}

// In "NodeActionForItsRepositoryAlone", "push --force" stays one element after "workspace". In
// "EmptyCommitMessage", the joined text ends in a blank for the empty argument.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliCommandsTest,
    testing::Values(
        TCommandCase{"OwnStatus",
                     WorkspaceStatusCommand(""),
                     {"workspace", "status", "--json"},
                     "workspace status --json"},
        TCommandCase{"OtherStatus",
                     WorkspaceStatusCommand("ws 1"),
                     {"workspace", "status", "ws 1", "--json"},
                     "workspace status ws 1 --json"},
        TCommandCase{"List",
                     WorkspaceListCommand(),
                     {"workspace", "list", "--json"},
                     "workspace list --json"},
        TCommandCase{"Login",
                     LoginCommand("twk_a b"),
                     {"login", "--token", "twk_a b"},
                     "login --token twk_a b"},
        TCommandCase{"Clone",
                     CloneCommand("ws;rm"),
                     {"workspace", "clone", "ws;rm"},
                     "workspace clone ws;rm"},
        TCommandCase{"Update", UpdateCommand(), {"workspace", "update"}, "workspace update"},
        TCommandCase{"Commit",
                     CommitCommand("say \"hi\"\nnow"),
                     {"workspace", "commit", "-m", "say \"hi\"\nnow"},
                     "workspace commit -m say \"hi\"\nnow"},
        TCommandCase{"EmptyCommitMessage",
                     CommitCommand(""),
                     {"workspace", "commit", "-m", ""},
                     "workspace commit -m "},
        TCommandCase{
            "Diff", DiffCommand(), {"workspace", "diff", "--json"}, "workspace diff --json"},
        TCommandCase{"NodeActionForItsRepositoryAlone",
                     NodeActionCommand("push --force", "modules/a b"),
                     {"workspace", "push --force", "--repo", "modules/a b"},
                     "workspace push --force --repo modules/a b"}),
    [](const testing::TestParamInfo<TCommandCase>& AInfo) { return AInfo.param.Name; });

// Only the login shape is masked; any other command shows exactly as CommandLineText would.
TEST(CliCommandsTest, TheTokenNeverShowsInTheListOfRunningActions) {
  EXPECT_EQ(CommandLineForDisplay(LoginCommand("twk_secret")), "login --token \u2026");
  EXPECT_EQ(CommandLineForDisplay(UpdateCommand()), "workspace update");
}

}  // namespace
}  // namespace twdesktop

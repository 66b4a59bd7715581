// What the user is told when actions fail, overlap, are cancelled or aim at another workspace.

#include <gtest/gtest.h>

#include <algorithm>

#include "view/FrameTestKit.h"
#include "view/PageScripts.h"

namespace twdesktop {
namespace {

using namespace testkit;

using TArgs = std::vector<std::string>;
using TTexts = std::vector<std::string>;

constexpr const char* kStatusDocument = R"({"nodes":[{"id":"root"}]})";

bool Has(const TTexts& ATexts, const std::string& AText) {
  return std::find(ATexts.begin(), ATexts.end(), AText) != ATexts.end();
}

bool AnyStartsWith(const TTexts& ATexts, const std::string& APrefix) {
  return std::any_of(ATexts.begin(), ATexts.end(),
                     [&](const std::string& AText) { return AText.rfind(APrefix, 0) == 0; });
}

struct TFailureCase {
  const char* Name;
  std::string Message;
  std::string Rule;  // the scenario rule that answers the change
  std::string Failure;
};

void PrintTo(const TFailureCase& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

class FailedChangeTest : public testing::TestWithParam<TFailureCase> {};

// The graph still reloads after a failed change, but the strip keeps saying what failed: the
// refresh neither writes its starting text over it nor ends on "status updated.".
TEST_P(FailedChangeTest, StaysOnTheStripAfterTheGraphReloads) {
  const TFailureCase& Case = GetParam();
  TFakeCli Cli;
  Cli.SetScenario(R"({"rules":[)" + Case.Rule + R"(],"default":{"output":)" +
                  Quoted(kStatusDocument) + "}}");
  TFrameHarness Frame(Cli);
  Frame.Send(Case.Message);
  Frame.Settle();
  EXPECT_EQ(Frame.Log->LastStatus(), Case.Failure);
  EXPECT_FALSE(Has(Frame.Log->Statuses(), "  status updated."));
  const TTexts Scripts = Frame.Log->Scripts();
  EXPECT_TRUE(AnyStartsWith(Scripts, "window.loadGraph(")) << "the graph must still reload";
  EXPECT_TRUE(Has(Scripts, "window.actionFailed(" + Quoted(Case.Failure) + ")"));

  // The next action the user starts takes the strip back.
  Frame.Send(R"({"action":"refresh-status"})");
  Frame.Settle();
  EXPECT_EQ(Frame.Log->LastStatus(), "  status updated.");
}

const TFailureCase kFailureCases[] = {
    TFailureCase{"PullNamesTheRepositoryFromItsSummary", R"({"action":"pull-all"})",
                 R"({"args":"workspace update","exit":1,)"
                 R"("output":"core: not a fast-forward\nSummary: 4 updated, 1 failed (core)\n"})",
                 "  pull failed: Summary: 4 updated, 1 failed (core)"},
    TFailureCase{"PullWithoutSummaryGivesItsLastLine", R"({"action":"pull-all"})",
                 R"({"args":"workspace update","exit":2,"output":"fatal: cannot lock\n\n"})",
                 "  pull failed: fatal: cannot lock"},
    TFailureCase{"CloneWithExitCodeOnly", R"({"action":"clone-workspace","node":"w"})",
                 R"({"args":"workspace clone w","exit":3})", "  clone failed: exit code 3"},
#ifndef _WIN32
    // Windows has no signals: a CLI ended from outside reports an exit code there.
    TFailureCase{"CommitEndedByASignal", R"({"action":"commit-all","node":"m"})",
                 R"({"args":"workspace commit -m m","raise_signal":9})",
                 "  commit failed: ended by signal 9"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Changes, FailedChangeTest, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<TFailureCase>& AInfo) {
                           return AInfo.param.Name;
                         });

TEST(NodeActionOutcomeTest, ARejectedPushSaysSoAndLeavesTheBadgeAlone) {
  TFakeCli Cli;
  Cli.SetScenario(R"({"rules":[{"args":"workspace push --repo core","exit":1,)"
                  R"("output":"core: rejected (fetch first)\n"}]})");
  TFrameHarness Frame(Cli);
  Frame.Send(R"({"action":"push","node":"core"})");
  Frame.Settle();
  EXPECT_EQ(Frame.Log->Messages(),
            (TTexts{R"({"type":"result","node":"core","action":"push","ok":false})"}));
  EXPECT_EQ(Frame.Log->LastStatus(), "  push(core)  ->  core: rejected (fetch first)");
}

TEST(OneChangeAtATimeTest, ASecondPullForTheSameWorkspaceDoesNotStart) {
  TFakeCli Cli;
  Cli.SetScenario(R"({"rules":[{"args":"workspace update","delay_ms":300,)"
                  R"("output":"Summary: 3 updated\n"}],"default":{"output":)" +
                  Quoted(kStatusDocument) + "}}");
  TFrameHarness Frame(Cli);
  Frame.Send(R"({"action":"pull-all"})");
  Frame.Send(R"({"action":"pull-all"})");
  Frame.Send(R"({"action":"push","node":"core"})");
  EXPECT_EQ(Frame.Log->LastStatus(),
            "  pull is still running in this workspace; wait for it or cancel it.");
  // A status read is never blocked by a change.
  Frame.Send(R"({"action":"refresh-status"})");
  Frame.Settle();
  const std::vector<TArgs> Runs = Cli.RunArgs();
  EXPECT_EQ(std::count(Runs.begin(), Runs.end(), TArgs{"workspace", "update"}), 1);
  EXPECT_EQ(std::count(Runs.begin(), Runs.end(), TArgs{"workspace", "push", "--repo", "core"}), 0);
  EXPECT_EQ(std::count(Runs.begin(), Runs.end(), TArgs{"workspace", "status", "--json"}), 2);
  // The page was told what ran and that it ended.
  const TTexts Running = Frame.Log->RunningUpdates();
  ASSERT_FALSE(Running.empty());
  EXPECT_NE(Running.front().find(R"("kind":"pull")"), std::string::npos);
  EXPECT_NE(Running.front().find(R"("change":true)"), std::string::npos);
  EXPECT_EQ(Running.back(), "window.setRunning([])");
}

// The list says where each workspace is cloned; the changes of a shown workspace run there,
// and one that is not cloned here refuses them without running anything.
TEST(ShownWorkspaceTest, ActionsAimAtTheWorkspaceTheGraphShows) {
  TFakeCli Cli;
  const std::string Elsewhere = Cli.WorkspacePath() + "/../beacon here";
  std::filesystem::create_directories(Elsewhere);
  const std::string Canonical = std::filesystem::canonical(Elsewhere).string();
  Cli.SetScenario(R"({"rules":[{"args":"workspace list --json","output":)" +
                  Quoted(R"({"workspaces":[{"id":"atlas"},{"id":"beacon","path":)" +
                         Quoted(Canonical) + R"(},{"id":"cobalt"}]})") +
                  R"(}],"default":{"output":)" + Quoted(kStatusDocument) + "}}");
  TFrameHarness Frame(Cli);
  Frame.Send(R"({"action":"ready"})");
  Frame.Settle();

  Frame.Send(R"({"action":"switch-workspace","node":"beacon"})");
  Frame.Settle();
  Frame.Send(R"({"action":"refresh-status"})");
  Frame.Send(R"({"action":"pull-all"})");
  Frame.Settle();
  Frame.Send(R"({"action":"push","node":"lib"})");
  Frame.Settle();
  std::vector<TLoggedRun> Runs = Cli.Runs();
  const auto Find = [&](const TArgs& AArgs) {
    return std::find_if(Runs.begin(), Runs.end(),
                        [&](const TLoggedRun& ARun) { return ARun.Args == AArgs; });
  };
  ASSERT_NE(Find({"workspace", "update"}), Runs.end());
  EXPECT_EQ(Find({"workspace", "update"})->Cwd, Canonical);
  ASSERT_NE(Find({"workspace", "push", "--repo", "lib"}), Runs.end());
  EXPECT_EQ(Find({"workspace", "push", "--repo", "lib"})->Cwd, Canonical);
  // Refresh refreshed the workspace shown, not the start folder's.
  EXPECT_EQ(std::count_if(Runs.begin(), Runs.end(),
                          [](const TLoggedRun& ARun) {
                            return ARun.Args == TArgs{"workspace", "status", "beacon", "--json"};
                          }),
            4);  // the sweep's, the switch's, Refresh's and the one after the pull

  Frame.Send(R"({"action":"switch-workspace","node":"cobalt"})");
  Frame.Settle();
  const size_t Before = Cli.Runs().size();
  for (const char* Message : {R"({"action":"pull-all"})", R"({"action":"commit-all","node":"m"})",
                              R"({"action":"diff-all"})", R"({"action":"push","node":"lib"})"}) {
    Frame.Send(Message);
    Frame.Settle();
    EXPECT_EQ(Frame.Log->LastStatus(),
              "  cobalt is not cloned on this computer: clone it first, or open the app in its "
              "folder.");
  }
  EXPECT_EQ(Cli.Runs().size(), Before) << "nothing may run for a workspace not cloned here";
}

TEST(ShownWorkspaceTest, AGraphThatArrivesAfterTheUserMovedOnIsNotShown) {
  TFakeCli Cli;
  Cli.SetScenario(R"({"rules":[{"args":"workspace status slow --json","delay_ms":300,"output":)" +
                  Quoted(R"({"nodes":[{"id":"slow"}]})") + R"(}],"default":{"output":)" +
                  Quoted(kStatusDocument) + "}}");
  TFrameHarness Frame(Cli);
  Frame.Send(R"({"action":"switch-workspace","node":"slow"})");
  Frame.Send(R"({"action":"switch-workspace","node":"fast"})");
  Frame.Settle();
  const TTexts Scripts = Frame.Log->Scripts();
  EXPECT_EQ(
      std::count_if(Scripts.begin(), Scripts.end(),
                    [](const std::string& S) { return S.rfind("window.loadGraph(", 0) == 0; }),
      1);
  EXPECT_EQ(Frame.Frame->Operations().Empty(), true);
}

// Cancel stops the CLI and whatever it started, says so, and refreshes the graph so the user
// sees what state the repositories are in. Cancelling what has ended does nothing.
TEST(CancelTest, StopsTheRunningChangeAndRefreshes) {
  TFakeCli Cli;
  Cli.SetScenario(R"({"rules":[{"args":"workspace update","child_sleep_ms":30000,)"
                  R"("output":"pulling\n","chunks":[{"delay_ms":30000,"text":"late\n"}]}],)"
                  R"("default":{"output":)" +
                  Quoted(kStatusDocument) + "}}");
  TFrameHarness Frame(Cli);
  Frame.Send(R"({"action":"pull-all"})");
  ASSERT_EQ(Frame.Frame->Operations().All().size(), 1u);
  const std::string Id = std::to_string(Frame.Frame->Operations().All().front().Id);
  Frame.Send(R"({"action":"cancel","node":)" + Quoted(Id) + "}");
  Frame.Settle();
  EXPECT_EQ(Frame.Log->LastStatus(), "  pull cancelled.");
  EXPECT_TRUE(AnyStartsWith(Frame.Log->Scripts(), "window.loadGraph("));
  // Harmless once it has ended, and for ids that never were.
  for (const std::string& Late : {Id, std::string("999"), std::string("x")}) {
    Frame.Send(R"({"action":"cancel","node":)" + Quoted(Late) + "}");
  }
  Frame.Settle();
  EXPECT_EQ(Frame.Log->LastStatus(), "  pull cancelled.");

  // The details view has the cancelled pull, as text.
  Frame.Send(R"({"action":"show-details"})");
  const std::string Details = Frame.Log->Scripts().back();
  EXPECT_EQ(Details.rfind("window.loadDetails(", 0), 0u);
  EXPECT_NE(Details.find(R"("end":"cancelled")"), std::string::npos);
  EXPECT_NE(Details.find(R"("command":"workspace update")"), std::string::npos);
  EXPECT_FALSE(HasRawBreakout(Details));
}

TEST(CancelTest, ChangesInTwoWorkspacesAreCancelledApart) {
  TFakeCli Cli;
  Cli.SetScenario(R"({"rules":[{"prefix":"workspace clone ","output":"[1/2] root\n",)"
                  R"("chunks":[{"delay_ms":30000,"text":"late\n"}]}],"default":{"output":)" +
                  Quoted(kStatusDocument) + "}}");
  TFrameHarness Frame(Cli);
  Frame.Send(R"({"action":"clone-workspace","node":"a"})");
  Frame.Send(R"({"action":"clone-workspace","node":"b"})");
  ASSERT_EQ(Frame.Frame->Operations().All().size(), 2u);
  const TOperation First = Frame.Frame->Operations().All()[0];
  Frame.Send(R"({"action":"cancel","node":)" + Quoted(std::to_string(First.Id)) + "}");
  // Only a's clone ends; b's still runs.
  ASSERT_TRUE(SettleOperations(*Frame.Queue, [&] {
    const auto& All = Frame.Frame->Operations().All();
    return std::none_of(All.begin(), All.end(), [&](const TOperation& AOp) {
      return AOp.Id == First.Id || AOp.Kind != EOperationKind::Clone;
    });
  }));
  ASSERT_EQ(Frame.Frame->Operations().All().size(), 1u);
  EXPECT_EQ(Frame.Frame->Operations().All()[0].WorkspaceId, "b");
  Frame.Frame->StopAll();
  Frame.Settle();
}

TEST(ResultsDocumentTest, MarksEachRepositoryWhenTheCliSaysAndNothingOtherwise) {
  const std::string Results =
      R"({"results":[{"id":"core","ok":false,"message":"not a fast-forward"},{"id":"ui","ok":true}]})";
  struct TCase {
    std::string Output;
    bool Marks;
  } Cases[] = {
      {"pulling\n" + Results + "\nSummary: 1 updated, 1 failed (core)\n", true},
      {"pulling\nSummary: 2 updated\n", false},
  };
  for (const TCase& Case : Cases) {
    TFakeCli Cli;
    Cli.SetScenario(R"({"rules":[{"args":"workspace update","exit":1,"output":)" +
                    Quoted(Case.Output) + R"(}],"default":{"output":)" + Quoted(kStatusDocument) +
                    "}}");
    TFrameHarness Frame(Cli);
    Frame.Send(R"({"action":"pull-all"})");
    Frame.Settle();
    EXPECT_EQ(Has(Frame.Log->Scripts(), LoadResultsScript(Results)), Case.Marks);
  }
}

TEST(WebViewCreationTest, AFailureIsExplainedOnTheStripAndInAnErrorBox) {
  TFakeCli Cli;
  Cli.SetScenario("{}");
  TFrameHarness Frame(Cli, {.CreateWebView = false});
  Frame.Log->Listener->WebViewCreated(false);
  EXPECT_EQ(Frame.Log->LastStatus(),
            "  the page cannot be shown: the web view could not be created");
  EXPECT_EQ(Frame.ErrorBoxes(),
            (TTexts{"The page cannot be shown: the web view could not be created."}));
}

}  // namespace
}  // namespace twdesktop

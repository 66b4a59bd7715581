// What the user is told when actions fail, overlap, are cancelled or aim at another workspace.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "view/FrameTestKit.h"
#include "view/PageScripts.h"

namespace twdesktop {
namespace {

using namespace testkit;

using TArgs = std::vector<std::string>;
using TTexts = std::vector<std::string>;

constexpr const char* kStatusDocument = R"({"nodes":[{"id":"root"}]})";

// A pull that hangs with a child holding its output open, as git does under tw; every status
// read answers at once.
std::string HangingPull() {
  return R"({"rules":[{"args":"workspace update","child_sleep_ms":30000,"output":"pulling\n",)"
         R"("chunks":[{"delay_ms":30000,"text":"late\n"}]}],"default":{"output":)" +
         Quoted(kStatusDocument) + "}}";
}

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

// Which row of the list is the start folder's: the status document may name it, the list may
// place it in the start folder, and a CLI that does neither still shows the same repositories
// for it. Picking that row keeps the changes in the start folder; another workspace that a
// CLI without folders cannot place is refused, and nothing runs.
TEST(ShownWorkspaceTest, TheStartFoldersRowActsInTheStartFolderWhateverTheCliSays) {
  const std::string Atlas = R"({"nodes":[{"id":"app","root":true},{"id":"net"},{"id":"ui"}]})";
  const std::string Beacon = R"({"nodes":[{"id":"site","root":true},{"id":"net"}]})";
  struct TCase {
    const char* Name;
    std::string StartStatus;  // what "workspace status --json" prints in the start folder
    bool ListGivesStartPath;
    std::string Learnt;  // the start folder's workspace, as the page is told
  };
  const TCase Cases[] = {
      {"TheStatusNamesIt", R"({"workspace":{"id":"atlas"},"nodes":[{"id":"app","root":true}]})",
       false, "atlas"},
      {"TheListPlacesIt", Atlas, true, "atlas"},
      {"NeitherSaysSoTheRepositoriesTell", Atlas, false, "atlas"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TFakeCli Cli;
    const std::string List = Case.ListGivesStartPath
                                 ? R"({"workspaces":[{"id":"beacon"},{"id":"atlas","path":)" +
                                       Quoted(Cli.WorkspacePath() + "/.") + "}]}"
                                 : R"({"workspaces":[{"id":"beacon"},{"id":"atlas"}]})";
    const std::string AtlasStatus =
        Case.StartStatus.find("workspace") != std::string::npos ? Case.StartStatus : Atlas;
    Cli.SetScenario(R"({"rules":[)"
                    R"({"args":"workspace list --json","output":)" +
                    Quoted(List) +
                    "},"
                    R"({"args":"workspace status --json","output":)" +
                    Quoted(Case.StartStatus) +
                    "},"
                    R"({"args":"workspace status atlas --json","output":)" +
                    Quoted(AtlasStatus) +
                    "},"
                    R"({"args":"workspace status beacon --json","output":)" +
                    Quoted(Beacon) + R"(}],"default":{"output":"Summary: done\n"}})");
    TFrameHarness Frame(Cli);
    Frame.Send(R"({"action":"ready"})");
    Frame.Settle();
    Frame.Send(R"({"action":"switch-workspace","node":"atlas"})");
    Frame.Settle();
    EXPECT_TRUE(Has(Frame.Log->Scripts(), SetStartWorkspaceScript(Case.Learnt)));
    Frame.Send(R"({"action":"pull-all"})");
    Frame.Settle();
    std::vector<TLoggedRun> Runs = Cli.Runs();
    ASSERT_EQ(Runs.back().Args, (TArgs{"workspace", "status", "atlas", "--json"}));
    ASSERT_EQ(Runs[Runs.size() - 2].Args, (TArgs{"workspace", "update"}));
    EXPECT_EQ(std::filesystem::canonical(Runs[Runs.size() - 2].Cwd),
              std::filesystem::canonical(Cli.WorkspacePath()));

    Frame.Send(R"({"action":"switch-workspace","node":"beacon"})");
    Frame.Settle();
    const size_t Before = Cli.Runs().size();
    Frame.Send(R"({"action":"pull-all"})");
    Frame.Settle();
    EXPECT_EQ(Cli.Runs().size(), Before);
    EXPECT_EQ(Frame.Log->LastStatus(),
              Case.ListGivesStartPath
                  ? "  beacon is not cloned on this computer: clone it first, or open the app in "
                    "its folder."
                  : "  beacon: " + std::string(kCliFileName) +
                        " does not say where it is cloned on this computer: open the app in its "
                        "folder.");
  }
}

// A clone into an empty start folder, with a CLI that says nothing about folders: the cloned
// workspace, shown at once, is the start folder's, so a pull after it runs there.
TEST(ShownWorkspaceTest, AWorkspaceClonedIntoTheEmptyStartFolderIsItsOwn) {
  TFakeCli Cli;
  const std::string Atlas = R"({"nodes":[{"id":"app","root":true},{"id":"net"}]})";
  const std::string Before = R"({"rules":[)"
                             R"({"args":"workspace clone atlas","output":"[1/2] app\n",)"
                             R"("chunks":[{"delay_ms":100,"text":"Summary: cloned 2\n"}]},)"
                             R"({"args":"workspace status atlas --json","output":)" +
                             Quoted(Atlas) + R"(}],"default":{"output":"nothing here\n"}})";
  Cli.SetScenario(Before);
  TFrameHarness Frame(Cli);
  Frame.Send(R"({"action":"ready"})");
  Frame.Settle();
  // From the clone on, the start folder holds the workspace.
  Cli.SetScenario(R"({"rules":[)"
                  R"({"args":"workspace clone atlas","output":"Summary: cloned 2\n"},)"
                  R"({"prefix":"workspace status","output":)" +
                  Quoted(Atlas) + R"(}],"default":{"output":"Summary: pulled\n"}})");
  Frame.Send(R"({"action":"clone-workspace","node":"atlas"})");
  Frame.Settle();
  EXPECT_TRUE(Has(Frame.Log->Scripts(), SetStartWorkspaceScript("atlas")));
  Frame.Send(R"({"action":"pull-all"})");
  Frame.Settle();
  const std::vector<TArgs> Runs = Cli.RunArgs();
  EXPECT_NE(std::find(Runs.begin(), Runs.end(), TArgs{"workspace", "update"}), Runs.end())
      << Frame.Log->LastStatus();
}

// A pull started before the start folder's workspace had a name is filed under no name; once
// the name is known, a second change for it must still wait.
TEST(OneChangeAtATimeTest, AChangeStartedBeforeTheStartWorkspaceHadANameStillCounts) {
  TFakeCli Cli;
  Cli.SetScenario(R"({"rules":[{"args":"workspace update","delay_ms":400,)"
                  R"("output":"Summary: 3 updated\n"},)"
                  R"({"args":"workspace status --json","delay_ms":100,"output":)" +
                  Quoted(R"({"workspace":{"id":"atlas"},"nodes":[{"id":"app"}]})") +
                  R"(}],"default":{"output":)" + Quoted(kStatusDocument) + "}}");
  TFrameHarness Frame(Cli);
  Frame.Send(R"({"action":"refresh-status"})");
  Frame.Send(R"({"action":"pull-all"})");
  // The status read ends first and names the workspace; the pull still runs.
  ASSERT_TRUE(SettleOperations(*Frame.Queue, [&] {
    const auto& All = Frame.Frame->Operations().All();
    return All.size() == 1 && All.front().Kind == EOperationKind::Pull;
  }));
  Frame.Send(R"({"action":"clone-workspace","node":"atlas"})");
  Frame.Send(R"({"action":"switch-workspace","node":"atlas"})");
  Frame.Send(R"({"action":"pull-all"})");
  Frame.Settle();
  const std::vector<TArgs> Runs = Cli.RunArgs();
  EXPECT_EQ(std::count(Runs.begin(), Runs.end(), TArgs{"workspace", "update"}), 1);
  EXPECT_EQ(std::count(Runs.begin(), Runs.end(), TArgs{"workspace", "clone", "atlas"}), 0);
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
  Cli.SetScenario(HangingPull());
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

// What can hang besides a change: a card's action, the status read the user waits for, and the
// sweep behind the sidebar's dots. Each can be cancelled; a cancelled card action reloads the
// graph, and after a cancelled read the next refresh works as usual.
TEST(CancelTest, ACardActionAStatusReadAndTheSweepCanBeCancelledToo) {
  const std::string Hang =
      R"("child_sleep_ms":30000,"output":"working\n","chunks":[{"delay_ms":30000,"text":"x\n"}])";
  struct TCase {
    const char* Name;
    std::string Rule;
    std::vector<std::string> Messages;
    EOperationKind Kind;
    std::string Cancelled;  // the strip after the cancel
  };
  const TCase Cases[] = {
      {"Push",
       R"({"args":"workspace push --repo core",)" + Hang + "}",
       {R"({"action":"push","node":"core"})"},
       EOperationKind::Node,
       "  push(core) cancelled."},
      {"StatusRead",
       R"({"args":"workspace status hung --json",)" + Hang + "}",
       {R"({"action":"switch-workspace","node":"hung"})"},
       EOperationKind::Status,
       "  status read cancelled."},
      {"Sweep",
       R"({"args":"workspace list --json","output":"{\"workspaces\":[{\"id\":\"hung\"}]}"},)"
       R"({"args":"workspace status hung --json",)" +
           Hang + "}",
       {R"({"action":"ready"})"},
       EOperationKind::Sweep,
       ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TFakeCli Cli;
    Cli.SetScenario(R"({"rules":[)" + Case.Rule + R"(],"default":{"output":)" +
                    Quoted(kStatusDocument) + "}}");
    TFrameHarness Frame(Cli);
    for (const std::string& Message : Case.Messages) Frame.Send(Message);
    // Once the hung run is the only one left.
    uint64_t Hung = 0;
    ASSERT_TRUE(SettleOperations(*Frame.Queue, [&] {
      const std::vector<TOperation>& All = Frame.Frame->Operations().All();
      if (All.size() != 1 || All.front().Kind != Case.Kind) return false;
      Hung = All.front().Id;
      return true;
    }));
    const auto Graphs = [&] {
      const TTexts Scripts = Frame.Log->Scripts();
      return std::count_if(Scripts.begin(), Scripts.end(), [](const std::string& AScript) {
        return AScript.rfind("window.loadGraph(", 0) == 0;
      });
    };
    const auto GraphsBefore = Graphs();
    Frame.Send(R"({"action":"cancel","node":)" + Quoted(std::to_string(Hung)) + "}");
    Frame.Settle();
    if (!Case.Cancelled.empty()) {
      EXPECT_EQ(Frame.Log->LastStatus(), Case.Cancelled);
    }
    if (Case.Kind == EOperationKind::Node) {
      EXPECT_GT(Graphs(), GraphsBefore) << "a cancelled card action reloads the graph";
    }
    // The CLI answers again: the next refresh reads and shows the graph.
    Cli.SetScenario(R"({"default":{"output":)" + Quoted(kStatusDocument) + "}}");
    Frame.Send(R"({"action":"refresh-status"})");
    Frame.Settle();
    EXPECT_EQ(Frame.Log->LastStatus(), "  status updated.");
  }
}

// Closing while a change runs: the stopped change's completion starts no reload, and whatever
// the page still sends while the window waits for the CLI to end starts nothing.
TEST(ClosingTest, AfterStopAllNothingNewStarts) {
  TFakeCli Cli;
  Cli.SetScenario(HangingPull());
  TFrameHarness Frame(Cli);
  Frame.Send(R"({"action":"pull-all"})");
  // The pull runs: its command line is in the stand-in's log.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Cli.RunArgs().empty() && std::chrono::steady_clock::now() < Deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Frame.Frame->StopAll();
  for (const char* Message : {R"({"action":"refresh-status"})", R"({"action":"pull-all"})",
                              R"({"action":"push","node":"core"})", R"({"action":"diff-all"})",
                              R"({"action":"clone-workspace","node":"b"})"}) {
    Frame.Send(Message);
  }
  Frame.Settle();
  EXPECT_EQ(Cli.RunArgs(), (std::vector<TArgs>{{"workspace", "update"}}));
  EXPECT_FALSE(Frame.Frame->RefreshShownIfIdle());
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

// The marks go to the workspace the change ran in: a card's push to the workspace shown (here
// the start folder's), a clone's to the cloned workspace, which the page shows only afterwards.
TEST(ResultsDocumentTest, MarksTheWorkspaceTheChangeRanIn) {
  const std::string Results = R"({"results":[{"id":"net","ok":false,"message":"rejected"}]})";
  TFakeCli Cli;
  Cli.SetScenario(R"({"rules":[{"prefix":"workspace clone ","exit":1,"output":)" +
                  Quoted("cloning\n" + Results + "\nSummary: 1 of 2 failed\n") +
                  R"(},{"prefix":"workspace push","exit":1,"output":)" +
                  Quoted("net: rejected\n" + Results + "\n") + R"(}],"default":{"output":)" +
                  Quoted(kStatusDocument) + "}}");
  TFrameHarness Frame(Cli);
  Frame.Send(R"({"action":"push","node":"net"})");
  Frame.Settle();
  EXPECT_TRUE(Has(Frame.Log->Scripts(), LoadResultsScript(Results, "")));

  Frame.Send(R"({"action":"clone-workspace","node":"beacon"})");
  Frame.Settle();
  const TTexts Scripts = Frame.Log->Scripts();
  const auto Marks =
      std::find(Scripts.begin(), Scripts.end(), LoadResultsScript(Results, "beacon"));
  ASSERT_NE(Marks, Scripts.end());
  EXPECT_LT(Marks, std::find(Scripts.begin(), Scripts.end(), ShowWorkspaceScript("beacon")))
      << "the marks arrive before the page moves to the cloned workspace";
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
    EXPECT_EQ(Has(Frame.Log->Scripts(), LoadResultsScript(Results, "")), Case.Marks);
  }
}

// The details view gets the end of a long output, told that it was cut, and the whole of it
// when it asks: a day of large outputs never becomes one script of hundreds of megabytes.
TEST(DetailsTest, ALongOutputArrivesByItsEndAndWholeWhenAskedFor) {
  std::string Long;
  for (int I = 0; I < 20000; ++I) Long += "line " + std::to_string(I) + " of a long pull\n";
  Long += "Summary: 1 failed (core)\n";
  TFakeCli Cli;
  Cli.SetScenario(R"({"rules":[{"args":"workspace update","exit":1,"output":)" + Quoted(Long) +
                  R"(}],"default":{"output":)" + Quoted(kStatusDocument) + "}}");
  TFrameHarness Frame(Cli);
  Frame.Send(R"({"action":"pull-all"})");
  Frame.Settle();
  Frame.Send(R"({"action":"show-details"})");
  const std::string Details = Frame.Log->Scripts().back();
  ASSERT_EQ(Details.rfind("window.loadDetails(", 0), 0u);
  EXPECT_LT(Details.size(), size_t{80} * 1024);
  EXPECT_NE(Details.find(R"("outputCut":true,"outputBytes":)" + std::to_string(Long.size())),
            std::string::npos);
  EXPECT_NE(Details.find(R"(line 19999 of a long pull\nSummary: 1 failed (core)\n")"),
            std::string::npos);
  EXPECT_EQ(Details.find("line 0 of"), std::string::npos);
  // The cut falls at a line start.
  EXPECT_NE(Details.find(R"("output":"line )"), std::string::npos);

  const size_t Start = Details.find(R"("id":")") + 6;
  const std::string Id = Details.substr(Start, Details.find('"', Start) - Start);
  Frame.Send(R"({"action":"details-output","node":)" + Quoted(Id) + "}");
  EXPECT_EQ(Frame.Log->Scripts().back(), LoadDetailOutputScript(Id, Long));
  // An id the view no longer has answers nothing.
  const size_t Count = Frame.Log->Scripts().size();
  Frame.Send(R"({"action":"details-output","node":"12345"})");
  EXPECT_EQ(Frame.Log->Scripts().size(), Count);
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

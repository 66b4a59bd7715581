/*
 * Tests drive TFrameActions in two ways and check what each action leaves behind. Most go through
 * TFrameHarness, which sends a page message to the frame and answers each command from a scripted
 * TFakeCli. Others use TActionsHarness, which calls the actions directly with a runner the test
 * supplies. After Settle, a test compares the commands run (sorted, since workers start them) with
 * the strip's status texts, the page scripts and the posted messages. Named cases cover pull,
 * commit, diff, login, card actions and refreshes; separate tests cover clone progress, the
 * workspace sweep's order and one-at-a-time runs, the start-status read-ahead, idle-only
 * refreshes, graph callbacks, a missing runner and progress flooding.
 */
#include "view/FrameActions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "view/FrameTestKit.h"
#include "view/FrameTexts.h"
#include "view/PageScripts.h"

namespace twdesktop {
namespace {

using namespace testkit;

using TArgs = std::vector<std::string>;
using TTexts = std::vector<std::string>;

// Builds the JSON text of one scenario rule, which pairs a command line written as one
// space-joined string with the output the fake CLI gives for it.
std::string Rule(const std::string& AArgs, const std::string& AOutput) {
  return "{\"args\":" + Quoted(AArgs) + ",\"output\":" + Quoted(AOutput) + "}";
}

// Wraps the rules in a scenario whose default answers any command no rule matches, with
// ADefaultOutput and exit code AExit; a test uses the default for the command under test and rules
// for the others.
std::string Scenario(const TTexts& ARules, const std::string& ADefaultOutput, int AExit = 0) {
  std::string Rules;
  // The comma goes only between rules: Rules is empty until the first one is appended, so three
  // rules give "r1,r2,r3" and none gives an empty array.
  for (const std::string& R : ARules) Rules += (Rules.empty() ? "" : ",") + R;
  return "{\"rules\":[" + Rules + "],\"default\":{\"output\":" + Quoted(ADefaultOutput) +
         ",\"exit\":" + std::to_string(AExit) + "}}";
}

// Actions run their commands on workers, so the run order is not fixed; both sides of a run
// comparison go through this sort. It takes the vector by value, so the caller's vector is left
// untouched.
std::vector<TArgs> Sorted(std::vector<TArgs> ARuns) {
  std::sort(ARuns.begin(), ARuns.end());
  return ARuns;
}

// The one status document the fake CLI gives for the folder's own status; kGraphScript is the page
// script expected when that document is shown.
constexpr const char* kStatusDocument = R"({"nodes":[{"id":"root"}]})";
const std::string kGraphScript = LoadGraphScript(kStatusDocument);
// The commands for the start folder's own status and for the sidebar's workspace list, both in
// JSON form.
const TArgs kOwnStatus = {"workspace", "status", "--json"};
const TArgs kList = {"workspace", "list", "--json"};
// What a refresh that follows a successful action adds when the status document arrives.
const TTexts kRefreshStatuses = {"  workspace status --json ...", "  status updated."};
// The scripts a successful refresh adds, in this order: load the graph, then hide any error panel.
const TTexts kRefreshScripts = {kGraphScript, "window.hideError()"};

// Takes A by value and appends B, so a case can write its own start texts followed by
// kRefreshStatuses.
TTexts Concat(TTexts A, const TTexts& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// One action from its message to its last visible effect. The folder's own status always
// answers with a document; every other command answers with Output.
struct TActionCase {
  // Used both as the generated test name and by PrintTo.
  const char* Name;
  std::string Message;
  std::string Output;
  // Makes the harness behave as if the CLI cannot be started; every such case expects no runs and
  // no refresh.
  bool MissingCli;
  std::vector<TArgs> Runs;  // in any order
  TTexts Statuses;
  TTexts Scripts;
  TTexts Messages;
  int Exit = 0;  // how every command but the folder's own status exits
};

// Test names in listings show the case name, not the bytes of the case.
void PrintTo(const TActionCase& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

// Parameterised fixture; each INSTANTIATE_TEST_SUITE_P below adds a named group of TActionCase
// values to it.
class FrameActionTest : public testing::TestWithParam<TActionCase> {};

TEST_P(FrameActionTest, ReportsItsOutcome) {
  const TActionCase& Case = GetParam();
  TFakeCli Cli;
  // Only the folder's own status has a rule, so every other command (pull, commit, login, list,
  // diff, a card's action) gets Case.Output and Case.Exit.
  Cli.SetScenario(
      Scenario({Rule("workspace status --json", kStatusDocument)}, Case.Output, Case.Exit));
  TFrameHarness Frame(Cli, {.MissingCli = Case.MissingCli});
  Frame.Send(Case.Message);
  Frame.Settle();
  // Compared as sorted lists, because a refresh started after an action runs on its own worker.
  EXPECT_EQ(Sorted(Cli.RunArgs()), Sorted(Case.Runs));
  EXPECT_EQ(Frame.Log->Statuses(), Case.Statuses);
  EXPECT_EQ(Frame.Log->Scripts(), Case.Scripts);
  EXPECT_EQ(Frame.Log->Messages(), Case.Messages);
}

// The first strip texts each action shows before its command runs.
const char* const kPullStart = "  tw workspace update (pull --ff-only) ...";
const char* const kCommitStart = "  tw workspace commit ...";
const char* const kDiffStart = "  tw workspace diff --json ...";
const TArgs kUpdate = {"workspace", "update"};
const TArgs kDiff = {"workspace", "diff", "--json"};

// In the pull cases, the output line that begins with "Summary:" (ignoring leading white space) is
// shown trimmed of spaces, tabs and the trailing "\r". A lower-case "summary:" or one inside a
// line does not count, so the default "pull complete" is shown. Commit shows the last of several
// summaries, and sends an empty -m when the message has no node. Diff hands the page only the text
// from the first "{" to the last "}", and no refresh follows it. With no CLI, only a failure text
// follows the start text, and nothing reaches the page.
INSTANTIATE_TEST_SUITE_P(
    PullCommitDiff, FrameActionTest,
    testing::Values(
        TActionCase{"PullShowsItsSummaryThenRefreshes",
                    R"({"action":"pull-all"})",
                    "Pulling\n  Summary: 3 updated, 1 failed  \r\nbye\n",
                    false,
                    {kUpdate, kOwnStatus},
                    Concat({kPullStart, "  Summary: 3 updated, 1 failed"}, kRefreshStatuses),
                    kRefreshScripts,
                    {}},
        TActionCase{"PullWithoutSummary",
                    R"({"action":"pull-all"})",
                    "summary: lower case does not count\nx Summary: nor inside a line\n",
                    false,
                    {kUpdate, kOwnStatus},
                    Concat({kPullStart, "  pull complete"}, kRefreshStatuses),
                    kRefreshScripts,
                    {}},
        TActionCase{"PullWithoutCli",
                    R"({"action":"pull-all"})",
                    "",
                    true,
                    {},
                    {kPullStart, "  pull failed (logged in? git on PATH?)"},
                    {},
                    {}},
        TActionCase{"CommitTakesTheLastSummary",
                    R"({"action":"commit-all","node":"fix the build"})",
                    "Summary: first\nSummary: second\n\tSummary: last\t\n",
                    false,
                    {{"workspace", "commit", "-m", "fix the build"}, kOwnStatus},
                    Concat({kCommitStart, "  Summary: last"}, kRefreshStatuses),
                    kRefreshScripts,
                    {}},
        TActionCase{"CommitWithEmptyMessage",
                    R"({"action":"commit-all"})",
                    "",
                    false,
                    {{"workspace", "commit", "-m", ""}, kOwnStatus},
                    Concat({kCommitStart, "  commit complete"}, kRefreshStatuses),
                    kRefreshScripts,
                    {}},
        TActionCase{"CommitWithoutCli",
                    R"({"action":"commit-all","node":"m"})",
                    "",
                    true,
                    {},
                    {kCommitStart, "  commit failed (git identity configured? logged in?)"},
                    {},
                    {}},
        TActionCase{"DiffHandsOverTheDocumentBetweenTheBraces",
                    R"({"action":"diff-all"})",
                    "diffing...\n{\"repos\":[{\"files\":[]}]}\ndone\n",
                    false,
                    {kDiff},
                    {kDiffStart, "  diff loaded."},
                    {LoadDiffScript(R"({"repos":[{"files":[]}]})")},
                    {}},
        TActionCase{"DiffWithoutBraces",
                    R"({"action":"diff-all"})",
                    "",
                    false,
                    {kDiff},
                    {kDiffStart, "  diff: no output (logged in? workspace cloned?)"},
                    {},
                    {}},
        TActionCase{"DiffWithoutCli",
                    R"({"action":"diff-all"})",
                    "",
                    true,
                    {},
                    {kDiffStart, "  diff: no output (logged in? workspace cloned?)"},
                    {},
                    {}}),
    [](const testing::TestParamInfo<TActionCase>& AInfo) { return AInfo.param.Name; });

const char* const kLoginStart = "  tw login ...";
// The same failure text is expected for every way a login fails: wording, exit code or no CLI.
const char* const kLoginFailed = "  login failed \u2014 invalid token? (twk_...)";
// The token comes from the message's "node" field.
const TArgs kLogin = {"login", "--token", "twk_1"};

// Success is recognised in any letter case ("SUCCESSFUL"). It then runs the list and a refresh,
// and the page gets hideError before the refresh's own two scripts. "unsuccessful" and "not
// successful" count as failures even though they contain the word, and so does exit code 1
// whatever the text. Each failure passes the CLI's output, without its newline, to
// window.loginFailed; with no CLI it passes CliNotFoundTitle instead. No failed login reloads
// anything.
INSTANTIATE_TEST_SUITE_P(
    Login, FrameActionTest,
    testing::Values(
        // The list run answers with the same text, which holds no braces: no list reaches the
        // page, but the run shows that the sign-in reloads it.
        TActionCase{"SucceedsInAnyCaseAndReloads",
                    R"({"action":"login","node":"twk_1"})",
                    "Login SUCCESSFUL\n",
                    false,
                    {kLogin, kList, kOwnStatus},
                    Concat({kLoginStart, "  login ok."}, kRefreshStatuses),
                    Concat({"window.hideError()"}, kRefreshScripts),
                    {}},
        TActionCase{"UnsuccessfulIsAFailure",
                    R"({"action":"login","node":"twk_1"})",
                    "Login unsuccessful: token revoked\n",
                    false,
                    {kLogin},
                    {kLoginStart, kLoginFailed},
                    {R"(window.loginFailed("Login unsuccessful: token revoked"))"},
                    {}},
        TActionCase{"NotSuccessfulIsAFailure",
                    R"({"action":"login","node":"twk_1"})",
                    "Login not successful: token revoked\n",
                    false,
                    {kLogin},
                    {kLoginStart, kLoginFailed},
                    {R"(window.loginFailed("Login not successful: token revoked"))"},
                    {}},
        // A CLI that exits with an error has not signed in, whatever its words.
        TActionCase{
            "AnErrorExitFailsWhateverTheWords",
            R"({"action":"login","node":"twk_1"})",
            "Login successful, but the token could not be stored\n",
            false,
            {kLogin},
            {kLoginStart, kLoginFailed},
            {R"(window.loginFailed("Login successful, but the token could not be stored"))"},
            {},
            1},
        TActionCase{"OutputWithoutTheWord",
                    R"({"action":"login","node":"twk_1"})",
                    "error: 401\n",
                    false,
                    {kLogin},
                    {kLoginStart, kLoginFailed},
                    {R"(window.loginFailed("error: 401"))"},
                    {}},
        TActionCase{"WithoutCli",
                    R"({"action":"login","node":"twk_1"})",
                    "",
                    true,
                    {},
                    {kLoginStart, kLoginFailed},
                    {"window.loginFailed(\"" + CliNotFoundTitle() + "\")"},
                    {}}),
    [](const testing::TestParamInfo<TActionCase>& AInfo) { return AInfo.param.Name; });

// A card's action runs "workspace <action> --repo <node>". The strip shows the first line that is
// not blank, with its surrounding spaces kept: "\r\n\n  pushed 2 commits  \n" shows "  pushed 2
// commits  ", and empty output shows "(no output)". Each run that starts posts a result message
// with ok true to the page. Unlike the folder actions, no refresh follows. Without a CLI only
// CliNotFoundStatus appears and no message is posted.
INSTANTIATE_TEST_SUITE_P(
    NodeAction, FrameActionTest,
    testing::Values(
        TActionCase{
            "ShowsTheFirstLineUntrimmedAndPostsTheResult",
            R"({"action":"push","node":"modules/lib"})",
            "\r\n\n  pushed 2 commits  \nsecond\n",
            false,
            {{"workspace", "push", "--repo", "modules/lib"}},
            {"  running: tw workspace push ...", "  push(modules/lib)  ->    pushed 2 commits  "},
            {},
            {R"({"type":"result","node":"modules/lib","action":"push","ok":true})"}},
        TActionCase{"WithoutOutput",
                    R"({"action":"status","node":"root"})",
                    "",
                    false,
                    {{"workspace", "status", "--repo", "root"}},
                    {"  running: tw workspace status ...", "  status(root)  ->  (no output)"},
                    {},
                    {R"({"type":"result","node":"root","action":"status","ok":true})"}},
        TActionCase{"WithoutCliPostsNothing",
                    R"({"action":"push","node":"root"})",
                    "",
                    true,
                    {},
                    {"  running: tw workspace push ...", CliNotFoundStatus()},
                    {},
                    {}}),
    [](const testing::TestParamInfo<TActionCase>& AInfo) { return AInfo.param.Name; });

// The start text of a refresh of the start folder, which adds no workspace id to the command.
const char* const kRefreshStart = "  workspace status --json ...";

// Switching workspace runs "workspace status <id> --json" and shows the id in the start text. The
// document is cut from the first "{" to the last "}": "noise {\"nodes\":[]} trailer" gives
// {"nodes":[]}. Even text that is not JSON between braces still counts as updated, and reaches
// window.loadGraph as a quoted string argument, not as code. Output that contains "login" or
// "token" in any case asks for sign-in (showError's last argument true). Braces in the wrong order
// show the not-cloned panel (false). Without a CLI, the CLI-not-found panel is shown.
INSTANTIATE_TEST_SUITE_P(
    RefreshStatus, FrameActionTest,
    testing::Values(
        TActionCase{"OtherWorkspaceShowsItsCommandLine",
                    R"({"action":"switch-workspace","node":"ws-7"})",
                    "noise {\"nodes\":[]} trailer",
                    false,
                    {{"workspace", "status", "ws-7", "--json"}},
                    {"  workspace status ws-7 --json ...", "  status updated."},
                    {LoadGraphScript(R"({"nodes":[]})"), "window.hideError()"},
                    {}},
        // Between the braces but not JSON: still "updated"; the page's loader gets a text and
        // reports it, instead of running it.
        TActionCase{"TextBetweenBracesIsNotRunAsCode",
                    R"({"action":"switch-workspace","node":"ws"})",
                    "{nodes: oops}); alert(1); ({}",
                    false,
                    {{"workspace", "status", "ws", "--json"}},
                    {"  workspace status ws --json ...", "  status updated."},
                    {R"(window.loadGraph("{nodes: oops}); alert(1); ({}"))", "window.hideError()"},
                    {}},
        TActionCase{"MentionOfLoginAsksForSignIn",
                    R"({"action":"switch-workspace","node":"ws"})",
                    "Please LogIn first",
                    false,
                    {{"workspace", "status", "ws", "--json"}},
                    {"  workspace status ws --json ...", "  status: no data."},
                    {"window.showError(\"You are not logged in\",\"Paste a `manifest:read` token "
                     "from the portal to sign in:\",true)"},
                    {}},
        TActionCase{"MentionOfTokenAsksForSignIn",
                    R"({"action":"switch-workspace","node":"ws"})",
                    "TOKEN expired",
                    false,
                    {{"workspace", "status", "ws", "--json"}},
                    {"  workspace status ws --json ...", "  status: no data."},
                    {"window.showError(\"You are not logged in\",\"Paste a `manifest:read` token "
                     "from the portal to sign in:\",true)"},
                    {}},
        TActionCase{
            "BraceOrderWrongMeansNoDocument",
            R"({"action":"switch-workspace","node":"ws"})",
            "} nothing here {",
            false,
            {{"workspace", "status", "ws", "--json"}},
            {"  workspace status ws --json ...", "  status: no data."},
            {"window.showError(\"No workspace cloned here\",\"Use + Clone workspace, or run "
             "the app in a folder that is already cloned.\",false)"},
            {}},
        TActionCase{"WithoutCli",
                    R"({"action":"refresh-status"})",
                    "",
                    true,
                    {},
                    {kRefreshStart, "  CLI not found."},
                    {"window.showError(\"" + CliNotFoundTitle() + "\",\"" + CliNotFoundHint() +
                     "\",false)"},
                    {}}),
    [](const testing::TestParamInfo<TActionCase>& AInfo) { return AInfo.param.Name; });

// Statuses of the form "  cloning: ..." from a log of status texts.
TTexts ProgressTexts(const TTexts& AStatuses) {
  // Keeps only the status texts that begin with "  cloning: "; rfind from position 0 is a
  // starts-with test.
  TTexts Result;
  for (const std::string& S : AStatuses) {
    if (S.rfind("  cloning: ", 0) == 0) Result.push_back(S);
  }
  return Result;
}

// The clone command prints its lines in timed chunks 60 ms apart. Only lines that begin with
// "[n/m]" after trimming become progress texts, and the plain lines are skipped. Afterwards the
// list is reloaded and the new workspace's status is read, and the default output "no braces"
// answers the list.
TEST(CloneWorkspaceTest, ShowsProgressLinesThenItsSummaryThenTheClonedWorkspace) {
  TFakeCli Cli;
  Cli.SetScenario(Scenario({R"({"args":"workspace clone ws1","chunks":[
           {"text":"[1/3] root\n"},
           {"delay_ms":60,"text":"plain text\n"},
           {"delay_ms":60,"text":"  \t[2/3] lib   \n"},
           {"delay_ms":60,"text":"plain again\n"},
           {"delay_ms":60,"text":"Summary:  cloned 2 of 3  \n"}]})",
                            Rule("workspace status ws1 --json", kStatusDocument)},
                           "no braces\n"));
  TFrameHarness Frame(Cli);
  Frame.Send(R"({"action":"clone-workspace","node":"ws1"})");
  Frame.Settle();

  const TTexts Statuses = Frame.Log->Statuses();
  // At least the start text, one progress text and the final three texts.
  ASSERT_GE(Statuses.size(), 4u);
  EXPECT_EQ(Statuses.front(), "  cloning workspace ws1 ...");
  // However the reads fall, each shows the latest progress line so far, trimmed, in order,
  // and all of them come before the final text.
  const TTexts Progress = ProgressTexts(Statuses);
  ASSERT_FALSE(Progress.empty());
  // The last progress text is "[2/3] lib" because the summary line that follows it is not a
  // progress line.
  EXPECT_EQ(Progress.back(), "  cloning: [2/3] lib");
  for (size_t I = 0; I < Progress.size(); ++I) {
    EXPECT_TRUE(Progress[I] == "  cloning: [1/3] root" || Progress[I] == "  cloning: [2/3] lib")
        << Progress[I];
    // How many times each line is shown depends on read timing, but once "[2/3] lib" has appeared
    // no older line may follow it.
    if (I > 0 && Progress[I - 1] == "  cloning: [2/3] lib") {
      EXPECT_EQ(Progress[I], Progress[I - 1]);
    }
  }
  // The progress texts form one unbroken run right after the start text, with nothing else between
  // them.
  EXPECT_EQ(TTexts(Statuses.begin() + 1, Statuses.begin() + 1 + Progress.size()), Progress);
  // The summary is trimmed of its trailing spaces but keeps the two spaces inside it.
  EXPECT_EQ(TTexts(Statuses.end() - 3, Statuses.end()),
            (TTexts{"  Summary:  cloned 2 of 3", "  workspace status ws1 --json ...",
                    "  status updated."}));
  EXPECT_EQ(
      Sorted(Cli.RunArgs()),
      Sorted({{"workspace", "clone", "ws1"}, kList, {"workspace", "status", "ws1", "--json"}}));
}

// With the CLI present but no summary in the output, "clone complete" is shown and the three runs
// are clone, list and status. The default answer has no braces, so the status read finds no data.
// With no CLI, the clone fails and nothing more runs.
TEST(CloneWorkspaceTest, FinishesWithItsDefaultOrReportsACliThatDidNotStart) {
  struct TCase {
    bool MissingCli;
    TTexts Statuses;
    size_t Runs;
  } Cases[] = {
      {false,
       {"  cloning workspace ws1 ...", "  clone complete", "  workspace status ws1 --json ...",
        "  status: no data."},
       3},
      {true, {"  cloning workspace ws1 ...", "  clone failed (logged in? git on PATH?)"}, 0},
  };
  for (const TCase& Case : Cases) {
    TFakeCli Cli;
    Cli.SetScenario(Scenario({}, "cloned without a summary\n"));
    TFrameHarness Frame(Cli, {.MissingCli = Case.MissingCli});
    Frame.Send(R"({"action":"clone-workspace","node":"ws1"})");
    Frame.Settle();
    EXPECT_EQ(Frame.Log->Statuses(), Case.Statuses);
    EXPECT_EQ(Cli.Runs().size(), Case.Runs);
  }
}

// The list holds an entry without an id, a bare string and a duplicate "b". Only entries with an
// "id" are swept, in list order and with the duplicate kept. A status with a dirty node colours
// its dot "dirty", one with a node lacking "dirty" colours it "clean", and c's empty node list
// gives no dot at all.
TEST(WorkspaceSweepTest, ListReachesThePageThenOneScriptColoursEveryDotInListOrder) {
  TFakeCli Cli;
  const std::string List =
      R"({"workspaces":[{"id":"b"},{"name":"no id"},"text",{"id":"a"},{"id":"b"},{"id":"c"}]})";
  Cli.SetScenario(Scenario({Rule("workspace list --json", "listing\n" + List + "\n"),
                            Rule("workspace status b --json", R"({"nodes":[{"dirty":true}]})"),
                            Rule("workspace status a --json", R"({"nodes":[{}]})"),
                            Rule("workspace status c --json", R"({"nodes":[]})"),
                            Rule("workspace status --json", kStatusDocument)},
                           ""));
  TFrameHarness Frame(Cli);
  Frame.Send(R"({"action":"ready"})");
  Frame.Settle();

  TTexts SweepRuns;
  for (const TArgs& Args : Cli.RunArgs()) {
    // Sweep runs are "workspace status <id> --json", four arguments; the list and the own-status
    // run have three.
    if (Args.size() == 4) SweepRuns.push_back(Args[2]);
  }
  EXPECT_EQ(SweepRuns, (TTexts{"b", "a", "b", "c"}));

  const TTexts Scripts = Frame.Log->Scripts();
  // The list script is built from the document alone, without the "listing" line printed before
  // it.
  const auto ListAt = std::find(Scripts.begin(), Scripts.end(), LoadWorkspacesScript(List));
  const auto DotsAt = std::find_if(Scripts.begin(), Scripts.end(), [](const std::string& S) {
    return S.rfind("window.setWorkspaceDot(", 0) == 0;
  });
  ASSERT_NE(ListAt, Scripts.end());
  ASSERT_NE(DotsAt, Scripts.end());
  EXPECT_LT(ListAt, DotsAt);
  EXPECT_EQ(*DotsAt, R"(window.setWorkspaceDot("b","dirty");window.setWorkspaceDot("a","clean");)"
                     R"(window.setWorkspaceDot("b","dirty");)");
  // All dots arrive in exactly one script, not one script per workspace.
  EXPECT_EQ(std::count_if(Scripts.begin(), Scripts.end(),
                          [](const std::string& S) { return S.find("setWorkspaceDot") != S.npos; }),
            1);
  // Silent: the only status texts are the refresh's own.
  EXPECT_EQ(Frame.Log->Statuses(), kRefreshStatuses);
}

// Each case sets the list output and one status output for every sweep run. A list without braces
// reaches neither the page nor the sweep. A list without a "workspaces" array is shown but sweeps
// nothing. Nodes that are not objects, or a status without a document, still run the sweep but
// colour no dot, and none of these cases adds a strip text.
TEST(WorkspaceSweepTest, StaysSilentWhenThereIsNothingToShow) {
  struct TCase {
    const char* Name;
    std::string ListOutput;
    std::string StatusOutput;  // for every sweep run
    bool ListScript;
    size_t SweepRuns;
  } Cases[] = {
      {"list without braces", "not signed in\n", "", false, 0},
      {"list without workspaces", R"({"items":[{"id":"a"}]})", "", true, 0},
      {"workspaces not an array", R"({"workspaces":{"id":"a"}})", "", true, 0},
      {"no state anywhere", R"({"workspaces":[{"id":"a"},{"id":"b"}]})", R"({"nodes":[1,"x"]})",
       true, 2},
      {"no document anywhere", R"({"workspaces":[{"id":"a"}]})", "error\n", true, 1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TFakeCli Cli;
    Cli.SetScenario(Scenario({Rule("workspace list --json", Case.ListOutput),
                              Rule("workspace status --json", kStatusDocument)},
                             Case.StatusOutput));
    TFrameHarness Frame(Cli);
    Frame.Send(R"({"action":"ready"})");
    Frame.Settle();
    const TTexts Scripts = Frame.Log->Scripts();
    const bool HasList = std::any_of(Scripts.begin(), Scripts.end(), [](const std::string& S) {
      return S.rfind("window.loadWorkspaces(", 0) == 0;
    });
    EXPECT_EQ(HasList, Case.ListScript);
    // The refresh's scripts, the list's, and the page's auto-refresh switch.
    EXPECT_EQ(Scripts.size(), kRefreshScripts.size() + (Case.ListScript ? 1 : 0) + 1);
    // Two runs are the list and the start folder's own status; the rest are sweep runs.
    EXPECT_EQ(Cli.Runs().size(), 2 + Case.SweepRuns);
    EXPECT_EQ(Frame.Log->Statuses(), kRefreshStatuses);
  }
}

// A runner that answers from a function and records how many runs overlapped.
class TRecordingRunner final : public ICliRunner {
 public:
  // AAnswer gives the output for each command's arguments; it is called on the worker that runs
  // the command.
  explicit TRecordingRunner(std::function<std::string(const TArgs&)> AAnswer)
      : FAnswer(std::move(AAnswer)) {}

  // Records the arguments and raises the in-flight count under the mutex, then sleeps and computes
  // the answer outside it. The lock is then taken again to lower the count, so an answer that
  // blocks for a while does not hold up other workers' bookkeeping.
  TCliOutcome Execute(const TCliRequest& ARequest) override {
    {
      std::lock_guard Lock(FMutex);
      FCalls.push_back(ARequest.Args);
      // The increment comes before the max, so the current run counts: two runs side by side raise
      // the peak to 2.
      FMaxInFlight = std::max(FMaxInFlight, ++FInFlight);
    }
    // Long enough that runs started side by side would overlap here.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Every run ends as Exited with the answer as its output; any exit code or status is left to
    // the shown zeros.
    TCliOutcome Outcome{ECliEnd::Exited, 0, 0, FAnswer(ARequest.Args)};
    std::lock_guard Lock(FMutex);
    --FInFlight;
    return Outcome;
  }

  // Returns a copy taken under the lock, since workers may still be appending.
  std::vector<TArgs> Calls() {
    std::lock_guard Lock(FMutex);
    return FCalls;
  }
  int MaxInFlight() {
    std::lock_guard Lock(FMutex);
    return FMaxInFlight;
  }

 private:
  std::vector<TArgs> FCalls;
  // The highest number of runs seen at the same moment; 1 means no two runs overlapped.
  int FMaxInFlight = 0;
  std::function<std::string(const TArgs&)> FAnswer;
  std::mutex FMutex;
  // The runs currently between entry and return.
  int FInFlight = 0;
};

// A listener that ignores both callbacks, needed only to start the page's web view creation.
class TIgnoringListener final : public IWebSurfaceListener {
  void WebViewCreated(bool) override {}
  void WebMessageReceived(const std::optional<std::string>&) override {}
};

// The actions on their own, on a page whose web view exists, with a runner the test chooses.
struct TActionsHarness {
  // Log is declared before Page, so it already exists when the fake surface receives it. Creation
  // is ended successfully before the actions are built, so they start on a page whose web view
  // exists.
  TActionsHarness() : Page(std::make_unique<TFakeSurface>(Log)) {
    Page.StartCreation("", Listener);
    Page.CreationEnded(true);
    Actions = std::make_unique<TFrameActions>(Page, Queue);
  }
  // The actions go first; with them gone, the harness's own pointer should be the only holder of
  // the queue left once every worker has ended.
  ~TActionsHarness() {
    Actions.reset();
    EXPECT_TRUE(WaitForWorkersToEnd(Queue, 1));
  }
  // Runs queued work until the actions report no operations; it is a separate void method because
  // ASSERT_TRUE can only return from such a function.
  void Settle() {
    ASSERT_TRUE(SettleOperations(*Queue, [this] { return Actions->Operations().Empty(); }));
  }

  std::shared_ptr<TSurfaceLog> Log = std::make_shared<TSurfaceLog>();
  std::shared_ptr<TTestQueue> Queue = std::make_shared<TTestQueue>();
  TIgnoringListener Listener;
  TPageChannel Page;
  std::unique_ptr<TFrameActions> Actions;
};

// The list holds c, a, c, b. Each status is run only after the previous one returns, and the
// duplicate c is read twice; the 30 ms sleep in the runner would push the peak above 1 if two
// reads overlapped.
TEST(WorkspaceSweepTest, RunsOneStatusCommandAtATime) {
  TActionsHarness Harness;
  auto Runner = std::make_shared<TRecordingRunner>([](const TArgs& AArgs) -> std::string {
    if (AArgs == kList) return R"({"workspaces":[{"id":"c"},{"id":"a"},{"id":"c"},{"id":"b"}]})";
    return R"({"nodes":[{"dirty":false}]})";
  });
  Harness.Actions->SetRunner(Runner);
  Harness.Actions->LoadWorkspaces();
  Harness.Settle();
  EXPECT_EQ(Runner->MaxInFlight(), 1);
  EXPECT_EQ(Runner->Calls(), (std::vector<TArgs>{kList,
                                                 {"workspace", "status", "c", "--json"},
                                                 {"workspace", "status", "a", "--json"},
                                                 {"workspace", "status", "c", "--json"},
                                                 {"workspace", "status", "b", "--json"}}));
}

// The sweep reads every workspace; the read of the one on screen (at start-up, the graph the
// user waits for) goes first, whichever of the two documents comes back first.
TEST(WorkspaceSweepTest, WaitsForTheShownWorkspacesReadToEnd) {
  // The shown folder's read sleeps 200 ms before it ends; a sweep status that starts before then
  // sets SweptTooEarly.
  std::atomic<bool> ShownReadEnded{false};
  std::atomic<bool> SweptTooEarly{false};
  TActionsHarness Harness;
  auto Runner = std::make_shared<TRecordingRunner>([&](const TArgs& AArgs) -> std::string {
    if (AArgs == kList) return R"({"workspaces":[{"id":"a"},{"id":"b"}]})";
    if (AArgs == kOwnStatus) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ShownReadEnded = true;
      return kStatusDocument;
    }
    if (!ShownReadEnded) SweptTooEarly = true;
    return R"({"nodes":[{"dirty":true}]})";
  });
  Harness.Actions->SetRunner(Runner);
  Harness.Actions->LoadWorkspaces();
  // Asked after LoadWorkspaces, so the sweep would be first in line unless it waits for the shown
  // read.
  Harness.Actions->RefreshStatus("");
  Harness.Settle();
  EXPECT_FALSE(SweptTooEarly);
  EXPECT_EQ(Sorted(Runner->Calls()), Sorted({kList,
                                             kOwnStatus,
                                             {"workspace", "status", "a", "--json"},
                                             {"workspace", "status", "b", "--json"}}))
      << "the sweep still runs once the read has ended";
  const TTexts Scripts = Harness.Log->Scripts();
  const auto Graph = std::find(Scripts.begin(), Scripts.end(), kGraphScript);
  const auto Dots = std::find_if(Scripts.begin(), Scripts.end(), [](const std::string& AScript) {
    return AScript.rfind("window.setWorkspaceDot(", 0) == 0;
  });
  ASSERT_NE(Dots, Scripts.end());
  // The graph script comes before the dots script.
  EXPECT_LT(Graph, Dots);
}

// The start folder's status is read while the page loads; the page's first ask shows that
// read, whether it has ended by then or not, and runs no second one. Until it asks, nothing
// reaches the page or the strip.
TEST(FrameActionsTest, TheStatusReadAheadAnswersThePagesFirstAsk) {
  const std::vector<TArgs> kOneRead = {kOwnStatus};
  // Covers a read that ends before the page asks and one the page asks about while it is still
  // running.
  for (const bool EndsFirst : {true, false}) {
    SCOPED_TRACE(EndsFirst ? "ended before the ask" : "asked while it runs");
    TActionsHarness Harness;
    auto Runner = std::make_shared<TRecordingRunner>([&](const TArgs&) -> std::string {
      // Only the second case sleeps, long enough that RefreshStatus arrives mid-read.
      if (!EndsFirst) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return kStatusDocument;
    });
    Harness.Actions->SetRunner(Runner);
    Harness.Actions->ReadStartStatusAhead();
    if (EndsFirst) Harness.Settle();
    const auto HasGraph = [&] {
      const TTexts Scripts = Harness.Log->Scripts();
      return std::find(Scripts.begin(), Scripts.end(), kGraphScript) != Scripts.end();
    };
    // Before the ask, the read-ahead's result is held back: no graph and no strip text.
    EXPECT_FALSE(HasGraph());
    EXPECT_TRUE(Harness.Log->Statuses().empty());

    Harness.Actions->RefreshStatus("");
    Harness.Settle();
    // One run in total: the ask reuses the read-ahead instead of starting its own.
    EXPECT_EQ(Runner->Calls(), kOneRead);
    EXPECT_TRUE(HasGraph());
    EXPECT_EQ(Harness.Log->Statuses(), kRefreshStatuses);

    // Used once: the next ask reads again.
    Harness.Actions->RefreshStatus("");
    Harness.Settle();
    EXPECT_EQ(Runner->Calls().size(), 2u);
  }
}

// The refresh nobody asked for never piles onto a read of the same workspace, nor reads a
// workspace while a change is half done in it; the change's own end reloads the graph.
TEST(FrameActionsTest, AnUnaskedRefreshWaitsForTheWorkspaceToBeIdle) {
  // The same arguments as kOwnStatus, used to count the shown folder's reads apart from other
  // runs.
  const TArgs kStatus{"workspace", "status", "--json"};
  const auto StatusRuns = [&](TRecordingRunner& ARunner) {
    size_t Count = 0;
    for (const TArgs& Call : ARunner.Calls()) Count += Call == kStatus ? 1 : 0;
    return Count;
  };
  struct Case {
    const char* Name;
    std::function<void(TFrameActions&)> Running;  // what runs when the refresh is asked for
    // Whether RefreshShownIfIdle should start a read while Running's work is in progress.
    bool Starts;
  } Cases[] = {
      {"idle", [](TFrameActions&) {}, true},
      {"its status is being read", [](TFrameActions& A) { A.RefreshStatus(""); }, false},
      {"a pull runs in it", [](TFrameActions& A) { A.PullWorkspace(); }, false},
      {"a card's action runs in it", [](TFrameActions& A) { A.RunNodeAction("push", "n"); }, false},
      {"the sidebar is read", [](TFrameActions& A) { A.LoadWorkspaces(); }, true},
  };
  for (const Case& C : Cases) {
    TActionsHarness Harness;
    auto Runner = std::make_shared<TRecordingRunner>(
        [](const TArgs&) -> std::string { return R"({"nodes":[]})"; });
    Harness.Actions->SetRunner(Runner);
    C.Running(*Harness.Actions);
    // When the refresh starts, the test expects exactly one new operation in the list.
    const size_t Before = Harness.Actions->Operations().All().size();
    EXPECT_EQ(Harness.Actions->RefreshShownIfIdle(), C.Starts) << C.Name;
    EXPECT_EQ(Harness.Actions->Operations().All().size(), Before + (C.Starts ? 1 : 0)) << C.Name;
    Harness.Settle();
    // Once idle, it may.
    const size_t Reads = StatusRuns(*Runner);
    // After settling, every case is idle, so the refresh starts and adds one more own-status run.
    EXPECT_TRUE(Harness.Actions->RefreshShownIfIdle()) << C.Name;
    Harness.Settle();
    EXPECT_EQ(StatusRuns(*Runner), Reads + 1) << C.Name;
  }
  TActionsHarness Harness;
  // With no runner set, nothing can start and the call returns false.
  EXPECT_FALSE(Harness.Actions->RefreshShownIfIdle()) << "no runner";
}

// A refresh that runs by itself every few seconds must not wipe out what the user last read on
// the strip (a push's answer, "diff loaded."): it reloads the graph quietly, and speaks only
// when the graph it was to show cannot be had.
TEST(FrameActionsTest, AnUnaskedRefreshLeavesTheStripAloneUnlessItFindsNoData) {
  bool HasData = true;
  TActionsHarness Harness;
  Harness.Actions->SetRunner(std::make_shared<TRecordingRunner>([&](const TArgs& AArgs) {
    // A push's arguments are "workspace", "push", ...; every other command gets a document or
    // no-braces text, depending on HasData.
    if (AArgs[1] == "push") return std::string("Pushed 1 of 1 repository (n).");
    return HasData ? std::string(kStatusDocument) : std::string("nothing here\n");
  }));
  Harness.Actions->RunNodeAction("push", "n");
  Harness.Settle();
  const TTexts Pushed = Harness.Log->Statuses();
  ASSERT_EQ(Pushed.back(), "  push(n)  ->  Pushed 1 of 1 repository (n).");

  // The script count before the refresh, so only the scripts it adds are searched for the graph.
  const size_t Scripts = Harness.Log->Scripts().size();
  ASSERT_TRUE(Harness.Actions->RefreshShownIfIdle());
  Harness.Settle();
  // The quiet refresh adds no strip text: the push's answer is still the last one.
  EXPECT_EQ(Harness.Log->Statuses(), Pushed);
  const TTexts After = Harness.Log->Scripts();
  EXPECT_NE(
      std::find(After.begin() + static_cast<std::ptrdiff_t>(Scripts), After.end(), kGraphScript),
      After.end())
      << "the graph is reloaded";

  HasData = false;
  ASSERT_TRUE(Harness.Actions->RefreshShownIfIdle());
  Harness.Settle();
  // Without a document the refresh does speak, and shows the no-data text.
  EXPECT_EQ(Harness.Log->LastStatus(), kStatusNoData);
}

TEST(FrameActionsTest, EachGraphShownNamesItsFolderAndDocument) {
  TActionsHarness Harness;
  static constexpr const char* kDoc = R"({"workspace":{"id":"home"},"nodes":[{"id":"a"}]})";
  static constexpr const char* kOtherDoc = R"({"nodes":[{"id":"b"}]})";
  // The list names home, far (with a path) and none; the own status document names its workspace
  // "home", and "nowhere" answers without braces.
  auto Runner = std::make_shared<TRecordingRunner>([](const TArgs& AArgs) -> std::string {
    if (AArgs == kList) {
      return R"({"workspaces":[{"id":"home"},{"id":"far","path":"/far/away"},{"id":"none"}]})";
    }
    if (AArgs == TArgs{"workspace", "status", "--json"}) return kDoc;
    if (AArgs.size() == 4 && AArgs[2] == "nowhere") return "No workspace here";
    return kOtherDoc;
  });
  std::vector<std::pair<std::optional<std::string>, std::string>> Shown;
  Harness.Actions->SetOnGraphShown(
      [&](const std::optional<std::string>& AFolder, const std::string& ADoc) {
        Shown.emplace_back(AFolder, ADoc);
      });
  Harness.Actions->SetRunner(Runner);
  Harness.Actions->LoadWorkspaces();
  Harness.Settle();
  // The five refreshes give four callbacks. "" is shown with folder "" and kDoc, whose workspace
  // id is "home". So "home" is then also shown with folder "", this time with kOtherDoc. "far"
  // gets its listed path, "none" has no folder, and "nowhere" has no document, so nothing is
  // shown. The list's own sweep adds no callback.
  for (const char* Id : {"", "home", "far", "none", "nowhere"}) {
    Harness.Actions->RefreshStatus(Id);
    Harness.Settle();
  }
  using TShown = std::pair<std::optional<std::string>, std::string>;
  EXPECT_EQ(Shown,
            (std::vector<TShown>{
                {"", kDoc}, {"", kOtherDoc}, {"/far/away", kOtherDoc}, {std::nullopt, kOtherDoc}}));
}

TEST(FrameActionsTest, WithoutARunnerOnlyTheNodeActionSaysSoAndNothingStarts) {
  TActionsHarness Harness;
  Harness.Actions->RefreshStatus("");
  Harness.Actions->LoadWorkspaces();
  Harness.Actions->DoLogin("t");
  Harness.Actions->CloneWorkspace("w");
  Harness.Actions->PullWorkspace();
  Harness.Actions->CommitWorkspace("m");
  Harness.Actions->ShowDiff();
  Harness.Actions->RunNodeAction("push", "n");
  // No worker holds the queue: none was started.
  EXPECT_EQ(Harness.Queue.use_count(), 2);
  // Of all eight calls, only the card's action adds a strip text, and none adds a script or a
  // message.
  EXPECT_EQ(Harness.Log->Statuses(), (TTexts{CliNotFoundStatus()}));
  EXPECT_TRUE(Harness.Log->Scripts().empty());
  EXPECT_TRUE(Harness.Log->Messages().empty());
}

// A clone that prints one progress line per read, as fast as it can, then its summary; every
// other command prints nothing.
class TFloodingRunner final : public ICliRunner {
 public:
  // The number of "[i/n] lib" progress lines the clone prints.
  explicit TFloodingRunner(int ALines) : FLines(ALines) {}

  // Commands other than a clone answer with empty output at once. A clone grows its output one
  // line at a time and passes the whole output so far to OnProgress after each line, and once more
  // after the summary.
  TCliOutcome Execute(const TCliRequest& ARequest) override {
    TCliOutcome Outcome{ECliEnd::Exited, 0, 0, ""};
    // Guards the index: fewer than two arguments cannot be a clone.
    if (ARequest.Args.size() < 2 || ARequest.Args[1] != "clone") return Outcome;
    for (int I = 1; I <= FLines; ++I) {
      Outcome.Output += "[" + std::to_string(I) + "/" + std::to_string(FLines) + "] lib\n";
      if (ARequest.OnProgress) ARequest.OnProgress(Outcome.Output);
    }
    Outcome.Output += "Summary: cloned\n";
    if (ARequest.OnProgress) ARequest.OnProgress(Outcome.Output);
    return Outcome;
  }

 private:
  const int FLines;
};

// 150000 progress callbacks arrive while nothing drains the queue, and all of them together add
// only one queued update.
TEST(CloneWorkspaceTest, AFloodOfProgressWaitsAsOneQueuedUpdateThatShowsTheLatestLine) {
  TActionsHarness Harness;
  Harness.Actions->SetRunner(std::make_shared<TFloodingRunner>(150000));
  const size_t Before = Harness.Queue->Posted();
  Harness.Actions->CloneWorkspace("w");
  // The main thread is busy throughout the clone: nothing queued runs until its worker ends.
  ASSERT_TRUE(WaitForWorkersToEnd(Harness.Queue, 2));
  // Exactly two posts: the single pending progress update, which later calls refresh rather than
  // repost, and the clone's completion.
  EXPECT_EQ(Harness.Queue->Posted() - Before, 2u) << "one progress update and the completion";
  Harness.Settle();
  const TTexts Statuses = Harness.Log->Statuses();
  ASSERT_GE(Statuses.size(), 3u);
  // The one progress update shows the latest line when it finally runs, not the first line
  // reported.
  EXPECT_EQ(
      TTexts(Statuses.begin(), Statuses.begin() + 3),
      (TTexts{"  cloning workspace w ...", "  cloning: [150000/150000] lib", "  Summary: cloned"}));
}

}  // namespace
}  // namespace twdesktop

/*
 * Tests the tw command-line tool end to end by running it as a child process through the TTwWorld
 * fixture W and checking its exit codes, its output text and the git state it leaves behind. Most
 * tests sign in, clone a workspace into a folder, change files or push colleague commits to the
 * portal's bare repositories, run a tw command, and then compare the result with git's own view.
 * The helpers Document, Node, LastLine and Results read output the way the application does: a
 * JSON document is the text from the first "{" to the last "}", and summaries are found on the
 * last line. Because of this, many checks also require that no other output line carries a brace.
 */
#include "Commands.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <thread>

#include "DemoPortal.h"
#include "TestPortal.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// Parses the way the application does (first "{" to last "}"), strictly and checking UTF-8.
rapidjson::Document Document(const std::string& AOutput) {
  // On any failure the document is returned as it was built, and the failure is recorded, not
  // thrown, so the calling test keeps running and reports its own expectations too.
  rapidjson::Document document;
  // Any text before the first "{" and after the last "}" is ignored; a stray brace in a readable
  // line would widen the range and break the parse, which is why several tests demand brace-free
  // lines.
  const size_t first = AOutput.find('{');
  const size_t last = AOutput.rfind('}');
  if (first == std::string::npos || last == std::string::npos || last < first) {
    ADD_FAILURE() << "no JSON in: " << AOutput;
    return document;
  }
  // The length includes both braces: for "ok {\"a\":1}\n", first is 3 and last is 9, so 7
  // characters are taken.
  const std::string json = AOutput.substr(first, last - first + 1);
  // The size is passed explicitly, and kParseValidateEncodingFlag rejects invalid UTF-8, so every
  // diff or message that reaches the document must already be valid UTF-8.
  document.Parse<rapidjson::kParseValidateEncodingFlag>(json.c_str(), json.size());
  EXPECT_FALSE(document.HasParseError())
      << rapidjson::GetParseError_En(document.GetParseError()) << " in: " << json;
  return document;
}

// Linear search of the "nodes" array by "id"; the returned pointer points into AStatus and is
// valid only while that document lives, and nullptr comes back with a recorded failure when no
// node matches.
const rapidjson::Value* Node(const rapidjson::Document& AStatus, const std::string& AId) {
  for (const rapidjson::Value& node : AStatus["nodes"].GetArray())
    if (AId == node["id"].GetString()) return &node;
  ADD_FAILURE() << "no node " << AId;
  return nullptr;
}

// Empty text gives an empty string, so a following prefix check with rfind(..., 0) simply fails
// instead of indexing past the end.
std::string LastLine(const std::string& AText) {
  const std::vector<std::string> lines = Lines(AText);
  return lines.empty() ? std::string() : lines.back();
}

// gtest builds a new fixture object for each TEST_F, so W is never shared between two tests.
class TwCommands : public ::testing::Test {
 protected:
  TTwWorld W;
};

// The application decides between its sign-in card and "No workspace cloned here" from these
// outputs alone: one line, no braces, and the words "login"/"token" only when signed out.
TEST_F(TwCommands, SignedOutAndNoWorkspaceOutputsFitTheApplicationsRules) {
  // Every workspace command, clone and the plain-text status included, must refuse while signed
  // out; the three status variants share the trace label args[1], so a failure message shows only
  // the subcommand.
  const std::vector<std::vector<std::string>> everyCommand = {
      {"workspace", "list", "--json"},
      {"workspace", "status", "--json"},
      {"workspace", "status", "atlas", "--json"},
      {"workspace", "update"},
      {"workspace", "commit", "-m", "x"},
      {"workspace", "diff", "--json"},
      {"workspace", "clone", "atlas"},
      {"workspace", "push"},
      {"workspace", "status"}};
  for (const std::vector<std::string>& args : everyCommand) {
    const TProcessResult run = W.Tw(args);
    SCOPED_TRACE(args[1]);
    EXPECT_EQ(run.ExitCode, kExitSignedOut);
    EXPECT_EQ(Lines(run.Out).size(), 1u) << run.Out;
    // The one line must name the sign-in command so the application can offer it.
    EXPECT_NE(run.Out.find("tw login --token"), std::string::npos) << run.Out;
    // With no brace at all, the application's first-"{"-to-last-"}" search finds no document to
    // take for a result.
    EXPECT_EQ(run.Out.find_first_of("{}"), std::string::npos) << run.Out;
  }
  // The refused clone above must not have created any workspace state in the work folder.
  EXPECT_FALSE(fs::exists(W.Work() + "/.tw")) << "a signed-out clone must not start";

  // Signed in now, but nothing is cloned into the work folder; list, "status ID" and clone are
  // left out of this second set because other tests show they work without a workspace in the
  // current folder.
  W.SignIn();
  const std::vector<std::vector<std::string>> needAWorkspace = {{"workspace", "status", "--json"},
                                                                {"workspace", "update"},
                                                                {"workspace", "commit", "-m", "x"},
                                                                {"workspace", "diff", "--json"},
                                                                {"workspace", "push"},
                                                                {"workspace", "status"}};
  for (const std::vector<std::string>& args : needAWorkspace) {
    const TProcessResult run = W.Tw(args);
    SCOPED_TRACE(args[1]);
    EXPECT_EQ(run.ExitCode, kExitNoWorkspace);
    EXPECT_EQ(Lines(run.Out).size(), 1u) << run.Out;
    EXPECT_EQ(run.Out.find_first_of("{}"), std::string::npos) << run.Out;
    // LowerAscii makes "Login" or "TOKEN" count too, since the application would read either as a
    // sign-in problem.
    EXPECT_EQ(LowerAscii(run.Out).find("login"), std::string::npos) << run.Out;
    EXPECT_EQ(LowerAscii(run.Out).find("token"), std::string::npos) << run.Out;
  }
}

TEST_F(TwCommands, LoginStoresAPrivateSignInOnlyForAnAcceptedToken) {
  struct TCase {
    std::string Token;
    bool Accepted;
  };
  // Only the exact token is accepted: a trailing space is not trimmed, and a token with its first
  // character removed is not matched as a substring.
  const std::vector<TCase> cases = {{"twk_wrong", false},
                                    {"", false},
                                    {std::string(kDemoToken) + " ", false},
                                    {std::string(kDemoToken).substr(1), false},
                                    {kDemoToken, true}};
  // The session file lives in the state folder; it is the only evidence of a sign-in these checks
  // look at.
  const std::string session = W.StateFolder() + "/session.json";
  for (const TCase& c : cases) {
    SCOPED_TRACE("token \"" + c.Token + "\"");
    const TProcessResult run = W.Tw({"login", "--token", c.Token});
    // The application's test is a plain substring, so "unsuccessful" would count as signed in.
    EXPECT_EQ(LowerAscii(run.Out).find("successful") != std::string::npos, c.Accepted) << run.Out;
    EXPECT_EQ(run.ExitCode == 0, c.Accepted);
    // Because the accepted case is last, the session file must be absent through the first four
    // iterations and appear only on the fifth.
    EXPECT_EQ(fs::exists(session), c.Accepted);
  }
  // After the loop the session exists from the accepted login; its mode must be exactly 0600
  // (owner read and write), and the folder must have no group or other bits under the 0077 mask.
  struct stat info {};
  ASSERT_EQ(::stat(session.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(W.StateFolder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u) << "the state folder must be private";
  EXPECT_EQ(ReadFile(session).find(kDemoToken) != std::string::npos, true);

  // A round trip: list works while signed in, logout succeeds, and the same list then reports
  // signed out.
  EXPECT_EQ(W.Tw({"workspace", "list", "--json"}).ExitCode, 0);
  EXPECT_EQ(W.Tw({"logout"}).ExitCode, 0);
  EXPECT_EQ(W.Tw({"workspace", "list", "--json"}).ExitCode, kExitSignedOut);
}

TEST_F(TwCommands, ASignInOfAnotherPortalOrARevokedTokenCountsAsSignedOut) {
  W.SignIn();
  const std::string manifest = W.Portal() + "/portal.json";
  const std::string original = ReadFile(manifest);
  std::string revoked = original;
  // Replacing the token in the portal's manifest leaves the stored session pointing at a token the
  // portal no longer knows, which must read as signed out, not as a failure.
  revoked.replace(revoked.find(kDemoToken), std::string(kDemoToken).size(), "twk_other");
  WriteFile(manifest, revoked);
  TProcessResult run = W.Tw({"workspace", "status", "--json"});
  EXPECT_EQ(run.ExitCode, kExitSignedOut);
  EXPECT_NE(run.Out.find("tw login --token"), std::string::npos) << run.Out;

  // The manifest is restored first so that only the portal location differs in the next check: the
  // session was made for W.Portal(), and TW_PORTAL now names another folder.
  WriteFile(manifest, original);
  TProcessOptions otherPortal;
  otherPortal.ExtraEnv = {"TW_PORTAL=" + W.Path("elsewhere")};
  run = W.Tw({"workspace", "list", "--json"}, {}, otherPortal);
  EXPECT_EQ(run.ExitCode, kExitSignedOut);
  EXPECT_NE(run.Out.find("tw login --token"), std::string::npos) << run.Out;
}

TEST_F(TwCommands, ListsThePortalsWorkspaces) {
  W.SignIn();
  const TProcessResult run = W.Tw({"workspace", "list", "--json"});
  EXPECT_EQ(run.ExitCode, 0);
  const rapidjson::Document list = Document(run.Out);
  ASSERT_TRUE(list.HasMember("workspaces"));
  std::vector<std::string> ids;
  for (const rapidjson::Value& ws : list["workspaces"].GetArray()) {
    ids.push_back(ws["id"].GetString());
    EXPECT_TRUE(ws["name"].IsString());
  }
  // The order is compared too, not just the set of ids.
  EXPECT_EQ(ids, (std::vector<std::string>{"atlas", "beacon", "cobalt"}));
}

TEST_F(TwCommands, AWorkspaceClonedNowhereHasEveryNodeMissing) {
  W.SignIn();
  const TProcessResult run = W.Tw({"workspace", "status", "atlas", "--json"});
  EXPECT_EQ(run.ExitCode, 0);
  const rapidjson::Document status = Document(run.Out);
  // "status ID" works from a folder with no clone; atlas has 6 nodes, and none can be present
  // there.
  ASSERT_EQ(status["nodes"].Size(), 6u);
  int roots = 0;
  for (const rapidjson::Value& node : status["nodes"].GetArray()) {
    EXPECT_TRUE(node["missing"].GetBool());
    EXPECT_FALSE(node["dirty"].GetBool());
    // A node may lack "root", hence the HasMember guard; the bool adds 0 or 1, so exactly one root
    // gives a total of 1.
    roots += node.HasMember("root") && node["root"].GetBool();
  }
  EXPECT_EQ(roots, 1);
  EXPECT_TRUE(status["nodes"][0]["root"].GetBool()) << "the root project comes first";

  // An unknown id is never echoed into something the application would take for a document.
  for (const std::string id : {"nope", R"({"nodes":[]})"}) {
    const TProcessResult status = W.Tw({"workspace", "status", id, "--json"});
    EXPECT_EQ(status.ExitCode, kExitFailed);
    EXPECT_EQ(status.Out.find_first_of("{}"), std::string::npos) << status.Out;
    const TProcessResult clone = W.Tw({"workspace", "clone", id});
    EXPECT_EQ(clone.ExitCode, kExitFailed);
    // rfind(prefix, 0) == 0 is the prefix test used throughout: it searches only from position 0.
    EXPECT_EQ(LastLine(clone.Out).rfind("Summary: clone failed: no workspace", 0), 0u) << clone.Out;
    EXPECT_EQ(clone.Out.find_first_of("{}"), std::string::npos) << clone.Out;
  }
  // Neither failed clone may leave workspace state in the work folder.
  EXPECT_FALSE(fs::exists(W.Work() + "/.tw"));
}

// The application shows the last "[" line while the clone runs, so each must arrive on its own
// before the clone ends, not all at once when the pipe is closed.
TEST_F(TwCommands, CloneReportsEachStepWhileItRuns) {
  W.SignIn();
  int pid = -1;
  // Both flags start at the value that fails the test, so they only pass if the step handler ran
  // and saw a step arrive.
  bool stillRunningAtFirstStep = false;
  bool summaryWithFirstStep = true;
  std::string seen;
  TProcessOptions options;
  options.OnStarted = [&](int APid) { pid = APid; };
  options.OnStdout = [&](const std::string& APiece) {
    // A step is a line that starts with "[": either at the very start of the output or right after
    // a newline. Comparing before and after the append finds the one piece that brings the first
    // step.
    const bool hadStep = seen.find("\n[") != std::string::npos || seen.rfind('[', 0) == 0;
    seen += APiece;
    const bool hasStep = seen.find("\n[") != std::string::npos || seen.rfind('[', 0) == 0;
    if (!hadStep && hasStep) {
      // If "Summary:" is already in the text when the first step appears, the whole output arrived
      // in one piece at the end.
      summaryWithFirstStep = seen.find("Summary:") != std::string::npos;
      siginfo_t info{};
      // WNOWAIT: look without reaping, the runner still waits for it.
      stillRunningAtFirstStep =
          ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }
  };
  const TProcessResult run = W.Tw({"workspace", "clone", "cobalt"}, {}, options);
  EXPECT_EQ(run.ExitCode, 0) << run.Out;
  EXPECT_TRUE(stillRunningAtFirstStep);
  EXPECT_FALSE(summaryWithFirstStep) << "the steps came only with the end";

  std::vector<std::string> steps;
  for (const std::string& line : Lines(run.Out))
    if (line.rfind('[', 0) == 0) steps.push_back(line);
  // Cobalt clones 9 repositories, numbered [1/9] to [9/9]: the root project comes first, then the
  // modules.
  ASSERT_EQ(steps.size(), 9u) << run.Out;
  EXPECT_EQ(steps[0], "[1/9] cloning cobalt-suite ...");
  EXPECT_EQ(steps[1], "[2/9] cloning modules/parser ...");
  EXPECT_EQ(steps[8], "[9/9] cloning modules/docs ...");
  // The Summary line carries the same count, 9, and starts with the workspace's display name.
  EXPECT_EQ(LastLine(run.Out).rfind("Summary: cloned Cobalt (9 repositories) into ", 0), 0u)
      << run.Out;

  // The folder the clone ran in is the workspace now: the application's Refresh shows it.
  const rapidjson::Document status = Document(W.Tw({"workspace", "status", "--json"}).Out);
  // A status without an id in the work folder must find the clone just made there: all 9 nodes
  // present, clean and on main.
  ASSERT_EQ(status["nodes"].Size(), 9u);
  for (const rapidjson::Value& node : status["nodes"].GetArray()) {
    EXPECT_FALSE(node["missing"].GetBool()) << node["id"].GetString();
    EXPECT_FALSE(node["dirty"].GetBool()) << node["id"].GetString();
    EXPECT_EQ(std::string(node["branch"].GetString()), "main");
  }
  // The root repository lands in Work/cobalt-suite and the modules under Work/modules.
  EXPECT_TRUE(fs::exists(W.Work() + "/cobalt-suite/.git"));
  EXPECT_TRUE(fs::exists(W.Work() + "/modules/docs/.git"));
}

TEST_F(TwCommands, RefIsATagAtHeadElseTheBranchElseAShortCommitId) {
  W.SignIn();
  const std::string atlas = W.CloneInto("atlas", "atlas-here");
  const std::string beacon = W.CloneInto("beacon", "beacon-here");
  // Detaching net at HEAD~1 leaves it with no branch, and the test expects no tag at that commit
  // either, so only the commit id can serve as its ref.
  ASSERT_TRUE(W.Git(atlas + "/modules/net", {"checkout", "-q", "--detach", "HEAD~1"}).Ok());
  // The full commit id, used below to check that ref is a prefix of it.
  const std::string detachedId = W.GitLine(atlas + "/modules/net", {"rev-parse", "HEAD"});

  const rapidjson::Document a = Document(W.Tw({"workspace", "status", "--json"}, atlas).Out);
  const rapidjson::Document b = Document(W.Tw({"workspace", "status", "--json"}, beacon).Out);
  struct TCase {
    const rapidjson::Document* Status;
    std::string Node, Ref, Branch;
  };
  const std::vector<TCase> cases = {
      {&a, "atlas-app", "v2.22.5", "main"},    // released: the tag is at HEAD
      {&b, "beacon-service", "main", "main"},  // work after the release: the tag is not at HEAD
      {&a, "core", "main", "main"},
  };
  for (const TCase& c : cases) {
    const rapidjson::Value* node = Node(*c.Status, c.Node);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(std::string((*node)["ref"].GetString()), c.Ref) << c.Node;
    EXPECT_EQ(std::string((*node)["branch"].GetString()), c.Branch) << c.Node;
  }
  const rapidjson::Value* net = Node(a, "net");
  ASSERT_NE(net, nullptr);
  const std::string ref = (*net)["ref"].GetString();
  // A short id of at least 7 characters that must begin the full id; the branch of a detached HEAD
  // is reported as an empty string.
  EXPECT_GE(ref.size(), 7u);
  EXPECT_EQ(detachedId.rfind(ref, 0), 0u) << ref << " is not a prefix of " << detachedId;
  EXPECT_EQ(std::string((*net)["branch"].GetString()), "");
}

TEST_F(TwCommands, UpdateFastForwardsCleanRepositoriesAndSkipsDirtyOnes) {
  W.SignIn();
  const std::string ws = W.CloneInto("beacon", "ws");
  // Colleague commits land in the portal's auth and billing repositories, and billing also gets a
  // local edit. Beacon's 3 repositories are therefore: auth behind and clean, billing behind and
  // dirty, beacon-service current.
  W.PushColleagueCommit("repos/beacon/auth.git", "remote-auth.txt");
  W.PushColleagueCommit("repos/beacon/billing.git", "remote-billing.txt");
  WriteFile(ws + "/modules/billing/README.md", "local edit\n");
  // Billing's HEAD is kept to prove that the skip leaves its history untouched.
  const std::string billingBefore = W.GitLine(ws + "/modules/billing", {"rev-parse", "HEAD"});

  // Status never fetches; after a fetch it shows what the portal has that we do not.
  ASSERT_TRUE(W.Git(ws + "/modules/auth", {"fetch", "-q"}).Ok());
  const rapidjson::Document before = Document(W.Tw({"workspace", "status", "--json"}, ws).Out);
  // Only auth was fetched, so its behind count is the one colleague commit.
  EXPECT_EQ((*Node(before, "auth"))["behind"].GetInt(), 1);

  const TProcessResult run = W.Tw({"workspace", "update"}, ws);
  EXPECT_EQ(run.ExitCode, 0) << run.Out;
  // Counting: auth is fast-forwarded (1 updated), beacon-service has nothing new (1 up to date),
  // and billing is dirty (1 skipped), giving 1+1+1+0 = 3 repositories.
  EXPECT_EQ(LastLine(run.Out),
            "Summary: 1 updated, 1 up to date, 1 skipped, 0 failed; skipped: modules/billing "
            "(uncommitted changes)");
  // A fast-forward makes the local HEAD equal to the portal's main.
  EXPECT_EQ(W.GitLine(ws + "/modules/auth", {"rev-parse", "HEAD"}),
            W.GitLine(W.Portal() + "/repos/beacon/auth.git", {"rev-parse", "main"}));
  EXPECT_TRUE(fs::exists(ws + "/modules/auth/remote-auth.txt"));
  // The skipped repository keeps both its commit and the uncommitted edit.
  EXPECT_EQ(W.GitLine(ws + "/modules/billing", {"rev-parse", "HEAD"}), billingBefore);
  EXPECT_EQ(ReadFile(ws + "/modules/billing/README.md"), "local edit\n");

  const rapidjson::Document after = Document(W.Tw({"workspace", "status", "--json"}, ws).Out);
  // The update's fetch and merge bring behind to 0; billing stays dirty because it was skipped.
  EXPECT_EQ((*Node(after, "auth"))["behind"].GetInt(), 0);
  EXPECT_TRUE((*Node(after, "billing"))["dirty"].GetBool());
}

TEST_F(TwCommands, UpdateReportsARepositoryThatCannotFastForward) {
  W.SignIn();
  const std::string ws = W.CloneInto("beacon", "ws");
  // A colleague commit on the portal and a local commit in auth make the two histories diverge, so
  // a fast-forward is impossible.
  W.PushColleagueCommit("repos/beacon/auth.git", "theirs.txt");
  WriteFile(ws + "/modules/auth/ours.txt", "ours\n");
  ASSERT_TRUE(W.Git(ws + "/modules/auth", {"add", "-A"}).Ok());
  ASSERT_TRUE(W.Git(ws + "/modules/auth", {"commit", "-q", "-m", "ours"}).Ok());

  const TProcessResult run = W.Tw({"workspace", "update"}, ws);
  EXPECT_EQ(run.ExitCode, kExitFailed);
  // Billing is clean here, so both it and beacon-service count as up to date. The check stops at
  // "(" because the reason after it is git's own wording.
  EXPECT_EQ(LastLine(run.Out).rfind("Summary: 0 updated, 2 up to date, 0 skipped, 1 failed; "
                                    "failed: modules/auth (",
                                    0),
            0u)
      << run.Out;
}

// One argument, quotes and line breaks included, is one commit message; a line that begins
// with "#" is part of it.
TEST_F(TwCommands, CommitCommitsEveryChangedRepositoryWithTheMessageAsGiven) {
  W.SignIn();
  const std::string ws = W.CloneInto("beacon", "ws");
  // The root README changes, and billing gains an untracked file with a space in its name; auth
  // stays unchanged.
  WriteFile(ws + "/beacon-service/README.md", "changed\n");
  WriteFile(ws + "/modules/billing/new file.txt", "new\n");
  const std::string authBefore = W.GitLine(ws + "/modules/auth", {"rev-parse", "HEAD"});
  const std::string message = "Fix \"quoted\" names, it's done\n\n#42 keeps this line\n  indented";

  const TProcessResult run = W.Tw({"workspace", "commit", "-m", message}, ws);
  EXPECT_EQ(run.ExitCode, 0) << run.Out;
  // 2 of 3 is counted over all repositories, and the changed ones are listed by their path in the
  // workspace.
  EXPECT_EQ(LastLine(run.Out),
            "Summary: committed in 2 of 3 repositories (beacon-service, modules/billing)");
  for (const std::string repo : {"beacon-service", "modules/billing"}) {
    SCOPED_TRACE(repo);
    // git's log body must give back the message exactly, with its quotes, blank line, "#" line and
    // indentation.
    EXPECT_EQ(W.GitLine(ws + "/" + repo, {"log", "-1", "--format=%B"}), message);
    // git has no identity here: the commit carries the signed-in portal user.
    EXPECT_EQ(W.GitLine(ws + "/" + repo, {"log", "-1", "--format=%an <%ae>"}),
              "Dana Demo <dana@demo.invalid>");
    // An empty porcelain status shows that the untracked file was staged and committed too.
    EXPECT_EQ(W.GitLine(ws + "/" + repo, {"status", "--porcelain"}), "");
  }
  // A repository with no changes gets no commit.
  EXPECT_EQ(W.GitLine(ws + "/modules/auth", {"rev-parse", "HEAD"}), authBefore);

  const rapidjson::Document status = Document(W.Tw({"workspace", "status", "--json"}, ws).Out);
  // The commit is not pushed, so the committed root is 1 ahead and the untouched auth is 0.
  EXPECT_EQ((*Node(status, "beacon-service"))["ahead"].GetInt(), 1);
  EXPECT_EQ((*Node(status, "auth"))["ahead"].GetInt(), 0);

  // Committing with nothing changed is not an error: exit 0 and a summary of its own.
  const TProcessResult again = W.Tw({"workspace", "commit", "-m", "again"}, ws);
  EXPECT_EQ(again.ExitCode, 0);
  EXPECT_EQ(LastLine(again.Out), "Summary: nothing to commit, every repository is clean");
}

TEST_F(TwCommands, CommitKeepsTheUsersOwnGitIdentity) {
  W.SignIn();
  const std::string ws = W.CloneInto("beacon", "ws");
  // An identity set in the repository's own config must win over the portal user that commit uses
  // otherwise.
  ASSERT_TRUE(W.Git(ws + "/modules/auth", {"config", "user.name", "Own Name"}).Ok());
  ASSERT_TRUE(W.Git(ws + "/modules/auth", {"config", "user.email", "own@example.invalid"}).Ok());
  WriteFile(ws + "/modules/auth/x.txt", "x\n");
  ASSERT_EQ(W.Tw({"workspace", "commit", "-m", "mine"}, ws).ExitCode, 0);
  EXPECT_EQ(W.GitLine(ws + "/modules/auth", {"log", "-1", "--format=%an <%ae>"}),
            "Own Name <own@example.invalid>");
}

TEST_F(TwCommands, AnEmptyCommitMessageCommitsNothing) {
  W.SignIn();
  const std::string ws = W.CloneInto("beacon", "ws");
  WriteFile(ws + "/modules/auth/x.txt", "x\n");
  const std::string before = W.GitLine(ws + "/modules/auth", {"rev-parse", "HEAD"});
  // Both an empty message and one made only of whitespace count as empty; each must fail with a
  // "nothing committed" summary.
  for (const std::string message : {"", "  \n\t "}) {
    const TProcessResult run = W.Tw({"workspace", "commit", "-m", message}, ws);
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_EQ(LastLine(run.Out).rfind("Summary: nothing committed", 0), 0u) << run.Out;
  }
  // x.txt is still pending, yet HEAD must not move.
  EXPECT_EQ(W.GitLine(ws + "/modules/auth", {"rev-parse", "HEAD"}), before);
}

TEST_F(TwCommands, DiffDocumentHoldsEveryChangedRepositoryUntrackedFilesIncluded) {
  W.SignIn();
  const std::string ws = W.CloneInto("beacon", "ws");
  // A clean workspace still yields a document, with an empty "repos" array.
  EXPECT_EQ(Document(W.Tw({"workspace", "diff", "--json"}, ws).Out)["repos"].Size(), 0u);

  // The root README is rewritten with <&> characters to check that the diff text is carried
  // unchanged; billing gets three untracked files, including an empty one and one that is not
  // UTF-8.
  WriteFile(ws + "/beacon-service/README.md", "# beacon-service\n\nrewritten <&> line\n");
  WriteFile(ws + "/modules/billing/notes.txt", "hello\n");
  WriteFile(ws + "/modules/billing/empty.txt", "");
  WriteFile(ws + "/modules/billing/latin1.txt", "caf\xE9\n");  // not UTF-8
  const TProcessResult run = W.Tw({"workspace", "diff", "--json"}, ws);
  EXPECT_EQ(run.ExitCode, 0);
  const rapidjson::Document diff = Document(run.Out);
  // Only changed repositories appear: the root first, then billing; auth is unchanged and left
  // out.
  ASSERT_EQ(diff["repos"].Size(), 2u) << run.Out;
  const std::string root = diff["repos"][0]["diff"].GetString();
  const std::string billing = diff["repos"][1]["diff"].GetString();
  EXPECT_EQ(std::string(diff["repos"][0]["name"].GetString()), "beacon-service");
  // "name" is the repository's last path component, "billing", not "modules/billing".
  EXPECT_EQ(std::string(diff["repos"][1]["name"].GetString()), "billing");
  EXPECT_NE(root.find("\n+rewritten <&> line\n"), std::string::npos) << root;
  EXPECT_NE(root.find("\n-The Beacon notification service.\n"), std::string::npos) << root;
  EXPECT_NE(root.find("\n@@ "), std::string::npos) << root;
  // An untracked file appears as a new-file diff with a one-line hunk, the same as git shows for
  // an added file.
  EXPECT_NE(billing.find("+++ b/notes.txt\n@@ -0,0 +1 @@\n+hello\n"), std::string::npos) << billing;
  // An empty untracked file has no hunk, but it still gets its "diff --git" header and new file
  // mode line.
  EXPECT_NE(billing.find("diff --git a/empty.txt b/empty.txt\nnew file mode"), std::string::npos)
      << billing;
  // The byte that is not UTF-8 must come out replaced, which is what lets the strict parse in
  // Document succeed.
  EXPECT_NE(billing.find("+caf\xEF\xBF\xBD"), std::string::npos) << billing;
  // Read-only: nothing was staged.
  EXPECT_EQ(W.GitLine(ws + "/modules/billing", {"diff", "--cached", "--name-only"}), "");
}

// The page draws every line: a build folder nobody ignored must not flood it.
TEST_F(TwCommands, DiffNamesUntrackedFilesPastTwoHundredAndCutsAHugeDiff) {
  W.SignIn();
  const std::string ws = W.CloneInto("beacon", "ws");
  // %03d gives f000 to f202, which is 203 untracked files in auth.
  for (int i = 0; i < 203; ++i) {
    char name[32];
    (void)std::snprintf(name, sizeof name, "out/f%03d.txt", i);
    WriteFile(ws + "/modules/auth/" + name, "generated\n");
  }
  const rapidjson::Document diff = Document(W.Tw({"workspace", "diff", "--json"}, ws).Out);
  ASSERT_EQ(diff["repos"].Size(), 1u);
  const std::string text = diff["repos"][0]["diff"].GetString();
  // The first 200 files, f000 to f199, get full diffs; the remaining 203 - 200 = 3 are only named,
  // one per "#" line.
  EXPECT_NE(text.find("+++ b/out/f199.txt\n"), std::string::npos);
  EXPECT_EQ(text.find("+++ b/out/f200.txt"), std::string::npos);
  EXPECT_NE(text.find("# 3 more untracked files, not shown:\n#   out/f200.txt\n#   out/f201.txt\n"
                      "#   out/f202.txt\n"),
            std::string::npos);

  std::string big;
  while (big.size() < (5u << 20)) big += "a line of generated text \xC3\xA9\n";
  WriteFile(ws + "/modules/billing/big.txt", big);
  const TProcessResult run = W.Tw({"workspace", "diff", "--json"}, ws);
  const rapidjson::Document cut = Document(run.Out);
  // Auth's 203 untracked files are still there, so there are now two repositories, auth first and
  // billing at index 1.
  ASSERT_EQ(cut["repos"].Size(), 2u);
  const std::string billing = cut["repos"][1]["diff"].GetString();
  // The diff is cut to 4u << 20 = 4,194,304 bytes, and the 100 extra bytes leave room for the
  // marker line that says where it was cut.
  EXPECT_LE(billing.size(), (4u << 20) + 100);
  EXPECT_NE(billing.find("\n# ... diff cut here: "), std::string::npos);
}

TEST_F(TwCommands, PushLandsInThePortalsRepository) {
  W.SignIn();
  const std::string ws = W.CloneInto("beacon", "ws");
  WriteFile(ws + "/modules/auth/pushed.txt", "to the portal\n");
  ASSERT_EQ(W.Tw({"workspace", "commit", "-m", "Push me"}, ws).ExitCode, 0);

  const TProcessResult run = W.Tw({"workspace", "push"}, ws);
  EXPECT_EQ(run.ExitCode, 0) << run.Out;
  // The push result is on the first output line, not the last as with update and commit.
  EXPECT_EQ(Lines(run.Out).at(0), "Pushed 1 of 3 repositories (modules/auth).");
  const std::string bare = W.Portal() + "/repos/beacon/auth.git";
  // The portal's main must now be exactly the commit made in the workspace, with its subject
  // intact.
  EXPECT_EQ(W.GitLine(bare, {"rev-parse", "main"}),
            W.GitLine(ws + "/modules/auth", {"rev-parse", "HEAD"}));
  EXPECT_EQ(W.GitLine(bare, {"log", "-1", "--format=%s"}), "Push me");

  // A second push finds every repository equal to its remote.
  EXPECT_EQ(Lines(W.Tw({"workspace", "push"}, ws).Out).at(0),
            "Nothing to push: every repository matches its remote.");
}

TEST_F(TwCommands, PushReportsARejectionInItsFirstLine) {
  W.SignIn();
  const std::string ws = W.CloneInto("beacon", "ws");
  // The portal moved on in billing while a local commit was made there, so the push is rejected;
  // the first line still names it, with the reason after "(".
  W.PushColleagueCommit("repos/beacon/billing.git", "theirs.txt");
  WriteFile(ws + "/modules/billing/ours.txt", "ours\n");
  ASSERT_EQ(W.Tw({"workspace", "commit", "-m", "ours"}, ws).ExitCode, 0);
  const TProcessResult run = W.Tw({"workspace", "push"}, ws);
  EXPECT_EQ(run.ExitCode, kExitFailed);
  EXPECT_EQ(Lines(run.Out).at(0).rfind("Pushed 0 of 3 repositories; failed: modules/billing (", 0),
            0u)
      << run.Out;
}

// The results document of a bulk change: one line after the readable ones and before the
// Summary line, found the way the application finds documents (first "{" to last "}").
std::map<std::string, std::pair<bool, std::string>> Results(const std::string& AOutput) {
  // An id maps to its ok flag and message. On a missing document the map is empty, and
  // results["x"] on an absent id then inserts and yields {false, ""}.
  std::map<std::string, std::pair<bool, std::string>> byId;
  const rapidjson::Document document = Document(AOutput);
  if (!document.IsObject() || !document.HasMember("results")) {
    ADD_FAILURE() << "no results document in: " << AOutput;
    return byId;
  }
  for (const rapidjson::Value& item : document["results"].GetArray())
    byId[item["id"].GetString()] = {item["ok"].GetBool(), item["message"].GetString()};
  return byId;
}

TEST_F(TwCommands, BulkChangesSayWhatHappenedToEachRepository) {
  W.SignIn();
  const std::string ws = W.CloneInto("beacon", "ws");
  // auth cannot fast-forward, billing has local changes, beacon-service is current.
  W.PushColleagueCommit("repos/beacon/auth.git", "theirs.txt");
  WriteFile(ws + "/modules/auth/ours.txt", "ours\n");
  ASSERT_TRUE(W.Git(ws + "/modules/auth", {"add", "-A"}).Ok());
  ASSERT_TRUE(W.Git(ws + "/modules/auth", {"commit", "-q", "-m", "ours"}).Ok());
  WriteFile(ws + "/modules/billing/README.md", "local edit\n");

  const TProcessResult update = W.Tw({"workspace", "update"}, ws);
  EXPECT_EQ(update.ExitCode, kExitFailed);
  EXPECT_EQ(LastLine(update.Out).rfind("Summary: ", 0), 0u) << update.Out;
  auto results = Results(update.Out);
  // Auth cannot fast-forward, so it fails with a "pull failed: " message.
  EXPECT_FALSE(results["auth"].first);
  EXPECT_EQ(results["auth"].second.rfind("pull failed: ", 0), 0u) << results["auth"].second;
  // A skip still counts as ok: billing reports success with a skip message.
  EXPECT_TRUE(results["billing"].first);
  EXPECT_EQ(results["billing"].second, "skipped: uncommitted changes");
  EXPECT_EQ(results["beacon-service"], std::make_pair(true, std::string("up to date")));

  // Auth's commit was made with git directly, so only billing has changes and the results hold one
  // entry. The size is checked before the lookups below, because operator[] would insert missing
  // ids.
  const TProcessResult commit = W.Tw({"workspace", "commit", "-m", "mine"}, ws);
  EXPECT_EQ(commit.ExitCode, 0) << commit.Out;
  EXPECT_EQ(LastLine(commit.Out).rfind("Summary: ", 0), 0u);
  results = Results(commit.Out);
  EXPECT_EQ(results.size(), 1u);
  EXPECT_TRUE(results["billing"].first);
  EXPECT_EQ(results["billing"].second.rfind("committed ", 0), 0u);

  // The push is rejected for auth (the portal moved on) and goes through for billing.
  const TProcessResult push = W.Tw({"workspace", "push"}, ws);
  EXPECT_EQ(push.ExitCode, kExitFailed);
  // Billing's portal repository did not move, so its new commit pushes; auth's diverged history is
  // rejected.
  EXPECT_EQ(Lines(push.Out).at(0).rfind("Pushed 1 of 3 repositories (modules/billing); failed: "
                                        "modules/auth (",
                                        0),
            0u)
      << push.Out;
  results = Results(push.Out);
  EXPECT_FALSE(results["auth"].first);
  EXPECT_EQ(results["auth"].second.rfind("push failed: ", 0), 0u);
  EXPECT_TRUE(results["billing"].first);
  // A repository with nothing new still reports ok with "nothing to push".
  EXPECT_EQ(results["beacon-service"], std::make_pair(true, std::string("nothing to push")));
}

// A reason with braces (here a hook's words) is repeated in the readable lines and in the
// Summary line around the document: the application must still find the document whole.
TEST_F(TwCommands, BracesInGitsWordsLeaveTheResultsDocumentWhole) {
  W.SignIn();
  const std::string ws = W.CloneInto("beacon", "ws");
  const std::string hook = ws + "/modules/billing/.git/hooks/pre-commit";
  // A pre-commit hook that writes braces to stderr and exits 1 makes billing's commit fail with a
  // reason that contains braces.
  WriteFile(hook, "#!/bin/sh\necho 'refused: {\"ticket\": missing}' >&2\nexit 1\n");
  // perms::owner_all replaces the mode with owner read, write and execute, so git can run the
  // hook.
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
  WriteFile(ws + "/modules/billing/README.md", "local edit\n");

  const TProcessResult commit = W.Tw({"workspace", "commit", "-m", "mine"}, ws);
  EXPECT_EQ(commit.ExitCode, kExitFailed) << commit.Out;
  // In the readable lines the hook's braces become parentheses, so the only braces left in the
  // output are the document's own.
  EXPECT_NE(commit.Out.find("refused: (\"ticket\": missing)"), std::string::npos) << commit.Out;
  auto results = Results(commit.Out);
  EXPECT_FALSE(results["billing"].first);
  // Inside the document the message keeps the original braces, as part of a JSON string.
  EXPECT_EQ(results["billing"].second, "commit failed: refused: {\"ticket\": missing}");
}

// A card's buttons act on their own repository alone.
TEST_F(TwCommands, RepoOptionNarrowsStatusAndPushToOneRepository) {
  W.SignIn();
  const std::string ws = W.CloneInto("beacon", "ws");
  for (const std::string repo : {"modules/auth", "modules/billing"}) {
    WriteFile(ws + "/" + repo + "/mine.txt", "mine\n");
  }
  // Both auth and billing now have one unpushed commit each.
  ASSERT_EQ(W.Tw({"workspace", "commit", "-m", "both"}, ws).ExitCode, 0);
  // Billing's portal head is recorded so the test can prove that the narrowed push left it alone.
  const std::string billingRemote =
      W.GitLine(W.Portal() + "/repos/beacon/billing.git", {"rev-parse", "main"});

  const TProcessResult push = W.Tw({"workspace", "push", "--repo", "auth"}, ws);
  EXPECT_EQ(push.ExitCode, 0) << push.Out;
  // --repo takes the node id ("auth"), the line reports the path ("modules/auth"), and the count
  // is over the one selected repository, hence the singular.
  EXPECT_EQ(Lines(push.Out).at(0), "Pushed 1 of 1 repository (modules/auth).");
  EXPECT_EQ(W.GitLine(W.Portal() + "/repos/beacon/auth.git", {"rev-parse", "main"}),
            W.GitLine(ws + "/modules/auth", {"rev-parse", "HEAD"}));
  EXPECT_EQ(W.GitLine(W.Portal() + "/repos/beacon/billing.git", {"rev-parse", "main"}),
            billingRemote)
      << "a card's push must leave the other repositories alone";

  const rapidjson::Document status =
      Document(W.Tw({"workspace", "status", "--repo", "billing", "--json"}, ws).Out);
  // A narrowed status holds only the chosen node, and billing is still 1 ahead since only auth was
  // pushed.
  ASSERT_EQ(status["nodes"].Size(), 1u);
  EXPECT_EQ(std::string(status["nodes"][0]["id"].GetString()), "billing");
  EXPECT_EQ(status["nodes"][0]["ahead"].GetInt(), 1);

  struct TCase {
    std::vector<std::string> Args;
    int Exit;
  };
  // An unknown id is a plain failure, while a missing value or a repeated --repo is a usage error;
  // none of these may print a brace.
  const std::vector<TCase> refused = {
      {{"workspace", "push", "--repo", "nope"}, kExitFailed},
      {{"workspace", "status", "--repo", "nope"}, kExitFailed},
      {{"workspace", "push", "--repo"}, kExitUsage},
      {{"workspace", "push", "--repo", "auth", "--repo", "billing"}, kExitUsage},
  };
  for (const TCase& c : refused) {
    const TProcessResult run = W.Tw(c.Args, ws);
    SCOPED_TRACE(run.Out);
    EXPECT_EQ(run.ExitCode, c.Exit);
    EXPECT_EQ(run.Out.find_first_of("{}"), std::string::npos);
  }
}

// The list says where each workspace is cloned, so the application can run a change there.
TEST_F(TwCommands, ListGivesTheFolderOfEveryClonedWorkspace) {
  W.SignIn();
  const std::string atlas = W.CloneInto("atlas", "atlas-here");
  const rapidjson::Document list = Document(W.Tw({"workspace", "list", "--json"}).Out);
  std::map<std::string, std::string> paths;
  for (const rapidjson::Value& item : list["workspaces"].GetArray())
    paths[item["id"].GetString()] = item.HasMember("path") ? item["path"].GetString() : "";
  // The path is compared with the canonical form of the clone folder, with symbolic links
  // resolved.
  EXPECT_EQ(paths["atlas"], fs::canonical(atlas).string());
  EXPECT_EQ(paths["beacon"], "");
  EXPECT_EQ(paths["cobalt"], "");
}

TEST_F(TwCommands, StatusWithoutJsonLeadsWithAOneLineOverview) {
  W.SignIn();
  const std::string ws = W.CloneInto("beacon", "ws");
  WriteFile(ws + "/modules/auth/x.txt", "x\n");
  const TProcessResult run = W.Tw({"workspace", "status"}, ws);
  EXPECT_EQ(run.ExitCode, 0);
  // The untracked x.txt counts auth as having changes; the line ends with the workspace folder.
  EXPECT_EQ(
      Lines(run.Out).at(0),
      "Beacon (beacon): 3 repositories, 1 with changes, 0 ahead, 0 behind, 0 missing in " + ws);
}

// A second workspace cloned from inside the first goes beside it, never into it, and the
// application's "status ID" finds it from the first one's folder.
TEST_F(TwCommands, ACloneFromInsideAnotherWorkspaceGoesBesideIt) {
  W.SignIn();
  const std::string atlas = W.CloneInto("atlas", "atlas-ws");
  WriteFile(atlas + "/modules/core/mine.txt", "keep me\n");
  // The clone runs from a repository folder deep inside atlas; beacon is expected at
  // W.Path("beacon") and not inside atlas.
  const TProcessResult run = W.Tw({"workspace", "clone", "beacon"}, atlas + "/modules/core");
  EXPECT_EQ(run.ExitCode, 0) << run.Out;
  EXPECT_TRUE(fs::exists(W.Path("beacon/beacon-service/.git"))) << run.Out;
  EXPECT_FALSE(fs::exists(atlas + "/beacon-service"));

  const rapidjson::Document beacon =
      Document(W.Tw({"workspace", "status", "beacon", "--json"}, atlas).Out);
  for (const rapidjson::Value& node : beacon["nodes"].GetArray())
    EXPECT_FALSE(node["missing"].GetBool()) << node["id"].GetString();
  const rapidjson::Document own = Document(W.Tw({"workspace", "status", "--json"}, atlas).Out);
  // Without an id, the status in atlas is still atlas's own, with its root project first.
  EXPECT_EQ(std::string(own["nodes"][0]["id"].GetString()), "atlas-app");

  // A repository gone from the folder is missing, the others are not.
  fs::remove_all(atlas + "/modules/ui");
  // Removing the folder marks only that node missing.
  const rapidjson::Document gone = Document(W.Tw({"workspace", "status", "--json"}, atlas).Out);
  EXPECT_TRUE((*Node(gone, "ui"))["missing"].GetBool());
  EXPECT_FALSE((*Node(gone, "core"))["missing"].GetBool());

  // Cloning the same workspace again fills in what is missing and leaves the rest alone.
  const TProcessResult again = W.Tw({"workspace", "clone", "atlas"}, atlas);
  EXPECT_EQ(again.ExitCode, 0) << again.Out;
  EXPECT_TRUE(fs::exists(atlas + "/modules/ui/.git"));
  // A second clone of atlas restores modules/ui and leaves the untracked file in core as it was.
  EXPECT_EQ(ReadFile(atlas + "/modules/core/mine.txt"), "keep me\n");
  EXPECT_EQ(LastLine(again.Out).rfind("Summary: Atlas is complete in " + atlas, 0), 0u)
      << again.Out;
}

// Every clone is remembered, also when several start at the same moment.
TEST_F(TwCommands, ClonesRunningSideBySideAreAllRemembered) {
  W.SignIn();
  std::vector<std::thread> clones;
  for (int i = 0; i < 8; ++i) {
    const std::string folder = W.Path("clone-" + std::to_string(i));
    fs::create_directories(folder);
    // Each thread clones beacon into its own folder; folder is captured by value because the loop
    // variable goes out of scope, and all threads call W.Tw at the same time.
    clones.emplace_back([this, folder] { W.Tw({"workspace", "clone", "beacon"}, folder); });
  }
  for (std::thread& clone : clones) clone.join();
  // clones.json holds one JSON object, so the same helper parses it; all 8 concurrent clones must
  // be recorded, none lost to another's write.
  const rapidjson::Document state = Document(ReadFile(W.StateFolder() + "/clones.json"));
  EXPECT_EQ(state["clones"].Size(), 8u);
}

TEST_F(TwCommands, UnknownCommandsAndBadArgumentsAreUsageErrors) {
  W.SignIn();
  const std::vector<std::vector<std::string>> cases = {
      {"workspace", "frobnicate"},       {"workspace", "commit"},
      {"workspace", "commit", "a", "b"}, {"workspace", "clone"},
      {"workspace", "push", "x"},        {"login"},
      {"portal", "init", "x"},           {"nonsense"}};
  for (const std::vector<std::string>& args : cases) {
    const TProcessResult run = W.Tw(args);
    // Each malformed call must exit with kExitUsage and print at least one line; args.back()
    // labels which case failed.
    EXPECT_EQ(run.ExitCode, kExitUsage) << args.back();
    EXPECT_FALSE(Lines(run.Out).empty());
  }
  // No usage error may start a workspace in the work folder.
  EXPECT_FALSE(fs::exists(W.Work() + "/.tw"));
}

TEST_F(TwCommands, TraceRecordsEveryRunWithoutTheToken) {
  TProcessOptions traced;
  traced.ExtraEnv = {"TW_TRACE=" + W.Path("trace.jsonl")};
  // With TW_TRACE set, each run appends one JSON line to the file, with the keys args, cwd and
  // exit in that order.
  W.Tw({"login", "--token", kDemoToken}, {}, traced);
  W.Tw({"workspace", "status", "--json"}, {}, traced);
  const std::string trace = ReadFile(W.Path("trace.jsonl"));
  // The value after --token is recorded as "(hidden)". The second line records the exit code of
  // status in a folder with no workspace; the raw strings R"x(...)x" avoid escaping the quotes.
  EXPECT_EQ(
      Lines(trace),
      (std::vector<std::string>{
          R"x({"args":["login","--token","(hidden)"],"cwd":")x" + W.Work() + R"x(","exit":0})x",
          R"x({"args":["workspace","status","--json"],"cwd":")x" + W.Work() + R"x(","exit":4})x"}));
}

TEST(TwPortalInit, TheDemoPortalIsReproducibleAndNeverOverwritesAFolder) {
  TTempFolder temp;
  std::string first, second;
  // head selects both the folder name ("one" or "two") and the string that receives that portal's
  // output.
  for (std::string* head : {&first, &second}) {
    const std::string dir = temp / (head == &first ? "one" : "two");
    const TProcessResult run = RunProcess({TW_BINARY, "portal", "init", dir, "--demo"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    TProcessOptions inBare;
    inBare.WorkDir = dir + "/repos/atlas/atlas-app.git";
    *head = RunProcess({"git", "rev-parse", "v2.22.5^{commit}", "main"}, inBare).Out;
  }
  // A non-empty first output rules out two failed runs that would compare equal.
  EXPECT_FALSE(first.empty());
  // Two separate inits must produce identical commit ids.
  EXPECT_EQ(first, second);

  // An init into an existing portal folder must fail and leave its manifest in place.
  const TProcessResult again = RunProcess({TW_BINARY, "portal", "init", temp / "one", "--demo"});
  EXPECT_EQ(again.ExitCode, kExitFailed);
  EXPECT_TRUE(fs::exists(temp / "one/portal.json"));
}

}  // namespace
}  // namespace tw::test

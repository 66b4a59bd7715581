// What only the POSIX port promises: PATH look-up, signal dispositions, reaping, pipe ends.
#include <gtest/gtest.h>

#include "core/CliRunnerTestKit.h"

namespace twdesktop {
namespace {

using namespace runnertest;

TEST_F(CliRunnerTest, StartsTheProgramHoweverItIsNamed) {
  Scenario(R"({"rules": [{"args": "--version", "output": "tw 1.0\n"}]})");
  const fs::path folder = FRoot / "app folder";
  const fs::path program = CopyStandIn(folder / "tw");

  // A relative path is taken from the caller's folder, not from the child's working folder.
  const TScopedCurrentFolder InTheRoot(FRoot);
  const char* path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe)
  const TScopedEnv searchPath("PATH", folder.string() + ":" + (path ? path : ""));

  const struct {
    const char* how;
    std::string exePath;
  } cases[] = {
      {"absolute path with blanks", program.string()},
      {"relative path with a slash", "app folder/tw"},
      {"bare name found on PATH", "tw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::string output;
    EXPECT_TRUE(TCliRunner(c.exePath, FWork.string()).Run({"--version"}, output));
    EXPECT_EQ(output, "tw 1.0\n");
  }

  EXPECT_TRUE(NoChildLeft());
}

// A bare name is found in the PATH's absolute folders alone. An empty or "." entry means the
// working folder: a workspace cloned from a repository, which must not supply the program.
TEST_F(CliRunnerTest, ABareNameIsNeverTakenFromTheWorkingFolder) {
  Scenario(R"({"rules": [{"args": "--version", "output": "tw 1.0\n"}]})");
  CopyStandIn(FWork / "tw");
  const fs::path Folder = FRoot / "on path";
  CopyStandIn(Folder / "tw");
  const TScopedCurrentFolder InTheWorkspace(FWork);
  const struct {
    std::string Path;
    bool Runs;
  } Cases[] = {{".", false},
               {":", false},
               {"", false},
               {fs::relative(Folder, FWork).string(), false},  // a relative entry
               {Folder.string() + ":.", true}};
  for (const auto& Case : Cases) {
    const std::string& Path = Case.Path;
    SCOPED_TRACE(Path);
    const TScopedEnv SearchPath("PATH", Path);
    std::string Output;
    EXPECT_EQ(TCliRunner("tw", FWork.string()).Run({"--version"}, Output), Case.Runs);
    EXPECT_EQ(Output, Case.Runs ? "tw 1.0\n" : "");
  }
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(CliRunnerTest, ChildHasNoStandardInputAndStartsWithDefaultSignals) {
  Scenario(R"({"default": {"stdin_report": true, "signal_report": true}})");

  // Set up what a GUI process and its worker threads may have: an ignored SIGPIPE and a
  // blocked signal. None of it may reach the CLI.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  sigset_t blocked;
  sigset_t previousMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);

  // Our own stdin is a pipe that stays open with nothing in it: a child that inherited it
  // would see "waiting", not the end of its input.
  int quietPipe[2];
  ASSERT_EQ(::pipe(quietPipe), 0);
  const int ourStdin = ::dup(0);
  ::dup2(quietPipe[0], 0);

  std::string output;
  const bool ok = Runner().Run({"status"}, output);

  ::dup2(ourStdin, 0);
  ::close(ourStdin);
  ::close(quietPipe[0]);
  ::close(quietPipe[1]);
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  ::sigaction(SIGPIPE, &previous, nullptr);

  ASSERT_TRUE(ok);
  std::istringstream lines(output);
  std::string stdinLine, blockedLine, ignoredLine;
  std::getline(lines, stdinLine);
  std::getline(lines, blockedLine);
  std::getline(lines, ignoredLine);
  // Reading stdin must end at once rather than wait for input that never comes.
  EXPECT_EQ(stdinLine, "stdin: eof /dev/null");

  // Only the classic signals 1..31 are ours to judge; the C library may keep its own
  // real-time ones ignored.
  const auto classic = [](const std::string& ALine) {
    const auto tab = ALine.find_first_of(" \t");
    return std::stoull(ALine.substr(tab + 1), nullptr, 16) & 0x7FFFFFFFull;
  };
  ASSERT_TRUE(blockedLine.starts_with("SigBlk:")) << output;
  ASSERT_TRUE(ignoredLine.starts_with("SigIgn:")) << output;
  EXPECT_EQ(classic(blockedLine), 0u) << blockedLine;
  EXPECT_EQ(classic(ignoredLine), 0u) << ignoredLine;
}

TEST_F(CliRunnerTest, ACallbackThatThrowsLeavesNoChildBehind) {
  // Far more than a pipe holds: the child is still writing when the callback throws.
  Scenario(R"({"default": {"chunks": [{"text": "0123456789abcdef", "repeat": 1000000}]}})");
  std::string output;
  EXPECT_THROW(Runner().RunStreaming(
                   {"x"}, [](const std::string&) { throw std::runtime_error("stop"); }, output),
               std::runtime_error);
  EXPECT_TRUE(NoChildLeft());
}

// A run whose CLI leaves a long-lived background process behind, started in the same instant
// as another run: the other run's pipe must not leak into that process, or it would wait for
// it. Several pairs make the race likely.
TEST_F(CliRunnerTest, ARunDoesNotWaitForAnotherRunsBackgroundProcess) {
  Scenario(R"({"rules": [
    {"args": "workspace update", "detach_sleep_ms": 20000, "output": "Summary: ok\n"},
    {"args": "workspace status --json", "output": "{\"nodes\":[]}\n"}
  ]})");
  using Clock = std::chrono::steady_clock;
  // One runner for both threads, as the frame shares its one runner between its workers.
  TCliRunner runner = Runner();
  for (int pair = 0; pair < 12; ++pair) {
    SCOPED_TRACE(pair);
    std::latch start(2);
    std::string updateOut;
    std::string statusOut;
    bool updateOk = false;
    bool statusOk = false;
    Clock::duration updateTime{};
    Clock::duration statusTime{};
    const auto run = [&](const std::vector<std::string>& AArgs, std::string& AOut, bool& AOk,
                         Clock::duration& ATime) {
      start.arrive_and_wait();
      const auto begin = Clock::now();
      AOk = runner.Run(AArgs, AOut);
      ATime = Clock::now() - begin;
    };
    std::thread update(run, std::vector<std::string>{"workspace", "update"}, std::ref(updateOut),
                       std::ref(updateOk), std::ref(updateTime));
    std::thread status(run, std::vector<std::string>{"workspace", "status", "--json"},
                       std::ref(statusOut), std::ref(statusOk), std::ref(statusTime));
    update.join();
    status.join();

    EXPECT_TRUE(updateOk);
    EXPECT_TRUE(statusOk);
    EXPECT_EQ(updateOut, "Summary: ok\n");
    EXPECT_EQ(statusOut, "{\"nodes\":[]}\n");
    // The background process sleeps 20 s; anything near that means a leaked pipe end.
    EXPECT_LT(updateTime, std::chrono::seconds(10));
    EXPECT_LT(statusTime, std::chrono::seconds(10));
    if (HasFailure()) break;  // one leak is enough; each would cost another 20 s
  }
}

}  // namespace
}  // namespace twdesktop

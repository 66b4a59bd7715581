// What the Windows port adds to the contract: no standard input, runs started side by side
// that never inherit each other's pipe, UTF-8 paths, a bare program name taken from the PATH
// alone, and the job that holds the CLI's processes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "core/CliRunnerTestKit.h"

namespace twdesktop {
namespace {

using namespace runnertest;

TEST_F(CliRunnerTest, TheChildReadsEndOfFileFromItsStandardInput) {
  Scenario(R"({"default": {"stdin_report": true}})");
  std::string Output;
  ASSERT_TRUE(Runner().Run({"x"}, Output));
  EXPECT_EQ(Output, "stdin: eof\n");
}

// A slow run's CLI starts a child that keeps its output open for a minute. Had that child
// inherited the pipe of a quick run started at the same moment, the quick run would wait for it
// that long; a quick run takes well under a second, so half a minute is no measure of speed,
// only of having waited. The slow runs are stopped once the quick ones are done.
TEST_F(CliRunnerTest, RunsStartedSideBySideNeverHoldEachOthersOutput) {
  Scenario(R"({"rules": [
    {"args": "slow", "output": "slow\n", "child_sleep_ms": 60000},
    {"args": "quick", "output": "quick\n"}
  ]})");
  using Clock = std::chrono::steady_clock;
  constexpr int kSlow = 6;
  constexpr size_t kQuick = 12;
  TCliRunner SharedRunner = Runner();
  // Every run starts at the same moment, slow and quick mixed, so that pipes are being made
  // while other children are being started.
  std::latch Start(kSlow + static_cast<std::ptrdiff_t>(kQuick));
  std::vector<std::shared_ptr<TRunStopper>> Stoppers;
  std::vector<std::thread> Threads;
  std::vector<Clock::duration> Took(kQuick);
  std::atomic<size_t> QuickDone{0};
  Threads.reserve(kSlow + kQuick);
  for (size_t I = 0; I < kQuick; ++I) {
    if (I % 2 == 0 && Stoppers.size() < kSlow) {
      Stoppers.push_back(std::make_shared<TRunStopper>());
      Threads.emplace_back([&, Stopper = Stoppers.back()] {
        Start.arrive_and_wait();
        SharedRunner.Execute({{"slow"}, {}, nullptr, Stopper});
      });
    }
    Threads.emplace_back([&, I] {
      Start.arrive_and_wait();
      const auto Began = Clock::now();
      std::string Output;
      EXPECT_TRUE(SharedRunner.Run({"quick"}, Output));
      EXPECT_EQ(Output, "quick\n");
      Took[I] = Clock::now() - Began;
      ++QuickDone;
    });
  }
  // The quick runs end by themselves; the slow ones are stopped once the quick ones are done.
  while (QuickDone < kQuick) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (const auto& Stopper : Stoppers) Stopper->Stop();
  for (auto& Thread : Threads) Thread.join();
  for (size_t I = 0; I < Took.size(); ++I) {
    EXPECT_LT(Took[I], std::chrono::seconds(30)) << "quick run " << I << " waited for a slow one";
  }
}

TEST_F(CliRunnerTest, TakesProgramAndFolderPathsAsUtf8) {
  Scenario(R"({"default": {"output": "ran\n"}})");
  const std::string Latin =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC";
  const std::string Cjk = "\xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80";
  const auto Named = [](const std::string& AUtf8) {
    return fs::path(std::u8string(AUtf8.begin(), AUtf8.end()));
  };
  const fs::path Program = CopyStandIn(FRoot / Named(Latin) / "tw.exe");
  const fs::path Folder = FRoot / Named(Cjk);
  fs::create_directories(Folder);
  const auto Utf8 = [](const fs::path& APath) {
    const std::u8string Text = APath.u8string();
    return std::string(Text.begin(), Text.end());
  };
  std::string Output;
  ASSERT_TRUE(TCliRunner(Utf8(Program), Utf8(Folder)).Run({Latin, Cjk}, Output));
  EXPECT_EQ(Output, "ran\n");
  const auto Log = LogLines();
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(std::string(Log[0]["cwd"].GetString()), Utf8(Folder));
  EXPECT_EQ(std::string(Log[0]["args"][0].GetString()), Latin);
  EXPECT_EQ(std::string(Log[0]["args"][1].GetString()), Cjk);

  // Bytes that are not UTF-8 cannot name a path here: nothing starts.
  EXPECT_FALSE(TCliRunner(Utf8(Program), "C:\\\xFF").Run({}, Output));
  EXPECT_FALSE(TCliRunner("C:\\\xC0\xAF\\tw.exe", Utf8(Folder)).Run({}, Output));
  EXPECT_EQ(LogLines().size(), 1u);
}

// The program runs in the workspace, whose files come from other people's repositories. When
// the CLI is not beside the program, its bare name "tw.exe" must be found on the PATH and
// nowhere else: a tw.exe committed to a repository, lying in the workspace (the current folder
// and the child's working folder), must not run. The PATH's own relative entries would lead
// there too.
TEST_F(CliRunnerTest, ABareNameRunsFromThePathAndNeverFromTheWorkspace) {
  Scenario(R"({"default": {"output": "ran\n"}})");
  CopyStandIn(FWork / "tw.exe");
  const fs::path OnPath = FRoot / "on path";
  CopyStandIn(OnPath / "tw.exe");
  const fs::path Empty = FRoot / "empty";
  fs::create_directories(Empty);
  const fs::path FolderNamedTw = FRoot / "folder named tw";
  fs::create_directories(FolderNamedTw / "tw.exe");
  const TScopedCurrentFolder InTheWorkspace(FWork);

  const struct {
    const char* What;
    std::string Name;
    std::string Path;
    bool Runs;
  } Cases[] = {
      {"none on PATH", "tw.exe", Empty.string(), false},
      {"no PATH entry at all", "tw.exe", "", false},
      {"PATH names the current folder", "tw.exe", ".;" + Empty.string(), false},
      {"PATH has an empty entry", "tw.exe", ";" + Empty.string() + ";", false},
      {"PATH has a relative entry", "tw.exe", "..\\work space", false},
      {"on PATH", "tw.exe", Empty.string() + ";" + OnPath.string(), true},
      {"on PATH in quotes, without its extension", "tw", "\"" + OnPath.string() + "\"", true},
      {"a folder of that name first", "tw.exe", FolderNamedTw.string() + ";" + OnPath.string(),
       true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const size_t RunsBefore = fs::exists(FRoot / "log.jsonl") ? LogLines().size() : 0;
    TCliOutcome Outcome;
    {
      const TScopedEnv SearchPath("PATH", C.Path);
      Outcome = TCliRunner(C.Name, FWork.string()).Execute({{"status"}, {}, nullptr, nullptr});
    }
    const size_t RunsAfter = fs::exists(FRoot / "log.jsonl") ? LogLines().size() : 0;
    if (C.Runs) {
      EXPECT_TRUE(Outcome.Succeeded());
      EXPECT_EQ(Outcome.Output, "ran\n");
      EXPECT_EQ(RunsAfter, RunsBefore + 1);
    } else {
      EXPECT_EQ(Outcome.End, ECliEnd::NotStarted);
      EXPECT_EQ(Outcome.Output, "");
      EXPECT_EQ(RunsAfter, RunsBefore) << "a tw.exe outside the PATH ran";
    }
  }
}

// The processes whose parent is AParent, each opened to be waited for.
std::vector<HANDLE> ChildrenOf(DWORD AParent) {
  std::vector<HANDLE> Children;
  const HANDLE Snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (Snapshot == INVALID_HANDLE_VALUE) return Children;
  PROCESSENTRY32W Entry{};
  Entry.dwSize = sizeof Entry;
  for (BOOL More = ::Process32FirstW(Snapshot, &Entry); More;
       More = ::Process32NextW(Snapshot, &Entry)) {
    if (Entry.th32ParentProcessID != AParent) continue;
    const HANDLE Child = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, Entry.th32ProcessID);
    if (Child != nullptr) Children.push_back(Child);
  }
  ::CloseHandle(Snapshot);
  return Children;
}

// The stand-in's process id for the last run its log recorded.
DWORD LastLoggedPid(const std::vector<rapidjson::Document>& ALog) {
  if (ALog.empty() || !ALog.back().IsObject()) return 0;
  const auto Pid = ALog.back().FindMember("pid");
  if (Pid == ALog.back().MemberEnd() || !Pid->value.IsInt64()) return 0;
  return static_cast<DWORD>(Pid->value.GetInt64());
}

// The job that holds the CLI kills its whole tree when the host goes away in the middle of a
// run, and a stop ends the tree at once. A run that ended by itself lifts that first: what the
// CLI left running on purpose (its detached helper) lives on, as on POSIX.
TEST_F(CliRunnerTest, WhatTheCliLeavesBehindOutlivesARunThatEndedButNotAStop) {
  Scenario(R"({"rules": [
    {"args": "update", "detach_sleep_ms": 60000, "output": "Summary: ok\n"},
    {"args": "hang", "detach_sleep_ms": 60000, "output": "cloning\n",
     "chunks": [{"delay_ms": 60000, "text": "done\n"}]}
  ]})");

  const TCliOutcome Done = Runner().Execute({{"update"}, {}, nullptr, nullptr});
  ASSERT_TRUE(Done.Succeeded());
  std::vector<HANDLE> Left = ChildrenOf(LastLoggedPid(LogLines()));
  ASSERT_FALSE(Left.empty())
      << "the helper the stand-in left running is gone: killed with the job?";
  for (const HANDLE Child : Left) {
    // Had the job still killed on close, the helper would be ending now; a minute is its own.
    EXPECT_EQ(::WaitForSingleObject(Child, 3000), DWORD{WAIT_TIMEOUT})
        << "the helper of a run that ended by itself was killed";
    ::TerminateProcess(Child, 0);
    ::CloseHandle(Child);
  }

  auto Stopper = std::make_shared<TRunStopper>();
  std::atomic<bool> Printed{false};
  TCliOutcome Stopped;
  std::thread Run([&] {
    Stopped =
        Runner().Execute({{"hang"}, {}, [&](const std::string&) { Printed = true; }, Stopper});
  });
  while (!Printed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Left = ChildrenOf(LastLoggedPid(LogLines()));
  Stopper->Stop();
  Run.join();
  EXPECT_EQ(Stopped.End, ECliEnd::Stopped);
  EXPECT_FALSE(Left.empty());
  for (const HANDLE Child : Left) {
    EXPECT_EQ(::WaitForSingleObject(Child, 20000), DWORD{WAIT_OBJECT_0})
        << "a stop leaves no process of the CLI behind";
    ::TerminateProcess(Child, 0);
    ::CloseHandle(Child);
  }
}

}  // namespace
}  // namespace twdesktop

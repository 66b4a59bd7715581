// What every port of the runner must do, whatever the platform.
#include <gtest/gtest.h>

#include "core/CliRunnerTestKit.h"

namespace twdesktop {
namespace {

using namespace runnertest;

TEST_F(CliRunnerTest, ReportsAProgramThatCannotBeStartedAsFalseWithNoOutput) {
  Scenario(R"({"default": {"output": "ran\n"}})");
#ifdef _WIN32
  // Windows has no execute permission: a file that is no program is what cannot be executed.
  const fs::path notExecutable = FRoot / "plain" / "tw.exe";
  fs::create_directories(notExecutable.parent_path());
  std::ofstream(notExecutable) << "not a program";
#else
  const fs::path notExecutable = CopyStandIn(FRoot / "plain" / "tw", fs::perms::owner_read);
#endif
  fs::create_directories(FRoot / "a folder");
  std::ofstream(FRoot / "a file") << "x";

  const struct {
    const char* what;
    std::string exePath;
    std::string workDir;
    std::vector<std::string> args;
  } cases[] = {
      {"no program at the path", (FRoot / "missing" / "tw").string(), FWork.string(), {}},
      {"bare name not on PATH", "twd-no-such-program-here", FWork.string(), {}},
      {"program not executable", notExecutable.string(), FWork.string(), {}},
      {"a folder as the program", (FRoot / "a folder").string(), FWork.string(), {}},
      {"empty program path", "", FWork.string(), {}},
      {"missing working folder", StandInPath(), (FRoot / "gone").string(), {}},
      {"a file as the working folder", StandInPath(), (FRoot / "a file").string(), {}},
      // An argument cannot carry a NUL byte; cutting it short would run another command.
      {"NUL byte in an argument", StandInPath(), FWork.string(), {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TCliRunner runner(c.exePath, c.workDir);
    std::string output = "left from before";
    TProgressLog progress;
    EXPECT_FALSE(runner.RunStreaming(c.args, progress.Callback(), output));
    EXPECT_EQ(output, "");
    EXPECT_TRUE(progress.calls.empty());
    output = "left from before";
    EXPECT_FALSE(runner.Run(c.args, output));
    EXPECT_EQ(output, "");
    EXPECT_TRUE(NoChildLeft());
  }
  EXPECT_FALSE(fs::exists(FRoot / "log.jsonl")) << "the stand-in must not have run";
}

TEST_F(CliRunnerTest, ReturnsTrueWithTheOutputWhateverTheExitCode) {
  Scenario(R"({"rules": [
    {"args": "quiet", "output": ""},
    {"args": "fail", "output": "error: not a workspace\n", "exit": 1},
    {"args": "crash", "chunks": [{"text": "partial", "stream": "stderr"}], "exit": 139}
  ]})");
  const struct {
    const char* arg;
    std::string output;
  } cases[] = {
      {"quiet", ""},
      {"fail", "error: not a workspace\n"},
      {"crash", "partial"},
  };
  TCliRunner runner = Runner();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    std::string output = "left from before";
    TProgressLog progress;
    EXPECT_TRUE(runner.RunStreaming({c.arg}, progress.Callback(), output));
    EXPECT_EQ(output, c.output);
    if (c.output.empty()) {
      EXPECT_TRUE(progress.calls.empty()) << "no text, no call";
    } else {
      ExpectGrowingProgress(progress.calls, output);
    }
  }
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(CliRunnerTest, HandsEveryArgumentOverExactlyWithNoShell) {
  Scenario(R"({"default": {"echo_args": true}})");
  const std::vector<std::string> args = {
      "workspace",
      "commit",
      "-m",
      "fix \"quoted\" text",
      "a b  c",
      "",
      "back\\slash\\",
      "$(touch pwned)",
      "`touch pwned`",
      "; touch pwned",
      "line one\nline two",
      "*",
      "'single'",
      "$HOME",
      "Gr\303\274\303\237e",
      "-",
  };
  std::string output;
  ASSERT_TRUE(Runner().Run(args, output));

  std::string expected;
  for (const auto& a : args) expected += "<" + a + ">\n";
  EXPECT_EQ(output, expected);

  const auto log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  const auto& logged = log[0]["args"];
  ASSERT_EQ(logged.Size(), args.size());
  for (rapidjson::SizeType i = 0; i < logged.Size(); ++i) {
    EXPECT_EQ(std::string(logged[i].GetString(), logged[i].GetStringLength()), args[i]);
  }
  EXPECT_FALSE(fs::exists(FWork / "pwned"));
  EXPECT_FALSE(fs::exists(FRoot / "pwned"));
}

TEST_F(CliRunnerTest, RunsTheChildInTheWorkingFolder) {
  Scenario(R"({"default": {"output": "ok\n"}})");
  std::string output;
  ASSERT_TRUE(Runner().Run({"workspace", "status", "--json"}, output));
  // An empty working folder leaves the child where the caller is.
  ASSERT_TRUE(TCliRunner(StandInPath(), "").Run({"x"}, output));

  const auto log = LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(std::string(log[0]["cwd"].GetString()), FWork.string());
  EXPECT_EQ(std::string(log[1]["cwd"].GetString()), fs::current_path().string());
}

TEST_F(CliRunnerTest, KeepsStdoutAndStderrInTheOrderWritten) {
  Scenario(R"({"default": {"chunks": [
    {"text": "[1/3] cloning root\n"},
    {"text": "warning: slow\n", "stream": "stderr"},
    {"text": "[2/3] cloning lib\n"},
    {"delay_ms": 20, "text": "error: lib\n", "stream": "stderr"},
    {"text": "Summary: 1 ok, 1 failed\n"}
  ]}})");
  std::string output;
  ASSERT_TRUE(Runner().Run({"workspace", "clone", "ws1"}, output));
  EXPECT_EQ(output,
            "[1/3] cloning root\nwarning: slow\n[2/3] cloning lib\nerror: lib\n"
            "Summary: 1 ok, 1 failed\n");
}

// Pieces of output that reach the runner in separate reads (a delay between them), and what
// the text must be once they are all in.
TEST_F(CliRunnerTest, DecodesUtf8AcrossReadsDropsNulAloneAndReplacesInvalidBytes) {
  Scenario(R"({"rules": [
    {"args": "split", "chunks": [
      {"hex": "e282"}, {"delay_ms": 80, "hex": "ac0a"},
      {"delay_ms": 80, "hex": "f0"}, {"delay_ms": 80, "hex": "9d84"}, {"delay_ms": 80, "hex": "9e"}
    ]},
    {"args": "nul", "chunks": [
      {"hex": "61006263"}, {"delay_ms": 80, "hex": "0064"}, {"delay_ms": 80, "hex": "65 00"}
    ]},
    {"args": "invalid", "chunks": [
      {"hex": "41ff42c0af43"}, {"delay_ms": 80, "hex": "eda080"}, {"delay_ms": 80, "hex": "44e282"}
    ]}
  ]})");
  const struct {
    const char* arg;
    std::string output;
  } cases[] = {
      {"split", "\xE2\x82\xAC\n\xF0\x9D\x84\x9E"},
      {"nul", "abcde"},
      {"invalid", "A" + R + "B" + R + R + "C" + R + R + R + "D" + R},
  };
  TCliRunner runner = Runner();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    std::string output;
    TProgressLog progress;
    ASSERT_TRUE(runner.RunStreaming({c.arg}, progress.Callback(), output));
    EXPECT_EQ(output, c.output);
    // Reads that bring only part of a character (or only a NUL) show nothing new, and a
    // character never shows up as a replacement first and right later.
    ExpectGrowingProgress(progress.calls, output);
  }
}

TEST_F(CliRunnerTest, ProgressGrowsByWhatEachReadAdded) {
  Scenario(R"({"default": {"chunks": [
    {"text": "[1/3] cloning root\n"},
    {"delay_ms": 150, "text": "[2/3] cloning lib\n"},
    {"delay_ms": 150, "text": "[3/3] cloning docs\nSummary: 3 ok\n"}
  ]}})");
  std::string output;
  TProgressLog progress;
  ASSERT_TRUE(Runner().RunStreaming({"workspace", "clone", "ws1"}, progress.Callback(), output));
  EXPECT_EQ(output, "[1/3] cloning root\n[2/3] cloning lib\n[3/3] cloning docs\nSummary: 3 ok\n");
  // The output came in three pieces well apart, so it was shown before the run ended.
  EXPECT_GE(progress.calls.size(), 2u);
  ExpectGrowingProgress(progress.calls, output);
}

TEST_F(CliRunnerTest, DeliversTenMegabytesWholeWithAndWithoutCallback) {
  // A line whose length does not divide the read size, with characters of every width, so
  // that reads end inside characters all the time.
  const std::string line = "0123456789 Gr\303\274\303\237e \xE2\x82\xAC \xF0\x9D\x84\x9E\n";
  const size_t repeat = size_t{10} * 1024 * 1024 / line.size() + 1;
  Scenario(R"({"default": {"output": "start\n", "chunks": [{"text": ")" +
           line.substr(0, line.size() - 1) + R"(\n", "repeat": )" + std::to_string(repeat) +
           R"(}, {"text": "end\n", "stream": "stderr"}]}})");
  std::string expected = "start\n";
  for (size_t i = 0; i < repeat; ++i) expected += line;
  expected += "end\n";

  TCliRunner runner = Runner();
  std::string plain;
  ASSERT_TRUE(runner.Run({"workspace", "diff", "--json"}, plain));
  EXPECT_TRUE(plain == expected) << "sizes " << plain.size() << " and " << expected.size();

  std::string streamed;
  size_t calls = 0;
  size_t shown = 0;
  bool grewEachTime = true;
  bool eachPieceRight = true;
  ASSERT_TRUE(runner.RunStreaming(
      {"workspace", "diff", "--json"},
      [&](const std::string& AText) {
        ++calls;
        grewEachTime = grewEachTime && AText.size() > shown;
        eachPieceRight =
            eachPieceRight && AText.size() <= expected.size() &&
            AText.compare(shown, std::string::npos, expected, shown, AText.size() - shown) == 0;
        shown = AText.size();
      },
      streamed));
  EXPECT_TRUE(streamed == plain);
  EXPECT_GT(calls, 1u);
  EXPECT_TRUE(grewEachTime);
  EXPECT_TRUE(eachPieceRight);
  EXPECT_EQ(shown, streamed.size()) << "the last call shows the whole output";
}

// How each run ended, as the frame needs it to tell success from failure.
TEST_F(CliRunnerTest, ReportsHowTheProgramEnded) {
  Scenario(R"({"rules": [
    {"args": "ok", "output": "done\n"},
    {"args": "fail", "output": "error: rejected\n", "exit": 1},
    {"args": "odd", "exit": 77},
    {"args": "killed", "output": "half", "raise_signal": 9}
  ]})");
  const struct {
    const char* arg;
    ECliEnd end;
    int exitCode;
    int signal;
    std::string output;
  } cases[] = {
      {"ok", ECliEnd::Exited, 0, 0, "done\n"},
      {"fail", ECliEnd::Exited, 1, 0, "error: rejected\n"},
      {"odd", ECliEnd::Exited, 77, 0, ""},
#ifndef _WIN32
      {"killed", ECliEnd::Signalled, -1, 9, "half"},
#endif
  };
  TCliRunner runner = Runner();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    const TCliOutcome outcome = runner.Execute({{c.arg}, {}, nullptr, nullptr});
    EXPECT_EQ(outcome.End, c.end);
    EXPECT_EQ(outcome.ExitCode, c.exitCode);
    EXPECT_EQ(outcome.Signal, c.signal);
    EXPECT_EQ(outcome.Output, c.output);
    EXPECT_TRUE(outcome.Started());
    EXPECT_EQ(outcome.Succeeded(), std::string(c.arg) == "ok");
  }
  const TCliOutcome missing = TCliRunner((FRoot / "missing").string(), FWork.string()).Execute({});
  EXPECT_EQ(missing.End, ECliEnd::NotStarted);
  EXPECT_FALSE(missing.Started());
}

// A CLI that hangs (here with a child that keeps the output open, as git does under tw) is
// stopped from another thread: the run returns within the grace period, says it was stopped,
// and keeps what was printed. One that ignores SIGTERM is killed once the grace is over, also
// while it keeps printing (the reads must not put off the kill).
TEST_F(CliRunnerTest, AStopEndsTheProgramAndItsChildren) {
  std::string Chatter;
  for (int I = 0; I < 1000; ++I) Chatter += R"(,{"delay_ms": 30, "text": "tick\n"})";
  Scenario(R"({"rules": [
    {"args": "hang", "output": "cloning\n", "child_sleep_ms": 30000,
     "chunks": [{"delay_ms": 30000, "text": "done\n"}]},
    {"args": "stubborn", "output": "cloning\n", "ignore_term": true, "child_sleep_ms": 30000,
     "chunks": [{"delay_ms": 30000, "text": "done\n"}]},
    {"args": "chatty", "output": "cloning\n", "ignore_term": true, "child_sleep_ms": 30000,
     "chunks": [{"text": ""})" +
           Chatter + R"(]}
  ]})");
  using Clock = std::chrono::steady_clock;
  const auto Grace = std::chrono::milliseconds(TCliRunner::kStopGraceMs);
  for (const std::string Arg : {"hang", "stubborn", "chatty"}) {
    SCOPED_TRACE(Arg);
    auto Stopper = std::make_shared<TRunStopper>();
    std::atomic<bool> Printed{false};
    TCliOutcome Outcome;
    std::thread Run([&] {
      Outcome = Runner().Execute({{Arg}, {}, [&](const std::string&) { Printed = true; }, Stopper});
    });
    while (!Printed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Clock::time_point StoppedAt = Clock::now();
    Stopper->Stop();
    Run.join();
    const auto Took = Clock::now() - StoppedAt;
    EXPECT_EQ(Outcome.End, ECliEnd::Stopped);
    EXPECT_EQ(Outcome.Output.rfind("cloning\n", 0), 0U) << Outcome.Output.substr(0, 200);
    if (Arg != "chatty") {
      EXPECT_EQ(Outcome.Output, "cloning\n");
    }
    // The kill comes once the grace is over; what is left is the time the system takes.
    EXPECT_LT(Took, Grace + std::chrono::seconds(5)) << "children must not keep the run alive";
#ifndef _WIN32
    // Windows has no request to end that such a program hears: a stop ends the tree at once.
    if (Arg != "hang") {
      EXPECT_GE(Took, Grace) << "SIGTERM alone cannot end it";
    }
#endif
  }
}

TEST_F(CliRunnerTest, AStopBeforeTheRunOrAfterItIsHarmless) {
  Scenario(R"({"default": {"output": "ran\n"}})");
  auto early = std::make_shared<TRunStopper>();
  early->Stop();
  const TCliOutcome skipped = Runner().Execute({{"x"}, {}, nullptr, early});
  EXPECT_EQ(skipped.End, ECliEnd::Stopped);
  EXPECT_FALSE(fs::exists(FRoot / "log.jsonl")) << "a stopped action starts nothing more";

  auto late = std::make_shared<TRunStopper>();
  const TCliOutcome done = Runner().Execute({{"x"}, {}, nullptr, late});
  late->Stop();
  late->Stop();
  EXPECT_TRUE(done.Succeeded());
  EXPECT_EQ(done.Output, "ran\n");
}

}  // namespace
}  // namespace twdesktop

// What the Windows port adds to the contract: no standard input, runs started side by side
// that never inherit each other's pipe, and UTF-8 paths.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/CliRunnerTestKit.h"

namespace twdesktop {
namespace {

using namespace runnertest;

TEST_F(CliRunnerTest, TheChildReadsEndOfFileFromItsStandardInput) {
  Scenario(R"({"default": {"stdin_report": true}})");
  std::string output;
  ASSERT_TRUE(Runner().Run({"x"}, output));
  EXPECT_EQ(output, "stdin: eof\n");
}

// A slow run's CLI starts a child that keeps its output open for seconds. Had that child
// inherited the pipe of a quick run started at the same moment, the quick run would wait for it.
TEST_F(CliRunnerTest, RunsStartedSideBySideNeverHoldEachOthersOutput) {
  Scenario(R"({"rules": [
    {"args": "slow", "output": "slow\n", "child_sleep_ms": 4000},
    {"args": "quick", "output": "quick\n"}
  ]})");
  using Clock = std::chrono::steady_clock;
  TCliRunner runner = Runner();
  std::vector<std::thread> slow;
  for (int i = 0; i < 3; ++i) {
    slow.emplace_back([&] {
      std::string output;
      runner.Run({"slow"}, output);
    });
  }
  std::vector<std::thread> quick;
  std::vector<Clock::duration> took(8);
  for (size_t i = 0; i < took.size(); ++i) {
    quick.emplace_back([&, i] {
      const auto start = Clock::now();
      std::string output;
      EXPECT_TRUE(runner.Run({"quick"}, output));
      EXPECT_EQ(output, "quick\n");
      took[i] = Clock::now() - start;
    });
  }
  for (auto& t : quick) t.join();
  for (auto& t : slow) t.join();
  for (size_t i = 0; i < took.size(); ++i) {
    EXPECT_LT(took[i], std::chrono::milliseconds(3000)) << "quick run " << i;
  }
}

TEST_F(CliRunnerTest, TakesProgramAndFolderPathsAsUtf8) {
  Scenario(R"({"default": {"output": "ran\n"}})");
  const std::string latin =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC";
  const std::string cjk = "\xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80";
  const auto named = [](const std::string& AUtf8) {
    return fs::path(std::u8string(AUtf8.begin(), AUtf8.end()));
  };
  const fs::path program = CopyStandIn(FRoot / named(latin) / "tw.exe");
  const fs::path folder = FRoot / named(cjk);
  fs::create_directories(folder);
  const auto utf8 = [](const fs::path& APath) {
    const std::u8string text = APath.u8string();
    return std::string(text.begin(), text.end());
  };
  std::string output;
  ASSERT_TRUE(TCliRunner(utf8(program), utf8(folder)).Run({latin, cjk}, output));
  EXPECT_EQ(output, "ran\n");
  const auto log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(std::string(log[0]["cwd"].GetString()), utf8(folder));
  EXPECT_EQ(std::string(log[0]["args"][0].GetString()), latin);
  EXPECT_EQ(std::string(log[0]["args"][1].GetString()), cjk);

  // Bytes that are not UTF-8 cannot name a path here: nothing starts.
  EXPECT_FALSE(TCliRunner(utf8(program), "C:\\\xFF").Run({}, output));
  EXPECT_FALSE(TCliRunner("C:\\\xC0\xAF\\tw.exe", utf8(folder)).Run({}, output));
  EXPECT_EQ(LogLines().size(), 1u);
}

}  // namespace
}  // namespace twdesktop

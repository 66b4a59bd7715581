#include "win/AutoRefresh.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "view/FrameTestKit.h"
#include "win/MessagePumpTestKit.h"

namespace twdesktop {
namespace {

using testkit::PumpFor;
using testkit::PumpUntil;

using namespace std::chrono_literals;
using TClock = TWinAutoRefresh::TClock;

// The window's activation as the throttle reads it, on a clock the test moves: a return after
// a second away asks for one refresh, the window's first showing or a glance away for none, and
// with the switch off nothing asks.
TEST(WinAutoRefreshTest, TheWindowBackInFrontAfterASecondAwayRefreshesTheShownWorkspace) {
  auto Now = std::make_shared<TClock::time_point>(TClock::time_point{} + 100s);
  int Refreshes = 0;
  const auto Refresh = [&] {
    ++Refreshes;
    return true;
  };
  TWinAutoRefresh Auto(Refresh, nullptr, "C:\\ws", true, [Now] { return *Now; });
  const auto AwayFor = [&](TClock::duration AAway) {
    Auto.WindowActivated(false);
    *Now += AAway;
    Auto.WindowActivated(true);
    // What a return asks for settles for a moment first.
    *Now += TRefreshThrottle::kSettle;
  };

  Auto.WindowActivated(true);
  PumpFor(700ms);
  EXPECT_EQ(Refreshes, 0) << "the first showing loads the page anyway";
  AwayFor(300ms);
  PumpFor(700ms);
  EXPECT_EQ(Refreshes, 0) << "a glance away";
  AwayFor(2s);
  ASSERT_TRUE(PumpUntil([&] { return Refreshes == 1; }));

  Auto.SetOn(false);
  *Now += 10s;
  AwayFor(5s);
  PumpFor(700ms);
  EXPECT_EQ(Refreshes, 1) << "switched off";
  Auto.SetOn(true);
  *Now += 10s;
  AwayFor(5s);
  EXPECT_TRUE(PumpUntil([&] { return Refreshes == 2; }));
}

// News of git's own folders counts only while no status read runs: the read writes there itself
// (its index, its locks), and taking that as news would make every read ask for the next. An
// edit of the tree counts whatever runs.
TEST(WinAutoRefreshTest, GitsOwnNewsWaitsForNoStatusRead) {
  const struct {
    EFolderNews News;
    bool Reading;
    bool Refreshes;
  } Cases[] = {
      {EFolderNews::GitOnly, true, false},
      {EFolderNews::GitOnly, false, true},
      {EFolderNews::WorkingTree, true, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(C.News) << " reading " << C.Reading);
    int Refreshes = 0;
    TWinAutoRefresh Auto(
        [&] {
          ++Refreshes;
          return true;
        },
        [&] { return C.Reading; }, "C:\\ws", true);
    Auto.FolderNews(C.News);
    if (C.Refreshes) {
      EXPECT_TRUE(PumpUntil([&] { return Refreshes == 1; }));
    } else {
      PumpFor(TRefreshThrottle::kSettle + 700ms);
      EXPECT_EQ(Refreshes, 0);
    }
  }
}

std::string Scenario() {
  return R"({"rules":[{"args":"workspace list --json","output":"{\"workspaces\":[]}\n"},)"
         R"({"prefix":"workspace status","output":"{\"nodes\":[{\"id\":\"app\",\"root\":true}]}\n"}],)"
         R"("default":{"output":"ok\n"}})";
}

size_t StatusRuns(const testkit::TFakeCli& ACli) {
  size_t Count = 0;
  for (const auto& Args : ACli.RunArgs()) {
    if (Args.size() >= 2 && Args[0] == "workspace" && Args[1] == "status") ++Count;
  }
  return Count;
}

// The real frame behind it: the refresh goes through TTarnwickFrame::RefreshShownIfIdle and
// reads the shown workspace's status with the CLI; the graph shown says which repository to
// watch, and a file saved in it asks for the next read.
TEST(WinAutoRefreshTest, TheFrameReadsTheShownWorkspaceAgainOnReturnAndOnAChangedFile) {
  testkit::TFakeCli Cli;
  Cli.SetScenario(Scenario());
  const std::filesystem::path Repository = std::filesystem::path(Cli.WorkspacePath()) / "app";
  std::filesystem::create_directories(Repository / ".git");

  testkit::TFrameHarness Frame(Cli);
  // The test's clock lies a minute back, so that the real one may take over later with the
  // refresh made on the test's clock long past.
  auto Now = std::make_shared<TClock::time_point>(TClock::now() - 1min);
  bool RealClock = false;
  TWinAutoRefresh Auto([&] { return Frame.Frame->RefreshShownIfIdle(); },
                       [&] { return Frame.Frame->Operations().ReadsAnyStatus(); },
                       Cli.WorkspacePath(), true,
                       [&, Now] { return RealClock ? TClock::now() : *Now; });
  Frame.Frame->SetOnGraphShown(
      [&](const std::optional<std::string>& AFolder, const std::string& AStatusJson) {
        Auto.GraphShown(AFolder, AStatusJson);
      });
  Frame.Send(R"({"action":"refresh-status"})");
  Frame.Settle();
  const size_t Before = StatusRuns(Cli);
  ASSERT_GE(Before, 1u);
  EXPECT_EQ(Auto.WatchCount(), 1u) << "the repository, its .git inside it";

  Auto.WindowActivated(false);
  *Now += 2s;
  Auto.WindowActivated(true);
  *Now += TRefreshThrottle::kSettle;
  ASSERT_TRUE(PumpUntil([&] { return !Frame.Frame->Operations().Empty(); }));
  Frame.Settle();
  EXPECT_EQ(StatusRuns(Cli), Before + 1);
  EXPECT_EQ(Cli.RunArgs().back(), (std::vector<std::string>{"workspace", "status", "--json"}));

  RealClock = true;
  std::ofstream(Repository / "main.c") << "int main() {}\n";
  ASSERT_TRUE(PumpUntil([&] { return !Frame.Frame->Operations().Empty(); }));
  Frame.Settle();
  EXPECT_EQ(StatusRuns(Cli), Before + 2);
}

}  // namespace
}  // namespace twdesktop

/*
 * Drives TRefreshThrottle through timed stories and checks the due time each story leaves. It then
 * runs a minute of constant changes through it and counts the refreshes. Last, it plays the Linux
 * shell's part against a real frame with a fake CLI, where TStatusReadStarts decides which changes
 * a shown graph answers.
 */
#include "view/RefreshThrottle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "view/FrameTestKit.h"

namespace twdesktop {
namespace {

using namespace std::chrono_literals;
using TClock = TRefreshThrottle::TClock;
using std::chrono::milliseconds;

// One step of a story: at AT ms, something happens.
enum class EStep { Change, FocusLost, FocusGained, Refreshed, Deferred, ReadShown };
// At only orders the steps; for ReadShown the throttle receives From, the time that read started.
struct TStep {
  int At;
  EStep What;
  int From = 0;  // ReadShown: when that read started
};

TEST(RefreshThrottleTest, WhenARefreshIsDue) {
  const TClock::time_point T0{};
  constexpr int kSettle = static_cast<int>(TRefreshThrottle::kSettle.count());
  constexpr int kGap = static_cast<int>(TRefreshThrottle::kMinGap.count());
  struct Case {
    const char* Name;
    std::vector<TStep> Steps;
    std::optional<int> DueAt;  // ms after T0; none: nothing asks
  } Cases[] = {
      {"nothing happened", {}, std::nullopt},
      {"one change waits for the burst to settle", {{0, EStep::Change}}, kSettle},
      {"a burst counts from its first change",
       {{0, EStep::Change}, {200, EStep::Change}, {450, EStep::Change}},
       kSettle},
      {"after a refresh nothing is due",
       {{0, EStep::Change}, {500, EStep::Refreshed}},
       std::nullopt},
      {"a change right after a refresh keeps the gap",
       {{0, EStep::Change}, {500, EStep::Refreshed}, {600, EStep::Change}},
       500 + kGap},
      {"a change long after a refresh only settles",
       {{500, EStep::Refreshed}, {20000, EStep::Change}},
       20000 + kSettle},
      {"the first focus is the window's first showing", {{0, EStep::FocusGained}}, std::nullopt},
      {"focus back after it was lost",
       {{0, EStep::FocusLost}, {3000, EStep::FocusGained}},
       3000 + kSettle},
      {"focus gained twice asks once",
       {{0, EStep::FocusLost},
        {1500, EStep::FocusGained},
        {1600, EStep::Refreshed},
        {1700, EStep::FocusGained}},
       std::nullopt},
      {"focus away for a moment only",
       {{0, EStep::FocusLost}, {200, EStep::FocusGained}},
       std::nullopt},
      {"away since the first of two losses",
       {{0, EStep::FocusLost}, {900, EStep::FocusLost}, {1200, EStep::FocusGained}},
       1200 + kSettle},
      {"a busy workspace puts the request off by a gap",
       {{0, EStep::Change}, {500, EStep::Deferred}},
       500 + kGap},
      {"the user's own refresh answers a pending change",
       {{0, EStep::Change}, {100, EStep::Refreshed}},
       std::nullopt},
      {"a read that started after the change answers it",
       {{0, EStep::Change}, {300, EStep::ReadShown, 100}},
       std::nullopt},
      {"a read that started before the change leaves it asking, a gap after that start",
       {{100, EStep::Change}, {600, EStep::ReadShown, 0}},
       kGap},
      {"changes on both sides of a read's start: the later ones still ask",
       {{0, EStep::Change}, {200, EStep::Change}, {300, EStep::ReadShown, 100}},
       100 + kGap},
      {"a shown read keeps the gap for the next change",
       {{1000, EStep::ReadShown, 800}, {1200, EStep::Change}},
       800 + kGap},
      {"the focus back before a read started is answered by it",
       {{0, EStep::FocusLost}, {3000, EStep::FocusGained}, {3100, EStep::ReadShown, 3050}},
       std::nullopt},
  };
  for (const Case& C : Cases) {
    TRefreshThrottle Throttle;
    for (const TStep& Step : C.Steps) {
      const TClock::time_point At = T0 + milliseconds(Step.At);
      switch (Step.What) {
        case EStep::Change:
          Throttle.FilesChanged(At);
          break;
        case EStep::FocusLost:
          Throttle.FocusLost(At);
          break;
        case EStep::FocusGained:
          Throttle.FocusGained(At);
          break;
        case EStep::Refreshed:
          Throttle.Refreshed(At);
          break;
        case EStep::Deferred:
          Throttle.Deferred(At);
          break;
        case EStep::ReadShown:
          Throttle.ReadShown(T0 + milliseconds(Step.From));
          break;
      }
    }
    const auto Due = Throttle.DueAt();
    ASSERT_EQ(Due.has_value(), C.DueAt.has_value()) << C.Name;
    if (Due) {
      // Example, "changes on both sides of a read's start": asks at 0 and 200 and a read from 100
      // leave the burst counting from 100, and the gap from that start gives 100+4000.
      EXPECT_EQ(*Due - T0, milliseconds(*C.DueAt)) << C.Name;
    }
  }
}

// Files that change every 50 ms for a minute, and a shell that refreshes whenever the rule
// says so: one refresh per gap, the first after the settle time, and the last change is
// still answered once the changes stop.
TEST(RefreshThrottleTest, ContinuousChangesCostOneRefreshPerGap) {
  TRefreshThrottle Throttle;
  const TClock::time_point T0{};
  std::vector<milliseconds> Refreshes;
  // Steps of 10 ms through 70 s. The changes stop at 60 s, which leaves time for the last burst to
  // be answered.
  for (int Ms = 0; Ms <= 70000; Ms += 10) {
    const TClock::time_point Now = T0 + milliseconds(Ms);
    if (Ms <= 60000 && Ms % 50 == 0) Throttle.FilesChanged(Now);
    // The first refresh comes at 500 ms. After that, each change 50 ms later starts a burst whose
    // due time the gap holds back: 4500, 8500 and so on up to 56500. The change at 60000 brings
    // one more refresh at 60500.
    if (const auto Due = Throttle.DueAt(); Due && *Due <= Now) {
      Throttle.Refreshed(Now);
      Refreshes.push_back(milliseconds(Ms));
    }
  }
  ASSERT_FALSE(Refreshes.empty());
  EXPECT_EQ(Refreshes.front(), TRefreshThrottle::kSettle);
  for (size_t I = 1; I < Refreshes.size(); ++I) {
    EXPECT_GE(Refreshes[I] - Refreshes[I - 1], TRefreshThrottle::kMinGap);
  }
  EXPECT_GE(Refreshes.back(), 60000ms);
  // 60000 / 4000 = 15, and the run above makes 16 refreshes (500, then each 4000 up to 60500),
  // which lies inside 15 to 17.
  const auto PerMinute = 60000ms / TRefreshThrottle::kMinGap;
  EXPECT_LE(static_cast<long>(Refreshes.size()), PerMinute + 2);
  EXPECT_GE(static_cast<long>(Refreshes.size()), PerMinute);
}

// The rule on the real frame, driven as the Linux shell drives it (src/gtk/AutoRefresh): it
// looks at the frame's operations whenever a change is heard and whenever it starts a refresh,
// and hears of every graph shown, by then already out of the table. Any read of the shown
// workspace that ends answers the changes heard before it started (the user's Refresh, the
// reload after a pull), so no extra status run follows it; a change heard while a read runs is
// still answered afterwards.
class TShellSide {
 public:
  // Each graph shown asks TStatusReadStarts when its read started and hands that time to
  // ReadShown. Before any look there is no answer, so the start-up graph answers nothing.
  explicit TShellSide(TTarnwickFrame& AFrame) : FFrame(AFrame) {
    FFrame.SetOnGraphShown([this](const std::optional<std::string>&, const std::string&) {
      const auto Now = TClock::now();
      if (const auto Start = Starts.ShownReadStart(FFrame.Operations(), Now)) {
        Throttle.ReadShown(*Start);
      }
      ++GraphsShown;
    });
  }
  void FilesChanged() {
    const auto Now = TClock::now();
    // The look comes before the ask, so a read running now is in the snapshot. Once that read is
    // gone, its recorded start keeps this ask pending as one heard during the read.
    Starts.Look(FFrame.Operations(), Now);
    Throttle.FilesChanged(Now);
  }
  void RefreshByItself() {
    // The frame must start the read. The throttle counts it from now, and the look afterwards puts
    // the new read into the snapshot.
    ASSERT_TRUE(FFrame.RefreshShownIfIdle());
    const auto Now = TClock::now();
    Throttle.Refreshed(Now);
    Starts.Look(FFrame.Operations(), Now);
  }

  TRefreshThrottle Throttle;
  TStatusReadStarts Starts;
  int GraphsShown = 0;

 private:
  TTarnwickFrame& FFrame;
};

TEST(RefreshThrottleTest, AnyReadOfTheShownWorkspaceAnswersTheChangesHeardBeforeItStarted) {
  using namespace testkit;
  const auto Refresh = [](TFrameHarness& AFrame) { AFrame.Send(R"({"action":"refresh-status"})"); };
  const auto Pull = [](TFrameHarness& AFrame) { AFrame.Send(R"({"action":"pull-all"})"); };
  struct Case {
    const char* Name;
    std::function<void(TFrameHarness&, TShellSide&)> Story;
    bool StillAsks;
  } Cases[] = {
      {"the user's refresh after a change",
       [&](TFrameHarness& AFrame, TShellSide& AShell) {
         // No read runs at the look, so the later read counts as starting one tick after it and
         // answers the change.
         AShell.FilesChanged();
         Refresh(AFrame);
       },
       false},
      {"the reload after a pull that started after the change",
       [&](TFrameHarness& AFrame, TShellSide& AShell) {
         AShell.FilesChanged();
         // The pull's reload reads the status after the change was looked at, so it answers the
         // change just as the user's Refresh does.
         Pull(AFrame);
       },
       false},
      {"a change heard while the user's refresh runs",
       [&](TFrameHarness& AFrame, TShellSide& AShell) {
         // The read is still running when the change is heard, because Settle comes only after the
         // story. Its start comes before the ask, so the ask stays.
         Refresh(AFrame);
         AShell.FilesChanged();
       },
       true},
      {"a change heard while a refresh of its own runs",
       [&](TFrameHarness&, TShellSide& AShell) {
         AShell.RefreshByItself();
         // The read it started is in the snapshot, and the change heard while that read runs comes
         // later than the read's start.
         AShell.FilesChanged();
       },
       true},
      {"a change before and one during the user's refresh",
       [&](TFrameHarness& AFrame, TShellSide& AShell) {
         AShell.FilesChanged();
         Refresh(AFrame);
         AShell.FilesChanged();
       },
       true},
  };
  for (const Case& C : Cases) {
    TFakeCli Cli;
    // The status command gets a graph with no nodes, and every other command gets an empty object.
    Cli.SetScenario(
        R"({"rules":[{"args":"workspace status --json","output":"{\"nodes\":[]}"}],
            "default":{"output":"{}"}})");
    TFrameHarness Frame(Cli);
    TShellSide Shell(*Frame.Frame);
    // The first graph is shown before the shell has looked at the table, so nothing asks
    // afterwards.
    Frame.Send(R"({"action":"ready"})");
    Frame.Settle();
    ASSERT_EQ(Shell.GraphsShown, 1) << C.Name;
    ASSERT_FALSE(Shell.Throttle.DueAt()) << C.Name;

    C.Story(Frame, Shell);
    Frame.Settle();
    // At least one more graph is shown, meaning the story's read ended and the shell heard of it.
    EXPECT_GE(Shell.GraphsShown, 2) << C.Name;
    EXPECT_EQ(Shell.Throttle.DueAt().has_value(), C.StillAsks) << C.Name;
  }
}

}  // namespace
}  // namespace twdesktop

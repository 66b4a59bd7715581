// What the clone's progress costs as its output grows: a streamed output of 1x and 10x the size,
// read by the real runner with the clone's progress handling after every read, in two shapes:
// "[" lines all along, and one early "[" line followed by plain text only (the latest progress
// line then lies far back). Sizes take turns; the ratio of the 10x median to the 1x median is
// printed with every run and the load. With --rule-runs N the whole-output rule that every read
// used before is timed the same way, for comparison.
//
// The allocator is set up as the application sets it up at start (every large text a fresh
// mapping), unless --allocator-default leaves the C library's own setting.
//
//   progress-bench [--runs N] [--megabytes M] [--rule-runs N] [--allocator-default]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "BenchKit.h"
#include "core/CliRunner.h"
#include "core/ProgressFinder.h"
#include "core/TextRules.h"
#include "gtk/AllocatorSettings.h"

using namespace twdesktop;

namespace {

// Small writes, the way a CLI passes git's progress on.
constexpr size_t kWriteSize = 4096;

std::string BlockOf(const std::string& AShape) {
  std::string Block;
  if (AShape == "regular") {
    for (int I = 1; I <= 40; ++I) {
      Block += "[" + std::to_string(I) + "/40] cloning repository lib-" + std::to_string(I) + "\n";
      Block += "Receiving objects:  52% (1234/2373), 1.20 MiB | 2.40 MiB/s\r";
      Block += "Receiving objects: 100% (2373/2373), 2.31 MiB | 2.40 MiB/s, done.\n";
    }
  } else {
    for (int I = 1; I <= 40; ++I) {
      Block += "remote: Compressing objects: " + std::to_string(I) + "% (7/18), plain text\n";
    }
  }
  return Block;
}

// The output starts with one "[" line in both shapes; the rest repeats the shape's block.
int ProduceShape(const std::string& AShape, size_t ATotal) {
  const std::string First = "[1/40] cloning repository lib-core\n";
  if (::write(1, First.data(), First.size()) != static_cast<ssize_t>(First.size())) return 1;
  return bench::Produce(BlockOf(AShape), ATotal - First.size(), kWriteSize);
}

// The clone's handling of one read: find the line, put it where the main thread takes it.
struct TSlot {
  std::mutex Mutex;
  std::string Latest;
  size_t Updates = 0;
};

double TimeClone(TCliRunner& ARunner, const std::vector<std::string>& AArgs, bool AWholeRule,
                 std::string& ALatest) {
  TSlot Slot;
  TProgressFinder Finder;
  TProgressCallback OnProgress;
  if (AWholeRule) {
    OnProgress = [&Slot](const std::string& AOutputSoFar) {
      std::optional<std::string> Line = LastProgressLine(AOutputSoFar);
      if (!Line) return;
      std::lock_guard Lock(Slot.Mutex);
      Slot.Latest = std::move(*Line);
      ++Slot.Updates;
    };
  } else {
    OnProgress = [&Slot, &Finder](const std::string& AOutputSoFar) {
      const std::optional<std::string_view> Line = Finder.Find(AOutputSoFar);
      if (!Line) return;
      std::lock_guard Lock(Slot.Mutex);
      Slot.Latest.assign(*Line);
      ++Slot.Updates;
    };
  }
  const double Seconds = bench::SecondsOf([&] {
    (void)ARunner.Execute({AArgs, "", OnProgress, nullptr});
  });
  ALatest = Slot.Latest;
  return Seconds;
}

void Compare(TCliRunner& ARunner, const std::string& AShape, size_t ABytes, int ARuns,
             bool AWholeRule) {
  const std::vector<std::string> Small = {"--produce", AShape, std::to_string(ABytes)};
  const std::vector<std::string> Large = {"--produce", AShape, std::to_string(ABytes * 10)};
  std::vector<double> SmallTimes, LargeTimes;
  std::string SmallLine, LargeLine;
  for (int Run = 0; Run < ARuns; ++Run) {
    if (Run % 2 == 0) {
      SmallTimes.push_back(TimeClone(ARunner, Small, AWholeRule, SmallLine));
      LargeTimes.push_back(TimeClone(ARunner, Large, AWholeRule, LargeLine));
    } else {
      LargeTimes.push_back(TimeClone(ARunner, Large, AWholeRule, LargeLine));
      SmallTimes.push_back(TimeClone(ARunner, Small, AWholeRule, SmallLine));
    }
  }
  const char* Name = AWholeRule ? "whole-output rule" : "progress finder";
  const double SmallMedian = bench::Median(SmallTimes);
  const double LargeMedian = bench::Median(LargeTimes);
  std::printf("%-7s %s,  1x: median %.3f s  (%s)\n", AShape.c_str(), Name, SmallMedian,
              bench::Join(SmallTimes).c_str());
  std::printf("%-7s %s, 10x: median %.3f s  (%s)\n", AShape.c_str(), Name, LargeMedian,
              bench::Join(LargeTimes).c_str());
  std::printf("%-7s %s, 10x / 1x = %.1f  (goal <= 12)   last line shown: \"%s\"\n", AShape.c_str(),
              Name, LargeMedian / SmallMedian, LargeLine.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--produce") == 0) {
    return ProduceShape(argv[2], std::strtoull(argv[3], nullptr, 10));
  }
  int Runs = 9;
  int RuleRuns = 0;
  size_t Megabytes = 10;
  bool Returning = true;
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--allocator-default") == 0) Returning = false;
    if (I + 1 == argc) break;
    if (std::strcmp(argv[I], "--runs") == 0) Runs = std::atoi(argv[I + 1]);
    if (std::strcmp(argv[I], "--rule-runs") == 0) RuleRuns = std::atoi(argv[I + 1]);
    if (std::strcmp(argv[I], "--megabytes") == 0)
      Megabytes = std::strtoull(argv[I + 1], nullptr, 10);
  }
  if (Returning) ReturnLargeBlocksToTheSystem();
  TCliRunner Runner(bench::SelfPath(), "");
  const size_t Bytes = Megabytes * 1000 * 1000;
  std::printf("streamed clone output of %zu MB and %zu MB, writes of %zu bytes, %d runs each\n",
              Megabytes, Megabytes * 10, kWriteSize, Runs);
  std::printf("allocator: %s\n", Returning ? "as the application sets it" : "its own setting");
  std::printf("load before: %s\n", bench::LoadAverage().c_str());
  for (const std::string Shape : {"regular", "early"}) {
    Compare(Runner, Shape, Bytes, Runs, false);
    if (RuleRuns > 0) Compare(Runner, Shape, Bytes, RuleRuns, true);
  }
  std::printf("load after: %s\n", bench::LoadAverage().c_str());
  return 0;
}

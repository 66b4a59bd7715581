// How fast the CLI runner captures a large output, beside a raw read loop that only keeps the
// bytes. Both read the same producer (this program, started again with --produce), take turns,
// and each is run many times; the medians, every run, their ratio and the load are printed.
//
// The allocator is set up as the application sets it up at start (both sides then pay for fresh
// mappings as their texts grow), unless --allocator-default leaves the C library's own setting.
//
//   capture-bench [--runs N] [--megabytes M] [--allocator-default]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchKit.h"
#include "core/CliRunner.h"
#include "gtk/AllocatorSettings.h"

using namespace twdesktop;

namespace {

constexpr size_t kWriteSize = size_t{64} * 1024;

// A block of whole characters close to one write in size.
std::string BlockOf(const std::string& AKind) {
  std::string Unit;
  if (AKind == "utf8") {
    // Three-byte characters only, the costliest common case (CJK text, box drawing, "…").
    for (int I = 0; I < 20; ++I) Unit += "\xE2\x82\xAC";
    Unit += "\xE4\xB8\xAD\xE6\x96\x87\n";
  } else {
    Unit = "[12/40] cloning repository lib-core into ./lib/core (main)\n";
  }
  std::string Block;
  while (Block.size() + Unit.size() <= kWriteSize) Block += Unit;
  return Block;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--produce") == 0) {
    return bench::Produce(BlockOf(argv[2]), std::strtoull(argv[3], nullptr, 10), kWriteSize);
  }
  int Runs = 9;
  bool Returning = true;
  size_t Megabytes = 100;
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--allocator-default") == 0) Returning = false;
    if (I + 1 == argc) break;
    if (std::strcmp(argv[I], "--runs") == 0) Runs = std::atoi(argv[I + 1]);
    if (std::strcmp(argv[I], "--megabytes") == 0)
      Megabytes = std::strtoull(argv[I + 1], nullptr, 10);
  }
  if (Returning) ReturnLargeBlocksToTheSystem();
  const std::string Self = bench::SelfPath();
  TCliRunner Runner(Self, "");

  std::printf("capture of %zu MB, %d alternating runs each, reads of %zu bytes\n", Megabytes, Runs,
              TOutputCollector::kReadBlockSize);
  std::printf("allocator: %s\n", Returning ? "as the application sets it" : "its own setting");
  std::printf("load before: %s\n", bench::LoadAverage().c_str());
  int Failed = 0;
  for (const std::string Kind : {"ascii", "utf8"}) {
    // Whole blocks, so that the output ends on a whole character.
    const size_t Block = BlockOf(Kind).size();
    const size_t Total = (Megabytes * 1000 * 1000 + Block - 1) / Block * Block;
    const std::vector<std::string> Args = {"--produce", Kind, std::to_string(Total)};
    std::vector<std::string> RawArgs = {Self};
    RawArgs.insert(RawArgs.end(), Args.begin(), Args.end());

    std::vector<double> Raw, Captured;
    for (int Run = 0; Run < Runs; ++Run) {
      size_t RawBytes = 0, CapturedBytes = 0;
      const auto TimeRaw = [&] {
        Raw.push_back(bench::SecondsOf([&] { RawBytes = bench::RawCapture(RawArgs, kWriteSize); }));
      };
      const auto TimeRunner = [&] {
        Captured.push_back(bench::SecondsOf([&] {
          TCliOutcome Outcome = Runner.Execute({Args, "", nullptr, nullptr});
          CapturedBytes = Outcome.Output.size();
        }));
      };
      // Who goes first changes every run, so neither side always meets a warm pipe.
      if (Run % 2 == 0) {
        TimeRaw();
        TimeRunner();
      } else {
        TimeRunner();
        TimeRaw();
      }
      if (RawBytes != Total || CapturedBytes != Total) {
        std::printf("  run %d: raw kept %zu, runner %zu of %zu bytes\n", Run, RawBytes,
                    CapturedBytes, Total);
        ++Failed;
      }
    }
    const double RawMedian = bench::Median(Raw);
    const double CapturedMedian = bench::Median(Captured);
    std::printf("%-5s raw 64 KiB loop: median %.3f s  (%s)\n", Kind.c_str(), RawMedian,
                bench::Join(Raw).c_str());
    std::printf("%-5s runner capture : median %.3f s  (%s)\n", Kind.c_str(), CapturedMedian,
                bench::Join(Captured).c_str());
    std::printf("%-5s runner speed / raw speed = %.2f  (goal >= 0.70)\n", Kind.c_str(),
                RawMedian / CapturedMedian);
  }
  std::printf("load after: %s\n", bench::LoadAverage().c_str());
  return Failed == 0 ? 0 : 1;
}

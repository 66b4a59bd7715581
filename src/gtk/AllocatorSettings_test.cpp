#include "gtk/AllocatorSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

namespace twdesktop {
namespace {

// The resident set of this process in KiB, from /proc/self/status.
long ResidentKiB() {
  std::ifstream Status("/proc/self/status");
  std::string Key;
  long Value = 0;
  while (Status >> Key) {
    if (Key == "VmRSS:") {
      Status >> Value;
      return Value;
    }
    Status.ignore(1 << 20, '\n');
  }
  return -1;
}

std::atomic<unsigned> Seen{0};

// The sanitizers bring allocators of their own, which ignore the setting.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = false;
#elif defined(__has_feature)
constexpr bool kOwnAllocator =
    !__has_feature(address_sanitizer) && !__has_feature(thread_sanitizer);
#else
constexpr bool kOwnAllocator = true;
#endif

TEST(AllocatorSettings, LargeBlocksFreedOnWorkersLeaveNothingBehind) {
  if (!kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator ignores the setting";
  ReturnLargeBlocksToTheSystem();
  const long Before = ResidentKiB();
  // Several rounds, one worker each, as actions run: with the allocator's own policy the
  // first freed block raises its threshold, and from the second on they stay resident.
  constexpr size_t kBlock = size_t{20} * 1024 * 1024;
  for (int Round = 0; Round < 5; ++Round) {
    std::thread([] {
      std::string Block(kBlock, 'x');
      // Read back, so that the block is really made and touched.
      Seen.fetch_add(static_cast<unsigned char>(Block[Block.size() / 2]));
    }).join();
  }
  const long After = ResidentKiB();
  ASSERT_GT(Before, 0);
  EXPECT_EQ(Seen.load(), 5u * 'x');
  EXPECT_LT(After - Before, 8 * 1024) << "KiB before " << Before << ", after " << After;
}

}  // namespace
}  // namespace twdesktop

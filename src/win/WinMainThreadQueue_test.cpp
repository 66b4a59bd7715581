/*
 * Checks the queue against a real message pump: order and thread of closures posted from many
 * threads, that Post never runs a closure itself, that nothing runs after Shutdown, and that an
 * escaped exception reaches the error sink without stopping the batch.
 */
#include "win/WinMainThreadQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "win/MessagePumpTestKit.h"

namespace twdesktop {
namespace {

using testkit::PumpFor;
using testkit::PumpUntil;

// More closures than a thread's message queue could hold as separate messages.
TEST(WinMainThreadQueueTest, ClosuresFromManyThreadsRunOnTheMainThreadInPostOrder) {
  TWinMainThreadQueue Queue;
  const std::thread::id MainThread = std::this_thread::get_id();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;

  std::mutex Order;
  int NextTicket = 0;
  std::vector<int> Ran;
  bool OffMainThread = false;
  auto PostOne = [&] {
    std::lock_guard Lock(Order);
    // Taking the ticket and posting under one lock makes ticket order equal post order, so the run
    // order can be checked as 0, 1, 2 and so on across all threads.
    const int Ticket = NextTicket++;
    Queue.Post([&, Ticket] {
      if (std::this_thread::get_id() != MainThread) OffMainThread = true;
      Ran.push_back(Ticket);
    });
  };
  std::vector<std::thread> Posters;
  Posters.reserve(kThreads);
  for (int T = 0; T < kThreads; ++T) {
    Posters.emplace_back([&] {
      for (int I = 0; I < kPerThread; ++I) PostOne();
    });
  }
  // 4 threads by 5,000 posts make 20,000 closures, twice the posted-message limit, which only
  // batching keeps from being lost; Ran is touched only on this thread, where closures run.
  ASSERT_TRUE(PumpUntil([&] { return Ran.size() == size_t{kThreads} * kPerThread; }))
      << Ran.size() << " ran";
  for (auto& Poster : Posters) Poster.join();
  EXPECT_FALSE(OffMainThread);
  for (size_t I = 0; I < Ran.size(); ++I) ASSERT_EQ(Ran[I], static_cast<int>(I));
}

TEST(WinMainThreadQueueTest, PostNeverRunsTheClosureItself) {
  TWinMainThreadQueue Queue;
  bool Ran = false;
  Queue.Post([&] { Ran = true; });
  EXPECT_FALSE(Ran);
  EXPECT_TRUE(PumpUntil([&] { return Ran; }));
}

TEST(WinMainThreadQueueTest, NothingRunsOnceShutDown) {
  TWinMainThreadQueue Queue;
  int Ran = 0;
  Queue.Post([&] { ++Ran; });
  Queue.Shutdown();
  Queue.Post([&] { ++Ran; });
  // A post from another thread after Shutdown is dropped as well, since the closed flag is read
  // under the same lock.
  std::thread Late([&] { Queue.Post([&] { ++Ran; }); });
  Late.join();
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(Ran, 0);
}

TEST(WinMainThreadQueueTest, AnEscapedErrorIsReportedAndTheNextClosureStillRuns) {
  std::vector<std::string> Errors;
  TWinMainThreadQueue Queue([&](const std::string& AMessage) { Errors.push_back(AMessage); });
  bool After = false;
  Queue.Post([] { throw std::runtime_error("worker result could not be shown"); });
  Queue.Post([&] { After = true; });
  ASSERT_TRUE(PumpUntil([&] { return After; }));
  EXPECT_EQ(Errors, std::vector<std::string>{"worker result could not be shown"});
}

}  // namespace
}  // namespace twdesktop

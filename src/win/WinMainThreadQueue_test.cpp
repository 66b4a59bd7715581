#include "win/WinMainThreadQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace twdesktop {
namespace {

// Dispatches this thread's messages, as the program's loop does, until APredicate holds or a
// generous time has passed.
template <typename Predicate>
bool PumpUntil(Predicate APredicate) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!APredicate()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    MSG Message;
    while (::PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&Message);
    ::Sleep(1);
  }
  return true;
}

void PumpAll() {
  for (int Round = 0; Round < 20; ++Round) {
    MSG Message;
    while (::PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&Message);
    ::Sleep(5);
  }
}

// More closures than a thread's message queue could hold as separate messages.
TEST(WinMainThreadQueueTest, ClosuresFromManyThreadsRunOnTheMainThreadInPostOrder) {
  TWinMainThreadQueue queue;
  const std::thread::id mainThread = std::this_thread::get_id();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;

  std::mutex order;
  int nextTicket = 0;
  std::vector<int> ran;
  bool offMainThread = false;
  auto post = [&] {
    std::lock_guard lock(order);
    const int ticket = nextTicket++;
    queue.Post([&, ticket] {
      if (std::this_thread::get_id() != mainThread) offMainThread = true;
      ran.push_back(ticket);
    });
  };
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) post();
    });
  }
  ASSERT_TRUE(PumpUntil([&] { return ran.size() == size_t{kThreads} * kPerThread; }))
      << ran.size() << " ran";
  for (auto& poster : posters) poster.join();
  EXPECT_FALSE(offMainThread);
  for (size_t i = 0; i < ran.size(); ++i) ASSERT_EQ(ran[i], static_cast<int>(i));
}

TEST(WinMainThreadQueueTest, PostNeverRunsTheClosureItself) {
  TWinMainThreadQueue queue;
  bool ran = false;
  queue.Post([&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(PumpUntil([&] { return ran; }));
}

TEST(WinMainThreadQueueTest, NothingRunsOnceShutDown) {
  TWinMainThreadQueue queue;
  int ran = 0;
  queue.Post([&] { ++ran; });
  queue.Shutdown();
  queue.Post([&] { ++ran; });
  std::thread late([&] { queue.Post([&] { ++ran; }); });
  late.join();
  PumpAll();
  EXPECT_EQ(ran, 0);
}

TEST(WinMainThreadQueueTest, AnEscapedErrorIsReportedAndTheNextClosureStillRuns) {
  std::vector<std::string> errors;
  TWinMainThreadQueue queue([&](const std::string& AMessage) { errors.push_back(AMessage); });
  bool after = false;
  queue.Post([] { throw std::runtime_error("worker result could not be shown"); });
  queue.Post([&] { after = true; });
  ASSERT_TRUE(PumpUntil([&] { return after; }));
  EXPECT_EQ(errors, std::vector<std::string>{"worker result could not be shown"});
}

}  // namespace
}  // namespace twdesktop

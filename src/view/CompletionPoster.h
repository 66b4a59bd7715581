#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "view/MainThreadQueue.h"

namespace twdesktop {

// What a worker thread takes along to hand its result back: the main-thread queue and a
// pointer to the owner that only the main thread reads, nothing of the owner itself. A worker
// may outlive its owner (a CLI may ignore a stop for a while), so the closure it posts receives
// the owner on the main thread, if it still exists then, and does nothing otherwise.
template <class TOwner>
class TCompletionPoster {
 public:
  // Main thread: the thread that makes the poster is the one completions run on.
  TCompletionPoster(std::shared_ptr<IMainThreadQueue> AQueue, TOwner& AOwner)
      : FQueue(std::move(AQueue)),
        FOwner(std::make_shared<TOwner*>(&AOwner)),
        FMainThread(std::this_thread::get_id()) {}

  // Any thread. AClosure runs later on the main thread with the owner, unless it is gone.
  void Post(std::function<void(TOwner&)> AClosure) const {
    FQueue->Post([Owner = FOwner, Closure = std::move(AClosure), Main = FMainThread] {
      // Completions touch the page and the frame, which only the main thread may do.
      assert(std::this_thread::get_id() == Main && "a completion ran off the main thread");
      (void)Main;
      if (*Owner != nullptr) Closure(**Owner);
    });
  }

  // Main thread, by the owner as it goes: closures already queued or still to come do nothing.
  void Close() const { *FOwner = nullptr; }

 private:
  std::shared_ptr<IMainThreadQueue> FQueue;
  // Read and written on the main thread only, where the owner is also destroyed: no lock.
  std::shared_ptr<TOwner*> FOwner;
  std::thread::id FMainThread;
};

}  // namespace twdesktop

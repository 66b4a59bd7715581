#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "view/MainThreadQueue.h"

namespace twdesktop {

// The main-thread queue on the Win32 message loop: a message-only window of the main thread and
// one deque under a lock. A post sends the window a message only when the deque stops being
// empty, and the window runs the whole batch it finds: a thread's message queue holds at most
// 10,000 posted messages, and a busy clone must never lose a closure to that limit.
class TWinMainThreadQueue final : public IMainThreadQueue {
 public:
  // Told about an error that escaped a closure; the queue then goes on with the next one.
  using TErrorSink = std::function<void(const std::string& AMessage)>;

  // On the main thread: the window belongs to the thread that makes it.
  explicit TWinMainThreadQueue(TErrorSink AOnError = {});
  ~TWinMainThreadQueue() override;
  TWinMainThreadQueue(const TWinMainThreadQueue&) = delete;
  TWinMainThreadQueue& operator=(const TWinMainThreadQueue&) = delete;

  void Post(std::function<void()> AClosure) override;

  // Once the message loop has ended: whatever is queued now or posted later never runs.
  void Shutdown();

  // Shared with posting threads, which may outlive the queue object.
  struct TShared {
    std::mutex Mutex;
    std::deque<std::function<void()>> Pending;
    HWND Window = nullptr;
    bool Closed = false;
    TErrorSink OnError;
  };

 private:
  static LRESULT CALLBACK WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);
  static void RunBatch(TShared& AShared);

  std::shared_ptr<TShared> FShared;
};

}  // namespace twdesktop

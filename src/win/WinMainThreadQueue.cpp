/*
 * Runs closures on the thread that made the queue through a locked deque and a message-only
 * window: Post appends and wakes the window, whose procedure drains the deque in batches. The
 * window's user data points at TShared so the static handlers reach the state, and Shutdown closes
 * it and destroys the window.
 */
#include "win/WinMainThreadQueue.h"

#include <exception>
#include <utility>

#include "win/WindowCasts.h"

namespace twdesktop {

namespace {

constexpr UINT kRunBatch = WM_APP + 1;
constexpr const wchar_t* kClassName = L"TwdMainThreadQueue";

void RegisterQueueClass(WNDPROC AProc) {
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof Class;
  Class.lpfnWndProc = AProc;
  Class.hInstance = ::GetModuleHandleW(nullptr);
  Class.lpszClassName = kClassName;
  // A second queue finds the class registered already; that is fine.
  ::RegisterClassExW(&Class);
}

}  // namespace

TWinMainThreadQueue::TWinMainThreadQueue(TErrorSink AOnError)
    : FShared(std::make_shared<TShared>()) {
  FShared->OnError = std::move(AOnError);
  RegisterQueueClass(&WindowProc);
  FShared->Window = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      ::GetModuleHandleW(nullptr), nullptr);
  if (FShared->Window != nullptr) {
    SetWindowOwner(FShared->Window, FShared.get());
  }
}

TWinMainThreadQueue::~TWinMainThreadQueue() {
  Shutdown();
}

void TWinMainThreadQueue::Post(std::function<void()> AClosure) {
  std::lock_guard Lock(FShared->Mutex);
  if (FShared->Closed || FShared->Window == nullptr) return;
  FShared->Pending.push_back(std::move(AClosure));
  // Only the post that makes the deque non-empty sends a message; later ones join the pending
  // batch, because RunBatch takes everything it finds, so 20,000 posts before the loop turns cost
  // one message.
  if (FShared->Pending.size() == 1) ::PostMessageW(FShared->Window, kRunBatch, 0, 0);
}

void TWinMainThreadQueue::Shutdown() {
  HWND Window = nullptr;
  std::deque<std::function<void()>> Dropped;
  {
    std::lock_guard Lock(FShared->Mutex);
    FShared->Closed = true;
    Dropped.swap(FShared->Pending);
    // The handle is taken under the lock so Post sees a null window and the window is destroyed
    // once, even though the destructor calls Shutdown again.
    std::swap(Window, FShared->Window);
  }
  // Closures are destroyed outside the lock: what they hold may post again.
  Dropped.clear();
  if (Window != nullptr) ::DestroyWindow(Window);
}

void TWinMainThreadQueue::RunBatch(TShared& AShared) {
  std::deque<std::function<void()>> Batch;
  {
    std::lock_guard Lock(AShared.Mutex);
    if (AShared.Closed) return;
    // Swapping the deque out lets closures post while the batch runs; their first post finds
    // Pending empty and sends a fresh message.
    Batch.swap(AShared.Pending);
  }
  for (auto& Closure : Batch) {
    // The loop may have ended while this batch ran (a closure that closed the window).
    {
      std::lock_guard Lock(AShared.Mutex);
      if (AShared.Closed) return;
    }
    try {
      Closure();
    } catch (const std::exception& Error) {
      if (AShared.OnError) AShared.OnError(Error.what());
    } catch (...) {
      if (AShared.OnError) AShared.OnError("An unexpected error occurred.");
    }
  }
}

LRESULT CALLBACK TWinMainThreadQueue::WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam,
                                                 LPARAM ALParam) {
  if (AMessage == kRunBatch) {
    auto* Shared = WindowOwner<TShared>(AWindow);
    if (Shared != nullptr) RunBatch(*Shared);
    return 0;
  }
  return ::DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
}

}  // namespace twdesktop

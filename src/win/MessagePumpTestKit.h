#pragma once

// For the Windows tests: dispatching this thread's messages, as the program's own loop does.

#include <windows.h>

#include <chrono>

namespace twdesktop::testkit {

// Runs what is queued now, nothing more.
inline void PumpPending() {
  MSG Message;
  while (::PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&Message);
}

// Dispatches until APredicate holds or a generous time has passed; false on the time.
template <typename TPredicate>
bool PumpUntil(TPredicate APredicate) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!APredicate()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    PumpPending();
    ::Sleep(1);
  }
  return true;
}

// Dispatches for a while in which nothing is due to happen, to see that nothing does.
inline void PumpFor(std::chrono::milliseconds AWhile) {
  const auto End = std::chrono::steady_clock::now() + AWhile;
  PumpUntil([&] { return std::chrono::steady_clock::now() >= End; });
}

}  // namespace twdesktop::testkit

#include "core/RunStopper.h"

#include <utility>

namespace twdesktop {

void TRunStopper::Stop() {
  // AEnd runs under the lock, so that Detach (and with it the reaping of the process) waits for
  // a stop that is under way: a signal can never reach a process that reused the id.
  std::lock_guard Lock(FMutex);
  if (FStopRequested) return;
  FStopRequested = true;
  if (FEnd) FEnd();
}

bool TRunStopper::StopRequested() const {
  std::lock_guard Lock(FMutex);
  return FStopRequested;
}

void TRunStopper::Attach(std::function<void()> AEnd) {
  std::lock_guard Lock(FMutex);
  FEnd = std::move(AEnd);
  if (FStopRequested) FEnd();
}

void TRunStopper::Detach() {
  std::lock_guard Lock(FMutex);
  FEnd = nullptr;
}

}  // namespace twdesktop

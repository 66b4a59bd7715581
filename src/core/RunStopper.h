#pragma once

#include <functional>
#include <mutex>

namespace twdesktop {

// Lets any thread stop a CLI run that another thread is waiting on.
//
// The owner of an action keeps one and hands it to the run; the runner port attaches how its
// running process is ended (a process group on POSIX, a job object on Windows) for as long as
// the process runs. A stop that comes before the process starts keeps it from starting; one that
// comes after it ended does nothing. A stopper stays stopped: every later run given it ends at
// once, which is how a multi-command action (the status sweep) is stopped as a whole.
class TRunStopper {
 public:
  // Any thread, any number of times.
  void Stop();
  bool StopRequested() const;

  // For runner ports. Attach: AEnd begins ending the process. It is called at most once while
  // attached, under the stopper's lock (so it must not call back into the stopper), from the
  // thread that calls Stop, or at once when a stop was asked for before. Detach before the
  // process is reaped, so that a late Stop can never reach a process that reused its id.
  void Attach(std::function<void()> AEnd);
  void Detach();

 private:
  mutable std::mutex FMutex;
  bool FStopRequested = false;
  std::function<void()> FEnd;
};

}  // namespace twdesktop

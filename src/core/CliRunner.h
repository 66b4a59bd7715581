#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/OutputCollector.h"
#include "core/RunStopper.h"

namespace twdesktop {

using TCliArgs = std::vector<std::string>;

// How a run ended.
enum class ECliEnd {
  NotStarted,  // the pipe or the process could not be created; nothing ran
  Exited,      // the program ended by itself, with ExitCode
  Signalled,   // something other than our stopper ended it, with Signal (POSIX only)
  Stopped,     // ended through the run's stopper (or never started because it was stopped)
};

struct TCliOutcome {
  ECliEnd End = ECliEnd::NotStarted;
  int ExitCode = -1;  // when End is Exited
  int Signal = 0;     // when End is Signalled
  std::string Output;

  bool Started() const { return End != ECliEnd::NotStarted; }
  bool Succeeded() const { return End == ECliEnd::Exited && ExitCode == 0; }
};

struct TCliRequest {
  TCliArgs Args;
  std::string WorkDir;                   // empty: the runner's own working folder
  TProgressCallback OnProgress;          // optional
  std::shared_ptr<TRunStopper> Stopper;  // optional
};

// Runs one command line of the companion CLI and captures what it prints.
//
// Every platform provides: the arguments are a list handed to the program as they are (no shell,
// no quoting by the caller); stdout and stderr arrive in one text in the order written; the
// child has no standard input and runs in the requested working folder; the text is UTF-8 with
// no character lost or split at a read boundary (TOutputCollector); the exit status is reported;
// a stop ends the program and everything it started, within a short grace period.
class ICliRunner {
 public:
  virtual ~ICliRunner() = default;

  // Blocks until the program and its output have ended. Any thread; calls may overlap.
  virtual TCliOutcome Execute(const TCliRequest& ARequest) = 0;

  // The older shape: true when the program was started; AOutput then holds everything it
  // printed, whatever its exit code. False, with AOutput empty, when nothing ran.
  bool Run(const TCliArgs& AArgs, std::string& AOutput);
  bool RunStreaming(const TCliArgs& AArgs, const TProgressCallback& AOnProgress,
                    std::string& AOutput);
};

class TCliRunner final : public ICliRunner {
 public:
  // How long a stopped program has to end on its own before it is killed.
  static constexpr int kStopGraceMs = 1500;

  // AExePath: a path, or a bare name looked up on PATH. AWorkDir: the child's working folder.
  TCliRunner(std::string AExePath, std::string AWorkDir);

  TCliOutcome Execute(const TCliRequest& ARequest) override;

  const std::string& ExePath() const { return FExePath; }
  const std::string& WorkDir() const { return FWorkDir; }

 private:
  const std::string FExePath;
  const std::string FWorkDir;
};

}  // namespace twdesktop

/*
 * Run and RunStreaming wrap Execute with the runner's own working folder and no stopper, keeping
 * only the output and whether anything ran.
 */
#include "core/CliRunner.h"

#include <utility>

namespace twdesktop {

bool ICliRunner::Run(const TCliArgs& AArgs, std::string& AOutput) {
  return RunStreaming(AArgs, nullptr, AOutput);
}

bool ICliRunner::RunStreaming(const TCliArgs& AArgs, const TProgressCallback& AOnProgress,
                              std::string& AOutput) {
  TCliOutcome Outcome = Execute({AArgs, {}, AOnProgress, nullptr});
  AOutput = std::move(Outcome.Output);
  // A nonzero exit or a signal still counts as started.
  return Outcome.Started();
}

TCliRunner::TCliRunner(std::string AExePath, std::string AWorkDir)
    : FExePath(std::move(AExePath)), FWorkDir(std::move(AWorkDir)) {}

}  // namespace twdesktop

/*
 * Gives the program run on its own its context: the workspace string passed at construction, and a
 * CLI path searched for next to the running executable.
 */
#include "gtk/StandaloneContext.h"

#include <sys/stat.h>

#include <utility>

#include "core/CliFileName.h"
#include "gtk/ExecutableInfo.h"
#include "shell/PathRules.h"

namespace twdesktop {

std::string CliPathBeside(const std::string& AExePath) {
  // The test passed in counts only paths that stat can read and that are regular files, so a
  // folder, a dangling link or a missing entry gives the fallback name.
  return CliPathBeside(AExePath, kCliFileName, [](const std::string& APath) {
    struct stat Info {};
    return stat(APath.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
  });
}

TStandaloneContext::TStandaloneContext(std::string AWorkspace)
    : FWorkspace(std::move(AWorkspace)) {}

std::string TStandaloneContext::WorkspacePath() const {
  return FWorkspace;
}

std::string TStandaloneContext::CliPath() const {
  // The executable's path is read on each call, so no result is cached here.
  return CliPathBeside(OwnExecutablePath());
}

}  // namespace twdesktop

#pragma once

#include <string>

#include "view/TarnwickContext.h"

namespace twdesktop {

// Where the CLI is for an executable at AExePath: "tw.exe" in the executable's folder (up to its
// last backslash or colon; a forward slash does not end the folder here) when a file of that name
// is there; otherwise the bare name "tw.exe", which the runner looks for in the PATH's fully
// qualified folders only. A folder named tw.exe does not count, and neither does a tw.exe in the
// current folder. A folder holding a control character, a double quote, "<", ">" or "|" throws
// TInvalidPathError ("Invalid characters in path", shell/PathRules.h) before anything is looked
// up; nothing here catches it, so it ends the frame's activation and reaches the error box of
// the window's creation.
std::string CliPathBeside(const std::string& AExePath);

// The context of the program started on its own: the workspace is the folder it was started in,
// the CLI is the one next to its executable.
class TStandaloneContext final : public ITarnwickContext {
 public:
  // AWorkspace is kept exactly as given: not checked, not normalised.
  explicit TStandaloneContext(std::string AWorkspace);

  std::string WorkspacePath() const override;
  // Looked up afresh on every call, so a CLI put next to the program later is found. May throw
  // TInvalidPathError (see CliPathBeside).
  std::string CliPath() const override;

 private:
  const std::string FWorkspace;
};

}  // namespace twdesktop

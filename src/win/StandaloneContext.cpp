#include "win/StandaloneContext.h"

#include <windows.h>

#include <utility>

#include "core/CliFileName.h"
#include "shell/PathRules.h"
#include "win/ExecutableInfo.h"
#include "win/WideText.h"

namespace twdesktop {

namespace {

// A backslash, or a drive's colon, ends a folder name here; a forward slash does not. A folder
// with a character Windows refuses in paths cannot be joined with the CLI's name.
constexpr TPathStyle kExecutablePaths{"\\:", true};

bool IsFile(const std::string& APath) {
  const std::optional<std::wstring> Wide = WideFromUtf8(APath);
  if (!Wide) return false;
  const DWORD Attributes = ::GetFileAttributesW(Wide->c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::string CliPathBeside(const std::string& AExePath) {
  return CliPathBeside(AExePath, kCliFileName, IsFile, kExecutablePaths);
}

TStandaloneContext::TStandaloneContext(std::string AWorkspace)
    : FWorkspace(std::move(AWorkspace)) {}

std::string TStandaloneContext::WorkspacePath() const {
  return FWorkspace;
}

std::string TStandaloneContext::CliPath() const {
  return CliPathBeside(OwnExecutablePath());
}

}  // namespace twdesktop

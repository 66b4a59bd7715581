/*
 * Combines the user's local application data folder with this executable's file name through
 * UserDataFolderName.
 */
#include "win/UserDataFolder.h"

#include <windows.h>
// The known folders need the types of windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include "shell/PathRules.h"
#include "win/ExecutableInfo.h"
#include "win/WideText.h"

namespace twdesktop {

namespace {

std::string LocalAppData() {
  PWSTR Path = nullptr;
  std::string Result;
  // On failure Result stays empty; Path is freed either way, as the known-folder call requires.
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &Path))) {
    Result = Utf8FromWide(Path);
  }
  ::CoTaskMemFree(Path);
  return Result;
}

}  // namespace

std::string UserDataFolder() {
  return UserDataFolderName(LocalAppData(), FileNameOf(OwnExecutablePath()));
}

}  // namespace twdesktop

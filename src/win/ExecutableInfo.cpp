#include "win/ExecutableInfo.h"

#include <windows.h>

#include "shell/PathRules.h"
#include "win/WideText.h"

namespace twdesktop {

std::string OwnExecutablePath() {
  std::wstring Path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Length =
        ::GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size()));
    if (Length == 0) return {};
    // A full buffer means the path may have been cut short.
    if (Length < Path.size()) {
      Path.resize(Length);
      return Utf8FromWide(Path);
    }
    Path.resize(Path.size() * 2);
  }
}

std::string OwnExecutableFolder() {
  const std::string Path = OwnExecutablePath();
  return Path.substr(0, Path.size() - FileNameOf(Path).size());
}

}  // namespace twdesktop

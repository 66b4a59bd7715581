#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace twdesktop {

// The rules the shells apply to paths, with the platform's separators as data, so that each
// rule is written once and tested for both platforms on any machine.
struct TPathStyle {
  std::string_view Separators;  // every character that ends a folder name
};
inline constexpr TPathStyle kPosixPaths{"/"};
// A drive letter's colon ends a folder name too ("C:tw.exe" is tw.exe in C:'s current folder).
inline constexpr TPathStyle kWindowsPaths{"\\/:"};
#ifdef _WIN32
inline constexpr TPathStyle kNativePaths = kWindowsPaths;
#else
inline constexpr TPathStyle kNativePaths = kPosixPaths;
#endif

// The part of a path after its last separator (the whole path when it has none).
std::string FileNameOf(std::string_view APath, TPathStyle AStyle = kNativePaths);

// The file name without its extension: everything before the last "." that is not the name's
// first character ("tw.desktop.bin" gives "tw.desktop", ".profile" stays as it is).
std::string WithoutExtension(std::string_view AFileName);

// The caption of the program's error boxes: the file name up to its first ".", with every letter
// after the first in lower case ("TwDesktop.bin" gives "Twdesktop").
std::string ApplicationTitle(std::string_view AFileName);

// The web view's data folder: ACacheDir + separator + "Tarnwick-" + the executable's file name
// without its extension; no separator is doubled, and an empty cache directory gives the name
// alone.
std::string UserDataFolderName(const std::string& ACacheDir, const std::string& AExeFileName,
                               TPathStyle AStyle = kNativePaths);

// Where the CLI is for an executable at AExePath: ACliFileName in the executable's folder (the
// path up to its last separator) when AIsRegularFile says a file of that name is there;
// otherwise the bare name, which the runner looks up the platform's way. A folder of that name
// does not count, and neither does a CLI in the current folder.
std::string CliPathBeside(const std::string& AExePath, std::string_view ACliFileName,
                          const std::function<bool(const std::string&)>& AIsRegularFile,
                          TPathStyle AStyle = kNativePaths);

}  // namespace twdesktop

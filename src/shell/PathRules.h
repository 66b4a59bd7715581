#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace twdesktop {

// The rules the shells apply to paths, with the platform's separators as data, so that each
// rule is written once and tested for both platforms on any machine.
struct TPathStyle {
  std::string_view Separators;  // every character that ends a folder name
  // Whether a part of a path that holds a character Windows refuses in file names is an error
  // when two parts are joined (see JoinedPath); POSIX takes every byte but "/" and NUL.
  bool RefusesReservedCharacters = false;
};
inline constexpr TPathStyle kPosixPaths{"/"};
// A drive letter's colon ends a folder name too ("C:tw.exe" is tw.exe in C:'s current folder).
inline constexpr TPathStyle kWindowsPaths{"\\/:", true};
#ifdef _WIN32
inline constexpr TPathStyle kNativePaths = kWindowsPaths;
#else
inline constexpr TPathStyle kNativePaths = kPosixPaths;
#endif

// A part of a path that cannot be joined: it holds a control character (U+0000 to U+001F), a
// double quote, "<", ">" or "|". The message says only that; Part() is the part at fault.
class TInvalidPathError : public std::invalid_argument {
 public:
  explicit TInvalidPathError(std::string APart)
      : std::invalid_argument("Invalid characters in path"), FPart(std::move(APart)) {}
  const std::string& Part() const { return FPart; }

 private:
  std::string FPart;
};

// Whether APart holds a character that Windows refuses in a path: U+0000 to U+001F, a double
// quote, "<", ">" or "|". The wildcards "*" and "?" are let through, so an extended-length
// prefix ("\\?\C:\...") passes too.
bool HasReservedPathCharacter(std::string_view APart);

// AFolder and AFileName joined: AFileName alone when AFolder is empty; otherwise, with the
// style's check (RefusesReservedCharacters), TInvalidPathError for the first part that has a
// reserved character; then the two, with the style's first separator between them unless
// AFolder already ends with a separator.
std::string JoinedPath(const std::string& AFolder, std::string_view AFileName, TPathStyle AStyle);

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
// path up to its last separator, joined by JoinedPath, which may throw TInvalidPathError) when
// AIsRegularFile says a file of that name is there; otherwise the bare name, which the runner
// looks up the platform's way. A folder of that name does not count, and neither does a CLI in
// the current folder.
std::string CliPathBeside(const std::string& AExePath, std::string_view ACliFileName,
                          const std::function<bool(const std::string&)>& AIsRegularFile,
                          TPathStyle AStyle = kNativePaths);

}  // namespace twdesktop

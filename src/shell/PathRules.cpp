/*
 * Applies the path rules with the separators taken from a TPathStyle. It joins two parts with one
 * separator, takes file names and stems, names the data folder and finds the CLI beside the
 * executable. CliPathBeside joins through JoinedPath, so the reserved-character check runs before
 * the file test.
 */
#include "shell/PathRules.h"

namespace twdesktop {

bool HasReservedPathCharacter(std::string_view APart) {
  for (const char C : APart) {
    // Bytes of UTF-8 sequences are 0x80 and up: only ASCII can be reserved.
    const auto Byte = static_cast<unsigned char>(C);
    // Bytes below 0x20 cover every control character, including tab and NUL. The wildcards "*" and
    // "?" are not listed here.
    if (Byte < 0x20 || C == '"' || C == '<' || C == '>' || C == '|') return true;
  }
  return false;
}

std::string JoinedPath(const std::string& AFolder, std::string_view AFileName, TPathStyle AStyle) {
  // This returns before any check, so an empty folder never throws, even when AFileName holds "|".
  if (AFolder.empty()) return std::string(AFileName);
  if (AStyle.RefusesReservedCharacters) {
    if (HasReservedPathCharacter(AFolder)) throw TInvalidPathError(AFolder);
    if (HasReservedPathCharacter(AFileName)) throw TInvalidPathError(std::string(AFileName));
  }
  // Any of the style's separators counts, so "C:/Tools/" and "C:" get nothing added. Otherwise the
  // first separator is inserted.
  if (AStyle.Separators.find(AFolder.back()) != std::string_view::npos) {
    return AFolder + std::string(AFileName);
  }
  return AFolder + AStyle.Separators.front() + std::string(AFileName);
}

std::string FileNameOf(std::string_view APath, TPathStyle AStyle) {
  const auto Last = APath.find_last_of(AStyle.Separators);
  // With no separator the whole path is the name; a trailing separator gives an empty name.
  return std::string(Last == std::string_view::npos ? APath : APath.substr(Last + 1));
}

std::string WithoutExtension(std::string_view AFileName) {
  const auto Dot = AFileName.rfind('.');
  // A dot at 0 starts a hidden name, not an extension: ".profile" stays whole.
  if (Dot == std::string_view::npos || Dot == 0) return std::string(AFileName);
  return std::string(AFileName.substr(0, Dot));
}

std::string ApplicationTitle(std::string_view AFileName) {
  // This cuts at the first dot, not the last: "tw.desktop.bin" gives "tw". When there is no dot,
  // find gives npos and substr keeps everything.
  std::string Title(AFileName.substr(0, AFileName.find('.')));
  // The loop starts at 1 so the first character keeps its case; only ASCII capitals are lowered.
  for (std::size_t I = 1; I < Title.size(); ++I) {
    if (Title[I] >= 'A' && Title[I] <= 'Z') Title[I] = static_cast<char>(Title[I] - 'A' + 'a');
  }
  return Title;
}

std::string UserDataFolderName(const std::string& ACacheDir, const std::string& AExeFileName,
                               TPathStyle AStyle) {
  std::string Name = "Tarnwick-" + WithoutExtension(AExeFileName);
  if (ACacheDir.empty()) return Name;
  // Joins the same way as JoinedPath, but never checks for reserved characters.
  if (AStyle.Separators.find(ACacheDir.back()) != std::string_view::npos) return ACacheDir + Name;
  return ACacheDir + AStyle.Separators.front() + Name;
}

std::string CliPathBeside(const std::string& AExePath, std::string_view ACliFileName,
                          const std::function<bool(const std::string&)>& AIsRegularFile,
                          TPathStyle AStyle) {
  const auto Last = AExePath.find_last_of(AStyle.Separators);
  // The folder keeps its trailing separator, so JoinedPath adds none.
  const std::string Folder =
      Last == std::string::npos ? std::string() : AExePath.substr(0, Last + 1);
  // A bare executable name has no folder, so the bare CLI name comes back without calling
  // AIsRegularFile.
  if (Folder.empty()) return std::string(ACliFileName);
  std::string Candidate = JoinedPath(Folder, ACliFileName, AStyle);
  if (AIsRegularFile(Candidate)) return Candidate;
  return std::string(ACliFileName);
}

}  // namespace twdesktop

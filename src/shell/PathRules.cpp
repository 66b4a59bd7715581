#include "shell/PathRules.h"

namespace twdesktop {

std::string FileNameOf(std::string_view APath, TPathStyle AStyle) {
  const auto Last = APath.find_last_of(AStyle.Separators);
  return std::string(Last == std::string_view::npos ? APath : APath.substr(Last + 1));
}

std::string WithoutExtension(std::string_view AFileName) {
  const auto Dot = AFileName.rfind('.');
  if (Dot == std::string_view::npos || Dot == 0) return std::string(AFileName);
  return std::string(AFileName.substr(0, Dot));
}

std::string ApplicationTitle(std::string_view AFileName) {
  std::string Title(AFileName.substr(0, AFileName.find('.')));
  for (std::size_t I = 1; I < Title.size(); ++I) {
    if (Title[I] >= 'A' && Title[I] <= 'Z') Title[I] = static_cast<char>(Title[I] - 'A' + 'a');
  }
  return Title;
}

std::string UserDataFolderName(const std::string& ACacheDir, const std::string& AExeFileName,
                               TPathStyle AStyle) {
  std::string Name = "Tarnwick-" + WithoutExtension(AExeFileName);
  if (ACacheDir.empty()) return Name;
  if (AStyle.Separators.find(ACacheDir.back()) != std::string_view::npos) return ACacheDir + Name;
  return ACacheDir + AStyle.Separators.front() + Name;
}

std::string CliPathBeside(const std::string& AExePath, std::string_view ACliFileName,
                          const std::function<bool(const std::string&)>& AIsRegularFile,
                          TPathStyle AStyle) {
  const auto Last = AExePath.find_last_of(AStyle.Separators);
  if (Last == std::string::npos) return std::string(ACliFileName);
  std::string Candidate = AExePath.substr(0, Last + 1) + std::string(ACliFileName);
  if (AIsRegularFile(Candidate)) return Candidate;
  return std::string(ACliFileName);
}

}  // namespace twdesktop

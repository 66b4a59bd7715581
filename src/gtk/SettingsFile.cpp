#include "gtk/SettingsFile.h"

#include <glib.h>

namespace twdesktop {

namespace {

// Larger than any file this program writes by far: a stray big file is not read into memory.
constexpr gsize kMaxSettingsBytes = gsize{64} * 1024;

}  // namespace

std::string SettingsFilePath() {
  g_autofree gchar* Path =
      g_build_filename(g_get_user_config_dir(), "twdesktop", "settings.ini", nullptr);
  return Path;
}

TWindowSettings LoadSettings(const std::string& APath) {
  gchar* Raw = nullptr;
  gsize Length = 0;
  if (!g_file_get_contents(APath.c_str(), &Raw, &Length, nullptr)) return {};
  g_autofree gchar* Contents = Raw;
  if (Length > kMaxSettingsBytes) return {};
  return ParseWindowSettings(std::string_view(Contents, Length));
}

bool SaveSettings(const TWindowSettings& ASettings, const std::string& APath) {
  g_autofree gchar* Folder = g_path_get_dirname(APath.c_str());
  if (g_mkdir_with_parents(Folder, 0700) != 0) return false;
  const std::string Text = WindowSettingsText(ASettings);
  return g_file_set_contents(APath.c_str(), Text.data(), static_cast<gssize>(Text.size()),
                             nullptr) != FALSE;
}

}  // namespace twdesktop

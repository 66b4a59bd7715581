#pragma once

#include <string>

#include "shell/WindowSettings.h"

namespace twdesktop {

// The settings file of this user: twdesktop/settings.ini in the user's config folder
// (g_get_user_config_dir(), so $XDG_CONFIG_HOME or ~/.config).
std::string SettingsFilePath();

// What the file holds; the defaults when it is missing, unreadable or damaged.
TWindowSettings LoadSettings(const std::string& APath = SettingsFilePath());

// Writes the file whole (a new file moved over the old one, so a crash never leaves half a
// file), creating its folder; false when that cannot be done. Losing the settings is no reason
// to bother the user at close, so callers only note it.
bool SaveSettings(const TWindowSettings& ASettings, const std::string& APath = SettingsFilePath());

}  // namespace twdesktop

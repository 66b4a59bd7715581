/*
 * Derives the web view's data folder from the user cache directory and the executable's file name,
 * and makes a folder private to the effective user.
 */
#include "gtk/UserDataFolder.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gtk/ExecutableInfo.h"
#include "shell/PathRules.h"

namespace twdesktop {

std::string UserDataFolder() {
  return UserDataFolderName(g_get_user_cache_dir(), FileNameOf(OwnExecutablePath()));
}

bool EnsurePrivateFolder(const std::string& APath) {
  if (APath.empty()) return false;
  // This also succeeds when the folder already exists, and then 0700 is not applied, which is why
  // the mode is checked and corrected below.
  if (g_mkdir_with_parents(APath.c_str(), 0700) != 0) return false;
  struct stat info {};
  if (stat(APath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != geteuid()) return false;
  // Only the owner's bits are kept, e.g. 0755 becomes 0700; a folder already at 0700 is left
  // untouched.
  if ((info.st_mode & 0077) != 0 && chmod(APath.c_str(), info.st_mode & 0700) != 0) return false;
  return true;
}

}  // namespace twdesktop

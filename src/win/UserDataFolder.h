#pragma once

#include <string>

namespace twdesktop {

// The web view keeps cookies and caches in a folder of the user's own local application data
// folder (%LOCALAPPDATA%), named after the executable: two copies with one file name share a
// folder, copies with different names have one each. The system temporary folder is avoided on
// purpose: on a shared machine it may be readable by others, and cleaners empty it.
std::string UserDataFolder();

}  // namespace twdesktop

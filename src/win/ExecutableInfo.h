#pragma once

#include <string>

namespace twdesktop {

// The full path of this program's executable file, as the system reports it for the main
// module (not the first word of the command line), in UTF-8.
std::string OwnExecutablePath();

// The folder part of OwnExecutablePath, up to and including its last separator.
std::string OwnExecutableFolder();

}  // namespace twdesktop

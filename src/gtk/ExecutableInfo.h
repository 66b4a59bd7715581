#pragma once

#include <string>

namespace twdesktop {

// Facts about the running program's own file, which the shell uses to find the companion CLI,
// to name the web view's data folder and to caption its error boxes.

// The full path of the running executable as the kernel reports it (/proc/self/exe), never the
// first word of the command line; empty when it cannot be read.
std::string OwnExecutablePath();

// The executable's path from what /proc/self/exe links to: the kernel appends " (deleted)" when
// the file was replaced or removed while running (a rebuild), which is no part of its name.
std::string ExecutablePathFromLink(std::string ALink);

}  // namespace twdesktop

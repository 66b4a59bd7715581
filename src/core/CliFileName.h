#pragma once

#include <string_view>

namespace twdesktop {

// The companion CLI's file name on this platform: where the shell looks for it beside the
// program, and every text that tells the user where it should be.
#ifdef _WIN32
inline constexpr std::string_view kCliFileName = "tw.exe";
#else
inline constexpr std::string_view kCliFileName = "tw";
#endif

}  // namespace twdesktop

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace twdesktop {

// The most characters the status strip shows of one text. A CLI may print a line of any length,
// and a label asks for the width of its whole text: 600,000 characters made the window wider
// than any screen, a million more than the toolkit can paint.
constexpr size_t kStatusStripChars = 300;

// The text as the strip shows it: unchanged up to AMaxChars characters; longer, its first
// AMaxChars - 1 characters and "…", cut between characters, never inside one. Characters are
// counted as code points of the UTF-8 text. The whole text stays in the frame's history.
std::string StatusStripText(std::string_view AText, size_t AMaxChars = kStatusStripChars);

}  // namespace twdesktop

#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace twdesktop {

// The clone's progress line (LastProgressLine) of a growing output, found at the cost of what
// each read added rather than of the whole output.
//
// It remembers where the line still being written starts, where that line's text starts, and
// the latest complete line that begins with "[", so a long output whose last "[" line lies far
// back (one progress line, then pages of plain text) is not walked again after every read.
// One finder belongs to one output; it is not shared between threads.
class TProgressFinder {
 public:
  // AOutputSoFar is the whole output so far: the text of the previous call with more appended.
  // The answer is what LastProgressLine gives for that text; it points into AOutputSoFar.
  std::optional<std::string_view> Find(std::string_view AOutputSoFar);

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  size_t FScanned = 0;  // how much of the output has been looked at
  // The first character above U+0020 of the line still being written, once it has one.
  size_t FTextStart = kNone;
  // The latest complete progress line, trimmed, as a range of the output.
  size_t FFoundStart = kNone;
  size_t FFoundEnd = 0;
};

}  // namespace twdesktop

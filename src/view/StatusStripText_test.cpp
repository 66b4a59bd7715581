/*
 * Checks where StatusStripText cuts texts made of one- to four-byte characters, stray continuation
 * bytes and a zero bound. It also checks a million-character line at the default bound.
 */
#include "view/StatusStripText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace twdesktop {
namespace {

// These are the same three bytes the code appends.
const std::string kEllipsis = "\xE2\x80\xA6";

std::string Repeat(const std::string& AText, size_t ACount) {
  std::string Out;
  for (size_t I = 0; I < ACount; ++I) Out += AText;
  return Out;
}

TEST(StatusStripText, CutsLongTextsBetweenCharacters) {
  struct TCase {
    std::string Name, Text;
    size_t Max;
    std::string Shown;
  };
  const std::string E = "\xC3\xA9";              // two bytes
  const std::string Euro = "\xE2\x82\xAC";       // three bytes
  const std::string Smile = "\xF0\x9F\x98\x80";  // four bytes
  // With a bound of 4, three characters are kept and the ellipsis is the fourth, for example "a"
  // and two four-byte characters.
  const std::vector<TCase> Cases = {
      {"empty", "", 5, ""},
      {"short", "abc", 5, "abc"},
      {"exactly the bound", "abcde", 5, "abcde"},
      {"one over", "abcdef", 5, "abcd" + kEllipsis},
      {"two-byte characters at the bound", Repeat(E, 5), 5, Repeat(E, 5)},
      {"two-byte characters over it", Repeat(E, 6), 5, Repeat(E, 4) + kEllipsis},
      {"three-byte characters", Repeat(Euro, 9), 4, Repeat(Euro, 3) + kEllipsis},
      {"four-byte characters", "a" + Repeat(Smile, 9), 4, "a" + Repeat(Smile, 2) + kEllipsis},
      {"mixed", "x" + E + Euro + Smile + "yz", 4, "x" + E + Euro + kEllipsis},
      // Stray continuation bytes are characters of their own, so the bound holds for them too.
      {"stray continuation bytes", std::string(20, '\x80'), 4, std::string(3, '\x80') + kEllipsis},
      {"no room", "abc", 0, ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(StatusStripText(Case.Text, Case.Max), Case.Shown);
  }
}

TEST(StatusStripText, AMillionCharacterLineShowsItsStart) {
  const std::string Line = "  " + Repeat("\xC3\xA9", 1000000);
  const std::string Shown = StatusStripText(Line);
  // Two spaces and 297 two-byte characters make 299 characters, one less than kStatusStripChars =
  // 300, which leaves room for the ellipsis.
  EXPECT_EQ(Shown, "  " + Repeat("\xC3\xA9", kStatusStripChars - 3) + kEllipsis);
}

}  // namespace
}  // namespace twdesktop

/*
 * Reads CLI output by lowercasing it in ASCII and searching for fixed words.
 */
#include "view/CliOutcome.h"

#include <string>

#include "core/TextRules.h"

namespace twdesktop {

namespace {

bool IsAsciiLetter(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

}  // namespace

bool LoginSucceeded(std::string_view AOutput) {
  const std::string Lower = AsciiLower(AOutput);
  constexpr std::string_view kWord = "successful";
  for (size_t Pos = Lower.find(kWord); Pos != std::string::npos; Pos = Lower.find(kWord, Pos + 1)) {
    if (Pos > 0 && IsAsciiLetter(Lower[Pos - 1])) continue;  // "unsuccessful"
    // "not successful" says the opposite of the word.
    size_t Before = Pos;
    while (Before > 0 && (Lower[Before - 1] == ' ' || Lower[Before - 1] == '\t')) --Before;
    // Example: in "login not successful" the blanks back up to just after "not", which has a blank
    // before it, so this hit is skipped. At least one blank is needed. In "knot successful", "not"
    // follows a letter, so it does not count as negation.
    if (Before < Pos && Before >= 3 && Lower.compare(Before - 3, 3, "not") == 0 &&
        (Before == 3 || !IsAsciiLetter(Lower[Before - 4]))) {
      continue;
    }
    return true;
  }
  return false;
}

bool AsksForSignIn(std::string_view AOutput) {
  const std::string Lower = AsciiLower(AOutput);
  // These are plain substring tests, so "tokens" or "logins" also match.
  return Lower.find("login") != std::string::npos || Lower.find("token") != std::string::npos;
}

}  // namespace twdesktop

// Any CLI output: every text rule agrees with a plain reading of what it promises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ProgressFinder.h"
#include "core/TextRules.h"
#include "fuzz/FuzzChecks.h"

using namespace twdesktop;

namespace {

// Splits on every CR or LF and drops empty pieces, so "a\r\n\r\nb" gives {"a","b"} and a trailing
// break adds no line.
std::vector<std::string> PlainLines(std::string_view AText) {
  std::vector<std::string> Lines;
  std::string Line;
  for (const char C : AText) {
    if (C == '\r' || C == '\n') {
      if (!Line.empty()) Lines.push_back(Line);
      Line.clear();
    } else {
      Line += C;
    }
  }
  if (!Line.empty()) Lines.push_back(Line);
  return Lines;
}

// Every byte up to 0x20 counts as a control, so the space is trimmed too; bytes of 0x80 and up
// stay, since the comparison is on the unsigned value.
bool IsControl(char AChar) {
  return static_cast<unsigned char>(AChar) <= 0x20;
}

std::string PlainTrim(std::string_view AText, bool ABothEnds) {
  size_t Start = 0;
  size_t End = AText.size();
  while (Start < End && IsControl(AText[Start])) ++Start;
  while (ABothEnds && End > Start && IsControl(AText[End - 1])) --End;
  return std::string(AText.substr(Start, End - Start));
}

// The last line whose text after leading controls begins with APrefix, trimmed at both ends.
std::optional<std::string> PlainLastLineWith(std::string_view AText, std::string_view APrefix) {
  std::optional<std::string> Found;
  for (const std::string& Line : PlainLines(AText)) {
    // Later matches overwrite earlier ones, so the last line wins; the prefix test skips only
    // leading controls, but the kept text is trimmed at both ends.
    if (PlainTrim(Line, false).starts_with(APrefix)) Found = PlainTrim(Line, true);
  }
  return Found;
}

// Lowers ASCII letters only; every other byte, including those of UTF-8 sequences, passes
// unchanged.
std::string PlainLower(std::string_view AText) {
  std::string Out(AText);
  for (char& C : Out) {
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  }
  return Out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view Text(reinterpret_cast<const char*>(AData), ASize);

  fuzz::Check(OutputLines(Text) == PlainLines(Text), "OutputLines");
  fuzz::Check(
      SummaryLine(Text, "(default)") == PlainLastLineWith(Text, "Summary:").value_or("(default)"),
      "SummaryLine");
  fuzz::Check(LastProgressLine(Text) == PlainLastLineWith(Text, "["), "LastProgressLine");

  // The clone's finder, fed the output as reads of odd sizes (taken from the text itself), says
  // after every read what the whole-output rule says of the output so far.
  TProgressFinder Finder;
  for (size_t End = 0; End < Text.size();) {
    // Each read takes 1 to 13 bytes, chosen by the byte where it starts: an 'A' (65) gives 65 % 13
    // = 0, so a read of one byte.
    End = std::min(Text.size(), End + 1 + static_cast<unsigned char>(Text[End]) % 13);
    const std::string_view SoFar = Text.substr(0, End);
    const std::optional<std::string_view> Found = Finder.Find(SoFar);
    const std::optional<std::string> Expected = LastProgressLine(SoFar);
    fuzz::Check(
        Found.has_value() == Expected.has_value() && (!Found || std::string(*Found) == *Expected),
        "TProgressFinder");
  }

  const size_t Open = Text.find('{');
  const size_t Close = Text.rfind('}');
  // The expected JSON runs from the first '{' to the last '}' inclusive, or is empty when either
  // is missing or the last '}' comes before the first '{', as in "}x{".
  const std::string Json =
      Open != std::string_view::npos && Close != std::string_view::npos && Close > Open
          ? std::string(Text.substr(Open, Close - Open + 1))
          : std::string();
  fuzz::Check(ExtractJson(Text) == Json, "ExtractJson");

  fuzz::Check(AsciiLower(Text) == PlainLower(Text), "AsciiLower");
  fuzz::Check(TrimControls(Text) == PlainTrim(Text, true), "TrimControls");
  fuzz::Check(TrimLeadingControls(Text) == PlainTrim(Text, false), "TrimLeadingControls");
  // Halving the input gives two texts to compare; for an odd size the second half holds the extra
  // byte.
  const std::string_view First = Text.substr(0, Text.size() / 2);
  const std::string_view Second = Text.substr(Text.size() / 2);
  fuzz::Check(SameTextIgnoringAsciiCase(First, Second) == (PlainLower(First) == PlainLower(Second)),
              "SameTextIgnoringAsciiCase");

  const std::string Valid = ValidUtf8(Text);
  fuzz::Check(fuzz::IsValidUtf8(Valid), "ValidUtf8 left ill-formed bytes");
  // Valid input must come back unchanged; the idempotence check then covers text that was
  // repaired.
  if (fuzz::IsValidUtf8(Text)) fuzz::Check(Valid == Text, "ValidUtf8 changed valid text");
  fuzz::Check(ValidUtf8(Valid) == Valid, "ValidUtf8 is not idempotent");
  return 0;
}

#include "core/JsonText.h"

#include <rapidjson/reader.h>

#include <cassert>
#include <cstddef>
#include <optional>
#include <string>

#include "core/TextRules.h"

namespace twdesktop {
namespace {

// A read-only RapidJSON input stream over a string_view. RapidJSON takes a NUL character for
// the end of the text, so a parse can stop early at a NUL byte and still report success: the
// callers compare Tell() with the length to make sure the whole text was read.
class TViewStream {
 public:
  using Ch = char;

  explicit TViewStream(std::string_view AText) : FText(AText) {}

  Ch Peek() const { return FPos < FText.size() ? FText[FPos] : '\0'; }
  Ch Take() { return FPos < FText.size() ? FText[FPos++] : '\0'; }
  size_t Tell() const { return FPos; }
  bool AtEnd() const { return FPos == FText.size(); }

  // Only used by in-place parsing, which we never ask for.
  Ch* PutBegin() {
    assert(false);
    return nullptr;
  }
  void Put(Ch) { assert(false); }
  void Flush() { assert(false); }
  size_t PutEnd(Ch*) {
    assert(false);
    return 0;
  }

 private:
  std::string_view FText;
  size_t FPos = 0;
};

// Iterative: a text of a million "[" must not overflow the stack. The encoding check makes
// every accepted text valid UTF-8 (outside strings only ASCII can be valid anyway).
constexpr unsigned kStrictFlags =
    rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;

int HexValue(char AChar) {
  if (AChar >= '0' && AChar <= '9') return AChar - '0';
  if (AChar >= 'a' && AChar <= 'f') return AChar - 'a' + 10;
  if (AChar >= 'A' && AChar <= 'F') return AChar - 'A' + 10;
  return -1;
}

// The code unit of the "\uXXXX" escape at AAt, or -1 when there is none there.
int EscapedUnit(std::string_view AText, size_t AAt) {
  if (AAt + 6 > AText.size() || AText[AAt] != '\\' || AText[AAt + 1] != 'u') return -1;
  int Unit = 0;
  for (size_t I = AAt + 2; I < AAt + 6; ++I) {
    const int Digit = HexValue(AText[I]);
    if (Digit < 0) return -1;
    Unit = Unit * 16 + Digit;
  }
  return Unit;
}

bool IsHighSurrogate(int AUnit) {
  return AUnit >= 0xD800 && AUnit <= 0xDBFF;
}
bool IsLowSurrogate(int AUnit) {
  return AUnit >= 0xDC00 && AUnit <= 0xDFFF;
}

// A script engine's JSON.stringify writes a string holding half of a surrogate pair as an
// escape of that half alone, and the parser refuses the whole text for one of those. Each such
// escape is rewritten as "\ufffd", six characters for six, so offsets stay where they were.
// Only escapes inside strings are touched: outside them a backslash is an error either way, and
// rewriting hex digits as hex digits cannot make an invalid text valid. A copy is made only when
// there is something to rewrite.
std::optional<std::string> WithLoneSurrogatesReplaced(std::string_view AText) {
  std::optional<std::string> Fixed;
  bool InString = false;
  for (size_t I = 0; I < AText.size(); ++I) {
    const char C = AText[I];
    if (!InString) {
      InString = C == '"';
      continue;
    }
    if (C == '"') {
      InString = false;
      continue;
    }
    if (C != '\\') continue;
    const int Unit = EscapedUnit(AText, I);
    if (Unit < 0) {
      ++I;  // a one-letter escape, "\\" and "\"" included
      continue;
    }
    if (IsHighSurrogate(Unit) && IsLowSurrogate(EscapedUnit(AText, I + 6))) {
      I += 11;  // a pair: one character
      continue;
    }
    if (IsHighSurrogate(Unit) || IsLowSurrogate(Unit)) {
      if (!Fixed) Fixed.emplace(AText);
      Fixed->replace(I + 2, 4, "fffd");
    }
    I += 5;
  }
  return Fixed;
}

}  // namespace

bool ParseJsonText(std::string_view AText, rapidjson::Document& ADocument, bool ANumbersAsText) {
  const std::optional<std::string> Fixed = WithLoneSurrogatesReplaced(AText);
  TViewStream Stream(Fixed ? std::string_view(*Fixed) : AText);
  if (ANumbersAsText) {
    ADocument.ParseStream<kStrictFlags | rapidjson::kParseNumbersAsStringsFlag>(Stream);
  } else {
    ADocument.ParseStream<kStrictFlags>(Stream);
  }
  return !ADocument.HasParseError() && Stream.AtEnd();
}

bool IsStrictJsonText(std::string_view AText) {
  const std::optional<std::string> Fixed = WithLoneSurrogatesReplaced(AText);
  TViewStream Stream(Fixed ? std::string_view(*Fixed) : AText);
  rapidjson::Reader Reader;
  rapidjson::BaseReaderHandler<> Handler;
  // Numbers as text: nothing here needs their value, so no conversion is done.
  const rapidjson::ParseResult Result =
      Reader.Parse<kStrictFlags | rapidjson::kParseNumbersAsStringsFlag>(Stream, Handler);
  return !Result.IsError() && Stream.AtEnd();
}

std::string JsonStringText(const rapidjson::Value& AString) {
  const std::string_view Text(AString.GetString(), AString.GetStringLength());
  std::string Joined;
  Joined.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    const auto Byte = [&](size_t J) { return static_cast<unsigned char>(Text[J]); };
    // ED A0..BF 80..BF: a surrogate, U+D800 to U+DFFF. A valid pair never reaches us as such:
    // the parser joins it into one four-byte character.
    if (Byte(I) == 0xED && I + 2 < Text.size() && Byte(I + 1) >= 0xA0 && Byte(I + 1) <= 0xBF &&
        Byte(I + 2) >= 0x80 && Byte(I + 2) <= 0xBF) {
      Joined += "\xEF\xBF\xBD";
      I += 2;
    } else {
      Joined += Text[I];
    }
  }
  // Everything else the parser accepted was checked as UTF-8 already; this is a safety net.
  return ValidUtf8(Joined);
}

}  // namespace twdesktop

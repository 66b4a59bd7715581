#include "view/StatusStripText.h"

namespace twdesktop {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// How many continuation bytes follow a byte that starts a character.
size_t ContinuationsAfter(unsigned char AByte) {
  if (AByte >= 0xF0 && AByte <= 0xF7) return 3;
  if (AByte >= 0xE0) return AByte <= 0xEF ? 2 : 0;
  if (AByte >= 0xC0) return 1;
  return 0;
}

// The byte where the character after the first AKeep ones starts; AText.size() when the text
// has no more characters than that. A continuation byte that no leading byte announced counts as
// a character of its own, so that no text, valid UTF-8 or not, passes longer than the bound.
size_t EndOfCharacters(std::string_view AText, size_t AKeep) {
  size_t Chars = 0;
  size_t Pending = 0;
  for (size_t I = 0; I < AText.size(); ++I) {
    const auto Byte = static_cast<unsigned char>(AText[I]);
    if ((Byte & 0xC0) == 0x80 && Pending > 0) {
      --Pending;
      continue;
    }
    if (Chars == AKeep) return I;
    ++Chars;
    Pending = ContinuationsAfter(Byte);
  }
  return AText.size();
}

}  // namespace

std::string StatusStripText(std::string_view AText, size_t AMaxChars) {
  if (AMaxChars == 0) return {};
  if (EndOfCharacters(AText, AMaxChars) == AText.size()) return std::string(AText);
  std::string Shown(AText.substr(0, EndOfCharacters(AText, AMaxChars - 1)));
  Shown += kEllipsis;
  return Shown;
}

}  // namespace twdesktop

#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace twdesktop::fuzz {

// A finding: say what broke and abort, so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const char* AWhat) {
  std::fprintf(stderr, "fuzz check failed: %s\n", AWhat);
  std::abort();
}

inline void Check(bool ACondition, const char* AWhat) {
  if (!ACondition) Fail(AWhat);
}

// Well-formed UTF-8 as the standard defines it, written out apart from the code under test so
// that the two cannot share a mistake: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool IsValidUtf8(std::string_view AText) {
  size_t I = 0;
  while (I < AText.size()) {
    const auto B = static_cast<unsigned char>(AText[I]);
    size_t Length = 0;
    unsigned char Low = 0x80;
    unsigned char High = 0xBF;
    if (B < 0x80) {
      ++I;
      continue;
    }
    if (B >= 0xC2 && B <= 0xDF) {
      Length = 2;
    } else if (B >= 0xE0 && B <= 0xEF) {
      Length = 3;
      if (B == 0xE0) Low = 0xA0;
      if (B == 0xED) High = 0x9F;
    } else if (B >= 0xF0 && B <= 0xF4) {
      Length = 4;
      if (B == 0xF0) Low = 0x90;
      if (B == 0xF4) High = 0x8F;
    } else {
      return false;
    }
    if (I + Length > AText.size()) return false;
    const auto Second = static_cast<unsigned char>(AText[I + 1]);
    if (Second < Low || Second > High) return false;
    for (size_t J = I + 2; J < I + Length; ++J) {
      if ((static_cast<unsigned char>(AText[J]) & 0xC0) != 0x80) return false;
    }
    I += Length;
  }
  return true;
}

}  // namespace twdesktop::fuzz

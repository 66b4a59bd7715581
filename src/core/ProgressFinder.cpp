#include "core/ProgressFinder.h"

#include <cstdint>
#include <cstring>

namespace twdesktop {

namespace {

bool IsLineBreak(char C) {
  return C == '\n' || C == '\r';
}

bool IsControlOrBlank(char C) {
  return static_cast<unsigned char>(C) <= 0x20;
}

// True when one of the eight bytes at AAt is CR or LF: a byte equal to the one looked for is
// zero after the exclusive or, and only a zero byte sets its top bit when one is subtracted
// without having had it set before.
bool HasLineBreak(const char* AAt) {
  constexpr uint64_t kEveryByte01 = 0x0101010101010101ULL;
  constexpr uint64_t kEveryByte80 = 0x8080808080808080ULL;
  uint64_t Word = 0;
  std::memcpy(&Word, AAt, sizeof Word);
  const auto HasZeroByte = [](uint64_t AWord) {
    return ((AWord - kEveryByte01) & ~AWord & kEveryByte80) != 0;
  };
  return HasZeroByte(Word ^ (kEveryByte01 * '\n')) || HasZeroByte(Word ^ (kEveryByte01 * '\r'));
}

// The end of the line's text once trailing characters up to U+0020 are cut; ATextStart holds
// one above U+0020, so the walk stops there at the latest.
size_t TrimmedEnd(std::string_view AOutput, size_t ATextStart, size_t AEnd) {
  while (AEnd > ATextStart && IsControlOrBlank(AOutput[AEnd - 1])) --AEnd;
  return AEnd;
}

}  // namespace

std::optional<std::string_view> TProgressFinder::Find(std::string_view AOutputSoFar) {
  // A shorter text is another output: start over rather than read past its end.
  if (AOutputSoFar.size() < FScanned) *this = TProgressFinder();

  const size_t Size = AOutputSoFar.size();
  for (size_t I = FScanned; I < Size; ++I) {
    // Once the line has its first character, only its end matters.
    if (FTextStart != kNone) {
      while (I + 8 <= Size && !HasLineBreak(AOutputSoFar.data() + I)) I += 8;
      if (I == Size) break;
    }
    const char C = AOutputSoFar[I];
    if (IsLineBreak(C)) {
      if (FTextStart != kNone && AOutputSoFar[FTextStart] == '[') {
        FFoundStart = FTextStart;
        FFoundEnd = TrimmedEnd(AOutputSoFar, FTextStart, I);
      }
      FTextStart = kNone;
    } else if (FTextStart == kNone && !IsControlOrBlank(C)) {
      FTextStart = I;
    }
  }
  FScanned = Size;

  // The line still being written counts as far as it has arrived, and it is the latest.
  if (FTextStart != kNone && AOutputSoFar[FTextStart] == '[') {
    return AOutputSoFar.substr(FTextStart, TrimmedEnd(AOutputSoFar, FTextStart, Size) - FTextStart);
  }
  if (FFoundStart == kNone) return std::nullopt;
  return AOutputSoFar.substr(FFoundStart, FFoundEnd - FFoundStart);
}

}  // namespace twdesktop

#include "core/ProgressFinder.h"

namespace twdesktop {

namespace {

bool IsLineBreak(char C) {
  return C == '\n' || C == '\r';
}

bool IsControlOrBlank(char C) {
  return static_cast<unsigned char>(C) <= 0x20;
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

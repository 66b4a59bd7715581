#include "core/Utf8Decoder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace twdesktop {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

constexpr uint64_t kEveryByte01 = 0x0101010101010101ULL;
constexpr uint64_t kEveryByte80 = 0x8080808080808080ULL;

// True when none of the eight bytes at AAt is NUL or above 7F. For such bytes a byte minus 1
// sets its top bit only when the byte is 0 (a borrow only comes out of a NUL byte), so one
// test finds both the bytes that leave the fast path.
bool EightPlainAscii(const char* AAt) {
  uint64_t Word = 0;
  std::memcpy(&Word, AAt, sizeof Word);
  return ((Word | (Word - kEveryByte01)) & kEveryByte80) == 0;
}

// True when the first six of the eight bytes at AAt are two three-byte characters whose lead
// is neither E0 nor ED (the two that narrow the second byte's range), the common case of
// non-ASCII text. Byte 0 is the lowest of the word on a little-endian machine.
bool TwoPlainThreeByteCharacters(const char* AAt) {
  static_assert(std::endian::native == std::endian::little);
  uint64_t Word = 0;
  std::memcpy(&Word, AAt, sizeof Word);
  constexpr uint64_t kShapeMask = 0xC0C0F0C0C0F0ULL;
  constexpr uint64_t kShape = 0x8080E08080E0ULL;
  if ((Word & kShapeMask) != kShape) return false;
  const auto Plain = [](uint64_t ALead) {
    const uint64_t Low = ALead & 0x0F;
    return Low != 0x0 && Low != 0xD;
  };
  return Plain(Word) && Plain(Word >> 24);
}

// The shape of a sequence that starts with ALead: its length (0 when ALead cannot start one)
// and the range its second byte must fall in, narrower after E0 (overlong), ED (surrogates),
// F0 (overlong) and F4 (beyond U+10FFFF).
struct TSequenceShape {
  int Length = 0;
  unsigned char Low = 0x80;
  unsigned char High = 0xBF;
};

TSequenceShape ShapeOf(unsigned char ALead) {
  TSequenceShape Shape;
  if (ALead >= 0xC2 && ALead <= 0xDF) {
    Shape.Length = 2;
  } else if (ALead >= 0xE0 && ALead <= 0xEF) {
    Shape.Length = 3;
    if (ALead == 0xE0) Shape.Low = 0xA0;
    if (ALead == 0xED) Shape.High = 0x9F;
  } else if (ALead >= 0xF0 && ALead <= 0xF4) {
    Shape.Length = 4;
    if (ALead == 0xF0) Shape.Low = 0x90;
    if (ALead == 0xF4) Shape.High = 0x8F;
  }
  return Shape;
}

// Grows the text geometrically, so that a long output costs a few reallocations, not one per
// read.
void MakeRoom(std::string& AText, size_t AMore) {
  if (AText.capacity() - AText.size() >= AMore) return;
  AText.reserve(std::max(AText.size() + AMore, AText.capacity() * 2));
}

}  // namespace

void TUtf8Decoder::Decode(std::string_view ABytes, std::string& AText) {
  const size_t Size = ABytes.size();
  const char* const Data = ABytes.data();
  const auto Byte = [Data](size_t AAt) { return static_cast<unsigned char>(Data[AAt]); };
  MakeRoom(AText, Size);
  size_t I = 0;

  // A sequence that the previous piece left unfinished is completed (or given up) first.
  while (FNeed > 0 && I < Size) {
    const unsigned char B = Byte(I);
    if (B < FLow || B > FHigh) {
      // The sequence broke off: it becomes one U+FFFD and this byte starts afresh.
      AText += kReplacement;
      FNeed = 0;
      FPendingLen = 0;
      FLow = 0x80;
      FHigh = 0xBF;
      break;
    }
    FPending[FPendingLen++] = static_cast<char>(B);
    FLow = 0x80;
    FHigh = 0xBF;
    if (--FNeed == 0) {
      AText.append(FPending, FPendingLen);
      FPendingLen = 0;
    }
    ++I;
  }
  if (FNeed > 0) return;

  // Well-formed bytes are only looked at, not copied one by one: each run of them goes into the
  // text in one append, when something that is not copied as it is (a NUL byte, an ill-formed
  // sequence, the unfinished end of the piece) or the end of the piece is reached.
  size_t RunStart = I;
  const auto EndRun = [&](size_t AAt) { AText.append(Data + RunStart, AAt - RunStart); };
  while (I < Size) {
    while (I + 8 <= Size && EightPlainAscii(Data + I)) I += 8;
    if (I == Size) break;
    // Runs of two- and three-byte characters whose second byte has the full range, the bulk
    // of any non-ASCII text, are stepped over without the general checks below.
    while (I + 8 <= Size && TwoPlainThreeByteCharacters(Data + I)) I += 6;
    for (;;) {
      if (I + 3 > Size) break;
      const unsigned char First = Byte(I);
      const bool Second = (Byte(I + 1) & 0xC0) == 0x80;
      if (First >= 0xE1 && First <= 0xEF && First != 0xED && Second &&
          (Byte(I + 2) & 0xC0) == 0x80) {
        I += 3;
      } else if (First >= 0xC2 && First <= 0xDF && Second) {
        I += 2;
      } else {
        break;
      }
    }
    if (I == Size) break;
    const unsigned char Lead = Byte(I);
    if (Lead < 0x80) {
      if (Lead == 0) {
        EndRun(I);
        RunStart = I + 1;
      }
      ++I;
      continue;
    }

    const TSequenceShape Shape = ShapeOf(Lead);
    if (Shape.Length == 0) {
      // 80..BF without a lead byte, C0 and C1 (always overlong), F5..FF.
      EndRun(I);
      AText += kReplacement;
      RunStart = ++I;
      continue;
    }
    // As many bytes as continue a well-formed sequence; the byte that breaks it, if any, starts
    // afresh, and the maximal ill-formed part before it is one U+FFFD.
    const auto Fits = [&](int AOffset, unsigned char AByte) {
      return AOffset == 1 ? (AByte >= Shape.Low && AByte <= Shape.High)
                          : (AByte >= 0x80 && AByte <= 0xBF);
    };
    int Taken = 1;
    while (Taken < Shape.Length && I + Taken < Size && Fits(Taken, Byte(I + Taken))) ++Taken;
    if (Taken == Shape.Length) {
      I += static_cast<size_t>(Taken);
      continue;
    }
    EndRun(I);
    if (I + Taken == Size) {
      // The piece ends inside the sequence: its bytes wait for the next piece.
      std::memcpy(FPending, Data + I, static_cast<size_t>(Taken));
      FPendingLen = static_cast<size_t>(Taken);
      FNeed = Shape.Length - Taken;
      if (Taken == 1) {
        FLow = Shape.Low;
        FHigh = Shape.High;
      }
      return;
    }
    AText += kReplacement;
    I += static_cast<size_t>(Taken);
    RunStart = I;
  }
  EndRun(Size);
}

void TUtf8Decoder::Finish(std::string& AText) {
  if (FPendingLen > 0) AText += kReplacement;
  FPendingLen = 0;
  FNeed = 0;
  FLow = 0x80;
  FHigh = 0xBF;
}

}  // namespace twdesktop

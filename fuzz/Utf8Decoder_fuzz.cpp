// Any bytes in any chunking: the text is the same as when they arrive in one piece, and it is
// valid UTF-8 without a NUL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Utf8Decoder.h"
#include "fuzz/FuzzChecks.h"

using namespace twdesktop;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  // The first bytes choose the chunk lengths (1 to 8, in turn); the rest is the stream.
  constexpr size_t kChoices = 8;
  if (ASize < kChoices) return 0;
  const std::string_view Stream(reinterpret_cast<const char*>(AData) + kChoices, ASize - kChoices);

  TUtf8Decoder Whole;
  std::string WholeText;
  Whole.Decode(Stream, WholeText);
  Whole.Finish(WholeText);

  TUtf8Decoder Pieces;
  std::string PieceText;
  size_t At = 0;
  for (size_t Turn = 0; At < Stream.size(); ++Turn) {
    const size_t Length = 1 + AData[Turn % kChoices] % 8;
    Pieces.Decode(Stream.substr(At, Length), PieceText);
    At += Length;
    // Nothing decodable may wait: only an incomplete sequence is held back.
    fuzz::Check(fuzz::IsValidUtf8(PieceText), "a piece's text is not UTF-8");
  }
  Pieces.Decode({}, PieceText);
  Pieces.Finish(PieceText);
  fuzz::Check(!Pieces.HasPending(), "bytes still pending after Finish");

  fuzz::Check(PieceText == WholeText, "the chunking changed the text");
  fuzz::Check(fuzz::IsValidUtf8(WholeText), "the text is not UTF-8");
  fuzz::Check(WholeText.find('\0') == std::string::npos, "a NUL reached the text");
  if (fuzz::IsValidUtf8(Stream) && Stream.find('\0') == std::string_view::npos) {
    fuzz::Check(WholeText == Stream, "valid text changed");
  }
  return 0;
}

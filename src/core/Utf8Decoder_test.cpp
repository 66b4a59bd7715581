/*
 * Checks that TUtf8Decoder gives the same text however its input is cut into reads. Each table
 * case is decoded whole, then split at every position into two reads, then fed one byte per read,
 * and each run is closed with Finish. Two tests pin the holding back of an incomplete character
 * and the clean start after Finish. A randomized test compares whole decoding with ValidUtf8 minus
 * NUL bytes, and chunked decoding with whole decoding.
 */
#include "core/Utf8Decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>

#include "core/TextRules.h"

namespace twdesktop {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// One Decode over all bytes, then Finish, so an unfinished sequence at the end becomes one U+FFFD.
std::string DecodeWhole(const std::string& ABytes) {
  TUtf8Decoder decoder;
  std::string text;
  decoder.Decode(ABytes, text);
  decoder.Finish(text);
  return text;
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

// Each expected text counts one U+FFFD per maximal ill-formed part. For example, in "\xE0\x80\xAF"
// the E0 needs a second byte in A0..BF, so 80 breaks it after the lead alone, and the lead, 80 and
// AF each become a replacement. In "\xE2\xE2\x82\xAC" the second E2 breaks the first and then
// starts a complete character of its own.
const DecodeCase kCases[] = {
    {"ascii", "tw status\r\n", "tw status\r\n"},
    {"two, three and four byte characters", "\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E",
     "\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E"},
    {"edges of the valid ranges", "\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80",
     "\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80"},
    {"largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"NUL is dropped alone", std::string("a\0b\0\0c", 6), "abc"},
    {"NUL inside a sequence", std::string("\xE2\x82\0x", 4), R + "x"},
    {"stray continuation bytes",
     "a\x80\xBF"
     "b",
     "a" + R + R + "b"},
    {"C0 and C1 are always overlong", "\xC0\xAF\xC1\xBF", R + R + R + R},
    {"overlong three bytes", "\xE0\x80\xAF", R + R + R},
    {"overlong four bytes", "\xF0\x80\x80\xAF", R + R + R + R},
    {"surrogate", "\xED\xA0\x80", R + R + R},
    {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
    {"bytes above F4", "\xF5\x80 \xFE\xFF", R + R + " " + R + R},
    {"sequence cut short by ASCII is one replacement",
     "\xE2\x82"
     "A\xF0\x9D\x84"
     "B",
     R + "A" + R + "B"},
    {"sequence cut short by another lead byte", "\xE2\xE2\x82\xAC", R + "\xE2\x82\xAC"},
    {"incomplete sequence at the very end", "ok\xF0\x9D\x84", "ok" + R},
};

class Utf8DecoderTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8DecoderTest, DecodesTheSameWhateverTheReadBoundaries) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(DecodeWhole(c.bytes), c.text);

  // Any split into two reads, and one byte per read, gives the same text.
  for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
    TUtf8Decoder decoder;
    std::string text;
    decoder.Decode(c.bytes.substr(0, cut), text);
    decoder.Decode(c.bytes.substr(cut), text);
    decoder.Finish(text);
    EXPECT_EQ(text, c.text) << "split at " << cut;
  }
  TUtf8Decoder decoder;
  std::string text;
  for (char b : c.bytes) decoder.Decode(std::string(1, b), text);
  decoder.Finish(text);
  EXPECT_EQ(text, c.text) << "one byte per read";
}

// Only letters and digits of each case's description are kept, so that the descriptions can serve
// as parameter names in the test names.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8DecoderTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DecodeCase>& AInfo) {
                           std::string name;
                           for (const char* p = AInfo.param.name; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

// Neither "\xF0\x9D" nor "\x84" adds anything, and HasPending stays true. The fourth byte appends
// the whole character at once, together with the "]" after it.
TEST(Utf8Decoder, HoldsAnIncompleteCharacterBackUntilItsLastByte) {
  TUtf8Decoder decoder;
  std::string text = "[";
  decoder.Decode("\xF0\x9D", text);
  EXPECT_EQ(text, "[");
  EXPECT_TRUE(decoder.HasPending());
  decoder.Decode("\x84", text);
  EXPECT_EQ(text, "[");
  decoder.Decode("\x9E]", text);
  EXPECT_EQ(text, "[\xF0\x9D\x84\x9E]");
  EXPECT_FALSE(decoder.HasPending());
}

// Finish writes one U+FFFD for the lone E0 and clears the pending state with its narrowed range,
// so the next Decode reads the euro sign from a fresh start.
TEST(Utf8Decoder, StartsCleanAfterFinish) {
  TUtf8Decoder decoder;
  std::string text;
  decoder.Decode("\xE0", text);  // would narrow the next byte's range to A0..BF
  decoder.Finish(text);
  decoder.Decode("\xE2\x82\xAC", text);
  decoder.Finish(text);
  EXPECT_EQ(text, R + "\xE2\x82\xAC");
}

// Bytes that steer the decoder down each of its paths: plain ASCII (long runs of it too), NUL,
// lead bytes with a narrowed second range, continuation bytes at the edges of those ranges, and
// bytes that are never valid.
std::string RandomBytes(std::mt19937& ARandom) {
  static const std::string kPalette[] = {"a",
                                         "0123456789abcdef",
                                         "\n",
                                         std::string(1, '\0'),
                                         "\x7F",
                                         "\x80",
                                         "\x8F",
                                         "\x90",
                                         "\x9F",
                                         "\xA0",
                                         "\xBF",
                                         "\xC0",
                                         "\xC2",
                                         "\xDF",
                                         "\xE0",
                                         "\xE2",
                                         "\xED",
                                         "\xEF",
                                         "\xF0",
                                         "\xF4",
                                         "\xF5",
                                         "\xFF",
                                         "\xE2\x82\xAC",
                                         "\xF0\x9D\x84\x9E"};
  // Each input holds up to 24 palette pieces of 1 to 16 bytes, and may be empty.
  std::uniform_int_distribution<size_t> Pick(0, std::size(kPalette) - 1);
  std::uniform_int_distribution<int> Length(0, 24);
  std::string Bytes;
  for (int N = Length(ARandom); N > 0; --N) Bytes += kPalette[Pick(ARandom)];
  return Bytes;
}

// The same text as the decoder should give, by another road: every maximal ill-formed part
// replaced, then the NUL bytes taken out. A NUL is ASCII, so it always ends a sequence and
// stands alone; dropping it afterwards is the same as dropping it on the way.
std::string Expected(const std::string& ABytes) {
  std::string Text = ValidUtf8(ABytes);
  std::erase(Text, '\0');
  return Text;
}

TEST(Utf8Decoder, AnyChunkingGivesTheTextOfTheWholeInput) {
  // A fixed seed makes every round, and any failure, repeatable.
  std::mt19937 Random(20261211);
  for (int Round = 0; Round < 3000; ++Round) {
    const std::string Bytes = RandomBytes(Random);
    const std::string Whole = DecodeWhole(Bytes);
    ASSERT_EQ(Whole, Expected(Bytes)) << testing::PrintToString(Bytes);

    TUtf8Decoder Decoder;
    std::string Text;
    // Pieces of 0 to 9 bytes, so zero-length reads are included. The min below clips the last
    // piece to what remains.
    std::uniform_int_distribution<size_t> Step(0, 9);
    std::string Cuts;
    for (size_t At = 0; At < Bytes.size();) {
      const size_t N = std::min(Step(Random), Bytes.size() - At);
      Decoder.Decode(std::string_view(Bytes).substr(At, N), Text);
      // The piece sizes are recorded only for the failure message, so that a failing split can be
      // replayed.
      Cuts += std::to_string(N) + " ";
      At += N;
    }
    Decoder.Finish(Text);
    ASSERT_EQ(Text, Whole) << testing::PrintToString(Bytes) << " in pieces of " << Cuts;
  }
}

}  // namespace
}  // namespace twdesktop

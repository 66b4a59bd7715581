/*
 * Checks TProgressFinder against LastProgressLine: each sample output is fed as growing prefixes,
 * cut in whole, byte by byte, at every single point and at random points, and the finder must
 * agree after every prefix.
 */
#include "core/ProgressFinder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/TextRules.h"

namespace twdesktop {
namespace {

// Feeds AOutput to a finder in pieces of the given sizes (the last piece takes the rest) and
// checks after every piece that it agrees with the rule applied to the whole text so far.
void ExpectSameAsTheRule(const std::string& AOutput, const std::vector<size_t>& APieces) {
  TProgressFinder Finder;
  size_t At = 0;
  std::string Cuts;
  // The Piece == 0 term gives an empty output one Find call, on the empty text.
  for (size_t Piece = 0; At < AOutput.size() || Piece == 0; ++Piece) {
    // Pieces past the list take the rest: a 10-byte output with pieces {3} is cut at 3, then at
    // 10.
    const size_t N = Piece < APieces.size() ? APieces[Piece] : AOutput.size() - At;
    // Clamped because random steps can sum past the end; a step of 0 hands the finder the same
    // prefix again.
    At = std::min(At + N, AOutput.size());
    Cuts += std::to_string(At) + " ";
    const std::string_view SoFar = std::string_view(AOutput).substr(0, At);
    const std::optional<std::string_view> Found = Finder.Find(SoFar);
    const std::optional<std::string> Rule = LastProgressLine(SoFar);
    ASSERT_EQ(Found.has_value(), Rule.has_value())
        << testing::PrintToString(AOutput) << " cut at " << Cuts;
    if (Rule) {
      ASSERT_EQ(std::string(*Found), *Rule)
          << testing::PrintToString(AOutput) << " cut at " << Cuts;
    }
  }
}

const std::string kOutputs[] = {
    "",
    "plain\n",
    "[1/3] root\n",
    "[1/3] root\nplain text\n  \t[2/3] lib   \nplain again\nSummary: done\n",
    "[only line still being written",
    "[done]\nplain, then a line still being written",
    "[a]\n[b",
    "  [indented]  \r\n\r\n   \n",
    "[cr]\r[overwritten by cr]\rtail",
    "x[not at the start]\n",
    "\t\v\f[after controls]\x01\x02\n",
    "[\xE2\x82\xAC 50%]\nnon-ASCII \xC3\xA9\n",
    "[\n",
    "   ",
    "\n\n\n[late]",
};

TEST(ProgressFinder, AgreesWithTheRuleWhereverTheReadsEnd) {
  for (const std::string& Output : kOutputs) {
    ExpectSameAsTheRule(Output, {});
    ExpectSameAsTheRule(Output, std::vector<size_t>(Output.size(), 1));
    // One cut at each position from 0 to the full length, with the rest as a second piece.
    for (size_t Cut = 0; Cut <= Output.size(); ++Cut) ExpectSameAsTheRule(Output, {Cut});
  }
}

TEST(ProgressFinder, AgreesWithTheRuleOnRandomOutputsInRandomPieces) {
  static const std::string kPalette[] = {"[",    "[3/9] lib", " ",          "\t",   "\r",      "\n",
                                         "\r\n", "x",         "plain text", "\x01", "\xC3\xA9"};
  // A fixed seed makes a failing round repeat, and Cuts names its exact pieces.
  std::mt19937 Random(1211);
  std::uniform_int_distribution<size_t> Pick(0, std::size(kPalette) - 1);
  std::uniform_int_distribution<int> Length(0, 30);
  std::uniform_int_distribution<size_t> Step(0, 12);
  for (int Round = 0; Round < 2000; ++Round) {
    std::string Output;
    for (int N = Length(Random); N > 0; --N) Output += kPalette[Pick(Random)];
    std::vector<size_t> Pieces;
    // Steps are drawn until they cover the output; the last may overshoot.
    for (size_t Total = 0; Total < Output.size(); Total += Pieces.back()) {
      Pieces.push_back(Step(Random));
    }
    ExpectSameAsTheRule(Output, Pieces);
  }
}

TEST(ProgressFinder, StartsOverOnAShorterText) {
  TProgressFinder Finder;
  EXPECT_EQ(Finder.Find("[first]\nplain\n"), "[first]");
  // The shorter text resets the finder, so "[first]" from the old output is forgotten.
  EXPECT_EQ(Finder.Find("plain\n"), std::nullopt);
  EXPECT_EQ(Finder.Find("plain\n[second"), "[second");
}

}  // namespace
}  // namespace twdesktop

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "codetable/CodeTable.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"
#include "coding/Machine.h"
#include "tests/Helpers.h"

namespace Bincoder {
namespace {

using Testing::Bytes;
using Testing::Ones;
using Testing::RankCode;

// Each table runs with every vector width this processor has, so that the SSE2 kernels stay
// tested where AVX2 is chosen.
const char* WidthName(TVectorWidth Width) {
  return Width == TVectorWidth::Avx2 ? "Avx2" : "Sse2";
}

template <typename TCase, std::size_t Count>
auto OverWidths(const TCase (&Cases)[Count]) {
  return ::testing::Combine(::testing::ValuesIn(Cases), ::testing::ValuesIn(SupportedWidths()));
}

template <typename TInfo>
std::string WidthCaseName(const TInfo& Info) {
  return std::string(std::get<0>(Info.param).Name) + "_" + WidthName(std::get<1>(Info.param));
}

// A machine that cuts anything of at least one character into Pieces.
TMachine PiecesOf(std::size_t Pieces, TVectorWidth Width) {
  TMachine Machine;
  Machine.Width = Width;
  Machine.Threads = Pieces;
  Machine.ParallelText = 1;
  Machine.ParallelDigits = 1;
  return Machine;
}

std::string Repeat(std::string_view Part, std::size_t Count) {
  std::string Whole;
  for (std::size_t Index = 0; Index < Count; ++Index) Whole += Part;
  return Whole;
}

struct TCodingCase {
  const char* Name;
  std::string Text;
  std::string Digits;
};

const TCodingCase EncodeCases[] = {
    {"Empty", "", ""},
    {"MostFrequent", "\xC5", "0"},
    {"TwoSymbols", "\xC0\xC5", "100"},
    {"FirstAndFourth", "\xC5\xE0", "01110"},
    {"SpaceHasNoCode", "\xC5 \xC5", "00"},
    {"AsteriskYieldsNothing", "\xC5*\xC5", "00"},
    {"AsteriskAlone", "*", ""},
    {"LineBreak", "\r\n", ""},
    {"LatinCapital", "A", ""},
    {"ShortI", "\xC9", ""},
    {"DigitOne", "1", RankCode(54)},
    {"DigitZero", "0", RankCode(62)},
    {"Rarest", "\xFF", Ones(116)},
    {"Test", "test", RankCode(5) + RankCode(82) + RankCode(6) + RankCode(5)},
};

class EncodeTest : public ::testing::TestWithParam<std::tuple<TCodingCase, TVectorWidth>> {};

TEST_P(EncodeTest, GivesTheCodesOfItsSymbols) {
  const auto& [Case, Width] = GetParam();
  std::string Digits;
  ProgramEncoder().EncodeAppend(Case.Text, Digits, OneThread(Width));
  EXPECT_EQ(Digits, Case.Digits);
  EXPECT_EQ(EncodeText(ProgramEncoder(), Case.Text), Case.Digits);
  EXPECT_EQ(EncodeTextLiteral(ProgramCodeTable(), Case.Text), Case.Digits);
  EXPECT_EQ(ProgramEncoder().EncodedLength(Case.Text), Case.Digits.size());
}

INSTANTIATE_TEST_SUITE_P(BuiltInTable, EncodeTest, OverWidths(EncodeCases),
                         [](const auto& Info) { return WidthCaseName(Info); });

TEST(Encode, EncodingADigitStringAgainEncodesItsDigits) {
  const std::string Once = EncodeText(ProgramEncoder(), "\xC5");
  EXPECT_EQ(EncodeText(ProgramEncoder(), Once), RankCode(62));
}

const TCodingCase DecodeCases[] = {
    {"Empty", "", ""},
    {"Zero", "\xC5", "0"},
    {"OneZero", "\xC0", "10"},
    {"Rank2", "\xC8", "110"},
    {"Rank3", "\xE0", "1110"},
    {"ThreeInARow", "\xC0\xC0\xC0", "101010"},
    {"UnfinishedLastCodeIsDropped", "\xC5\xC0", "0101"},
    {"ZerosThenOne", "\xC5\xC5\xC5", "0001"},
    {"SingleOne", "", "1"},
    {"Rarest", "\xFF", Ones(116)},
    {"RarestThenOneLeft", "\xFF", Ones(117)},
    {"RarestThenMostFrequent", "\xFF\xC5", Ones(116) + "0"},
    {"SecondRarest", "\xFE", RankCode(115)},
    {"LongRunOfOnes", std::string(5, '\xFF') + "\xE0", Ones(5 * 116 + 3) + "0"},
    // The leaf of "*" emits it, and the walk goes on at the root.
    {"AsteriskLeaf", "*", RankCode(60)},
    {"AsteriskLeafThenMore", "*\xC5\xC0", RankCode(60) + "0" + "10"},
    // A block of 64 "0"s whose first one ends the code that the block in front began.
    {"CarriedIntoABlockOfZeros", std::string(61, '\xC5') + "\xE0" + std::string(63, '\xC5'),
     std::string(61, '0') + "111" + std::string(64, '0')},
    // Sixteen codes and more in a block go eight digits at a time, the first one carried in.
    {"DenseBlockAfterACarry",
     std::string(62, '\xC5') + "\xC8" + std::string(20, '\xC0') + std::string(23, '\xC5'),
     std::string(62, '0') + "11" + "0" + Repeat("10", 20) + std::string(23, '0')},
};

// DecodeAppend takes its digits as checked: any other byte reads as "0", in the walk of the last
// digits and in the blocks alike.
const TCodingCase UncheckedDecodeCases[] = {
    {"OtherByteReadsAsZero", "\xC0\xC5", "1x0"},
    {"OtherByteInABlock", std::string(10, '\xC5') + "\xC0" + std::string(116, '\xC5'),
     std::string(10, '0') + "1x" + std::string(116, '0')},
};

class DecodeTest : public ::testing::TestWithParam<std::tuple<TCodingCase, TVectorWidth>> {};

TEST_P(DecodeTest, GivesTheSymbolOfEachCompleteCode) {
  const auto& [Case, Width] = GetParam();
  TDecoder Decoder(ProgramCodeTable());
  std::string Text;
  Decoder.DecodeAppend(Case.Digits, Text, OneThread(Width));
  EXPECT_EQ(Text, Case.Text);
  Text.clear();
  EXPECT_EQ(CheckAndDecode(ProgramCodeTable(), Case.Digits, Text, OneThread(Width)), std::nullopt);
  EXPECT_EQ(Text, Case.Text);
  EXPECT_EQ(DecodeDigits(ProgramCodeTable(), Case.Digits), Case.Text);
  EXPECT_EQ(DecodeDigitsLiteral(ProgramCodeTable(), Case.Digits), Case.Text);
}

INSTANTIATE_TEST_SUITE_P(BuiltInTable, DecodeTest, OverWidths(DecodeCases),
                         [](const auto& Info) { return WidthCaseName(Info); });

class UncheckedDecodeTest : public ::testing::TestWithParam<std::tuple<TCodingCase, TVectorWidth>> {
};

TEST_P(UncheckedDecodeTest, ReadsEveryOtherByteAsZero) {
  const auto& [Case, Width] = GetParam();
  for (const TMachine& Machine : {OneThread(Width), PiecesOf(2, Width)}) {
    TDecoder Decoder(ProgramCodeTable());
    std::string Text;
    Decoder.DecodeAppend(Case.Digits, Text, Machine);
    EXPECT_EQ(Text, Case.Text);
  }
}

INSTANTIATE_TEST_SUITE_P(BuiltInTable, UncheckedDecodeTest, OverWidths(UncheckedDecodeCases),
                         [](const auto& Info) { return WidthCaseName(Info); });

TEST(Decode, ManyZerosGiveOneSymbolEach) {
  const std::string Digits = std::string(100000, '0') + "1";
  EXPECT_EQ(DecodeDigits(ProgramCodeTable(), Digits), std::string(100000, '\xC5'));
}

struct TDigitCheckCase {
  const char* Name;
  std::string Text;
  std::optional<std::size_t> Wrong;
};

const TDigitCheckCase DigitCheckCases[] = {
    {"Empty", "", std::nullopt},
    {"Digits", "0110", std::nullopt},
    {"Blank", "01 10", 2},
    {"Two", "2", 0},
    {"FirstOfTwo", "0a0a", 1},
    {"LineBreak", "01\r\n10", 2},
    {"Last", "0101x", 4},
    // Bytes that share the low bits of "0" and "1".
    {"HighBitSet", "01\xB0", 2},
    {"HighBitSetOne", "01\xB1", 2},
    {"Slash", "/", 0},
    {"AfterManyBlocks", std::string(1000, '1') + "x" + std::string(100, '0'), 1000},
    {"InABlock", std::string(70, '0') + std::string(1, '\0') + std::string(100, '0'), 70},
    // The last bytes of a 64-byte block, and the lanes either side of a 32-byte half.
    {"AtOffset61OfABlock", std::string(61, '0') + "x00", 61},
    {"AtOffset62OfABlock", std::string(62, '0') + "x0", 62},
    {"AtOffset63OfABlock", std::string(63, '0') + "x", 63},
    {"AtOffset63OfASecondBlock", std::string(127, '1') + "x" + std::string(64, '0'), 127},
    {"AtTheEndOfAHalfBlock", std::string(31, '0') + "x" + std::string(32, '0'), 31},
    {"AtTheStartOfAHalfBlock", std::string(32, '1') + "x" + std::string(31, '0'), 32},
    {"LongValid", std::string(4096, '0'), std::nullopt},
};

class DigitCheckTest : public ::testing::TestWithParam<std::tuple<TDigitCheckCase, TVectorWidth>> {
};

TEST_P(DigitCheckTest, FindsTheFirstCharacterThatIsNoDigit) {
  const auto& [Case, Width] = GetParam();
  EXPECT_EQ(FindWrongDigit(Case.Text, Width), Case.Wrong);
  const std::u16string Wide(Case.Text.begin(), Case.Text.end());
  EXPECT_EQ(FindWrongDigit(Wide), Case.Wrong);
  // The check inside the decoder finds the same character and decodes nothing.
  std::string Text = "kept";
  EXPECT_EQ(CheckAndDecode(ProgramCodeTable(), Case.Text, Text, OneThread(Width)), Case.Wrong);
  if (Case.Wrong) {
    EXPECT_EQ(Text, "kept");
  }
  TDecoder Decoder(ProgramCodeTable());
  std::string Valid;
  EXPECT_EQ(Decoder.DecodeValid(Case.Text, Valid, OneThread(Width)),
            Case.Wrong.value_or(Case.Text.size()));
  EXPECT_EQ(Valid, DecodeDigits(ProgramCodeTable(),
                                Case.Text.substr(0, Case.Wrong.value_or(Case.Text.size()))));
}

INSTANTIATE_TEST_SUITE_P(Texts, DigitCheckTest, OverWidths(DigitCheckCases),
                         [](const auto& Info) { return WidthCaseName(Info); });

TEST(DigitCheck, AWideCharacterWhoseLowByteIsADigitIsWrong) {
  EXPECT_EQ(FindWrongDigit(std::u16string_view(u"01\u0130")), 2u);
}

// Random texts of the coded symbols other than "*", which has no code of its own.
std::string RandomCodedText(std::mt19937& Random, std::size_t Length) {
  std::vector<std::uint8_t> Coded;
  for (std::uint8_t Symbol : ProgramCodeTable().RankedSymbols()) {
    if (Symbol != InnerMark) Coded.push_back(Symbol);
  }
  std::uniform_int_distribution<std::size_t> Pick(0, Coded.size() - 1);
  std::string Text(Length, '\0');
  for (char& Symbol : Text) Symbol = static_cast<char>(Coded[Pick(Random)]);
  return Text;
}

TEST(RoundTrip, RandomTextsOfCodedSymbolsComeBack) {
  std::mt19937 Random(20261215);
  for (std::size_t Length : {1u, 2u, 63u, 64u, 65u, 1000u, 20000u}) {
    const std::string Text = RandomCodedText(Random, Length);
    const std::string Digits = EncodeText(ProgramEncoder(), Text);
    EXPECT_EQ(DecodeDigits(ProgramCodeTable(), Digits), Text) << Length;
  }
}

TEST(RoundTrip, StreamedPiecesDecodeLikeTheWhole) {
  std::mt19937 Random(7);
  const std::string Text = RandomCodedText(Random, 3000);
  const std::string Digits = EncodeText(ProgramEncoder(), Text);
  std::uniform_int_distribution<std::size_t> Cut(0, 200);
  TDecoder Decoder(ProgramCodeTable());
  std::string Decoded;
  for (std::size_t Start = 0; Start < Digits.size();) {
    const std::size_t Length = Cut(Random);
    Decoder.DecodeAppend(std::string_view(Digits).substr(Start, Length), Decoded);
    Start += Length;
  }
  EXPECT_EQ(Decoded, Text);
}

TEST(Decode, FastPassAgreesWithTheNodeWalkOnRandomDigits) {
  std::mt19937 Random(11);
  std::bernoulli_distribution One(0.97);
  for (std::size_t Length : {0u, 5u, 64u, 129u, 5000u, 40000u}) {
    std::string Digits(Length, '0');
    for (char& Digit : Digits) Digit = One(Random) ? '1' : '0';
    EXPECT_EQ(DecodeDigits(ProgramCodeTable(), Digits),
              DecodeDigitsLiteral(ProgramCodeTable(), Digits))
        << Length;
  }
}

// Codes of the given ranks one after the other.
std::string Codes(std::initializer_list<std::size_t> Ranks) {
  std::string Digits;
  for (std::size_t Rank : Ranks) Digits += RankCode(Rank);
  return Digits;
}

// Every rank from First to Last once, so that each distance between two "0"s inside a block
// comes up.
std::string RankRange(std::size_t First, std::size_t Last) {
  std::string Digits;
  for (std::size_t Rank = First; Rank <= Last; ++Rank) Digits += RankCode(Rank);
  return Digits;
}

struct TBlockCase {
  const char* Name;
  // Decoded first, so that the first block is entered with these "1"s open.
  std::size_t Open;
  std::string Digits;
};

// The 116-long spine of the built-in table against the 64-digit blocks and their 16- and
// 32-digit vectors.
const TBlockCase BlockCases[] = {
    {"CodeAcrossTheBlockEdge", 0, std::string(60, '0') + RankCode(10) + std::string(120, '0')},
    {"CodeAcrossTheAvx2Halves", 0, std::string(28, '0') + RankCode(8) + std::string(100, '0')},
    {"CodeAcrossTheSse2Quarters", 0, std::string(12, '0') + Codes({8, 20, 30}) + "0"},
    {"CodeAcrossThreeBlocks", 0, "0" + RankCode(110) + RankCode(3)},
    {"FiveCodesInABlock", 0, Codes({10, 11, 12, 13, 14}) + std::string(64, '0')},
    {"SixCodesInABlock", 0, Codes({8, 9, 9, 9, 9, 10}) + std::string(64, '0')},
    {"SevenCodesInABlock", 0, Codes({7, 7, 8, 8, 8, 8, 11}) + std::string(64, '0')},
    {"FifteenCodesInABlock", 0,
     Codes({3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 7}) + std::string(64, '0')},
    {"SixteenCodesInABlock", 0,
     Codes({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3}) + std::string(64, '0')},
    {"EveryDistanceInsideABlock", 0, "0" + RankRange(0, 62) + RankRange(0, 62)},
    {"LastZeroAtTheBlockEnd", 0, std::string(63, '0') + "0" + RankCode(62) + RankCode(63)},
    // Runs of "1"s longer than the spine, so that the deepest leaf falls in a block of "1"s, in
    // the run into a block's first "0", or exactly at it.
    {"OnesOverThreeBlocksIntoAFirstZero", 0, "0" + Ones(116 + 100) + "0" + RankCode(5)},
    {"CarriedOnesReachTheSpineAtTheFirstZero", 100, Ones(16) + "0" + Codes({1, 2})},
    {"CarriedOnesPassTheSpineInTheFirstRun", 100, Ones(30) + "0" + Codes({1, 2})},
    {"CarriedOnesStopShortOfTheSpine", 100, Ones(15) + "0" + Codes({1, 2})},
    {"DeepestLeavesInBlocksOfOnes", 50, Ones(5 * 116 + 7) + RankCode(2)},
    {"DeepestLeafAndEveryOtherCode", 0,
     std::string(40, '0') + Ones(116) + Codes({0, 1, 2, 3, 4, 5, 6}) + std::string(60, '0')},
};

class BlockDecodeTest : public ::testing::TestWithParam<std::tuple<TBlockCase, TVectorWidth>> {};

TEST_P(BlockDecodeTest, GivesWhatTheNodeWalkGives) {
  const auto& [Case, Width] = GetParam();
  const std::string Open = Ones(Case.Open);
  // Each block is decoded whole: none of the digits is left to the digit-by-digit walk.
  const std::string Digits = Case.Digits + Ones((64 - Case.Digits.size() % 64) % 64);
  const std::string Expected = DecodeDigitsLiteral(ProgramCodeTable(), Open + Digits + "0");
  for (const bool Check : {true, false}) {
    TDecoder Decoder(ProgramCodeTable());
    std::string Text;
    Decoder.DecodeAppend(Open, Text, OneThread(Width));
    if (Check) {
      EXPECT_EQ(Decoder.DecodeValid(Digits, Text, OneThread(Width)), Digits.size());
    } else {
      Decoder.DecodeAppend(Digits, Text, OneThread(Width));
    }
    // A last "0" shows the "1"s left open.
    Decoder.DecodeAppend("0", Text, OneThread(Width));
    EXPECT_EQ(Text, Expected) << (Check ? "checked" : "unchecked");
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, BlockDecodeTest, OverWidths(BlockCases),
                         [](const auto& Info) { return WidthCaseName(Info); });

class WrongLaneTest : public ::testing::TestWithParam<TVectorWidth> {};

// A wrong character in each lane of each vector of a block, after codes that cross the blocks:
// the walk stops right in front of it with the text of the digits before.
TEST_P(WrongLaneTest, StopsInFrontOfAWrongCharacterInEveryLane) {
  const TVectorWidth Width = GetParam();
  std::string Digits = "0" + RankCode(70) + RankRange(0, 12) + RankCode(115);
  Digits += std::string(384 - Digits.size(), '0');
  for (std::size_t Position = 0; Position < 320; ++Position) {
    for (const char Wrong : {'x', '\0', '2', '\x80', '\xB0', '\xB1'}) {
      std::string Text;
      std::string Wronged = Digits;
      Wronged[Position] = Wrong;
      TDecoder Decoder(ProgramCodeTable());
      ASSERT_EQ(Decoder.DecodeValid(Wronged, Text, OneThread(Width)), Position)
          << Position << " " << int(Wrong);
      Decoder.DecodeAppend("0", Text, OneThread(Width));
      ASSERT_EQ(Text, DecodeDigitsLiteral(ProgramCodeTable(), Digits.substr(0, Position) + "0"))
          << Position;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, WrongLaneTest, ::testing::ValuesIn(SupportedWidths()),
                         [](const auto& Info) { return std::string(WidthName(Info.param)); });

struct TTableCodingCase {
  const char* Name;
  std::string WeightText;
  std::string Text;
  std::string Encoded;
  std::string Digits;
  std::string Decoded;
};

// A weighting text of Count symbols from byte 0x40 on, each one more frequent than the next, so
// that the byte 0x40 + r has rank r.
std::string RankedWeights(std::size_t Count) {
  std::string Text;
  for (std::size_t Rank = 0; Rank < Count; ++Rank) {
    Text.append(Count - Rank, static_cast<char>(0x40 + Rank));
  }
  return Text;
}

// The rarest, the second rarest and the most frequent symbol of RankedWeights(Count), whose codes
// are the longest two and the shortest.
TTableCodingCase LongestCodes(const char* Name, std::size_t Count) {
  const std::string Text = {static_cast<char>(0x40 + Count - 1),
                            static_cast<char>(0x40 + Count - 2), '\x40'};
  const std::string Digits = Ones(Count - 1) + RankCode(Count - 2) + "0";
  return {Name, RankedWeights(Count), Text, Digits, Digits, Text};
}

const TTableCodingCase TableCodingCases[] = {
    {"NoSymbol", "", "abc", "", "0101", ""},
    {"OneSymbolHasAnEmptyCode", "aaa", "aaa", "", "0110", ""},
    {"TwoSymbols", "abb", "abba", "1001", "1001", "abba"},
    {"ThreeSymbols", "cccbba", "abc", "11100", "11100", "abc"},
    // "*" ranks, but the root matches it first; its leaf still decodes.
    {"AsteriskRanked", "**a", "a*", "1", "01", "*a"},
    // Longest codes just past a multiple of the 64-digit copy block, and one the old 32-digit
    // block did not divide: the rounding of the slots and the copies of one, two or more blocks.
    LongestCodes("LongestCode33", 34),
    LongestCodes("LongestCode65", 66),
    LongestCodes("LongestCode129", 130),
    LongestCodes("LongestCode64", 65),
};

class TableCodingTest
    : public ::testing::TestWithParam<std::tuple<TTableCodingCase, TVectorWidth>> {};

TEST_P(TableCodingTest, EncodesAndDecodesWithItsOwnTable) {
  const auto& [Case, Width] = GetParam();
  const TCodeTable Table(Bytes(Case.WeightText));
  const TEncoder Encoder(Table);
  std::string Digits;
  Encoder.EncodeAppend(Case.Text, Digits, OneThread(Width));
  EXPECT_EQ(Digits, Case.Encoded);
  std::string Text;
  TDecoder(Table).DecodeAppend(Case.Digits, Text, OneThread(Width));
  EXPECT_EQ(Text, Case.Decoded);
  EXPECT_EQ(EncodeText(Encoder, Case.Text), Case.Encoded);
  EXPECT_EQ(EncodeTextLiteral(Table, Case.Text), Case.Encoded);
  // One bit a digit, codes of one word and of more.
  const TDigitBits Bits = Encoder.EncodeBits(Case.Text, Encoder.Plan(Case.Text));
  EXPECT_EQ(ExpandDigits(Bits.Span()), Case.Encoded);
  std::string FromBits;
  TDecoder(Table).DecodeAppend(PackDigits(Case.Digits)->Span(), FromBits, OneThread(Width));
  EXPECT_EQ(FromBits, Case.Decoded);
  EXPECT_EQ(DecodeDigits(Table, Case.Digits), Case.Decoded);
  EXPECT_EQ(DecodeDigitsLiteral(Table, Case.Digits), Case.Decoded);
}

INSTANTIATE_TEST_SUITE_P(Tables, TableCodingTest, OverWidths(TableCodingCases),
                         [](const auto& Info) { return WidthCaseName(Info); });

// Trees built by hand, with symbols twice and a search already done, which no table builds.
struct TSearchCase {
  const char* Name;
  std::uint8_t Symbol;
  bool FoundBefore;
  bool Found;
  std::string Code;
};

const TSearchCase SearchCases[] = {
    // Root 'r' (Left: 'a', Right: inner 'b' with Left 'a', Right 'c').
    {"TheFirstMatchInPreOrderDecides", 'a', false, true, "1"},
    {"TwoRightStepsGiveOnlyOnes", 'c', false, true, "11"},
    {"AnInnerNodeMatchesToo", 'b', false, true, "0"},
    {"TheRootMatchesWithAnEmptyCode", 'r', false, true, ""},
    {"AMissingSymbolFindsNothing", 'z', false, false, "kept"},
    {"ASearchThatHasFoundStops", 'a', true, true, "kept"},
};

class SymbolSearchTest : public ::testing::TestWithParam<TSearchCase> {};

TEST_P(SymbolSearchTest, StopsAtTheFirstMatch) {
  const TSearchCase& Case = GetParam();
  TCodeNode LowA{'a', nullptr, nullptr};
  TCodeNode C{'c', nullptr, nullptr};
  TCodeNode B{'b', &LowA, &C};
  TCodeNode TopA{'a', nullptr, nullptr};
  TCodeNode Root{'r', &TopA, &B};
  TSymbolSearch Search{Case.FoundBefore, "kept"};
  FindSymbol(&Root, Case.Symbol, 0, 0, Search);
  EXPECT_EQ(Search.Found, Case.Found);
  EXPECT_EQ(Search.CurrentCode, Case.Code);
}

INSTANTIATE_TEST_SUITE_P(HandBuiltTrees, SymbolSearchTest, ::testing::ValuesIn(SearchCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Encode, TheCodeBookMatchesTheTreeSearchForEveryByte) {
  const TCodeTable& Table = ProgramCodeTable();
  for (int Byte = 0; Byte < 256; ++Byte) {
    EXPECT_EQ(ProgramEncoder().Code(static_cast<std::uint8_t>(Byte)),
              FindCode(Table, static_cast<std::uint8_t>(Byte)))
        << Byte;
  }
}

struct TCutCase {
  const char* Name;
  std::string Digits;
  std::size_t Pieces;
  std::vector<std::size_t> Cuts;
};

const TCutCase CutCases[] = {
    {"Empty", "", 2, {}},
    {"ZeroEndsTheShare", "11101111", 2, {4}},
    {"ZeroStartsTheNextShare", "11110111", 2, {5}},
    {"ZeroFurtherOn", "11111101", 2, {7}},
    {"ZeroOnlyInTheFirstShare", "10111111", 2, {}},
    {"ZeroOnlyAtTheEnd", "11111110", 2, {}},
    {"ShareWithoutAZeroJoinsTheOneInFront", "110111111", 3, {3}},
    {"MorePiecesThanDigits", "000", 5, {1, 2}},
    {"OnePiece", "0000", 1, {}},
};

class DigitCutsTest : public ::testing::TestWithParam<TCutCase> {};

TEST_P(DigitCutsTest, CutsRightAfterAZero) {
  EXPECT_EQ(DigitCuts(GetParam().Digits, GetParam().Pieces), GetParam().Cuts);
}

INSTANTIATE_TEST_SUITE_P(Digits, DigitCutsTest, ::testing::ValuesIn(CutCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

std::string RandomDigits(std::uint32_t Seed, std::size_t Length, double OneShare) {
  std::mt19937 Random(Seed);
  std::bernoulli_distribution One(OneShare);
  std::string Digits(Length, '0');
  for (char& Digit : Digits) Digit = One(Random) ? '1' : '0';
  return Digits;
}

std::string WithWrong(std::string Digits, std::initializer_list<std::size_t> Positions) {
  for (std::size_t Position : Positions) Digits[Position] = 'x';
  return Digits;
}

struct TPieceCase {
  const char* Name;
  // Decoded first, so that the walk enters the string inside a code.
  std::string Before;
  std::string Digits;
  std::size_t Pieces;
};

const std::string Half(300, '1');

const TPieceCase PieceCases[] = {
    // 600 digits in two shares of 300.
    {"CutRightAfterAZeroAtTheShare", "", std::string(299, '1') + "0" + Half, 2},
    {"CutRightBeforeAZero", "", Half + "0" + std::string(299, '1'), 2},
    {"RunLongerThanTheSpineAcrossTheCut", "",
     std::string(50, '0') + std::string(500, '1') + "0" + std::string(49, '0'), 2},
    {"RunToTheEnd", "", "0" + std::string(599, '1'), 2},
    {"EnteredInsideACode", "1111", RandomDigits(1, 600, 0.9), 2},
    {"EnteredInsideTheDeepestRun", Ones(115), std::string(20, '1') + RandomDigits(2, 580, 0.5), 3},
    {"DenseCodes", "", RandomDigits(3, 5000, 0.1), 4},
    {"WeightedCodes", "", RandomDigits(4, 5000, 0.96), 5},
    {"AllZeros", "1", std::string(1000, '0'), 3},
    {"TinyPieces", "", "0101100", 7},
    {"WrongInTheFirstPiece", "", WithWrong(RandomDigits(5, 900, 0.7), {100}), 3},
    {"WrongInTheSecondPiece", "", WithWrong(RandomDigits(6, 900, 0.7), {450}), 3},
    {"WrongInTheLastPiece", "", WithWrong(RandomDigits(7, 900, 0.7), {899}), 3},
    {"WrongInEveryPiece", "", WithWrong(RandomDigits(8, 900, 0.7), {250, 500, 800}), 3},
    {"WrongRightAfterTheCut", "", Half + "0x" + std::string(298, '0'), 2},
    {"WrongBeforeAFarCut", "", "1x" + std::string(300, '1') + std::string(298, '0'), 2},
};

class PiecesTest : public ::testing::TestWithParam<std::tuple<TPieceCase, TVectorWidth>> {};

TEST_P(PiecesTest, DecodeInPiecesLikeOneThread) {
  const auto& [Case, Width] = GetParam();
  auto Run = [&](const TMachine& Machine) {
    TDecoder Decoder(ProgramCodeTable());
    std::string Text = "front";
    Decoder.DecodeAppend(Case.Before, Text, OneThread(Width));
    const std::size_t Stop = Decoder.DecodeValid(Case.Digits, Text, Machine);
    // A last "0" shows where the walk was left.
    Decoder.DecodeAppend("0", Text, OneThread(Width));
    return std::make_tuple(Stop, Text);
  };
  const auto [Stop, Text] = Run(OneThread(Width));
  EXPECT_EQ(Stop, FindWrongDigit(Case.Digits).value_or(Case.Digits.size()));
  EXPECT_EQ(Text, "front" + DecodeDigitsLiteral(ProgramCodeTable(),
                                                Case.Before + Case.Digits.substr(0, Stop) + "0"));
  EXPECT_EQ(Run(PiecesOf(Case.Pieces, Width)), std::make_tuple(Stop, Text));

  std::string Unchecked = "front";
  TDecoder(ProgramCodeTable()).DecodeAppend(Case.Digits, Unchecked, PiecesOf(Case.Pieces, Width));
  std::string Reference = "front";
  TDecoder(ProgramCodeTable()).DecodeAppend(Case.Digits, Reference, OneThread(Width));
  EXPECT_EQ(Unchecked, Reference);

  std::string Checked = "kept";
  EXPECT_EQ(CheckAndDecode(ProgramCodeTable(), Case.Digits, Checked, PiecesOf(Case.Pieces, Width)),
            FindWrongDigit(Case.Digits));
  if (Stop < Case.Digits.size()) {
    EXPECT_EQ(Checked, "kept");
  }
}

INSTANTIATE_TEST_SUITE_P(Cuts, PiecesTest, OverWidths(PieceCases),
                         [](const auto& Info) { return WidthCaseName(Info); });

// Digits held one bit each decode as their characters do, in one piece or cut, from any bit of a
// word: the first, the last, and those around a word's end. A wrong character reads as "0", as an
// unchecked decode takes it.
TEST_P(PiecesTest, BitsDecodeLikeTheirCharacters) {
  const auto& [Case, Width] = GetParam();
  std::string Digits = Case.Digits;
  std::replace(Digits.begin(), Digits.end(), 'x', '0');
  auto Run = [&](const TBitSpan& Bits, const TMachine& Machine) {
    TDecoder Decoder(ProgramCodeTable());
    std::string Text = "front";
    Decoder.DecodeAppend(Case.Before, Text, OneThread(Width));
    Decoder.DecodeAppend(Bits, Text, Machine);
    Decoder.DecodeAppend("0", Text, OneThread(Width));
    return Text;
  };
  const std::string Expected =
      "front" + DecodeDigitsLiteral(ProgramCodeTable(), Case.Before + Digits + "0");
  for (const std::size_t Offset : {0u, 1u, 63u, 64u, 65u, 127u}) {
    // Digits in front and behind that the span leaves out.
    const std::optional<TDigitBits> Bits =
        PackDigits(RandomDigits(9, Offset, 0.5) + Digits + "1110");
    const TBitSpan Span = Bits->Span(Offset, Digits.size());
    EXPECT_EQ(Run(Span, OneThread(Width)), Expected) << Offset;
    EXPECT_EQ(Run(Span, PiecesOf(Case.Pieces, Width)), Expected) << Offset;
    EXPECT_EQ(DigitCuts(Span, Case.Pieces), DigitCuts(Digits, Case.Pieces)) << Offset;
  }
}

struct TEncodePieceCase {
  const char* Name;
  std::string Text;
  std::size_t Pieces;
};

// Symbols by rank: the most frequent, the rarest, and a space that has no code.
const std::string Rarest = "\xFF";
const std::string Space = " ";

const TEncodePieceCase EncodePieceCases[] = {
    {"RarestAtEveryPieceEnd", Rarest + Rarest + Rarest + Rarest + Rarest + Rarest, 3},
    {"MostFrequentAtPieceEnds", std::string(9, '\xC5'), 3},
    {"UncodedAtPieceEnds", "\xC5" + std::string(40, ' ') + "\xFF" + std::string(40, ' '), 2},
    {"NothingCoded", std::string(100, ' '), 4},
    {"OneBytePieces", "\xFF\xC5\xFE", 3},
    {"MorePiecesThanBytes", "\xFF\xC5", 5},
};

class EncodePiecesTest
    : public ::testing::TestWithParam<std::tuple<TEncodePieceCase, TVectorWidth>> {};

TEST_P(EncodePiecesTest, EncodeInPiecesLikeOneThread) {
  const auto& [Case, Width] = GetParam();
  const TEncoder& Encoder = ProgramEncoder();
  const std::string Expected = EncodeTextLiteral(ProgramCodeTable(), Case.Text);
  std::string Digits = "front";
  Encoder.EncodeAppend(Case.Text, Digits, PiecesOf(Case.Pieces, Width));
  EXPECT_EQ(Digits, "front" + Expected);
  // Just the room that EncodeTo asks for, and a mark behind it that must stay.
  std::string Buffer(Expected.size() + TEncoder::Slack + 1, '#');
  const char* End = Encoder.EncodeTo(Case.Text, Buffer.data(), PiecesOf(Case.Pieces, Width));
  EXPECT_EQ(std::string_view(Buffer.data(), static_cast<std::size_t>(End - Buffer.data())),
            Expected);
  EXPECT_EQ(Buffer.back(), '#');
  // As bits: the pieces meet inside words, and the bits past the last digit stay clear.
  const TDigitBits Bits =
      Encoder.EncodeBits(Case.Text, Encoder.Plan(Case.Text, PiecesOf(Case.Pieces, Width)),
                         PiecesOf(Case.Pieces, Width));
  EXPECT_EQ(ExpandDigits(Bits.Span()), Expected);
  if (Expected.size() % 64 != 0) {
    EXPECT_EQ(Bits.Words()[Expected.size() / 64] >> (Expected.size() % 64), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cuts, EncodePiecesTest, OverWidths(EncodePieceCases),
                         [](const auto& Info) { return WidthCaseName(Info); });

// Around the thresholds, with the default thresholds scaled down so that the sizes stay small.
TEST(Pieces, InputsJustPastTheThresholdsCodeLikeOneThread) {
  std::mt19937 Random(10);
  for (TVectorWidth Width : SupportedWidths()) {
    for (std::size_t Threads : {2u, 3u}) {
      TMachine Machine;
      Machine.Width = Width;
      Machine.Threads = Threads;
      Machine.ParallelText = 64;
      Machine.ParallelDigits = 256;
      for (std::size_t Size : {63u, 64u, 65u, 66u}) {
        const std::string Text = RandomCodedText(Random, Size);
        std::string Digits;
        ProgramEncoder().EncodeAppend(Text, Digits, Machine);
        EXPECT_EQ(Digits, EncodeTextLiteral(ProgramCodeTable(), Text)) << Size;
        const TDigitBits Bits =
            ProgramEncoder().EncodeBits(Text, ProgramEncoder().Plan(Text, Machine), Machine);
        EXPECT_EQ(ExpandDigits(Bits.Span()), Digits) << Size;
      }
      for (std::size_t Size : {255u, 256u, 257u, 258u}) {
        const std::string Digits = RandomDigits(static_cast<std::uint32_t>(Size), Size, 0.5);
        std::string Text;
        EXPECT_EQ(CheckAndDecode(ProgramCodeTable(), Digits, Text, Machine), std::nullopt);
        EXPECT_EQ(Text, DecodeDigitsLiteral(ProgramCodeTable(), Digits)) << Size;
      }
    }
  }
}

TEST(Pieces, TheDefaultMachineCodesALongTextLikeOneThread) {
  std::mt19937 Random(12);
  const std::string Text = RandomCodedText(Random, TMachine().ParallelText * 3 / 2);
  const std::string Digits = EncodeText(ProgramEncoder(), Text);
  std::string Single;
  ProgramEncoder().EncodeAppend(Text, Single, OneThread());
  EXPECT_EQ(Digits, Single);
  std::string Decoded;
  EXPECT_EQ(CheckAndDecode(ProgramCodeTable(), Digits, Decoded), std::nullopt);
  EXPECT_EQ(Decoded, Text);
  const std::string Wrong = Digits.substr(0, Digits.size() - 1) + "2";
  EXPECT_EQ(CheckAndDecode(ProgramCodeTable(), Wrong, Decoded), Digits.size() - 1);
}

// The choice of width and of threads leaves no trace in the output, so the choice itself is
// tested.
struct TWidthCase {
  const char* Name;
  TProcessorFeatures Features;
  std::vector<TVectorWidth> Widths;
};

const TWidthCase WidthCases[] = {
    {"Nothing", {false, false, false}, {TVectorWidth::Sse2}},
    {"Avx2BmiPopcnt", {true, true, true}, {TVectorWidth::Sse2, TVectorWidth::Avx2}},
    {"Avx2WithoutBmi", {true, false, true}, {TVectorWidth::Sse2}},
    {"Avx2WithoutPopcnt", {true, true, false}, {TVectorWidth::Sse2}},
    {"BmiPopcntWithoutAvx2", {false, true, true}, {TVectorWidth::Sse2}},
};

class WidthChoiceTest : public ::testing::TestWithParam<TWidthCase> {};

TEST_P(WidthChoiceTest, TakesAvx2WhereAllItNeedsIsThere) {
  EXPECT_EQ(WidthsFor(GetParam().Features), GetParam().Widths);
}

INSTANTIATE_TEST_SUITE_P(Features, WidthChoiceTest, ::testing::ValuesIn(WidthCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The flags of the first processor, as the kernel lists them.
std::set<std::string> CpuFlags() {
  std::ifstream Info("/proc/cpuinfo");
  std::string Line;
  while (std::getline(Info, Line)) {
    if (Line.rfind("flags", 0) != 0) continue;
    std::istringstream Words(Line.substr(Line.find(':') + 1));
    return {std::istream_iterator<std::string>(Words), std::istream_iterator<std::string>()};
  }
  return {};
}

TEST(Machine, TheDefaultTakesTheWidestVectorsThisProcessorHas) {
  const std::set<std::string> Flags = CpuFlags();
  ASSERT_TRUE(Flags.contains("sse2")) << "no flags in /proc/cpuinfo";
  const bool Avx2 = Flags.contains("avx2") && Flags.contains("bmi1") && Flags.contains("popcnt");
  EXPECT_EQ(SupportedWidths().back(), Avx2 ? TVectorWidth::Avx2 : TVectorWidth::Sse2);
  EXPECT_EQ(TMachine().Width, SupportedWidths().back());
}

struct TPiecesChoiceCase {
  const char* Name;
  std::size_t Threads;
  std::size_t Size;
  std::size_t Pieces;
};

const TPiecesChoiceCase PiecesChoiceCases[] = {
    {"BelowTheThreshold", 2, 99, 1},
    {"AtTheThreshold", 2, 100, 2},
    {"EveryThread", 5, 1000, 5},
    {"OneThread", 1, 1000, 1},
};

class PiecesChoiceTest : public ::testing::TestWithParam<TPiecesChoiceCase> {};

TEST_P(PiecesChoiceTest, CutsIntoOnePiecePerThreadFromTheThreshold) {
  TMachine Machine;
  Machine.Threads = GetParam().Threads;
  EXPECT_EQ(PiecesFor(Machine, GetParam().Size, 100), GetParam().Pieces);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PiecesChoiceTest, ::testing::ValuesIn(PiecesChoiceCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A cgroup's CPU quota files: v2's cpu.max, or v1's quota and period.
struct TQuotaCase {
  const char* Name;
  bool Version1;
  std::string First;
  std::string Second;
  std::optional<std::size_t> Quota;
};

const TQuotaCase QuotaCases[] = {
    {"NoneInVersion2", false, "max 100000\n", "", std::nullopt},
    {"WholeProcessors", false, "200000 100000\n", "", 2},
    {"PartOfAProcessorRoundsUp", false, "150001 100000\n", "", 2},
    {"LessThanOneProcessorIsOne", false, "5000 100000\n", "", 1},
    {"ShortPeriod", false, "300000 50000\n", "", 6},
    {"Unreadable", false, "", "", std::nullopt},
    {"NoneInVersion1", true, "-1\n", "100000\n", std::nullopt},
    {"Version1", true, "250000\n", "100000\n", 3},
    {"Version1WithoutPeriod", true, "250000\n", "", std::nullopt},
};

class CpuQuotaTest : public ::testing::TestWithParam<TQuotaCase> {};

TEST_P(CpuQuotaTest, GivesTheProcessorsRoundedUp) {
  const TQuotaCase& Case = GetParam();
  EXPECT_EQ(Case.Version1 ? CpuQuotaOf(Case.First, Case.Second) : CpuQuotaOf(Case.First),
            Case.Quota);
}

INSTANTIATE_TEST_SUITE_P(Files, CpuQuotaTest, ::testing::ValuesIn(QuotaCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Machine, TakesTheFewerOfTheProcessorsAndTheQuota) {
  EXPECT_EQ(ThreadsFor(0), 1u);
  EXPECT_EQ(ThreadsFor(3), 3u);
  EXPECT_EQ(ThreadsFor(8, 2), 2u);
  EXPECT_EQ(ThreadsFor(2, 8), 2u);
  EXPECT_EQ(ThreadsFor(0, 4), 1u);
  EXPECT_EQ(ThreadsFor(4, 0), 1u);
  EXPECT_EQ(MachineThreads(), ProcessThreads());
  EXPECT_EQ(TMachine().Threads, MachineThreads());
}

// A CPU quota of two and a half processors on a cgroup of the test's own gives three threads to a
// process in it, whatever the processors.
TEST(Machine, TakesNoMoreThreadsThanTheCgroupsQuota) {
  const Testing::TOwnCgroup Group("cpu", {"cpu.cfs_quota_us", "250000"},
                                  {"cpu.max", "250000 100000"});
  if (Group.Path.empty()) GTEST_SKIP() << Group.Why;
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    Group.Enter();
    _exit(int(std::min<std::size_t>(ProcessThreads(), 100)));
  }
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), int(std::min<std::size_t>(3, ProcessThreads())));
}

// The affinity mask as taskset sets it: a process bound to one processor takes one thread.
TEST(Machine, CountsOnlyTheProcessorsThisProcessMayRunOn) {
  cpu_set_t Before;
  ASSERT_EQ(sched_getaffinity(0, sizeof(Before), &Before), 0);
  int First = 0;
  while (!CPU_ISSET(First, &Before)) ++First;
  cpu_set_t One;
  CPU_ZERO(&One);
  CPU_SET(First, &One);
  ASSERT_EQ(sched_setaffinity(0, sizeof(One), &One), 0);
  const std::size_t Threads = ProcessThreads();
  ASSERT_EQ(sched_setaffinity(0, sizeof(Before), &Before), 0);
  EXPECT_EQ(Threads, 1u);
  EXPECT_LE(ProcessThreads(), std::size_t(CPU_COUNT(&Before)));
}

TEST(Machine, TheDecoderCutsALongStringIntoOnePiecePerThread) {
  const TMachine Machine;
  TDecoder Decoder(ProgramCodeTable());
  std::string Text;
  Decoder.DecodeAppend(std::string(Machine.ParallelDigits - 1, '0'), Text);
  EXPECT_EQ(Decoder.PiecesUsed(), 1u);
  Decoder.DecodeAppend(std::string(Machine.ParallelDigits, '0'), Text);
  EXPECT_EQ(Decoder.PiecesUsed(), Machine.Threads);
  EXPECT_EQ(Text.size(), 2 * Machine.ParallelDigits - 1);
}

// A decoder used again keeps nothing of the last call's pieces: each call's own, however many the
// call before it had.
TEST(Machine, ADecoderUsedAgainDecodesOnlyTheNewDigits) {
  TMachine Machine;
  Machine.Threads = 4;
  Machine.ParallelDigits = 256;
  TDecoder Decoder(ProgramCodeTable());
  const std::string First(3000, '\xC0'), Second(1000, '\xE0');
  for (const bool Check : {false, true}) {
    std::string Text;
    Decoder.DecodeAppend(EncodeText(ProgramEncoder(), First), Text, Machine);
    ASSERT_EQ(Decoder.PiecesUsed(), 4u);
    ASSERT_EQ(Text, First);
    std::string Again;
    const std::string Digits = EncodeText(ProgramEncoder(), Second);
    if (Check) {
      EXPECT_EQ(Decoder.DecodeValid(Digits, Again, Machine), Digits.size());
    } else {
      Decoder.DecodeAppend(Digits, Again, Machine);
    }
    ASSERT_EQ(Decoder.PiecesUsed(), 4u);
    EXPECT_TRUE(Again == Second) << Again.size() << " symbols, not " << Second.size();
  }
}

// The threads kept for the process are not in a child forked after they started: there a call
// starts its own, and ends.
TEST(Machine, PiecesRunInAChildForkedAfterTheThreadsStarted) {
  std::atomic<int> Ran{0};
  RunPieces(4, [&](std::size_t) { ++Ran; });
  ASSERT_EQ(Ran.load(), 4);
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    // A hang ends the child rather than the test run.
    alarm(30);
    std::atomic<int> InChild{0};
    RunPieces(4, [&](std::size_t) { ++InChild; });
    RunPieces(3, [&](std::size_t) { ++InChild; });
    _exit(InChild.load());
  }
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status)) << "ended by signal " << WTERMSIG(Status);
  EXPECT_EQ(WEXITSTATUS(Status), 7);
}

}  // namespace
}  // namespace Bincoder

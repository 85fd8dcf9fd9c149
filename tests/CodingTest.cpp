#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codetable/CodeTable.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"
#include "tests/Helpers.h"

namespace Bincoder {
namespace {

using Testing::Bytes;
using Testing::Ones;
using Testing::RankCode;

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

class EncodeTest : public ::testing::TestWithParam<TCodingCase> {};

TEST_P(EncodeTest, GivesTheCodesOfItsSymbols) {
  const TCodingCase& Case = GetParam();
  EXPECT_EQ(EncodeText(ProgramEncoder(), Case.Text), Case.Digits);
  EXPECT_EQ(EncodeTextLiteral(ProgramCodeTable(), Case.Text), Case.Digits);
  EXPECT_EQ(ProgramEncoder().EncodedLength(Case.Text), Case.Digits.size());
}

INSTANTIATE_TEST_SUITE_P(BuiltInTable, EncodeTest, ::testing::ValuesIn(EncodeCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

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
};

class DecodeTest : public ::testing::TestWithParam<TCodingCase> {};

TEST_P(DecodeTest, GivesTheSymbolOfEachCompleteCode) {
  const TCodingCase& Case = GetParam();
  EXPECT_EQ(DecodeDigits(ProgramCodeTable(), Case.Digits), Case.Text);
  EXPECT_EQ(DecodeDigitsLiteral(ProgramCodeTable(), Case.Digits), Case.Text);
}

INSTANTIATE_TEST_SUITE_P(BuiltInTable, DecodeTest, ::testing::ValuesIn(DecodeCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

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
    {"LongValid", std::string(4096, '0'), std::nullopt},
};

class DigitCheckTest : public ::testing::TestWithParam<TDigitCheckCase> {};

TEST_P(DigitCheckTest, FindsTheFirstCharacterThatIsNoDigit) {
  const TDigitCheckCase& Case = GetParam();
  EXPECT_EQ(FindWrongDigit(Case.Text), Case.Wrong);
  const std::u16string Wide(Case.Text.begin(), Case.Text.end());
  EXPECT_EQ(FindWrongDigit(Wide), Case.Wrong);
}

INSTANTIATE_TEST_SUITE_P(Texts, DigitCheckTest, ::testing::ValuesIn(DigitCheckCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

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

struct TTableCodingCase {
  const char* Name;
  std::string WeightText;
  std::string Text;
  std::string Encoded;
  std::string Digits;
  std::string Decoded;
};

const TTableCodingCase TableCodingCases[] = {
    {"NoSymbol", "", "abc", "", "0101", ""},
    {"OneSymbolHasAnEmptyCode", "aaa", "aaa", "", "0110", ""},
    {"TwoSymbols", "abb", "abba", "1001", "1001", "abba"},
    {"ThreeSymbols", "cccbba", "abc", "11100", "11100", "abc"},
    // "*" ranks, but the root matches it first; its leaf still decodes.
    {"AsteriskRanked", "**a", "a*", "1", "01", "*a"},
};

class TableCodingTest : public ::testing::TestWithParam<TTableCodingCase> {};

TEST_P(TableCodingTest, EncodesAndDecodesWithItsOwnTable) {
  const TTableCodingCase& Case = GetParam();
  const TCodeTable Table(Bytes(Case.WeightText));
  const TEncoder Encoder(Table);
  EXPECT_EQ(EncodeText(Encoder, Case.Text), Case.Encoded);
  EXPECT_EQ(EncodeTextLiteral(Table, Case.Text), Case.Encoded);
  EXPECT_EQ(DecodeDigits(Table, Case.Digits), Case.Decoded);
  EXPECT_EQ(DecodeDigitsLiteral(Table, Case.Digits), Case.Decoded);
}

INSTANTIATE_TEST_SUITE_P(Tables, TableCodingTest, ::testing::ValuesIn(TableCodingCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Encode, TheCodeBookMatchesTheTreeSearchForEveryByte) {
  const TCodeTable& Table = ProgramCodeTable();
  for (int Byte = 0; Byte < 256; ++Byte) {
    EXPECT_EQ(ProgramEncoder().Code(static_cast<std::uint8_t>(Byte)),
              FindCode(Table, static_cast<std::uint8_t>(Byte)))
        << Byte;
  }
}

}  // namespace
}  // namespace Bincoder

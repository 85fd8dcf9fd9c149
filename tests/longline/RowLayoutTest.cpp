#include <gtest/gtest.h>

#include <random>

#include "ui/longline/RowLayout.h"

namespace Bincoder {
namespace {

// One unit per character, two for "W" and for the pair's code point, so that rows are counted
// in characters.
TAdvances TestAdvances() {
  return TAdvances(
      [](char32_t CodePoint) { return CodePoint == U'W' || CodePoint >= 0x10000 ? 128 : 64; });
}

std::vector<std::u16string> RowsOf(const TTextStore& Text, const TRowLayout& Layout) {
  std::vector<std::u16string> Rows;
  for (std::ptrdiff_t Row = 0; Row < Layout.RowCount(); ++Row) {
    Rows.push_back(
        Text.ExtractUtf16(Layout.RowStart(Row), Layout.RowEnd(Row) - Layout.RowStart(Row)));
  }
  return Rows;
}

struct TWrapCase {
  const char* Name;
  std::u16string Text;
  int Columns;
  std::vector<std::u16string> Rows;
};

const TWrapCase kWrapCases[] = {
    {"Empty", u"", 5, {u""}},
    {"BetweenWords", u"ab cd ef", 5, {u"ab cd ", u"ef"}},
    {"AnywhereWithoutBlanks", u"0101010101011", 5, {u"01010", u"10101", u"011"}},
    {"LongWordAfterShortOne", u"ab 0123456789", 5, {u"ab ", u"01234", u"56789"}},
    {"BlanksHangPastTheEdge", u"abcde   fg", 5, {u"abcde   ", u"fg"}},
    {"BlanksThenBreak", u"abcde  \nfg", 5, {u"abcde  ", u"fg"}},
    {"AfterEveryBreak", u"ab\n\ncd\n", 5, {u"ab", u"", u"cd", u""}},
    {"WideCharacters", u"WWW", 5, {u"WW", u"W"}},
    {"CharacterWiderThanTheRow", u"WW", 1, {u"W", u"W"}},
    {"PairNotSplit", u"ab\U0001F600cd", 3, {u"ab", u"\U0001F600c", u"d"}},
    {"TabIsFourBlanks", u"a\tbcd", 5, {u"a\t", u"bcd"}},
};

class RowLayoutWrapTest : public ::testing::TestWithParam<TWrapCase> {};

TEST_P(RowLayoutWrapTest, BreaksRowsWhereExpected) {
  const TAdvances Advances = TestAdvances();
  TTextStore Text(TTextChunk(GetParam().Text));
  TRowLayout Layout(Text, Advances);
  Layout.Rebuild(GetParam().Columns * 64);
  EXPECT_EQ(RowsOf(Text, Layout), GetParam().Rows);
}

INSTANTIATE_TEST_SUITE_P(Wrap, RowLayoutWrapTest, ::testing::ValuesIn(kWrapCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A digit string takes the arithmetic path: its rows must be those the general wrap gives.
TEST(RowLayoutTest, DigitRowsByArithmeticMatchTheGeneralWrap) {
  const TAdvances Advances = TestAdvances();
  for (const std::ptrdiff_t Size : {0, 1, 7, 21, 22, 1000}) {
    TTextStore Text(std::string(std::size_t(Size), '1'));
    TRowLayout Layout(Text, Advances);
    Layout.Rebuild(7 * 64 + 30);
    ASSERT_EQ(Layout.IsUniform(), Size > 0);
    std::vector<std::ptrdiff_t> General{0};
    for (auto Next = Layout.NextRowStart(0); Next; Next = Layout.NextRowStart(*Next)) {
      General.push_back(*Next);
    }
    ASSERT_EQ(Layout.RowCount(), std::ptrdiff_t(General.size())) << Size;
    for (std::ptrdiff_t Row = 0; Row < Layout.RowCount(); ++Row) {
      EXPECT_EQ(Layout.RowStart(Row), General[Row]);
    }
    EXPECT_EQ(Layout.RowOf(Size), Layout.RowCount() - 1);
  }
}

struct TEditCase {
  const char* Name;
  std::u16string Alphabet;
};

const TEditCase kEditCases[] = {
    {"Prose", u"ab cd  W\n"},
    {"DigitsWithAWrongSymbol", u"0101W"},
    // Long stretches of digits between wide characters: edits re-wrap across them by arithmetic.
    {"LongDigitRunsWithARareWideOne", u"0101010101010101010101010101010101010101W"},
    {"LongDigitRunsWithRareBreaksAndBlanks", u"01010101010101010101010101010101010101 \n"},
    {"WideText", u"\u0436\u0430 \U0001F600"},
};

class RowLayoutEditTest : public ::testing::TestWithParam<TEditCase> {};

// After any edit the re-wrap from the edited row must leave the rows a full wrap gives.
TEST_P(RowLayoutEditTest, UpdateAfterAnEditEqualsAFullWrap) {
  const TAdvances Advances = TestAdvances();
  std::mt19937 Random(11);
  const std::u16string& Alphabet = GetParam().Alphabet;
  TTextStore Text;
  TRowLayout Layout(Text, Advances);
  Layout.Rebuild(9 * 64);
  for (int Round = 0; Round < 600; ++Round) {
    const std::ptrdiff_t Pos = std::ptrdiff_t(Random() % (Text.Size() + 1));
    std::ptrdiff_t Removed = 0;
    std::u16string Piece;
    if (Random() % 3 == 0) {
      Removed = std::min<std::ptrdiff_t>(Random() % 12, Text.Size() - Pos);
    }
    const auto Length = Random() % 15;
    for (unsigned Index = 0; Index < Length; ++Index) {
      Piece += Alphabet[Random() % Alphabet.size()];
    }
    // Keep surrogate pairs whole: an edit never lands inside one.
    if (Pos > 0 && Pos < Text.Size() && Text.At(Pos) >= 0xDC00 && Text.At(Pos) < 0xE000) continue;
    const std::ptrdiff_t End = Pos + Removed;
    if (End > 0 && End < Text.Size() && Text.At(End) >= 0xDC00 && Text.At(End) < 0xE000) continue;
    Text.Erase(Pos, Removed);
    Text.Insert(Pos, Piece);
    Layout.Update(Pos, Removed, std::ptrdiff_t(Piece.size()));

    TRowLayout Fresh(Text, Advances);
    Fresh.Rebuild(9 * 64);
    ASSERT_EQ(RowsOf(Text, Layout), RowsOf(Text, Fresh)) << "round " << Round;
  }
}

INSTANTIATE_TEST_SUITE_P(Edits, RowLayoutEditTest, ::testing::ValuesIn(kEditCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Bincoder

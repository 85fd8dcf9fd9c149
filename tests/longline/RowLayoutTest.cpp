#include <gtest/gtest.h>

#include <random>

#include "ui/longline/RowLayout.h"

namespace Bincoder {
namespace {

// One unit per character, two for "W", for the Cyrillic "Я" and for a pair's code point, so
// that rows are counted in characters.
TAdvances TestAdvances() {
  return TAdvances([](char32_t CodePoint) {
    return CodePoint == U'W' || CodePoint == 0x42F || CodePoint >= 0x10000 ? 128 : 64;
  });
}

std::u16string EveryCyrillicLetter() {
  std::u16string Text;
  for (char16_t Letter = 0x400; Letter < 0x460; ++Letter) Text += Letter;
  return Text;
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
    // Each letter is measured by its own value: the wide one shortens its row and the next.
    {"EveryCyrillicLetter",
     EveryCyrillicLetter(),
     8,
     {u"\u0400\u0401\u0402\u0403\u0404\u0405\u0406\u0407",
      u"\u0408\u0409\u040a\u040b\u040c\u040d\u040e\u040f",
      u"\u0410\u0411\u0412\u0413\u0414\u0415\u0416\u0417",
      u"\u0418\u0419\u041a\u041b\u041c\u041d\u041e\u041f",
      u"\u0420\u0421\u0422\u0423\u0424\u0425\u0426\u0427",
      u"\u0428\u0429\u042a\u042b\u042c\u042d\u042e", u"\u042f\u0430\u0431\u0432\u0433\u0434\u0435",
      u"\u0436\u0437\u0438\u0439\u043a\u043b\u043c\u043d",
      u"\u043e\u043f\u0440\u0441\u0442\u0443\u0444\u0445",
      u"\u0446\u0447\u0448\u0449\u044a\u044b\u044c\u044d",
      u"\u044e\u044f\u0450\u0451\u0452\u0453\u0454\u0455",
      u"\u0456\u0457\u0458\u0459\u045a\u045b\u045c\u045d", u"\u045e\u045f"}},
    // The first and the last pair of the surrogate range, and one between, each one wide character.
    {"PairsAcrossTheWholeRange",
     u"\U00010000\U0010FFFFa\U0001F600b",
     3,
     {u"\U00010000", u"\U0010FFFFa", u"\U0001F600b"}},
    {"LoneHighSurrogateAtARowEnd",
     u"ab\xD83D"
     u"cd",
     3,
     {u"ab\xD83D", u"cd"}},
    // A run of equal rows after a row of its own: each position's row is found by the run.
    {"EqualRowsAfterABreak",
     u"ab\n0101010101010101",
     5,
     {u"ab", u"01010", u"10101", u"01010", u"1"}},
    {"LoneHighSurrogateAtTheTextEnd", u"ab\xD83D", 3, {u"ab\xD83D"}},
    {"LoneHighSurrogateBeforeABreak",
     u"ab\xD83D"
     u"\ncd",
     3,
     {u"ab\xD83D", u"cd"}},
};

class RowLayoutWrapTest : public ::testing::TestWithParam<TWrapCase> {};

TEST_P(RowLayoutWrapTest, BreaksRowsWhereExpected) {
  const TAdvances Advances = TestAdvances();
  TTextStore Text(TTextChunk(GetParam().Text));
  TRowLayout Layout(Text, Advances);
  Layout.Rebuild(GetParam().Columns * 64);
  EXPECT_EQ(RowsOf(Text, Layout), GetParam().Rows);
  for (std::ptrdiff_t Row = 0; Row < Layout.RowCount(); ++Row) {
    for (std::ptrdiff_t Pos = Layout.RowStart(Row); Pos < Layout.RowEnd(Row); ++Pos) {
      EXPECT_EQ(Layout.RowOf(Pos), Row) << "at " << Pos;
    }
  }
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

struct TFastPathCase {
  const char* Name;
  std::ptrdiff_t Size;
  std::ptrdiff_t Pos;
  std::ptrdiff_t Removed;
  std::u16string Piece;
};

// Digit texts of 1000 and 999 characters have a short and a full last row; nine per row.
const TFastPathCase kFastPathCases[] = {
    {"WideLetterAtTheStart", 1000, 0, 0, u"W"},
    {"WideLetterInTheMiddle", 1000, 500, 0, u"W"},
    {"WideLetterAtARowStart", 1000, 450, 0, u"W"},
    {"WideLetterAtTheEnd", 1000, 1000, 0, u"W"},
    {"WideLetterAtTheEndOfAFullLastRow", 999, 999, 0, u"W"},
    {"WideLetterInTheFullLastRow", 999, 995, 0, u"W"},
    // A row of the same width as the one it pushes on: the later rows are the old ones, moved.
    {"WideRowBeforeAFullLastRow", 999, 450, 0, u"W0110011"},
    {"WideLetterInTheOnlyRow", 9, 4, 0, u"W"},
    {"BreakInTheMiddle", 1000, 500, 0, u"\n"},
    {"BlankInTheMiddle", 1000, 500, 0, u" "},
    {"CyrillicWord", 1000, 500, 0, u"\u0436\u042f\u0430"},
    {"PairAtTheEnd", 1000, 1000, 0, u"\U0001F600"},
    {"ProseInPlaceOfRows", 1000, 300, 40, u"ab cd\nef gh W"},
    {"ProseInPlaceOfTheLastRows", 999, 980, 19, u"ab cd"},
};

class RowLayoutFastPathTest : public ::testing::TestWithParam<TFastPathCase> {
 protected:
  void Edit(std::ptrdiff_t Pos, std::ptrdiff_t Removed, const std::u16string& Piece) {
    Text.Erase(Pos, Removed);
    Text.Insert(Pos, Piece);
    Layout.Update(Pos, Removed, std::ptrdiff_t(Piece.size()));
    TRowLayout Fresh(Text, Advances);
    Fresh.Rebuild(Width);
    ASSERT_EQ(RowsOf(Text, Layout), RowsOf(Text, Fresh));
    ASSERT_EQ(Layout.IsUniform(), Fresh.IsUniform());
  }

  static constexpr std::int32_t Width = 9 * 64 + 30;
  const TAdvances Advances = TestAdvances();
  TTextStore Text;
  TRowLayout Layout{Text, Advances};
};

// An edit that takes a digit string off the arithmetic rows and one that brings it back, with
// edits in between on the table made from those rows.
TEST_P(RowLayoutFastPathTest, LeavingAndReenteringTheDigitRowsEqualsAFullWrap) {
  const TFastPathCase& Case = GetParam();
  std::string Digits;
  for (std::ptrdiff_t Index = 0; Index < Case.Size; ++Index) Digits += "0110"[Index % 4];
  Text = TTextStore(TTextChunk(Digits));
  Layout.Rebuild(Width);
  ASSERT_TRUE(Layout.IsUniform());
  const std::u16string Removed = Text.ExtractUtf16(Case.Pos, Case.Removed);
  const auto Inserted = std::ptrdiff_t(Case.Piece.size());

  ASSERT_NO_FATAL_FAILURE(Edit(Case.Pos, Case.Removed, Case.Piece));
  EXPECT_FALSE(Layout.IsUniform());
  const std::ptrdiff_t After = Case.Pos + Inserted;
  ASSERT_NO_FATAL_FAILURE(Edit(After, 0, u"1"));
  ASSERT_NO_FATAL_FAILURE(Edit(After, 1, u""));
  ASSERT_NO_FATAL_FAILURE(Edit(0, 0, u"0"));
  ASSERT_NO_FATAL_FAILURE(Edit(0, 1, u""));
  ASSERT_NO_FATAL_FAILURE(Edit(Case.Pos, Inserted, Removed));
  EXPECT_TRUE(Layout.IsUniform());
  EXPECT_EQ(Text.ExtractUtf16(0, Text.Size()), std::u16string(Digits.begin(), Digits.end()));
}

INSTANTIATE_TEST_SUITE_P(Edits, RowLayoutFastPathTest, ::testing::ValuesIn(kFastPathCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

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

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTextLayout>
#include <cmath>
#include <functional>
#include <random>

#include "ui/longline/layout/RowLayout.h"

namespace Bincoder {
namespace {

// The application's font without kerning, as the view and the window's rich box use it, and
// widths counted in its digits.
struct TFontRows {
  QFont Font = Unkerned();
  static QFont Unkerned() {
    QFont Font;
    Font.setKerning(false);
    return Font;
  }
  TAdvances Advances = TAdvances::Of(Font);
  TRowBreaker Breaker{Font};
  std::int32_t Digits(double Count) const {
    return std::int32_t(std::lround(Count * Advances.OfByte('0')));
  }
};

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

// The rows of a QTextLayout of each whole paragraph of Text at Width (1/64 pixel), with the
// options of a QTextEdit's document: what the rows of the view stand in for.
std::vector<std::u16string> QtRowsOf(const std::u16string& Text, std::int32_t Width) {
  std::vector<std::u16string> Rows;
  const QString All = QString::fromStdU16String(Text);
  for (const QString& Paragraph : All.split(u'\n')) {
    QTextLayout Layout(Paragraph, TFontRows::Unkerned());
    Layout.setTextOption(TRowBreaker::Options());
    Layout.beginLayout();
    for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
      Line.setLineWidth(Width / 64.0);
    }
    Layout.endLayout();
    for (int Index = 0; Index < Layout.lineCount(); ++Index) {
      const QTextLine Line = Layout.lineAt(Index);
      Rows.push_back(Paragraph.mid(Line.textStart(), Line.textLength()).toStdU16String());
    }
  }
  return Rows;
}

std::u16string Repeated(const std::u16string& Piece, std::size_t Size) {
  std::u16string Text;
  while (Text.size() < Size) Text += Piece;
  return Text;
}

struct TWrapCase {
  const char* Name;
  std::u16string Text;
};

const TWrapCase kWrapCases[] = {
    {"Empty", u""},
    {"BetweenWords", u"ab cd ef gh ij kl mn op"},
    {"AnywhereWithoutBlanks", u"0101010101011abcdefghijklmnopqrstuvwxyz0101010101011"},
    {"LongWordAfterShortOne", u"ab 0123456789012345678901234567890123456789"},
    {"BlanksHangPastTheEdge", u"abcde          fg   hijkl                              mn"},
    {"BlanksThenBreak", u"abcde                    \nfg"},
    {"AfterEveryBreak", u"ab\n\ncd\n"},
    {"CyrillicProse",
     u"В начале было "
     u"слово, и слово "
     u"было у Бога; «так "
     u"сказал» — и ушёл."},
    {"Hyphens", u"well-known self-evident state-of-the-art x-1 co-operate re-entry-level"},
    {"Slashes", u"http://example/path/to/some/where and/or either/or/neither/nor"},
    {"ZeroWidthSpaces", u"abcdefgh​ijklmnop​qrstuvwx​yzabcdef​ghij"},
    {"Tabs", u"a\tbcd\tefgh\t\tij\tk lm\tnopqrstu\tv"},
    {"Arabic",
     u"مرحبا بكم في "
     u"العالم abc كيف "
     u"حالك اليوم 123 شكرا"},
    {"Hebrew",
     u"שלום עולם, מה "
     u"שלומך? hello טוב תודה "
     u"רבה"},
    {"CombiningMarks",
     u"éééééé äöü "
     u"क्षि नमस्ते "
     u"각각"},
    {"EmojiAndAstral",
     u"😀😀😀 👩‍💻 "
     u"👍🏽 🇩🇪🇫🇷 "
     u"𝔸𝔹𝔻𝔼 ab😀cd"},
    {"LoneHighSurrogate",
     u"ab\xD83D"
     u"cd ab\xD83D\ncd ab\xD83D"},
    {"EveryCyrillicLetter", EveryCyrillicLetter()},
    {"PairsAcrossTheWholeRange", u"\U00010000\U0010FFFFa\U0001F600b"},
    {"EqualRowsAfterABreak", u"ab\n0101010101010101010101010101010101010101010101010101"},
    {"DigitsBetweenProse", u"one two 01101001101001011010011010010110 three four five"},
    // Longer than the stretch laid out at once: rows across the cuts.
    {"LongCyrillicProse", Repeated(u"слово было-у "
                                   u"Бога, так/сказал "
                                   u"идёт дождь. ",
                                   9000)},
    {"LongWordLongerThanTheStretch", Repeated(u"abcdefghijж", 6000) + u" end"},
    {"LongMixedScripts", Repeated(u"مرحبا word שלום\tжа "
                                  u"😀x é ",
                                  7000)},
};

// Widths in digits: a narrow box, where words break anywhere, and screen widths, one of them
// between two pixels.
const double kWidths[] = {0.5, 5, 9, 23.5, 84};

class RowLayoutWrapTest : public ::testing::TestWithParam<TWrapCase> {};

TEST_P(RowLayoutWrapTest, BreaksRowsAsQtLaysOutTheWholeParagraph) {
  const TFontRows Font;
  TTextStore Text(TTextChunk(GetParam().Text));
  for (const double Columns : kWidths) {
    TRowLayout Layout(Text, Font.Advances, Font.Breaker);
    Layout.Rebuild(Font.Digits(Columns));
    ASSERT_EQ(RowsOf(Text, Layout), QtRowsOf(GetParam().Text, Font.Digits(Columns)))
        << Columns << " digits wide";
    for (std::ptrdiff_t Row = 0; Row < Layout.RowCount(); ++Row) {
      for (std::ptrdiff_t Pos = Layout.RowStart(Row); Pos < Layout.RowEnd(Row); ++Pos) {
        ASSERT_EQ(Layout.RowOf(Pos), Row) << "at " << Pos;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Wrap, RowLayoutWrapTest, ::testing::ValuesIn(kWrapCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The row starts of the whole text, wrapped to its end by a request for its last position, as
// Ctrl+End asks.
std::vector<std::ptrdiff_t> StartsOf(const TTextStore& Text, const TRowLayout& Layout) {
  Layout.RowOf(Text.Size());
  EXPECT_TRUE(Layout.IsComplete());
  std::vector<std::ptrdiff_t> Starts;
  for (std::ptrdiff_t Row = 0; Row < Layout.RowCount(); ++Row) {
    Starts.push_back(Layout.RowStart(Row));
  }
  return Starts;
}

std::u16string Times(const std::u16string& Piece, std::size_t Count) {
  std::u16string Text;
  for (std::size_t Index = 0; Index < Count; ++Index) Text += Piece;
  return Text;
}

// Texts of a few thousand characters from the cases above, and texts made so that rows wrapped
// from a chunk's own start fall in step with the text's late or never. Rows of words of one
// length, as many words a row: a chunk that starts a word or two off stays off for good.
std::vector<TWrapCase> FarWrapCases() {
  std::vector<TWrapCase> Cases;
  for (const TWrapCase& Case : kWrapCases) {
    if (Case.Text.empty()) continue;
    Cases.push_back({Case.Name, Case.Text.size() > 8000 ? Case.Text.substr(0, 6000)
                                                        : Repeated(Case.Text, 8000)});
  }
  Cases.push_back({"NeverInStep", Repeated(u"abcd ", 12000)});
  // The long word breaks every wrap at its start: all fall in step there.
  Cases.push_back(
      {"InStepAfterALongWord", Repeated(Times(u"abcd ", 300) + Times(u"x", 300) + u" ", 12000)});
  Cases.push_back({"InStepAfterALineBreak", Repeated(Times(u"abcd ", 300) + u"\n", 12000)});
  // Digits among words: the rows in them follow by arithmetic, on the threads too, and long
  // stretches of them reach past a chunk's text.
  Cases.push_back({"DigitRunsAmongWords", Repeated(u"слово и ещё " + Times(u"0110", 700) +
                                                       u" слово " + Times(u"10", 9) + u" ",
                                                   12000)});
  // Words of many scripts in an order of their own: the blanks and marks at a stretch's start
  // take their script and direction from what comes before them, so that rows depend on where
  // the stretch laid out begins, and rows from a chunk's start may part from the text's after
  // they met.
  const std::u16string Words[] = {u"Съешь ",
                                  u"же — ",
                                  u"well-known/self-made, ",
                                  u"مرحبا ",
                                  u"بكم ",
                                  u"في ",
                                  u"العالم, ",
                                  u"שלום ",
                                  u"עולם; ",
                                  u"e\u0301t\u00e9\u0301 ",
                                  u"\U0001F600\U0001F44D\U0001F3FD ",
                                  u"नमस्ते ",
                                  u"日本語の文章\tcafé. "};
  std::u16string Mixed;
  std::minstd_rand Random(3);
  while (Mixed.size() < 60000) Mixed += Words[Random() % std::size(Words)];
  Cases.push_back({"ManyScriptsInAnOrderOfTheirOwn", Mixed});
  return Cases;
}

// A chunk size to each kind of place: chunks shorter than a row, of a few rows, and of many.
const std::ptrdiff_t kChunks[] = {61, 700, 5000};
const double kFarWidths[] = {0.5, 9, 23.5, 84};

class RowLayoutFarWrapTest : public ::testing::TestWithParam<TWrapCase> {};

// The first row where two lists of row starts part, for a message that shows where.
std::string FirstDifference(const std::vector<std::ptrdiff_t>& Got,
                            const std::vector<std::ptrdiff_t>& Expected) {
  const auto [At, Other] = std::mismatch(Got.begin(), Got.end(), Expected.begin(), Expected.end());
  if (At == Got.end() && Other == Expected.end()) return "none";
  return "row " + std::to_string(At - Got.begin()) + " starts at " +
         (At == Got.end() ? "none" : std::to_string(*At)) + ", not at " +
         (Other == Expected.end() ? "none" : std::to_string(*Other));
}

// The wrap on threads, chunk by chunk, gives the rows of the wrap on one thread. The text starts
// after the rows wrapped when it comes in (one line break each), so that the far wrap takes it
// all.
TEST_P(RowLayoutFarWrapTest, GivesTheRowsOfTheWrapOnOneThread) {
  const TFontRows Font;
  TTextStore Text(TTextChunk(std::u16string(256, u'\n') + GetParam().Text));
  for (const double Columns : kFarWidths) {
    TRowLayout Alone(Text, Font.Advances, Font.Breaker);
    Alone.SetParallel({1, 0, 0});
    Alone.Rebuild(Font.Digits(Columns));
    const std::vector<std::ptrdiff_t> Expected = StartsOf(Text, Alone);
    for (const std::ptrdiff_t Chunk : kChunks) {
      const TRowBreaker Breaker(Font.Font);
      TRowLayout Layout(Text, Font.Advances, Breaker);
      Layout.SetParallel({3, Chunk, 0});
      Layout.Rebuild(Font.Digits(Columns));
      const std::vector<std::ptrdiff_t> ToTheEnd = StartsOf(Text, Layout);
      ASSERT_TRUE(ToTheEnd == Expected) << FirstDifference(ToTheEnd, Expected) << ", " << Columns
                                        << " digits wide, chunks of " << Chunk;
      // A far row asked for first, as the scroll bar's end does, then the rest.
      Layout.Rebuild(Font.Digits(Columns));
      Layout.RowStart(Layout.RowCount() * 2 / 3);
      const std::vector<std::ptrdiff_t> FromAFarRow = StartsOf(Text, Layout);
      ASSERT_TRUE(FromAFarRow == Expected) << FirstDifference(FromAFarRow, Expected) << ", "
                                           << Columns << " digits wide, chunks of " << Chunk;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Far, RowLayoutFarWrapTest, ::testing::ValuesIn(FarWrapCases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// An edit while the rows are wrapped only part of the way: before the rows wrapped so far, and
// after them among rows the threads found ahead for the text before the edit. The rows not yet
// wrapped move with the text, and rows found for the old text are not taken for the new.
TEST(RowLayoutTest, EditsBeforeTheWrapIsCompleteWrapTheEditedText) {
  const TFontRows Font;
  const std::u16string Prose =
      Repeated(u"ab cd-ef gh/ij klm nopq\n", 200) + Repeated(u"abcd ", 40000);
  for (const std::size_t Threads : {1, 3}) {
    for (const double Place : {0.02, 0.3, 0.8}) {
      TTextStore Text{TTextChunk(Prose)};
      const TRowBreaker Breaker(Font.Font);
      TRowLayout Layout(Text, Font.Advances, Breaker);
      Layout.SetParallel({Threads, 700, 0});
      Layout.Rebuild(Font.Digits(23.5));
      Layout.RowStart(Layout.RowCount() / 2);
      ASSERT_FALSE(Layout.IsComplete());
      const auto Pos = std::ptrdiff_t(double(Text.Size()) * Place);
      Text.Insert(Pos, u"x");
      Layout.Update(Pos, 0, 1);
      TRowLayout Alone(Text, Font.Advances, Font.Breaker);
      Alone.SetParallel({1, 0, 0});
      Alone.Rebuild(Font.Digits(23.5));
      const std::vector<std::ptrdiff_t> Got = StartsOf(Text, Layout);
      const std::vector<std::ptrdiff_t> Expected = StartsOf(Text, Alone);
      ASSERT_TRUE(Got == Expected) << FirstDifference(Got, Expected) << ", an edit at " << Pos
                                   << ", " << Threads << " threads";
    }
  }
}

// The point of the chunks: the rows of prose come from the threads, and the calling thread lays
// out little more than where the chunks join. Words in an order of their own, as in prose: rows
// of a sentence repeated may never fall in step.
TEST(RowLayoutTest, FarWrapLeavesLittleLayoutToTheCallingThread) {
  const TFontRows Font;
  // Rows of characters from a fallback font are wrapped on the calling thread alone.
  const QFontMetrics Metrics(Font.Font);
  for (const char16_t Char : std::u16string_view(u"Съешьжеёюя—")) {
    if (!Metrics.inFont(QChar(Char))) GTEST_SKIP() << "the font has no Cyrillic";
  }
  const std::u16string Words[] = {
      u"Съешь ", u"же ",    u"ещё ",   u"этих ",      u"мягких ", u"булок, ", u"французских ",
      u"да ",    u"выпей ", u"чаю — ", u"по-моему, ", u"это ",    u"вкусно/", u"полезно. "};
  std::u16string Prose;
  std::minstd_rand Random(7);
  while (Prose.size() < 400000) Prose += Words[Random() % std::size(Words)];
  TTextStore Text{TTextChunk(Prose)};
  TRowLayout Layout(Text, Font.Advances, Font.Breaker);
  Layout.SetParallel({2, 0, 1 << 16});
  Layout.Rebuild(Font.Digits(84));
  const std::ptrdiff_t Before = Font.Breaker.LaidOut();
  Layout.RowOf(Text.Size());
  EXPECT_TRUE(Layout.IsComplete());
  EXPECT_LT(Font.Breaker.LaidOut() - Before, Text.Size() / 10);
}

// A digit string takes the arithmetic path: its rows must be those the general wrap gives.
TEST(RowLayoutTest, DigitRowsByArithmeticMatchTheGeneralWrap) {
  const TFontRows Font;
  // Widths of the box a pixel or so apart, whole and fractional numbers of digits among them.
  std::vector<std::int32_t> Widths{Font.Digits(7.4), Font.Digits(84)};
  for (std::int32_t Width = 64 * 5; Width < 64 * 800; Width += 64 * 3 + 17) Widths.push_back(Width);
  for (const std::int32_t Width : Widths) {
    for (const std::ptrdiff_t Size : {0, 1, 7, 21, 22, 1000, 5000}) {
      std::string Digits;
      for (std::ptrdiff_t Index = 0; Index < Size; ++Index)
        Digits += "0110100110010110"[Index % 16];
      TTextStore Text(Digits);
      TRowLayout Layout(Text, Font.Advances, Font.Breaker);
      Layout.Rebuild(Width);
      ASSERT_EQ(Layout.IsUniform(), Size > 0);
      std::vector<std::ptrdiff_t> General{0};
      for (auto Next = Layout.NextRowStart(0); Next; Next = Layout.NextRowStart(*Next)) {
        General.push_back(*Next);
      }
      ASSERT_EQ(Layout.RowCount(), std::ptrdiff_t(General.size())) << Size << " at " << Width;
      for (std::ptrdiff_t Row = 0; Row < Layout.RowCount(); ++Row) {
        ASSERT_EQ(Layout.RowStart(Row), General[Row]) << Width;
      }
      EXPECT_EQ(Layout.RowOf(Size), Layout.RowCount() - 1);
    }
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
    const TRowBreaker FreshBreaker(Font.Font);
    TRowLayout Fresh(Text, Font.Advances, FreshBreaker);
    Fresh.Rebuild(Width);
    ASSERT_EQ(RowsOf(Text, Layout), RowsOf(Text, Fresh));
    ASSERT_EQ(Layout.IsUniform(), Fresh.IsUniform());
  }

  const TFontRows Font;
  const std::int32_t Width = Font.Digits(9.4);
  TTextStore Text;
  TRowLayout Layout{Text, Font.Advances, Font.Breaker};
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
  const TFontRows Font;
  std::mt19937 Random(11);
  // The alphabet's code points: a pair goes in whole.
  std::vector<std::u16string> Letters;
  for (const char16_t Unit : GetParam().Alphabet) {
    if (IsLowSurrogate(Unit)) {
      Letters.back() += Unit;
    } else {
      Letters.emplace_back(1, Unit);
    }
  }
  TTextStore Text;
  TRowLayout Layout(Text, Font.Advances, Font.Breaker);
  Layout.Rebuild(Font.Digits(9));
  for (int Round = 0; Round < 600; ++Round) {
    const std::ptrdiff_t Pos = std::ptrdiff_t(Random() % (Text.Size() + 1));
    std::ptrdiff_t Removed = 0;
    std::u16string Piece;
    if (Random() % 3 == 0) {
      Removed = std::min<std::ptrdiff_t>(Random() % 12, Text.Size() - Pos);
    }
    const auto Length = Random() % 15;
    for (unsigned Index = 0; Index < Length; ++Index) {
      Piece += Letters[Random() % Letters.size()];
    }
    // Keep surrogate pairs whole: an edit never lands inside one.
    if (Pos > 0 && Pos < Text.Size() && Text.At(Pos) >= 0xDC00 && Text.At(Pos) < 0xE000) continue;
    const std::ptrdiff_t End = Pos + Removed;
    if (End > 0 && End < Text.Size() && Text.At(End) >= 0xDC00 && Text.At(End) < 0xE000) continue;
    Text.Erase(Pos, Removed);
    Text.Insert(Pos, Piece);
    Layout.Update(Pos, Removed, std::ptrdiff_t(Piece.size()));

    const TRowBreaker FreshBreaker(Font.Font);
    TRowLayout Fresh(Text, Font.Advances, FreshBreaker);
    Fresh.Rebuild(Font.Digits(9));
    ASSERT_EQ(RowsOf(Text, Layout), RowsOf(Text, Fresh)) << "round " << Round;
  }
}

// Edits in regular prose, whose rows shift for the whole line (four words fill a row exactly): the
// rows far from the edit are left to be wrapped again, and must come out as a full wrap gives.
TEST(RowLayoutTest, RowsLeftAfterAnEditAreWrappedAgainAsAFullWrapGivesThem) {
  const TFontRows Font;
  TTextStore Text(TTextChunk(Repeated(u"abcd ", 40000)));
  const auto Width =
      std::int32_t(
          QFontMetricsF(Font.Font).horizontalAdvance(QStringLiteral("abcd abcd abcd abcd")) * 64) +
      2;
  TRowLayout Layout(Text, Font.Advances, Font.Breaker);
  Layout.Rebuild(Width);
  std::mt19937 Random(5);
  bool LeftSome = false;
  for (int Round = 0; Round < 8; ++Round) {
    Layout.RowOf(Text.Size());
    ASSERT_TRUE(Layout.IsComplete());
    const std::ptrdiff_t Pos = std::ptrdiff_t(Random() % std::size_t(Text.Size()));
    Text.Insert(Pos, u"x");
    Layout.Update(Pos, 0, 1);
    LeftSome = LeftSome || !Layout.IsComplete();
    const TRowBreaker FreshBreaker(Font.Font);
    TRowLayout Fresh(Text, Font.Advances, FreshBreaker);
    Fresh.Rebuild(Width);
    ASSERT_EQ(RowsOf(Text, Layout), RowsOf(Text, Fresh)) << "round " << Round;
  }
  EXPECT_TRUE(LeftSome);
}

struct TBusyCase {
  const char* Name;
  // Asks Layout, whose text is Size characters long, for a row or a position.
  std::function<void(const TRowLayout& Layout, std::ptrdiff_t Size)> Ask;
  bool Busy;
};

const TBusyCase kBusyCases[] = {
    {"RowsOnScreen", [](const TRowLayout& Layout, std::ptrdiff_t) { Layout.RowEnd(40); }, false},
    {"PositionNearTheWrappedRows",
     [](const TRowLayout& Layout, std::ptrdiff_t) { Layout.RowOf(20000); }, false},
    {"BackgroundSlice", [](const TRowLayout& Layout, std::ptrdiff_t) { Layout.Grow(8); }, false},
    {"TheTextsEnd", [](const TRowLayout& Layout, std::ptrdiff_t Size) { Layout.RowOf(Size); },
     true},
    {"PositionFarAhead",
     [](const TRowLayout& Layout, std::ptrdiff_t Size) { Layout.RowOf(Size / 2); }, true},
    {"TheLastRow",
     [](const TRowLayout& Layout, std::ptrdiff_t) { Layout.RowStart(Layout.RowCount() - 1); },
     true},
    {"RowFarAhead",
     [](const TRowLayout& Layout, std::ptrdiff_t) { Layout.RowStart(Layout.RowCount() / 3); },
     true},
};

class RowLayoutBusyTest : public ::testing::TestWithParam<TBusyCase> {};

// A jump far past the rows wrapped so far wraps them at once, which in a long text takes long
// enough to be noticed: the layout tells so around that wrap, and around no short one.
TEST_P(RowLayoutBusyTest, TellsAroundALongWrapOnDemandOnly) {
  const TFontRows Font;
  TTextStore Text(TTextChunk(Repeated(u"слово было-у Бога, так/сказал идёт дождь. ", 400000)));
  TRowLayout Layout(Text, Font.Advances, Font.Breaker);
  std::vector<bool> Told;
  Layout.SetBusy([&](bool On) { Told.push_back(On); });
  Layout.Rebuild(Font.Digits(40));
  ASSERT_FALSE(Layout.IsComplete());
  GetParam().Ask(Layout, Text.Size());
  const std::vector<bool> Expected =
      GetParam().Busy ? std::vector<bool>{true, false} : std::vector<bool>{};
  EXPECT_EQ(Told, Expected);
}

INSTANTIATE_TEST_SUITE_P(Jumps, RowLayoutBusyTest, ::testing::ValuesIn(kBusyCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

INSTANTIATE_TEST_SUITE_P(Edits, RowLayoutEditTest, ::testing::ValuesIn(kEditCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Bincoder

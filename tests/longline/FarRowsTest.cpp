#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ui/longline/LongLineView.h"
#include "ui/longline/layout/RowLayout.h"

namespace Bincoder {
namespace {

// Rows far into a long paragraph, shown before the rows before them are wrapped, against the rows
// of the whole text wrapped from its start on one thread.

QFont Unkerned() {
  QFont Font;
  Font.setKerning(false);
  return Font;
}

// Words in an order of their own, Size characters or a word more: text that repeats one sentence
// wraps into rows that repeat too, which real text does not.
std::u16string WordsOf(const std::vector<std::u16string>& Words, std::size_t Size, unsigned Seed) {
  std::u16string Text;
  std::minstd_rand Random(Seed);
  while (Text.size() < Size) Text += Words[Random() % Words.size()];
  return Text;
}

// Exact when the far rows are shown at once: where the text lays out alike wherever a stretch of
// it begins. Elsewhere the rows before are wrapped first, as the rich box's rows.
struct TFarCase {
  const char* Name;
  bool Exact;
  std::vector<std::u16string> Words;
};

const TFarCase kFarCases[] = {
    {"CyrillicProse",
     true,
     {u"Съешь ", u"же ", u"ещё ", u"этих ", u"мягких ", u"французских ", u"булок, ", u"да ",
      u"выпей ", u"чаю — ", u"по-моему, ", u"это ", u"вкусно/полезно. "}},
    {"MixedScripts",
     false,
     {u"Съешь ", u"же — ", u"well-known/self-made, ", u"مرحبا ", u"بكم ", u"في ", u"العالم, ",
      u"שלום ", u"עולם; ", u"e\u0301t\u00e9\u0301 ", u"\U0001F600\U0001F44D\U0001F3FD ", u"नमस्ते ",
      u"日本語の文章\tcafé. "}},
    {"RightToLeft",
     false,
     {u"שלום ", u"עולם, ", u"מה ", u"שלומך? ", u"טוב ", u"תודה ", u"רבה. ", u"مرحبا ", u"بكم ",
      u"في ", u"العالم ", u"كيف ", u"حالك ", u"(اليوم) ", u"123 "}},
    {"DigitRunsAmongWords",
     true,
     {u"слово ", u"и ", u"ещё ", u"01101001101001011010011010010110100110 ", u"такое. "}},
};

// The characters of each text, far more than a request wraps on demand.
constexpr std::size_t kTextSize = 300000;

class FarRowsTest : public ::testing::TestWithParam<TFarCase> {
 protected:
  FarRowsTest() : Text(TTextChunk(WordsOf(GetParam().Words, kTextSize, 7))) {}

  // The row starts of the whole text at Width, wrapped from its start on one thread.
  std::vector<std::ptrdiff_t> ExpectedStarts(std::int32_t Width) const {
    return TRowLayout::StartsOfWhole(Text, Advances, Font, Width);
  }

  // The rows of Layout from First to Last are rows of the text, each starting where the one
  // before it ends; gives the index in Expected of the first.
  static std::ptrdiff_t CheckRows(const TRowLayout& Layout, std::ptrdiff_t First,
                                  std::ptrdiff_t Last, const std::vector<std::ptrdiff_t>& Expected,
                                  const std::string& Where) {
    const auto Found = std::lower_bound(Expected.begin(), Expected.end(), Layout.RowStart(First));
    EXPECT_TRUE(Found != Expected.end() && *Found == Layout.RowStart(First))
        << Where << ": row " << First << " starts at " << Layout.RowStart(First)
        << ", where no row of the text starts";
    const std::ptrdiff_t Index = Found - Expected.begin();
    for (std::ptrdiff_t Row = First; Row <= Last; ++Row) {
      const std::ptrdiff_t Want = Index + Row - First;
      if (Want >= std::ptrdiff_t(Expected.size())) {
        ADD_FAILURE() << Where << ": row " << Row << " is past the text's last row";
        break;
      }
      if (Layout.RowStart(Row) != Expected[std::size_t(Want)]) {
        ADD_FAILURE() << Where << ": row " << Row << " starts at " << Layout.RowStart(Row)
                      << ", not at " << Expected[std::size_t(Want)];
        break;
      }
    }
    return Index;
  }

  QFont Font = Unkerned();
  TAdvances Advances = TAdvances::Of(Font);
  TTextStore Text;
};

// The end of the text, a row in the middle as the scroll bar asks, and a place three quarters
// in, each asked for first: the rows there are the text's, but only a little of the text before
// them was laid out; then the wrap from the start confirms them and every row is the text's.
TEST_P(FarRowsTest, ShowsTheTextsRowsFarInWithoutWrappingAllBeforeThem) {
  for (const double Pixels : {505.0, 180.0}) {
    const auto Width = std::int32_t(std::lround(Pixels * 64));
    const std::vector<std::ptrdiff_t> Expected = ExpectedStarts(Width);
    const auto ExpectedRows = std::ptrdiff_t(Expected.size());
    const std::string Wide = std::to_string(int(Pixels)) + " px";
    const TRowBreaker Breaker(Font);
    TRowLayout Layout(Text, Advances, Breaker);
    Layout.SetFarRows(true);
    Layout.Rebuild(Width);
    const std::ptrdiff_t Size = Text.Size();

    const bool Exact = GetParam().Exact;
    const std::ptrdiff_t Last = Layout.RowOf(Size);
    EXPECT_EQ(Last, Layout.RowCount() - 1) << Wide << ": the end is not on the last row";
    EXPECT_EQ(Layout.RowEnd(Last), Size);
    EXPECT_EQ(CheckRows(Layout, Last - 40, Last, Expected, "the end, " + Wide), ExpectedRows - 41);
    const std::ptrdiff_t Middle = Layout.RowCount() / 2;
    Layout.RowStart(Middle);
    CheckRows(Layout, Middle - 40, Middle + 40, Expected, "the middle, " + Wide);
    const std::ptrdiff_t Quarter = Layout.RowOf(Size * 3 / 4);
    CheckRows(Layout, Quarter - 40, Quarter + 40, Expected, "three quarters in, " + Wide);
    if (Exact) {
      EXPECT_LT(Breaker.LaidOut(), Size / 3) << Wide << ": the rows before them were wrapped";
      EXPECT_FALSE(Layout.IsComplete());
    }

    // Scrolling up from the far rows wraps them on back, rows of the text all the way.
    for (std::ptrdiff_t Row = Quarter; Row > Quarter - 600; Row -= 7) Layout.RowStart(Row);
    CheckRows(Layout, Quarter - 600, Quarter, Expected, "scrolled up, " + Wide);

    const std::uint64_t Before = Layout.Renumbers();
    const std::ptrdiff_t QuarterStart = Layout.RowStart(Quarter);
    while (!Layout.IsComplete()) Layout.Grow(64);
    EXPECT_EQ(Layout.RowCount(), ExpectedRows) << Wide;
    CheckRows(Layout, 0, Layout.RowCount() - 1, Expected, "wrapped to the end, " + Wide);
    // The rows confirmed at another index than they were shown at are told.
    if (Layout.RowOf(QuarterStart) != Quarter) {
      EXPECT_GT(Layout.Renumbers(), Before) << Wide;
    }
  }
}

// Edits at the end of far rows, inside them and before them leave the rows those of the edited
// text.
TEST_P(FarRowsTest, EditsKeepTheFarRowsTheTexts) {
  const auto Width = std::int32_t(505 * 64);
  const TRowBreaker Breaker(Font);
  TRowLayout Layout(Text, Advances, Breaker);
  Layout.SetFarRows(true);
  Layout.Rebuild(Width);
  Layout.RowOf(Text.Size());
  struct TEdit {
    std::ptrdiff_t Pos;
    std::ptrdiff_t Removed;
    std::u16string Inserted;
  };
  const std::ptrdiff_t Size = Text.Size();
  const TEdit Edits[] = {
      {Size, 0, u"a"},        {Size - 1, 1, u""},      {Size - 300, 0, u"слово и ещё "},
      {Size - 2000, 40, u""}, {Size - 3000, 0, u"\n"}, {100, 0, u"ещё "},
      {Size / 2, 5, u"z"}};
  for (const TEdit& Edit : Edits) {
    Text.Erase(Edit.Pos, Edit.Removed);
    Text.Insert(Edit.Pos, Edit.Inserted);
    Layout.Update(Edit.Pos, Edit.Removed, std::ptrdiff_t(Edit.Inserted.size()));
    const std::string Where = "after an edit at " + std::to_string(Edit.Pos);
    const std::vector<std::ptrdiff_t> Expected = ExpectedStarts(Width);
    const std::ptrdiff_t Row = Layout.RowOf(Edit.Pos + std::ptrdiff_t(Edit.Inserted.size()));
    CheckRows(Layout, std::max<std::ptrdiff_t>(0, Row - 30),
              std::min(Row + 30, Layout.RowCount() - 1), Expected, Where);
    const std::ptrdiff_t Last = Layout.RowOf(Text.Size());
    CheckRows(Layout, Last - 30, Last, Expected, Where + ", at the end");
  }
  while (!Layout.IsComplete()) Layout.Grow(64);
  // Text whose rows depend on where the stretches laid out begin: after an edit before the rows
  // wrapped from the start end, the stretches begin elsewhere than in a wrap of the edited text.
  if (!GetParam().Exact) return;
  const std::vector<std::ptrdiff_t> Expected = ExpectedStarts(Width);
  EXPECT_EQ(Layout.RowCount(), std::ptrdiff_t(Expected.size()));
  CheckRows(Layout, 0, Layout.RowCount() - 1, Expected, "wrapped to the end");
}

INSTANTIATE_TEST_SUITE_P(Texts, FarRowsTest, ::testing::ValuesIn(kFarCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The view: Ctrl+End shows the text's last rows at once, and when the background wrap confirms
// them at their true index, the caret and the rows on screen stay where they were.
TEST(FarRowsViewTest, ConfirmingTheRowsAtTheEndMovesNothingOnScreen) {
  QWidget Window;
  auto* Box = new QVBoxLayout(&Window);
  auto* View = new TLongLineView(&Window);
  Box->addWidget(View);
  Window.resize(505, 489);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  View->setFocus();
  const std::u16string Prose = WordsOf(kFarCases[0].Words, kTextSize, 11);
  View->SetText(Prose);
  QTest::keyClick(View, Qt::Key_End, Qt::ControlModifier);
  const std::ptrdiff_t Shown = View->RowOf(View->Length());
  const auto Seen = [&] {
    std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> Rows;
    const std::ptrdiff_t Top = View->FirstVisibleRow();
    for (std::ptrdiff_t Row = Top; Row <= std::min(Top + View->VisibleRows(), View->RowCount() - 1);
         ++Row) {
      Rows.push_back(View->RowSpan(Row));
    }
    return Rows;
  };
  const auto Before = Seen();
  const QRect Caret = View->CharacterRect(View->CaretPosition());
  ASSERT_EQ(Before.back().second, View->Length()) << "the text's end is not on screen";

  // The true index of the last row: the text wrapped from its start at the view's width, within
  // its margins of 4 pixels.
  const QFont Font = [&] {
    QFont Own = View->font();
    Own.setKerning(false);
    return Own;
  }();
  const TTextStore Text{TTextChunk(Prose)};
  const auto TrueLast =
      std::ptrdiff_t(TRowLayout::StartsOfWhole(Text, TAdvances::Of(Font), Font,
                                               (View->viewport()->width() - 8) * 64)
                         .size() -
                     1);
  // Otherwise confirming them would move nothing, whatever the view did.
  ASSERT_NE(Shown, TrueLast) << "the estimate was right: the text shows no renumbering";

  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return View->RowOf(View->Length()) == TrueLast && View->RowCount() == TrueLast + 1; },
      20000))
      << "the background wrap did not confirm the rows";
  EXPECT_EQ(Seen(), Before);
  EXPECT_EQ(View->CharacterRect(View->CaretPosition()), Caret);
}

}  // namespace
}  // namespace Bincoder

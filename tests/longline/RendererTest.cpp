#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <string>
#include <vector>

#include "tests/longline/Twin.h"

namespace Bincoder {
namespace {

// The view beside a QTextEdit of the same size and text, focused in turn with a steady caret:
// where a place at a row's end shows the caret, and the selection and the caret drawn.
class TRendererTwin : public TTwin {
 protected:
  void OpenBoth() {
    QApplication::setCursorFlashTime(0);
    ASSERT_NO_FATAL_FAILURE(Open());
    // Each with a scroll bar only where its text needs one, so that the rows wrap alike.
    Rich->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window, 15000));
  }
  void CloseBoth() { QApplication::setCursorFlashTime(FlashTime); }

  // Where Row of the rich box's only paragraph starts.
  int RowStart(int Row) const {
    return Rich->document()->begin().layout()->lineAt(Row).textStart();
  }
  // A point on Row of both boxes, left of its text or past the box's right edge.
  QPoint PastRow(int Row, bool Left) const {
    const QTextLine Line = Rich->document()->begin().layout()->lineAt(Row);
    const int Y = 4 + int(Line.y() + Line.height() / 2) - Rich->verticalScrollBar()->value();
    return {Left ? 5 : Rich->viewport()->width() - 3, Y};
  }

  const int FlashTime = QApplication::cursorFlashTime();
};

// A table's test, each case with boxes of its own.
template <class TCase>
class TRendererTest : public ::testing::TestWithParam<TCase>, public TRendererTwin {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenBoth()); }
  void TearDown() override { CloseBoth(); }
};

// One step of a row-end case: a key, or a click past the end of a row.
struct TRowStep {
  Qt::Key Key = Qt::Key_unknown;
  Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
  int ClickRow = -1;
  bool Left = false;
};

TRowStep Press(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
  return {Key, Modifiers};
}
TRowStep ClickPast(int Row, bool Left = false) {
  return {Qt::Key_unknown, Qt::NoModifier, Row, Left};
}

struct TRowEndCase {
  const char* Name;
  QString Text;
  // The caret at first: an offset into a row.
  int Row;
  int Offset;
  std::vector<TRowStep> Steps;
};

using RowEndTest = TRendererTest<TRowEndCase>;

// A place where a row wraps is the next row's start, as in the rich box's paragraph: the caret
// shows there and Home, End, Up and Down go on from that row.
TEST_P(RowEndTest, ShowsTheCaretAndMovesOnAsTheRichBox) {
  const TRowEndCase& Case = GetParam();
  Rich->setPlainText(Case.Text);
  const int Caret = RowStart(Case.Row) + Case.Offset;
  SetBoth(Case.Text, Caret, Caret);
  ASSERT_EQ(Rich->viewport()->size(), View->viewport()->size());
  const auto CaretOf = [](QWidget* Box) {
    return Box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  };
  for (std::size_t Index = 0; Index < Case.Steps.size(); ++Index) {
    const TRowStep& Step = Case.Steps[Index];
    for (QAbstractScrollArea* Box :
         {static_cast<QAbstractScrollArea*>(Rich), static_cast<QAbstractScrollArea*>(View)}) {
      if (Step.ClickRow >= 0) {
        QTest::mouseClick(Box->viewport(), Qt::LeftButton, {}, PastRow(Step.ClickRow, Step.Left));
      } else {
        QTest::keyClick(Box, Step.Key, Step.Modifiers);
      }
    }
    ASSERT_TRUE(Same()) << "after step " << Index + 1;
    ASSERT_EQ(CaretOf(View), CaretOf(Rich)) << "after step " << Index + 1;
  }
}

const QString Digits(3000, '1');
// Words of one direction each, wrapped after a blank.
const QString Hebrew = QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD ").repeated(80);
const QString Prose = QString::fromUtf8("Мир дом ").repeated(60);

const TRowEndCase RowEndCases[] = {
    {"EndOfADigitRow",
     Digits,
     3,
     5,
     {Press(Qt::Key_End), Press(Qt::Key_Home), Press(Qt::Key_Right)}},
    {"ShiftEndOfADigitRow",
     Digits,
     3,
     5,
     {Press(Qt::Key_Home), Press(Qt::Key_End, Qt::ShiftModifier), Press(Qt::Key_Home)}},
    // A character short of the row's end, as QTextLine hits past any line but the last.
    {"ClickPastADigitRow", Digits, 3, 5, {ClickPast(3), Press(Qt::Key_Home), Press(Qt::Key_End)}},
    {"EndAboveThenDown",
     Digits,
     3,
     5,
     {Press(Qt::Key_Up), Press(Qt::Key_End), Press(Qt::Key_Down), Press(Qt::Key_Home)}},
    {"ClickPastARowAfterABlank",
     Prose,
     1,
     2,
     {ClickPast(1), Press(Qt::Key_Down), Press(Qt::Key_End)}},
    // Left of a right-to-left row is past its end, after its blank: the next row's start.
    {"ClickLeftOfARightToLeftRow",
     Hebrew,
     0,
     0,
     {ClickPast(0, true), Press(Qt::Key_Home), Press(Qt::Key_End), Press(Qt::Key_Down),
      Press(Qt::Key_Up)}},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, RowEndTest, ::testing::ValuesIn(RowEndCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// What is drawn: a selection or a caret, in pixels against the rich box's.
struct TPaintCase {
  const char* Name;
  QString Text;
  int Anchor;
  int Caret;
  // Shift+Left after, which selects back from the caret.
  int Back = 0;
};

using PaintTest = TRendererTest<TPaintCase>;

TEST_P(PaintTest, DrawsThePixelsOfTheRichBox) {
  const TPaintCase& Case = GetParam();
  SetBoth(Case.Text, Case.Anchor, Case.Caret);
  for (int Step = 0; Step < Case.Back; ++Step) {
    QTest::keyClick(Rich, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(View, Qt::Key_Left, Qt::ShiftModifier);
  }
  ASSERT_TRUE(Same());
  ASSERT_EQ(Rich->viewport()->size(), View->viewport()->size());
  EXPECT_TRUE(SamePixels());
}

// Wrapped at the blank before a word too long for what is left of the row.
const QString Hanging = QString::fromUtf8("ab ab ab ab ") + QString(90, 'x');

const TPaintCase PaintCases[] = {
    // The blank that the first row hangs is left unselected.
    {"SelectionOverAHangingBlank", Hanging, 0, 20},
    {"SelectionFromInsideARowOverItsBlank", Hanging, 4, 20},
    // The caret inverts the selection under it.
    {"CaretOnTheSelection", QString::fromUtf8("один два три"), 9, 9, 4},
    // A tick at the caret's top shows the direction of the text there.
    {"CaretInLeftToRightTextWithHebrew", QString::fromUtf8("abc \u05E9\u05DC\u05D5\u05DD def"), 1,
     1},
    {"CaretInRightToLeftText", QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD abc"), 2, 2},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, PaintTest, ::testing::ValuesIn(PaintCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Bincoder

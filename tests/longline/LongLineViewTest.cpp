#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "ui/longline/LongLineView.h"

namespace Bincoder {
namespace {

class LongLineViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* Layout = new QVBoxLayout(&Window);
    View = new TLongLineView(&Window);
    Next = new QPushButton("Next", &Window);
    Layout->addWidget(View);
    Layout->addWidget(Next);
    Window.resize(505, 489);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    View->setFocus();
  }

  // Key events that carry their text, as a keyboard layout gives letters that QTest cannot name.
  void Type(const QString& Text) {
    for (const QChar Char : Text) {
      QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(Char));
      QApplication::sendEvent(View, &Press);
    }
  }
  void Key(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(View, Key, Modifiers);
  }
  // The place of Pos on screen, for clicks.
  QPoint PointOf(std::ptrdiff_t Row, int X) const {
    const int RowHeight = QFontMetrics(View->font()).lineSpacing();
    return {X, 4 + int(Row - View->FirstVisibleRow()) * RowHeight + RowHeight / 2};
  }

  QWidget Window;
  TLongLineView* View = nullptr;
  QPushButton* Next = nullptr;
};

TEST_F(LongLineViewTest, ReadsLineBreaksAsCrLf) {
  View->SetPlainText("ab\ncd\r\nef\u2029g");
  EXPECT_EQ(View->Utf16TextCrLf(), u"ab\r\ncd\r\nef\r\ng");
  EXPECT_EQ(View->AsciiTextCrLf(), std::optional<std::string>("ab\r\ncd\r\nef\r\ng"));
  EXPECT_EQ(View->PlainText(), "ab\ncd\nef\ng");
  View->SetPlainText(QString::fromUtf8("\u0436\u00a0x"));
  EXPECT_EQ(View->Utf16TextCrLf(), u"\u0436\u00a0x");
  EXPECT_EQ(View->AsciiTextCrLf(), std::nullopt);
}

TEST_F(LongLineViewTest, UndoesAWholeReplacementInOneStepBothWays) {
  Type("abc");
  View->ReplaceAll(std::string(100000, '0'));
  View->ReplaceAll(std::u16string(u"\u0436\u0436"));
  View->Undo();
  EXPECT_EQ(View->PlainText(), QString(100000, '0'));
  View->Undo();
  EXPECT_EQ(View->PlainText(), "abc");
  View->Redo();
  EXPECT_EQ(View->PlainText(), QString(100000, '0'));
  View->Redo();
  EXPECT_EQ(View->PlainText(), QString::fromUtf8("\u0436\u0436"));
  EXPECT_FALSE(View->CanRedo());
}

TEST_F(LongLineViewTest, TypingIsOneStepAndDeletingKeepsPairsWhole) {
  View->SetText(std::string("0101"));
  Key(Qt::Key_End, Qt::ControlModifier);
  Type("x1");
  Key(Qt::Key_Return);
  EXPECT_EQ(View->PlainText(), "0101x1\n");
  QApplication::clipboard()->setText(QString::fromUcs4(U"\U0001F600"));
  Key(Qt::Key_V, Qt::ControlModifier);
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Home, Qt::ControlModifier);
  Key(Qt::Key_Delete);
  EXPECT_EQ(View->PlainText(), "101x1\n");
  Key(Qt::Key_Z, Qt::ControlModifier);
  Key(Qt::Key_Z, Qt::ControlModifier);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(View->PlainText(), "0101x1\n");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(View->PlainText(), "0101");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(View->PlainText(), "0101");
}

TEST_F(LongLineViewTest, SelectsCopiesCutsAndPastesWithKeys) {
  View->SetText(std::string("0123456789"));
  Key(Qt::Key_Home, Qt::ControlModifier);
  Key(Qt::Key_Right);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(View->SelectedText(), "12");
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "12");
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(View->PlainText(),
            "034567891"
            "2");
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "0345678912");
  Type("z");
  EXPECT_EQ(View->PlainText(), "z");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(View->PlainText(), "0345678912");
}

TEST_F(LongLineViewTest, TabMovesTheFocusOnAndTypesNothing) {
  View->SetText(std::string("01"));
  Key(Qt::Key_Tab);
  EXPECT_TRUE(Next->hasFocus());
  EXPECT_EQ(View->PlainText(), "01");
}

TEST_F(LongLineViewTest, MouseClickPlacesTheCaretAndDragSelects) {
  View->SetText(std::string(1000, '0'));
  const int Digit = QFontMetrics(View->font()).horizontalAdvance('0');
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, PointOf(0, 4 + 3 * Digit + 1));
  EXPECT_EQ(View->CaretPosition(), 3);
  QTest::mousePress(View->viewport(), Qt::LeftButton, {}, PointOf(0, 4 + 2 * Digit + 1));
  QTest::mouseMove(View->viewport(), PointOf(1, 4 + 1));
  QTest::mouseRelease(View->viewport(), Qt::LeftButton, {}, PointOf(1, 4 + 1));
  EXPECT_EQ(View->SelectionStart(), 2);
  // The drag ended at the start of the second row.
  const std::ptrdiff_t End = View->SelectionStart() + View->SelectionLength();
  EXPECT_EQ(View->RowOf(End), 1);
  EXPECT_EQ(View->RowOf(End - 1), 0);
}

// A wrong symbol near the end of a long digit line: the selection lands on it and in view.
TEST_F(LongLineViewTest, ScrollsASelectionNearTheEndOfTenMillionDigitsIntoView) {
  std::string Digits(10'000'000, '1');
  const std::ptrdiff_t Wrong = 10'000'000 - 37;
  Digits[std::size_t(Wrong)] = 'x';
  View->ReplaceAll(std::move(Digits));
  View->SetSelection(0, 0);
  View->SetSelection(Wrong, 1);
  EXPECT_EQ(View->SelectedText(), "x");
  const std::ptrdiff_t Row = View->RowOf(Wrong);
  EXPECT_GT(Row, 10000);
  EXPECT_GE(Row, View->FirstVisibleRow());
  EXPECT_LT(Row, View->FirstVisibleRow() + View->VisibleRows());
  EXPECT_EQ(View->verticalScrollBar()->value(), View->FirstVisibleRow());
}

TEST_F(LongLineViewTest, WheelAndPageKeysScroll) {
  View->SetText(std::string(200000, '0'));
  Key(Qt::Key_Home, Qt::ControlModifier);
  QWheelEvent Wheel(QPointF(50, 50), View->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(View->viewport(), &Wheel);
  EXPECT_GT(View->FirstVisibleRow(), 0);
  Key(Qt::Key_PageDown);
  Key(Qt::Key_PageDown);
  EXPECT_GT(View->CaretPosition(), 0);
  EXPECT_GE(View->RowOf(View->CaretPosition()), View->FirstVisibleRow());
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(View->verticalScrollBar()->value(), View->verticalScrollBar()->maximum());
}

TEST_F(LongLineViewTest, ALetterBeyondLatin1TurnsTheDigitsWideAndBack) {
  View->SetText(std::string(5000, '1'));
  View->SetSelection(2500, 0);
  Type(QString::fromUtf8("\u0436"));
  EXPECT_EQ(View->Length(), 5001);
  EXPECT_EQ(View->PlainText().at(2500), QChar(0x436));
  Key(Qt::Key_Backspace);
  EXPECT_EQ(View->AsciiTextCrLf(), std::optional<std::string>(std::string(5000, '1')));
}

}  // namespace
}  // namespace Bincoder

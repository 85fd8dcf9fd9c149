#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <ostream>
#include <string>

#include "ui/Box.h"

namespace Bincoder {
namespace {

class BoxSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Rich = new TRichBox(&Window);
    Rich->setObjectName("Edit1");
    Rich->setTabChangesFocus(true);
    Rich->setGeometry(8, 8, 505, 489);
    Next = new QPushButton("About", &Window);
    Next->setGeometry(520, 96, 75, 25);
    Switch = new TBox(*Rich);
    Window.resize(610, 536);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Rich->setFocus();
  }

  // The text the box shows, whichever view shows it.
  QString Text() const {
    return Switch->IsLong() ? Switch->Long().PlainText() : Rich->toPlainText();
  }
  // Lets a switch that an edit asked for happen.
  void Settle() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Switch->SwitchPending(); }));
  }
  void Key(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), Key, Modifiers);
    Settle();
  }

  static inline const QString Digits = QString(TBox::LongLine + 1, '1');

  QWidget Window;
  TRichBox* Rich = nullptr;
  QPushButton* Next = nullptr;
  TBox* Switch = nullptr;
};

TEST_F(BoxSwitchTest, AnActionResultPastTheThresholdShowsInTheLongViewInTheBoxsPlace) {
  QTest::keyClicks(Rich, "abc");
  Switch->Replace(Digits.toStdString());
  ASSERT_TRUE(Switch->IsLong());
  EXPECT_TRUE(Switch->Long().isVisible());
  EXPECT_FALSE(Rich->isVisible());
  EXPECT_EQ(Switch->Long().geometry(), QRect(8, 8, 505, 489));
  EXPECT_TRUE(Switch->Long().hasFocus());
  // The rich text never saw the long line.
  EXPECT_EQ(Rich->toPlainText(), "abc");
  EXPECT_EQ(Text(), Digits);
}

// Undo and redo run across both switches, each action one step.
TEST_F(BoxSwitchTest, UndoAndRedoCrossTheSwitchBothWays) {
  QTest::keyClicks(Rich, "abc");
  Switch->Replace(Digits.toStdString());
  Switch->Replace(std::u16string(u"short"));
  ASSERT_FALSE(Switch->IsLong());
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(Switch->IsLong());
  EXPECT_EQ(Text(), Digits);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(Switch->IsLong());
  EXPECT_EQ(Text(), "abc");
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Text(), Digits);
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_FALSE(Switch->IsLong());
  EXPECT_EQ(Text(), "short");
  // A new edit after undo drops what redo had.
  Key(Qt::Key_Z, Qt::ControlModifier);
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_0);
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Text(), Digits + "0");
}

// Undo of an action or a paste that switched views leaves the caret after the text it restores,
// nothing selected, as the rich box's undo does.
TEST_F(BoxSwitchTest, UndoOfASwitchLeavesTheCaretAfterTheRestoredText) {
  QTest::keyClicks(Rich, "abc def");
  Switch->Select(2, 3);
  QApplication::clipboard()->setText(Digits);
  Key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(Switch->IsLong());
  Key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_FALSE(Switch->IsLong());
  EXPECT_EQ(Switch->Selection(), std::make_pair(std::ptrdiff_t(5), std::ptrdiff_t(0)));
  // An action's result in the long view, and back.
  Switch->Select(1, 0);
  Switch->Replace(Digits.toStdString());
  Key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_FALSE(Switch->IsLong());
  EXPECT_EQ(Switch->Selection(), std::make_pair(std::ptrdiff_t(7), std::ptrdiff_t(0)));
  // And an action's short result after the long view.
  Key(Qt::Key_Y, Qt::ControlModifier);
  ASSERT_TRUE(Switch->IsLong());
  Switch->Select(5, 10);
  Switch->Replace(std::u16string(u"short"));
  ASSERT_FALSE(Switch->IsLong());
  Key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(Switch->IsLong());
  EXPECT_EQ(Switch->Selection(), std::make_pair(std::ptrdiff_t(Digits.size()), std::ptrdiff_t(0)));
}

TEST_F(BoxSwitchTest, APastePastTheThresholdGoesStraightToTheLongView) {
  QTest::keyClicks(Rich, "abcd");
  QTextCursor Cursor = Rich->textCursor();
  Cursor.setPosition(1);
  Cursor.setPosition(3, QTextCursor::KeepAnchor);
  Rich->setTextCursor(Cursor);
  QApplication::clipboard()->setText(Digits);
  Key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(Switch->IsLong());
  EXPECT_EQ(Text(), "a" + Digits + "d");
  EXPECT_EQ(Switch->Long().CaretPosition(), 1 + Digits.size());
  EXPECT_EQ(Rich->toPlainText(), "abcd");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(Switch->IsLong());
  EXPECT_EQ(Text(), "abcd");
  EXPECT_TRUE(Rich->hasFocus());
}

TEST_F(BoxSwitchTest, ShrinkingInTheLongViewGoesBackToRichTextAndUndoReturns) {
  Switch->Replace(Digits.toStdString());
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_X);
  ASSERT_FALSE(Switch->IsLong());
  EXPECT_EQ(Text(), "x");
  EXPECT_TRUE(Rich->hasFocus());
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(Switch->IsLong());
  EXPECT_EQ(Text(), Digits);
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_FALSE(Switch->IsLong());
  EXPECT_EQ(Text(), "x");
}

TEST_F(BoxSwitchTest, TypingALinePastTheThresholdSwitchesAndKeepsTheCaret) {
  Rich->setPlainText(QString(TBox::LongLine - 1, '0'));
  Rich->moveCursor(QTextCursor::End);
  Key(Qt::Key_1);
  EXPECT_FALSE(Switch->IsLong());
  Key(Qt::Key_1);
  ASSERT_TRUE(Switch->IsLong());
  EXPECT_EQ(Switch->Long().CaretPosition(), TBox::LongLine + 1);
  Key(Qt::Key_1);
  EXPECT_EQ(Text(), QString(TBox::LongLine - 1, '0') + "111");
}

// Typing on at the end of a line until the view takes over: the view scrolls as far as a rich
// box of the same text does, its last row flush with the bottom edge, not the margin below it.
TEST_F(BoxSwitchTest, TypingPastTheThresholdShowsTheLastRowWhereTheRichBoxDoes) {
  Rich->setPlainText(QString(TBox::LongLine - 5, '0'));
  Rich->moveCursor(QTextCursor::End);
  for (int Typed = 0; Typed < 10; ++Typed) Key(Qt::Key_1);
  ASSERT_TRUE(Switch->IsLong());
  TRichBox Twin(&Window);
  Twin.setGeometry(Rich->geometry());
  Twin.setFont(Rich->font());
  Twin.setPlainText(Text());
  Twin.show();
  Twin.moveCursor(QTextCursor::End);
  Twin.ensureCursorVisible();
  ASSERT_GT(Twin.verticalScrollBar()->value(), 0);
  QWidget& View = Switch->Long();
  EXPECT_EQ(Switch->Long().verticalScrollBar()->value(), Twin.verticalScrollBar()->value());
  EXPECT_EQ(View.inputMethodQuery(Qt::ImCursorRectangle).toRect(), Twin.cursorRect());
  EXPECT_EQ(Switch->Long().CaretPosition(), Twin.textCursor().position());
}

TEST_F(BoxSwitchTest, TabLeavesEitherViewForTheNextControl) {
  for (const bool Long : {false, true}) {
    if (Long) Switch->Replace(Digits.toStdString());
    Switch->Shown().setFocus();
    Key(Qt::Key_Tab);
    EXPECT_TRUE(Next->hasFocus()) << Long;
  }
}

// A paste that makes a line too long for rich text is joined to the box's text outside it: its
// breaks become single ones (the box's own break after it stays a break of its own), and the text
// is 8-bit exactly when every character of the result fits.
struct TLongPasteCase {
  const char* Name;
  QString Before;
  int SelectionStart;
  int SelectionEnd;
  QString Pasted;
  QString Expected;
  bool Narrow;
};

void PrintTo(const TLongPasteCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

const QString LongDigits(TBox::LongLine + 1, '1');

const TLongPasteCase LongPasteCases[] = {
    {"DigitsOverTheSelection", "abcd", 1, 3, LongDigits, "a" + LongDigits + "d", true},
    {"BreaksInThePaste", "xy", 1, 1, LongDigits + "\r\nz\r", "x" + LongDigits + "\nz\ny", true},
    {"TrailingCrBeforeTheBoxsBreak", "a\nb", 1, 1, LongDigits + "\r", "a" + LongDigits + "\n\nb",
     true},
    {"Latin1OnBothSides", QString::fromUtf8("é"), 1, 1, QString::fromUtf8("ü") + LongDigits,
     QString::fromUtf8("éü") + LongDigits, true},
    {"SeparatorThatBecomesABreak", "ab", 2, 2, LongDigits + QChar(0x2028) + "q",
     "ab" + LongDigits + "\nq", true},
    {"CyrillicPaste", "ab", 0, 0, QString::fromUtf8("ж") + LongDigits,
     QString::fromUtf8("ж") + LongDigits + "ab", false},
    {"CyrillicAroundTheDigits", QString::fromUtf8("жж"), 1, 1, LongDigits,
     QString::fromUtf8("ж") + LongDigits + QString::fromUtf8("ж"), false},
};

class LongPasteTest : public BoxSwitchTest, public testing::WithParamInterface<TLongPasteCase> {};

TEST_P(LongPasteTest, JoinsThePasteToTheTextAroundIt) {
  const TLongPasteCase& Case = GetParam();
  Rich->setPlainText(Case.Before);
  QTextCursor Cursor = Rich->textCursor();
  Cursor.setPosition(Case.SelectionStart);
  Cursor.setPosition(Case.SelectionEnd, QTextCursor::KeepAnchor);
  Rich->setTextCursor(Cursor);
  QApplication::clipboard()->setText(Case.Pasted);
  Key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(Switch->IsLong());
  EXPECT_EQ(Text(), Case.Expected);
  EXPECT_EQ(Switch->Long().Document().Store().IsNarrow(), Case.Narrow);
  const qsizetype After = Case.Before.size() - Case.SelectionEnd;
  EXPECT_EQ(Switch->Long().CaretPosition(), Case.Expected.size() - After);
}

INSTANTIATE_TEST_SUITE_P(Box, LongPasteTest, testing::ValuesIn(LongPasteCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// An action's result goes to the long-line view exactly when one of its lines is longer than
// the switch: a digit string is known for one line without a search for breaks, anything else is
// measured line by line.
struct TResultCase {
  const char* Name;
  TTextChunk Result;
  bool Long;
};

void PrintTo(const TResultCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

const std::string SwitchDigits(TBox::LongLine, '0');

const TResultCase ResultCases[] = {
    {"DigitsAtTheSwitch", SwitchDigits, false},
    {"DigitsPastTheSwitch", SwitchDigits + "1", true},
    {"DigitsBrokenInTwo", SwitchDigits.substr(0, 100) + "\r\n" + SwitchDigits, false},
    {"DigitsBrokenPastTheSwitch", "1\r\n1" + SwitchDigits, true},
    {"ALetterBeforeTheDigits", "a" + SwitchDigits, true},
    {"CyrillicAtTheSwitch", std::u16string(TBox::LongLine, u'ж'), false},
    {"CyrillicPastTheSwitch", std::u16string(TBox::LongLine + 1, u'ж'), true},
};

class ResultSwitchTest : public BoxSwitchTest, public testing::WithParamInterface<TResultCase> {};

TEST_P(ResultSwitchTest, GoesToTheLongViewOnlyForALinePastTheSwitch) {
  TTextChunk Result = GetParam().Result;
  Switch->Replace(std::move(Result));
  EXPECT_EQ(Switch->IsLong(), GetParam().Long);
  EXPECT_EQ(Switch->Text(), GetParam().Result);
}

INSTANTIATE_TEST_SUITE_P(Box, ResultSwitchTest, testing::ValuesIn(ResultCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Bincoder

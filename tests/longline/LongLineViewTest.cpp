#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <tuple>

#include "tests/longline/Twin.h"
#include "ui/longline/LongLineView.h"
#include "ui/longline/view/ViewAccessible.h"

namespace Bincoder {
namespace {

// The view in a window with a button after it to take the focus.
struct TViewWindow {
  // Shows View, or a plain view when there is none.
  void Open(TLongLineView* Shown = nullptr) {
    auto* Layout = new QVBoxLayout(&Window);
    View = Shown != nullptr ? Shown : new TLongLineView(&Window);
    View->setParent(&Window);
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
  int RowHeight() const { return QFontMetrics(View->font()).lineSpacing(); }
  // A row's height and its top on screen, scrolled by the pixel, as in the rich box.
  double RowPitch() const {
    QTextLayout Probe(QStringLiteral("x"), View->font());
    Probe.beginLayout();
    const QTextLine Line = Probe.createLine();
    Probe.endLayout();
    return Line.height();
  }
  double RowTop(std::ptrdiff_t Row) const {
    return 4 + double(Row) * RowPitch() - View->verticalScrollBar()->value();
  }
  // The place of Pos on screen, for clicks.
  QPoint PointOf(std::ptrdiff_t Row, int X) const {
    return {X, int(std::lround(RowTop(Row) + RowPitch() / 2))};
  }
  // The point in the view before the digit at Pos of the first row.
  QPoint At(std::ptrdiff_t Pos) const {
    return PointOf(0, 4 + int(Pos) * QFontMetrics(View->font()).horizontalAdvance('0') + 1);
  }
  // Digits per row of a digit string: the first position on the second row.
  std::ptrdiff_t DigitsPerRow() const {
    std::ptrdiff_t Pos = 1;
    while (View->RowOf(Pos) == 0) ++Pos;
    return Pos;
  }

  QWidget Window;
  TLongLineView* View = nullptr;
  QPushButton* Next = nullptr;
};

// A table's test, each case in a window of its own.
template <class TCase>
class TViewTableTest : public ::testing::TestWithParam<TCase>, public TViewWindow {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }
};

class LongLineViewTest : public ::testing::Test, public TViewWindow {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }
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
  // The line break is a step of its own, as in the rich box.
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(View->PlainText(), "0101x1");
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
  const QRect Caret = static_cast<QWidget*>(View)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_TRUE(View->viewport()->rect().contains(Caret));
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
  // As in the rich box, the last row at the bottom edge, the document's margin below it hidden.
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(View->verticalScrollBar()->value(), View->verticalScrollBar()->maximum() - 4);
}

// The user's input of each kind, which holds the background wrap back for a while.
struct TInputCase {
  const char* Name;
  std::function<void(TViewWindow&)> Send;
};

const TInputCase kInputCases[] = {
    {"Key", [](TViewWindow& Window) { Window.Key(Qt::Key_Right); }},
    {"Typing", [](TViewWindow& Window) { Window.Type(QStringLiteral("ж")); }},
    {"InputMethod",
     [](TViewWindow& Window) {
       QInputMethodEvent Commit;
       Commit.setCommitString(QStringLiteral("ж"));
       QApplication::sendEvent(Window.View, &Commit);
     }},
    // A move with the button held, as a drag has it, without its press.
    {"Drag",
     [](TViewWindow& Window) {
       QWidget* Area = Window.View->viewport();
       QMouseEvent Move(QEvent::MouseMove, QPointF(40, 30), Area->mapToGlobal(QPointF(40, 30)),
                        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
       QApplication::sendEvent(Area, &Move);
     }},
    {"Click",
     [](TViewWindow& Window) {
       QTest::mouseClick(Window.View->viewport(), Qt::LeftButton, {}, QPoint(40, 30));
     }},
    {"Wheel",
     [](TViewWindow& Window) {
       QWidget* Area = Window.View->viewport();
       QWheelEvent Wheel(QPointF(50, 50), Area->mapToGlobal(QPointF(50, 50)), QPoint(),
                         QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
       QApplication::sendEvent(Area, &Wheel);
     }},
    {"ScrollBar",
     [](TViewWindow& Window) {
       Window.View->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
     }},
};

class BackgroundWrapTest : public TViewTableTest<TInputCase> {};

TEST_P(BackgroundWrapTest, WaitsWhileTheUserWorksTheViewAndGoesOnAfter) {
  // Prose long enough that the background is still wrapping it when the input comes.
  QString Prose;
  while (Prose.size() < 4'000'000) {
    Prose += QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. ");
  }
  View->SetPlainText(Prose);
  const std::ptrdiff_t Before = View->RowCount();
  ASSERT_TRUE(QTest::qWaitFor([&] { return View->RowCount() != Before; }, 10000))
      << "the rows are not wrapped in the background";
  // This clock starts before the input, so that it never shows less of the pause than the view's.
  QElapsedTimer Clock;
  Clock.start();
  GetParam().Send(*this);
  const std::ptrdiff_t Estimate = View->RowCount();
  for (;;) {
    QCoreApplication::processEvents();
    if (Clock.elapsed() >= TLongLineView::InputPause) break;
    ASSERT_EQ(View->RowCount(), Estimate) << "a slice of the wrap ran during the pause";
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return View->RowCount() != Estimate; }, 10000))
      << "the wrap did not go on after the pause";
}

INSTANTIATE_TEST_SUITE_P(Inputs, BackgroundWrapTest, ::testing::ValuesIn(kInputCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(LongLineViewTest, ALetterBeyondLatin1TurnsTheDigitsWideAndBack) {
  View->SetText(std::string(5000, '1'));
  View->SetSelection(2500, 0);
  Type(QString::fromUtf8("\u0436"));
  EXPECT_EQ(View->Length(), 5001);
  EXPECT_EQ(View->PlainText().at(2500), QChar(0x436));
  Key(Qt::Key_Backspace);
  EXPECT_EQ(View->AsciiTextCrLf(), std::optional<std::string>(std::string(5000, '1')));
}

// Selections over digit rows, read back from the pixels of each row on screen, with the focus
// (the active colours) and without it (the inactive ones).
struct TSelectionCase {
  const char* Name;
  std::ptrdiff_t Size;
  // The selection, from the start of a row and its length, in rows and digits.
  std::ptrdiff_t FirstRow;
  std::ptrdiff_t FirstDigit;
  std::ptrdiff_t Rows;
  std::ptrdiff_t Digits;
  // How the user makes it: Ctrl+A, Home then Shift+End, or else it is set.
  enum { Set, SelectAll, HomeShiftEnd } By;
};

// Where the focus is while the selection is painted: in the view, elsewhere, or in the view with
// its context menu open, which paints it as a view without the focus.
enum class TFocus { Active, Inactive, MenuOpen };

const char* FocusName(TFocus Focus) {
  static const char* const Names[] = {"_Active", "_Inactive", "_MenuOpen"};
  return Names[int(Focus)];
}

class LongLineSelectionTest : public ::testing::TestWithParam<std::tuple<TSelectionCase, TFocus>>,
                              public TViewWindow {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }
};

TEST_P(LongLineSelectionTest, PaintsTheHighlightOverEachSelectedPartOfARow) {
  const auto& [Case, Focus] = GetParam();
  const bool Focused = Focus == TFocus::Active;
  QPalette Colours = View->palette();
  Colours.setColor(QPalette::Active, QPalette::Highlight, QColor(200, 0, 0));
  Colours.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0, 150, 0));
  View->setPalette(Colours);
  const QColor Highlight = Focused ? QColor(200, 0, 0) : QColor(0, 150, 0);
  View->SetText(std::string(std::size_t(Case.Size), '0'));
  const std::ptrdiff_t PerRow = DigitsPerRow();
  const std::ptrdiff_t Start = Case.FirstRow * PerRow + Case.FirstDigit;
  const std::ptrdiff_t End = std::min(Case.Size, Start + Case.Rows * PerRow + Case.Digits);
  switch (Case.By) {
    case TSelectionCase::SelectAll:
      Key(Qt::Key_A, Qt::ControlModifier);
      break;
    case TSelectionCase::HomeShiftEnd:
      View->SetSelection(Start + 3, 0);
      Key(Qt::Key_Home);
      Key(Qt::Key_End, Qt::ShiftModifier);
      break;
    case TSelectionCase::Set:
      View->SetSelection(Start, End - Start);
      break;
  }
  ASSERT_EQ(View->SelectionStart(), Start);
  ASSERT_EQ(View->SelectionLength(), End - Start);
  if (Focus == TFocus::Inactive) {
    Next->setFocus();
    ASSERT_FALSE(View->hasFocus());
  }
  QImage Shot;
  if (Focus == TFocus::MenuOpen) {
    ASSERT_TRUE(WhileContextMenuOpen(*View, [&] { Shot = View->viewport()->grab().toImage(); }));
  } else {
    Shot = View->viewport()->grab().toImage();
  }
  const double Digit = QFontMetricsF(View->font()).horizontalAdvance(u'0');
  const auto Lit = [&](int X, int Y) { return Shot.pixelColor(X, Y) == Highlight; };
  for (std::ptrdiff_t Row = View->FirstVisibleRow();
       Row < View->FirstVisibleRow() + View->VisibleRows(); ++Row) {
    // Below the digits' baseline, where no glyph is drawn.
    const int Y = int(RowTop(Row) + RowPitch()) - 2;
    const std::ptrdiff_t RowStart = Row * PerRow;
    const std::ptrdiff_t From = std::max(Start, RowStart);
    const std::ptrdiff_t To = std::min(End, RowStart + PerRow);
    if (From >= To) {
      for (int X = 0; X < Shot.width(); X += 3)
        ASSERT_FALSE(Lit(X, Y)) << "row " << Row << " x " << X;
      continue;
    }
    const int Left = 4 + int(std::ceil(double(From - RowStart) * Digit));
    const int Right = 4 + int(double(To - RowStart) * Digit);
    for (int X = Left + 1; X < Right - 1; ++X)
      ASSERT_TRUE(Lit(X, Y)) << "row " << Row << " x " << X;
    EXPECT_FALSE(Lit(Left - 2, Y)) << "row " << Row;
    EXPECT_FALSE(Lit(Right + 2, Y)) << "row " << Row;
  }
}

const TSelectionCase kSelectionCases[] = {
    {"CtrlAOverThirtyThousandDigits", 30000, 0, 0, 30000, 0, TSelectionCase::SelectAll},
    {"HomeThenShiftEnd", 30000, 5, 0, 1, 0, TSelectionCase::HomeShiftEnd},
    {"FromInsideARowToInsideAnother", 30000, 2, 4, 3, 0, TSelectionCase::Set},
    {"ShortLastRowSelectedToTheEnd", 1000, 0, 0, 1000, 0, TSelectionCase::SelectAll},
};

INSTANTIATE_TEST_SUITE_P(Rows, LongLineSelectionTest,
                         ::testing::Combine(::testing::ValuesIn(kSelectionCases),
                                            ::testing::Values(TFocus::Active, TFocus::Inactive,
                                                              TFocus::MenuOpen)),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Name) +
                                  FocusName(std::get<1>(Info.param));
                         });

// Clicks of the rich box: two select the word under the pointer, a third soon after the line.
struct TClickCase {
  const char* Name;
  std::string Text;
  // Where to click: the row of this position, at the left edge plus X.
  std::ptrdiff_t At;
  int X;
  // The word two clicks select; none for a digit string, which is one word to the line's end.
  QString Word;
  std::pair<std::ptrdiff_t, std::ptrdiff_t> Line;
};

using ClicksSelectTest = TViewTableTest<TClickCase>;

TEST_P(ClicksSelectTest, TwoTheWordAndThreeTheLine) {
  const TClickCase& Case = GetParam();
  View->SetText(Case.Text);
  View->SetSelection(Case.At, 0);
  const QPoint Point = PointOf(View->RowOf(Case.At), Case.X);
  QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, Point);
  if (Case.Word.isEmpty()) {
    const std::ptrdiff_t Break = Case.Line.first + Case.Line.second < View->Length() ? 1 : 0;
    EXPECT_EQ(std::make_pair(View->SelectionStart(), View->SelectionLength() + Break), Case.Line);
  } else {
    EXPECT_EQ(View->SelectedText(), Case.Word);
  }
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, Point);
  EXPECT_EQ(std::make_pair(View->SelectionStart(), View->SelectionLength()), Case.Line);
  // Past the third click, the next starts afresh and only places the caret.
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, Point);
  EXPECT_EQ(View->SelectionLength(), 0);
}

const std::string LongBetweenBreaks = "a\n" + std::string(200000, '0') + "\nb";

const TClickCase ClickCases[] = {
    // The line with its break, as the rich box selects it.
    {"ProseLine", "one two\nthree four\nfive", 8, 4 + 1, "three", {8, 11}},
    {"FirstLine", "one two\nthree", 0, 4 + 1, "one", {0, 8}},
    {"LastLineWithoutBreak", "one\ntwo", 4, 4 + 1, "two", {4, 3}},
    // A digit string is one word wrapped over rows.
    {"DigitsWithoutBreakAreOneLine", std::string(100000, '1'), 50000, 4 + 1, "", {0, 100000}},
    // A line longer than the scan's block, from its start and from its end.
    {"LongLineFromItsStart", LongBetweenBreaks, 2, 4 + 1, "", {2, 200001}},
    {"LongLineFromItsEnd", LongBetweenBreaks, 200001, 4 + 1, "", {2, 200001}},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, ClicksSelectTest, testing::ValuesIn(ClickCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(LongLineViewTest, AThirdClickLateOrElsewhereOnlyPlacesTheCaret) {
  View->SetText(std::string("one two\nthree"));
  QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, PointOf(0, 5));
  const int Late = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1;
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, PointOf(0, 5), Late);
  EXPECT_EQ(View->SelectionLength(), 0);
  QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, PointOf(0, 5));
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, PointOf(1, 5));
  EXPECT_EQ(View->SelectionLength(), 0);
  EXPECT_EQ(View->CaretPosition(), 8);
}

// Offscreen there is no primary selection: a middle click must not paste the clipboard instead.
TEST_F(LongLineViewTest, AMiddleClickWithoutAPrimarySelectionChangesNothing) {
  ASSERT_FALSE(QApplication::clipboard()->supportsSelection());
  View->SetText(std::string("0101"));
  QApplication::clipboard()->setText("x");
  QTest::mouseClick(View->viewport(), Qt::MiddleButton, {}, PointOf(0, 5));
  EXPECT_EQ(View->PlainText(), "0101");
  EXPECT_FALSE(View->CanUndo());
}

struct TPasteCase {
  const char* Name;
  bool Own;
  std::ptrdiff_t Size;
  bool Wait;
};

using PasteCursorTest = TViewTableTest<TPasteCase>;

TEST_P(PasteCursorTest, WaitsOnlyForABigPasteAndRestoresTheCursor) {
  const TPasteCase& Case = GetParam();
  View->SetText(std::string(std::size_t(Case.Size), '1'));
  if (Case.Own) {
    View->SelectAll();
    View->Copy();
  } else {
    QApplication::clipboard()->setText(QString(Case.Size, '1'));
  }
  View->SetSelection(View->Length(), 0);
  std::optional<Qt::CursorShape> Shown;
  QObject::connect(View, &TLongLineView::TextChanged, View, [&Shown] {
    const QCursor* Cursor = QGuiApplication::overrideCursor();
    Shown = Cursor != nullptr ? Cursor->shape() : Qt::ArrowCursor;
  });
  View->Paste();
  ASSERT_TRUE(Shown.has_value()) << "the paste changed nothing";
  EXPECT_EQ(*Shown, Case.Wait ? Qt::WaitCursor : Qt::ArrowCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(View->Length(), 2 * Case.Size);
}

const TPasteCase PasteCases[] = {
    {"OwnJustUnderTheSize", true, TLongLineView::BigPaste - 1, false},
    {"OwnOfTheSize", true, TLongLineView::BigPaste, true},
    {"OthersJustUnderTheSize", false, TLongLineView::BigPaste - 1, false},
    {"OthersOfTheSize", false, TLongLineView::BigPaste, true},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, PasteCursorTest, testing::ValuesIn(PasteCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// An input method's events and questions, as a compose key or a Chinese input method sends them.
class InputMethodTest : public LongLineViewTest {
 protected:
  // A caret that does not blink, so that two pictures of the same state are the same.
  void SetUp() override {
    QApplication::setCursorFlashTime(0);
    LongLineViewTest::SetUp();
  }
  void TearDown() override { QApplication::setCursorFlashTime(Flash); }
  void Send(const QString& Preedit, const QString& Commit, int Cursor) {
    QList<QInputMethodEvent::Attribute> Attributes{
        {QInputMethodEvent::Cursor, Cursor, 1, QVariant()}};
    QInputMethodEvent Event(Preedit, Attributes);
    Event.setCommitString(Commit);
    QApplication::sendEvent(View, &Event);
  }
  QVariant Ask(Qt::InputMethodQuery Query) const {
    return static_cast<QWidget*>(View)->inputMethodQuery(Query);
  }
  QImage Shown() const { return View->viewport()->grab().toImage(); }

  const int Flash = QApplication::cursorFlashTime();
};

TEST_F(InputMethodTest, ShowsThePreeditAtTheCaretAndInsertsTheCommitAsOneEdit) {
  View->SetText(std::string("0101"));
  View->SetSelection(2, 0);
  const QImage Before = Shown();
  Send(QString::fromUtf8("\u0436\u0436"), QString(), 1);
  EXPECT_EQ(View->PlainText(), "0101") << "composed text is not yet in the text";
  EXPECT_FALSE(View->CanUndo());
  EXPECT_NE(Shown(), Before);
  Send(QString(), QString::fromUtf8("\u0436\u0436"), 0);
  EXPECT_EQ(View->PlainText(), QString::fromUtf8("01\u0436\u043601"));
  EXPECT_EQ(View->CaretPosition(), 4);
  View->Undo();
  EXPECT_EQ(View->PlainText(), "0101");
  EXPECT_EQ(Shown(), Before) << "the preedit is gone once committed";
}

// The preedit's cursor as the input method gives it: shown, hidden, or with a colour, which the
// rich box leaves unused: its cursor inverts what it covers.
struct TPreeditCursorCase {
  const char* Name;
  int Length;
  QVariant Colour;
  // What the pixel at the cursor shows: the cursor's own colour, else that of this role.
  QColor Own;
  QPalette::ColorRole Role;
};

class PreeditCursorTest : public InputMethodTest,
                          public ::testing::WithParamInterface<TPreeditCursorCase> {};

TEST_P(PreeditCursorTest, IsDrawnAtThePreeditsCursor) {
  const TPreeditCursorCase& Case = GetParam();
  View->SetText(std::string("ab cd"));
  View->SetSelection(2, 0);
  const QString Composed = QString::fromUtf8("\u0436\u0436");
  QInputMethodEvent Event(Composed, {{QInputMethodEvent::Cursor, 2, Case.Length, Case.Colour}});
  QApplication::sendEvent(View, &Event);
  const QRect Cursor = Ask(Qt::ImCursorRectangle).toRect();
  const int Advance = QFontMetrics(View->font()).horizontalAdvance(Composed);
  EXPECT_NEAR(Cursor.left(), 4 + QFontMetrics(View->font()).horizontalAdvance("ab") + Advance, 2);
  // Above the small letters, where only the cursor draws.
  EXPECT_EQ(Shown().pixelColor(Cursor.left(), Cursor.top() + 1),
            Case.Own.isValid() ? Case.Own : View->palette().color(Case.Role));
}

const TPreeditCursorCase PreeditCursorCases[] = {
    {"Shown", 1, QVariant(), QColor(), QPalette::Text},
    {"Hidden", 0, QVariant(), QColor(), QPalette::Base},
    {"WithAColour", 1, QColor(0, 0, 255), QColor(), QPalette::Text},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, PreeditCursorTest, testing::ValuesIn(PreeditCursorCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(InputMethodTest, KeepsThePreeditsCursorInViewWhenItWrapsBelowTheLastRow) {
  View->SetText(std::string(100000, '1'));
  const std::ptrdiff_t PerRow = DigitsPerRow();
  const std::ptrdiff_t LastShown = View->FirstVisibleRow() + View->VisibleRows() - 1;
  View->SetSelection((LastShown + 1) * PerRow - 2, 0);
  ASSERT_EQ(View->FirstVisibleRow(), 0);
  const QString Composed(10, QChar(0x436));
  QInputMethodEvent Event(Composed, {{QInputMethodEvent::Cursor, 10, 1, QVariant()}});
  QApplication::sendEvent(View, &Event);
  const QRect Cursor = Ask(Qt::ImCursorRectangle).toRect();
  EXPECT_GE(Cursor.top(), 0);
  EXPECT_LE(Cursor.bottom(), View->viewport()->height()) << "the cursor went below the view";
  EXPECT_GT(View->verticalScrollBar()->value(), 0);
}

TEST_F(InputMethodTest, AnswersFromAWindowAroundTheCaret) {
  std::string Digits(100000, '0');
  Digits[50000] = '1';
  View->SetText(Digits);
  View->SetSelection(49990, 10);
  EXPECT_TRUE(Ask(Qt::ImEnabled).toBool());
  EXPECT_TRUE(Qt::InputMethodHints(Ask(Qt::ImHints).toInt()).testFlag(Qt::ImhMultiLine));
  const QString Around = Ask(Qt::ImSurroundingText).toString();
  EXPECT_LE(Around.size(), 1024) << "never the whole text";
  const int Caret = Ask(Qt::ImCursorPosition).toInt();
  ASSERT_LT(Caret, Around.size());
  EXPECT_EQ(Around.at(Caret), u'1');
  EXPECT_EQ(Caret - Ask(Qt::ImAnchorPosition).toInt(), 10);
  EXPECT_EQ(Ask(Qt::ImCurrentSelection).toString(), QString(10, '0'));
  EXPECT_EQ(Ask(Qt::ImAbsolutePosition).toLongLong(), 50000);
  // At the text's start and end the window is cut at the text's edges.
  View->SetSelection(0, 0);
  EXPECT_EQ(Ask(Qt::ImCursorPosition).toInt(), 0);
  View->SetSelection(100000, 0);
  EXPECT_EQ(Ask(Qt::ImCursorPosition).toInt(), Ask(Qt::ImSurroundingText).toString().size());
}

// The view and a QTextEdit of the same size and font, given the same input method events: the
// preedit must stand where the rich box puts it.
struct TPreeditCase {
  const char* Name;
  QString Text;
  std::ptrdiff_t Caret;
  QString Preedit;
  int Cursor;
  // The preedit's formats: a single underline over the whole of it, and a background over its
  // second character.
  bool Underline;
  bool Background;
};

class PreeditLayoutTest : public ::testing::TestWithParam<TPreeditCase>, public TViewWindow {
 protected:
  void SetUp() override {
    QApplication::setCursorFlashTime(0);
    ASSERT_NO_FATAL_FAILURE(Open());
    Rich.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Rich.setFont(View->font());
    Rich.resize(View->size());
    Rich.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Rich));
  }
  void TearDown() override { QApplication::setCursorFlashTime(Flash); }

  void Send(QWidget* To, const TPreeditCase& Case) {
    // The cursor hidden, as input methods often do: only the text is compared.
    QList<QInputMethodEvent::Attribute> Attributes{
        {QInputMethodEvent::Cursor, Case.Cursor, 0, QVariant()}};
    if (Case.Underline) {
      QTextCharFormat Format;
      Format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
      Attributes.append({QInputMethodEvent::TextFormat, 0, int(Case.Preedit.size()), Format});
    }
    if (Case.Background) {
      QTextCharFormat Format;
      Format.setBackground(Marked);
      Attributes.append({QInputMethodEvent::TextFormat, 1, 1, Format});
    }
    QInputMethodEvent Event(Case.Preedit, Attributes);
    QApplication::sendEvent(To, &Event);
  }

  // The leftmost and rightmost column of Row's band from Top to Bottom (pixels from the row's
  // top) where Lit holds, or none.
  std::optional<std::pair<int, int>> Extent(const QImage& Shot, int Row, int Top, int Bottom,
                                            const std::function<bool(QColor)>& Lit) const {
    std::optional<std::pair<int, int>> Found;
    for (int Y = 4 + Row * RowHeight() + Top; Y < 4 + Row * RowHeight() + Bottom; ++Y) {
      for (int X = 0; X < Shot.width(); ++X) {
        if (!Lit(Shot.pixelColor(X, Y))) continue;
        Found = Found ? std::make_pair(std::min(Found->first, X), std::max(Found->second, X))
                      : std::make_pair(X, X);
      }
    }
    return Found;
  }

  QTextEdit Rich;
  const QColor Marked{255, 0, 0};
  const int Flash = QApplication::cursorFlashTime();
};

// Within two pixels: the view sums rounded advances without kerning.
::testing::AssertionResult Near(std::optional<std::pair<int, int>> Got,
                                std::optional<std::pair<int, int>> Want) {
  if (Got.has_value() != Want.has_value() || (Got && (std::abs(Got->first - Want->first) > 2 ||
                                                      std::abs(Got->second - Want->second) > 2))) {
    const auto Show = [](std::optional<std::pair<int, int>> Range) {
      return Range ? std::to_string(Range->first) + ".." + std::to_string(Range->second)
                   : std::string("nothing");
    };
    return ::testing::AssertionFailure() << Show(Got) << " where the rich box has " << Show(Want);
  }
  return ::testing::AssertionSuccess();
}

TEST_P(PreeditLayoutTest, StandsInTheTextWhereTheRichBoxPutsIt) {
  const TPreeditCase& Case = GetParam();
  View->SetPlainText(Case.Text);
  View->SetSelection(Case.Caret, 0);
  Rich.setPlainText(Case.Text);
  QTextCursor Cursor = Rich.textCursor();
  Cursor.setPosition(int(Case.Caret));
  Rich.setTextCursor(Cursor);
  Send(View, Case);
  Send(&Rich, Case);
  EXPECT_EQ(View->PlainText(), Case.Text);

  const QRect Got = static_cast<QWidget*>(View)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  const QRect Want = Rich.inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_NEAR(Got.left(), Want.left(), 1) << "the cursor rectangle at the preedit's cursor";
  EXPECT_EQ(Got.top(), Want.top());

  const QImage Ours = View->viewport()->grab().toImage();
  const QImage Theirs = Rich.viewport()->grab().toImage();
  const QColor Base = Ours.pixelColor(Ours.width() - 1, Ours.height() - 1);
  const auto Ink = [&](QColor Colour) { return Colour != Base; };
  const auto Red = [&](QColor Colour) { return Colour == Marked; };
  const int Baseline = QFontMetrics(View->font()).ascent();
  for (int Row = 0; Row < 4; ++Row) {
    EXPECT_TRUE(
        Near(Extent(Ours, Row, 0, RowHeight(), Ink), Extent(Theirs, Row, 0, RowHeight(), Ink)))
        << "the text drawn on row " << Row;
    // Below the baseline of letters without descenders only an underline draws.
    EXPECT_TRUE(Near(Extent(Ours, Row, Baseline + 1, RowHeight(), Ink),
                     Extent(Theirs, Row, Baseline + 1, RowHeight(), Ink)))
        << "the underline on row " << Row;
    EXPECT_TRUE(
        Near(Extent(Ours, Row, 0, RowHeight(), Red), Extent(Theirs, Row, 0, RowHeight(), Red)))
        << "the background on row " << Row;
  }
}

const QString Zh = QString::fromUtf8("\u0436");
const TPreeditCase PreeditCases[] = {
    // The text after the caret moves right by the preedit.
    {"InARow", "abc def hik", 4, Zh + Zh, 1, false, false},
    {"AtTheStart", "abc def hik", 0, Zh + Zh + Zh, 3, false, false},
    {"AtTheEnd", "abc def hik\nmore", 11, Zh + Zh, 0, false, false},
    {"Underlined", "abc def hik", 4, Zh + Zh + Zh, 2, true, false},
    {"ASegmentMarked", "abc def hik", 4, Zh + Zh + Zh, 2, false, true},
    // The preedit makes the row too long: its last word goes to a row of its own, and the line
    // after it moves down a row.
    {"PushesTheRowsEndDown", "aaaa bbbb cccc dddd eeee ffff hhhh iiii kkkk mmmm nnnn\nlast", 45,
     QString(12, QChar(0x436)), 12, true, false},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, PreeditLayoutTest, testing::ValuesIn(PreeditCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Input method events that end a composition, sent to the view and to a QTextEdit: the text
// comes out the same, and so does every state that undo goes back through; a cancel leaves no
// step.
struct TImEvent {
  QString Preedit;
  QString Commit;
  int ReplaceFrom = 0;
  int ReplaceLength = 0;
};

struct TCompositionCase {
  const char* Name;
  std::ptrdiff_t Anchor;
  std::ptrdiff_t Caret;
  std::vector<TImEvent> Events;
  QString After;
  // The events leave a step to undo; else the history is as it was, empty.
  bool Undone;
  // Typed before the events and after them, in both.
  QString TypedBefore = {};
  QString TypedAfter = {};
};

using CompositionTest = TViewTableTest<TCompositionCase>;

TEST_P(CompositionTest, EndsAsInTheRichBoxWithOneStepForACommit) {
  const TCompositionCase& Case = GetParam();
  View->SetText(std::string("0101"));
  View->SetSelection(Case.Anchor, 0);
  View->SetSelection(std::min(Case.Anchor, Case.Caret), std::abs(Case.Caret - Case.Anchor));
  QTextEdit Rich;
  Rich.setPlainText("0101");
  QTextCursor Cursor = Rich.textCursor();
  Cursor.setPosition(int(Case.Anchor));
  Cursor.setPosition(int(Case.Caret), QTextCursor::KeepAnchor);
  Rich.setTextCursor(Cursor);
  const auto Type = [&](const QString& Text) {
    for (QWidget* To : {static_cast<QWidget*>(View), static_cast<QWidget*>(&Rich)}) {
      for (const QChar Char : Text) {
        QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(Char));
        QApplication::sendEvent(To, &Press);
      }
    }
  };
  Type(Case.TypedBefore);
  for (const TImEvent& Sent : Case.Events) {
    for (QWidget* To : {static_cast<QWidget*>(View), static_cast<QWidget*>(&Rich)}) {
      QInputMethodEvent Event(Sent.Preedit, {});
      Event.setCommitString(Sent.Commit, Sent.ReplaceFrom, Sent.ReplaceLength);
      QApplication::sendEvent(To, &Event);
    }
  }
  Type(Case.TypedAfter);
  EXPECT_EQ(Rich.toPlainText(), Case.After) << "the rich box";
  EXPECT_EQ(View->PlainText(), Case.After);
  EXPECT_EQ(View->CanUndo(), Case.Undone);
  for (int Step = 1; Rich.document()->isUndoAvailable(); ++Step) {
    Rich.undo();
    ASSERT_TRUE(View->Undo()) << "undo " << Step;
    EXPECT_EQ(View->PlainText(), Rich.toPlainText()) << "undo " << Step;
  }
  EXPECT_EQ(Rich.toPlainText(), "0101");
  EXPECT_FALSE(View->CanUndo());
}

const QString Zhe = QString::fromUtf8("\u0436");
const TCompositionCase CompositionCases[] = {
    {"Committed", 2, 2, {{Zhe + Zhe, ""}, {"", Zhe + Zhe}}, "01" + Zhe + Zhe + "01", true},
    {"CommittedWithoutAPreedit", 4, 4, {{"", "ab"}}, "0101ab", true},
    {"Cancelled", 2, 2, {{Zhe, ""}, {Zhe + Zhe, ""}, {"", ""}}, "0101", false},
    // The selection goes when composing starts, in the step of the commit.
    {"CommittedOverASelection", 1, 3, {{Zhe, ""}, {"", Zhe}}, "0" + Zhe + "1", true},
    {"CancelledOverASelection", 3, 1, {{Zhe, ""}, {"", ""}}, "01", true},
    // A commit that replaces the character before the caret, as a compose key may.
    {"CommittedInPlaceOfTheCharacterBefore", 2, 2, {{"", Zhe, -1, 1}}, "0" + Zhe + "01", true},
    {"CommittedInPlaceOfTheCharacterAfter",
     2,
     2,
     {{Zhe, ""}, {"", Zhe, 0, 1}},
     "01" + Zhe + "1",
     true},
    // A commit is a step apart from the typing before it and from another commit; typing after
    // it joins it.
    {"CommittedAfterTyping", 2, 2, {{"", Zhe}}, "01ab" + Zhe + "c01", true, "ab", "c"},
    {"CommittedTwiceThenTyped",
     2,
     2,
     {{"", Zhe}, {"", Zhe + Zhe}},
     "01" + Zhe + Zhe + Zhe + "c01",
     true,
     "",
     "c"},
    // The selection that composing takes goes in a step of its own, as the rich box's does.
    {"ComposedOverASelectionThenTyped",
     1,
     3,
     {{Zhe, ""}, {"", Zhe}},
     "0" + Zhe + "c1",
     true,
     "",
     "c"},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, CompositionTest, testing::ValuesIn(CompositionCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Drags of text within the view and drops from elsewhere, each one step of the history.
class DragAndDropTest : public LongLineViewTest {};

// A drag within the view needs a platform that drags: the end-to-end test moves text under X.
TEST_F(DragAndDropTest, APressInTheSelectionWithoutAMovePlacesTheCaret) {
  View->SetText(std::string("0123456789"));
  View->SetSelection(3, 3);
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, At(4));
  EXPECT_EQ(View->SelectionLength(), 0);
  EXPECT_EQ(View->CaretPosition(), 4);
}

TEST_F(DragAndDropTest, TextFromAnotherWindowGoesInAtTheDropPlace) {
  View->SetText(std::string("0123456789"));
  View->SetSelection(0, 2);
  QMimeData Mime;
  Mime.setText(QString::fromUtf8("\u0436\u0436"));
  // A drag enters first: it makes the view the target of the moves and the drop.
  QDragEnterEvent Enter(At(7), Qt::CopyAction | Qt::MoveAction, &Mime, Qt::LeftButton, {});
  QApplication::sendEvent(View->viewport(), &Enter);
  EXPECT_TRUE(Enter.isAccepted());
  QDragMoveEvent Move(At(7), Qt::CopyAction | Qt::MoveAction, &Mime, Qt::LeftButton, {});
  QApplication::sendEvent(View->viewport(), &Move);
  EXPECT_TRUE(Move.isAccepted());
  EXPECT_EQ(Move.dropAction(), Qt::CopyAction) << "another window's text is copied";
  QDropEvent Drop(At(7), Qt::CopyAction | Qt::MoveAction, &Mime, Qt::LeftButton, {});
  QApplication::sendEvent(View->viewport(), &Drop);
  EXPECT_TRUE(Drop.isAccepted());
  EXPECT_EQ(View->PlainText(), QString::fromUtf8("0123456\u0436\u0436789"));
  EXPECT_EQ(View->CaretPosition(), 9);
  View->Undo();
  EXPECT_EQ(View->PlainText(), "0123456789");
  EXPECT_FALSE(View->CanUndo());
}

// A drag of the selection out of the view, the target's answer given in place of the platform's.
struct TDragOutCase {
  const char* Name;
  Qt::DropAction Action;
  bool Within;
  // What the source's text is once the drag is over.
  QString After;
};

class DragOutTest : public ::testing::TestWithParam<TDragOutCase>, public TViewWindow {
 protected:
  class TDragView : public TLongLineView {
   public:
    TDragOutcome RunDrag(QDrag& Drag, Qt::DropActions Actions, Qt::DropAction Action) override {
      Offered = Actions;
      Default = Action;
      Text = Drag.mimeData()->text();
      return Outcome;
    }
    TDragOutcome Outcome;
    Qt::DropActions Offered;
    Qt::DropAction Default = Qt::IgnoreAction;
    QString Text;
  };

  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open(Dragged = new TDragView)); }

  TDragView* Dragged = nullptr;
};

TEST_P(DragOutTest, RemovesTheTextOnlyWhenAnotherTargetMovedIt) {
  const TDragOutCase& Case = GetParam();
  Dragged->Outcome = {Case.Action, Case.Within};
  View->SetText(std::string("0123456789"));
  View->SetSelection(3, 3);
  QTest::mousePress(View->viewport(), Qt::LeftButton, {}, At(4));
  QTest::mouseMove(View->viewport(), At(4) + QPoint(QApplication::startDragDistance() + 1, 0));
  QTest::mouseRelease(View->viewport(), Qt::LeftButton, {}, At(4));
  EXPECT_EQ(Dragged->Text, "345");
  EXPECT_EQ(Dragged->Offered, Qt::CopyAction | Qt::MoveAction);
  EXPECT_EQ(Dragged->Default, Qt::MoveAction) << "a move unless a copy is asked for";
  EXPECT_EQ(View->PlainText(), Case.After);
  if (Case.After == "0123456789") {
    EXPECT_FALSE(View->CanUndo());
    return;
  }
  // The release after the drag places the caret where it lands, as the rich box's does.
  EXPECT_EQ(View->CaretPosition(), 4);
  EXPECT_EQ(View->SelectionLength(), 0);
  ASSERT_TRUE(View->Undo());
  EXPECT_EQ(View->PlainText(), "0123456789");
  EXPECT_FALSE(View->CanUndo()) << "the move out is one step";
}

const TDragOutCase DragOutCases[] = {
    {"MovedOut", Qt::MoveAction, false, "0126789"},
    {"CopiedOut", Qt::CopyAction, false, "0123456789"},
    {"Refused", Qt::IgnoreAction, false, "0123456789"},
    // Within the view the drop itself moved the text: the source has nothing left to remove.
    {"MovedWithin", Qt::MoveAction, true, "0123456789"},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, DragOutTest, testing::ValuesIn(DragOutCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(DragAndDropTest, RefusesADropWithoutText) {
  View->SetText(std::string("01"));
  QMimeData Mime;
  Mime.setData("image/png", "x");
  QDragEnterEvent Enter(At(1), Qt::CopyAction, &Mime, Qt::LeftButton, {});
  QApplication::sendEvent(View->viewport(), &Enter);
  EXPECT_FALSE(Enter.isAccepted());
  QDropEvent Drop(At(1), Qt::CopyAction, &Mime, Qt::LeftButton, {});
  QApplication::sendEvent(View->viewport(), &Drop);
  EXPECT_EQ(View->PlainText(), "01");
}

// What assistive technology reads and hears of the view.
class AccessibleTest : public LongLineViewTest {
 protected:
  void SetUp() override {
    LongLineViewTest::SetUp();
    Events().clear();
    Before = QAccessible::installUpdateHandler([](QAccessibleEvent* Event) {
      QString Text;
      if (Event->type() == QAccessible::TextInserted) {
        Text = static_cast<QAccessibleTextInsertEvent*>(Event)->textInserted();
      } else if (Event->type() == QAccessible::TextRemoved) {
        Text = static_cast<QAccessibleTextRemoveEvent*>(Event)->textRemoved();
      } else if (Event->type() == QAccessible::TextCaretMoved) {
        Text = QString::number(static_cast<QAccessibleTextCursorEvent*>(Event)->cursorPosition());
      } else if (Event->type() == QAccessible::TextSelectionChanged) {
        const auto* Selection = static_cast<QAccessibleTextSelectionEvent*>(Event);
        Text =
            QStringLiteral("%1-%2").arg(Selection->selectionStart()).arg(Selection->selectionEnd());
      }
      Events().push_back({Event->type(), Text});
    });
    QAccessible::setActive(true);
    Face = QAccessible::queryAccessibleInterface(View);
    ASSERT_NE(Face, nullptr);
  }
  void TearDown() override {
    QAccessible::setActive(false);
    QAccessible::installUpdateHandler(Before);
  }
  static std::vector<std::pair<QAccessible::Event, QString>>& Events() {
    static std::vector<std::pair<QAccessible::Event, QString>> Seen;
    return Seen;
  }
  bool Heard(QAccessible::Event Type, const QString& Text) const {
    return std::find(Events().begin(), Events().end(), std::make_pair(Type, Text)) !=
           Events().end();
  }

  QAccessible::UpdateHandler Before = nullptr;
  QAccessibleInterface* Face = nullptr;
};

TEST_F(AccessibleTest, IsAnEditableTextThatReadsAWindowAroundTheCaret) {
  std::string Digits(1'000'000, '0');
  Digits[500'000] = '1';
  View->SetText(Digits);
  View->SetSelection(500'000, 0);
  EXPECT_EQ(Face->role(), QAccessible::EditableText);
  EXPECT_TRUE(Face->state().editable);
  QAccessibleTextInterface* Text = Face->textInterface();
  ASSERT_NE(Text, nullptr);
  ASSERT_NE(Face->editableTextInterface(), nullptr);
  EXPECT_EQ(Text->characterCount(), 1'000'000);
  EXPECT_EQ(Text->cursorPosition(), 500'000);
  EXPECT_TRUE(Face->text(QAccessible::Value).isEmpty()) << "no copy of a million characters";
  int Start = 0;
  int End = 0;
  EXPECT_EQ(Text->textAtOffset(500'000, QAccessible::CharBoundary, &Start, &End), "1");
  EXPECT_EQ(std::make_pair(Start, End), std::make_pair(500'000, 500'001));
  for (const auto Boundary : {QAccessible::WordBoundary, QAccessible::LineBoundary,
                              QAccessible::ParagraphBoundary, QAccessible::NoBoundary}) {
    const QString Around = Text->textAtOffset(500'000, Boundary, &Start, &End);
    EXPECT_LE(Around.size(), TViewAccessible::Window) << Boundary;
    EXPECT_EQ(Around.size(), End - Start) << Boundary;
    EXPECT_LE(Start, 500'000) << Boundary;
    EXPECT_GT(End, 500'000) << Boundary;
  }
  EXPECT_EQ(Text->textAfterOffset(500'000, QAccessible::CharBoundary, &Start, &End), "0");
  EXPECT_EQ(Start, 500'001);
  View->SetSelection(10, 5);
  int SelStart = 0;
  int SelEnd = 0;
  ASSERT_EQ(Text->selectionCount(), 1);
  Text->selection(0, &SelStart, &SelEnd);
  EXPECT_EQ(std::make_pair(SelStart, SelEnd), std::make_pair(10, 15));
}

TEST_F(AccessibleTest, ReadsWordsAndRowsOfProse) {
  View->SetText(std::string("one two\nthree"));
  QAccessibleTextInterface* Text = Face->textInterface();
  int Start = 0;
  int End = 0;
  EXPECT_EQ(Text->textAtOffset(5, QAccessible::WordBoundary, &Start, &End), "two");
  EXPECT_EQ(Text->textAtOffset(5, QAccessible::LineBoundary, &Start, &End), "one two\n");
  EXPECT_EQ(Text->textAfterOffset(5, QAccessible::LineBoundary, &Start, &End), "three");
  EXPECT_EQ(Text->textBeforeOffset(9, QAccessible::LineBoundary, &Start, &End), "one two\n");
  EXPECT_EQ(Text->textBeforeOffset(2, QAccessible::LineBoundary, &Start, &End), "");
}

TEST_F(AccessibleTest, EditsAsOneStep) {
  View->SetText(std::string("0101"));
  Face->editableTextInterface()->replaceText(1, 3, "ab");
  EXPECT_EQ(View->PlainText(), "0ab1");
  Face->editableTextInterface()->insertText(4, "c");
  Face->editableTextInterface()->deleteText(0, 1);
  EXPECT_EQ(View->PlainText(), "ab1c");
  View->Undo();
  View->Undo();
  View->Undo();
  EXPECT_EQ(View->PlainText(), "0101");
}

// Events reach a listener only where the platform has accessibility: under X with an AT-SPI bus
// (tests/WithAccessibilityBus.sh), not offscreen.
TEST_F(AccessibleTest, TellsEachEditCaretMoveAndSelection) {
  if (!QAccessible::isActive()) GTEST_SKIP() << "this platform has no accessibility";
  View->SetText(std::string("0101"));
  View->SetSelection(4, 0);
  Type("x");
  EXPECT_TRUE(Heard(QAccessible::TextInserted, "x"));
  EXPECT_TRUE(Heard(QAccessible::TextCaretMoved, "5"));
  Key(Qt::Key_Backspace);
  EXPECT_TRUE(Heard(QAccessible::TextRemoved, "x"));
  EXPECT_TRUE(Heard(QAccessible::TextCaretMoved, "4"));
  Face->editableTextInterface()->replaceText(1, 3, "ab");
  EXPECT_TRUE(Heard(QAccessible::TextRemoved, "10"));
  EXPECT_TRUE(Heard(QAccessible::TextInserted, "ab"));
  Key(Qt::Key_Home);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_TRUE(Heard(QAccessible::TextSelectionChanged, "0-2"));
  EXPECT_TRUE(Heard(QAccessible::TextCaretMoved, "2"));
  // The undo of a whole replacement is told as what it removed and what it put back.
  View->ReplaceAll(std::string("111"));
  Events().clear();
  View->Undo();
  EXPECT_TRUE(Heard(QAccessible::TextRemoved, "111"));
  EXPECT_TRUE(Heard(QAccessible::TextInserted, "0ab1"));
}

}  // namespace
}  // namespace Bincoder

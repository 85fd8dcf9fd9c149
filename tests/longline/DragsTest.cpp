#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <vector>

#include "tests/longline/Twin.h"
#include "ui/Box.h"

namespace Bincoder {
namespace {

// Where a press lands on the character at Pos: near its left or right edge, or on its middle.
enum class TSide { Left, Middle, Right };

// A press of the left button and a move with it held: whether the drag of the selection starts.
struct TPressCase {
  const char* Name;
  std::ptrdiff_t Start;
  std::ptrdiff_t Length;
  std::ptrdiff_t On;
  TSide Side;
  bool Drags;
  // The press this far right of the character's place.
  int Aside = 0;
  // The mouse then goes as far as the distance that starts a drag, not past it.
  bool ToTheDistance = false;
};

class PressTest : public ::testing::TestWithParam<TPressCase> {
 protected:
  // The view with the platform's drag left out: the drag is only counted.
  class TCountingView : public TLongLineView {
   public:
    TDragOutcome RunDrag(QDrag&, Qt::DropActions, Qt::DropAction) override {
      ++Drags;
      return {};
    }
    int Drags = 0;
  };

  void SetUp() override {
    auto* Layout = new QVBoxLayout(&Window);
    View = new TCountingView;
    Layout->addWidget(View);
    Window.resize(505, 300);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  }

  QWidget Window;
  TCountingView* View = nullptr;
};

TEST_P(PressTest, StartsADragWhereTheRichBoxDoes) {
  const TPressCase& Case = GetParam();
  View->SetPlainText("abc def ghi");
  View->SetSelection(Case.Start, Case.Length);
  const QRect Char = View->CharacterRect(Case.On);
  // A quarter of the way in from either edge: blanks are narrow.
  const int X = Case.Side == TSide::Left    ? Char.left() + Char.width() / 4
                : Case.Side == TSide::Right ? Char.left() + Char.width() * 3 / 4
                                            : Char.center().x();
  const QPoint Press(X + Case.Aside, Char.center().y());
  const int Move = QApplication::startDragDistance() + (Case.ToTheDistance ? 0 : 1);
  QWidget* Port = View->viewport();
  QTest::mousePress(Port, Qt::LeftButton, {}, Press);
  QMouseEvent Moved(QEvent::MouseMove, Press + QPoint(0, Move), Port->mapToGlobal(Press),
                    Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(Port, &Moved);
  EXPECT_EQ(View->Drags, Case.Drags ? 1 : 0);
  QTest::mouseRelease(Port, Qt::LeftButton, {}, Press + QPoint(0, Move));
}

// The rich box starts the drag when the place that the press puts the caret at is within the
// selection, at its edges too, and the press is on the text.
const TPressCase PressCases[] = {
    {"InnerLetter", 4, 3, 5, TSide::Middle, true},
    {"OuterHalfOfTheFirstLetter", 4, 3, 4, TSide::Left, true},
    {"OuterHalfOfTheLastLetter", 4, 3, 6, TSide::Right, true},
    {"OneLetter", 4, 1, 4, TSide::Middle, true},
    {"RightHalfOfTheBlankBefore", 4, 3, 3, TSide::Right, true},
    {"LeftHalfOfTheBlankBefore", 4, 3, 3, TSide::Left, false},
    {"LeftHalfOfTheBlankAfter", 4, 3, 7, TSide::Left, true},
    {"RightHalfOfTheBlankAfter", 4, 3, 7, TSide::Right, false},
    // Past the row's end the press hits no glyph, though its place is the selection's end.
    {"PastTheRowsEnd", 8, 3, 10, TSide::Right, false, 20},
    {"InTheLeftMargin", 0, 3, 0, TSide::Left, false, -3},
    // The mouse must go past the drag distance, not only to it.
    {"AtTheDragDistance", 4, 3, 5, TSide::Middle, false, 0, true},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, PressTest, testing::ValuesIn(PressCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Text dragged in from another program: the view answers with the action that the platform
// proposes, as the rich box does, so that a move takes the text away from its source.
struct TDropInCase {
  const char* Name;
  Qt::DropActions Offered;
  Qt::KeyboardModifiers Modifiers;
};

class DropInTest : public ::testing::TestWithParam<TDropInCase>, public TTwin {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }

  // The drop's action in Box, or IgnoreAction when it was refused.
  static Qt::DropAction DropInto(QWidget* Box, const TDropInCase& Case, const QMimeData& Mime) {
    const QPoint At(60, 10);
    QDragEnterEvent Enter(At, Case.Offered, &Mime, Qt::LeftButton, Case.Modifiers);
    QApplication::sendEvent(Box, &Enter);
    QDragMoveEvent Move(At, Case.Offered, &Mime, Qt::LeftButton, Case.Modifiers);
    QApplication::sendEvent(Box, &Move);
    if (!Move.isAccepted()) return Qt::IgnoreAction;
    QDropEvent Drop(At, Case.Offered, &Mime, Qt::LeftButton, Case.Modifiers);
    QApplication::sendEvent(Box, &Drop);
    return Drop.isAccepted() ? Drop.dropAction() : Qt::IgnoreAction;
  }
};

TEST_P(DropInTest, TakesTheActionTheRichBoxTakes) {
  const TDropInCase& Case = GetParam();
  SetBoth("abc def ghi jkl", 0, 0);
  QMimeData Mime;
  Mime.setText("xyz");
  const Qt::DropAction Theirs = DropInto(Rich->viewport(), Case, Mime);
  const Qt::DropAction Ours = DropInto(View->viewport(), Case, Mime);
  EXPECT_NE(Theirs, Qt::IgnoreAction);
  EXPECT_EQ(Ours, Theirs);
  EXPECT_TRUE(Same());
}

const TDropInCase DropInCases[] = {
    {"Plain", Qt::CopyAction | Qt::MoveAction, Qt::NoModifier},
    // Asked for a move, the drop is a move here too.
    {"ShiftAsksForAMove", Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier},
    {"OnlyAMoveOffered", Qt::MoveAction, Qt::NoModifier},
    {"CtrlAsksForACopy", Qt::CopyAction | Qt::MoveAction, Qt::ControlModifier},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, DropInTest, testing::ValuesIn(DropInCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A drag of the selection within the box, where the platform runs drags (under X), in the rich
// box and in the view alike; then keys, typing and undo, compared after each.
struct TDragWithinCase {
  const char* Name;
  const char* Text;
  int Start;
  int End;
  // The drop place: a position of the text, or past the end of the last line.
  int DropAt;
  // Keys after the drop, before "xy" is typed.
  std::vector<Qt::Key> Keys;
};

// The view beside the window's rich box in an active window, where the platform runs drags and
// has a pointer (not offscreen).
template <class TBase>
class TUnderX : public TBase, public TTwin {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "no drag runs offscreen";
    ASSERT_NO_FATAL_FAILURE(Open(new TRichBox));
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window, 15000));
  }
};

class DragWithinTest : public TUnderX<::testing::TestWithParam<TDragWithinCase>> {
 protected:
  // The rich box's place of Pos, a pixel right of its caret there: both lay the text out alike.
  QPoint PointOf(int Pos) const {
    QTextCursor At(Rich->document());
    At.setPosition(std::min(Pos, Rich->document()->characterCount() - 1));
    const QRect Caret = Rich->cursorRect(At);
    return {Caret.x() + 1 + (Pos >= Rich->document()->characterCount() ? 30 : 0),
            Caret.center().y()};
  }
};

TEST_P(DragWithinTest, DoesWhatTheRichBoxDoes) {
  const TDragWithinCase& Case = GetParam();
  SetBoth(Case.Text, Case.Start, Case.End);
  // On the middle of the selection's first character, then past the drag distance, then to the
  // drop place.
  const QPoint From = (PointOf(Case.Start) + PointOf(Case.Start + 1)) / 2;
  const QPoint Away = From + QPoint(0, QApplication::startDragDistance() + 1);
  const QPoint To = PointOf(Case.DropAt);
  EXPECT_TRUE(Both([&](QAbstractScrollArea* Box) {
    Box->setFocus();
    Gesture(Box->viewport(), From, {Away, To});
  })) << "after the drop";
  for (const Qt::Key Key : Case.Keys) {
    EXPECT_TRUE(Both([&](QAbstractScrollArea* Box) { QTest::keyClick(Box, Key); }))
        << "after a key";
  }
  EXPECT_TRUE(Both([](QAbstractScrollArea* Box) { QTest::keyClicks(Box, "xy"); }))
      << "after typing";
  for (int Undo = 1; Undo <= 2; ++Undo) {
    EXPECT_TRUE(Both([](QAbstractScrollArea* Box) {
      QTest::keyClick(Box, Qt::Key_Z, Qt::ControlModifier);
    })) << "after undo "
        << Undo;
  }
  EXPECT_EQ(View->CanUndo(), Rich->document()->isUndoAvailable());
}

const TDragWithinCase DragWithinCases[] = {
    {"ToTheEnd", "abc def ghi", 4, 7, 99, {}},
    {"Back", "abc def ghi", 4, 7, 1, {}},
    // Typing just after the dropped text joins the drop, wherever the caret went between.
    {"BackThenTypedAfterIt",
     "abc def ghi",
     4,
     7,
     0,
     {Qt::Key_Home, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}},
    {"OnItself", "abc def ghi", 4, 7, 5, {}},
    {"OnItsStart", "abc def ghi", 4, 7, 4, {}},
    {"OneLetterOnItself", "abc def ghi", 4, 5, 4, {}},
    {"OnItselfThenTypedAfterIt",
     "abc def ghi",
     4,
     7,
     6,
     {Qt::Key_End, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left}},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, DragWithinTest, testing::ValuesIn(DragWithinCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A drag that selects, held below the box: the rows scroll by a step at a time while the
// selection follows the pointer, each step's selection made before its scroll, and letting go
// brings the caret's row into view, as in the rich box. The pointer is put in place on the
// screen, since both read it there at each step.
class AutoScrollTest : public TUnderX<::testing::Test> {
 protected:
  // Presses on the first line, goes 20 pixels below Box and lets go there once the rows scrolled
  // Steps steps; false when they did not in time.
  bool HoldBelow(QAbstractScrollArea* Box, int Steps) {
    QWidget* Port = Box->viewport();
    const QPoint Below(40, Port->height() + 20);
    QCursor::setPos(Port->mapToGlobal(Below));
    if (!QTest::qWaitFor([&] { return Port->mapFromGlobal(QCursor::pos()) == Below; }, 5000)) {
      return false;
    }
    QScrollBar* Bar = Box->verticalScrollBar();
    bool Released = false;
    // Let go within the step, just after its scroll.
    const auto Connection = QObject::connect(Bar, &QScrollBar::valueChanged, [&](int Value) {
      if (Released || Value < Steps * Bar->singleStep()) return;
      Released = true;
      Mouse(Port, QEvent::MouseButtonRelease, Below, Qt::NoButton, {});
    });
    Mouse(Port, QEvent::MouseButtonPress, QPoint(10, 8), Qt::LeftButton, {});
    Mouse(Port, QEvent::MouseMove, Below, Qt::LeftButton, {});
    const bool Done = QTest::qWaitFor([&] { return Released; }, 10000);
    QObject::disconnect(Connection);
    return Done;
  }
};

TEST_F(AutoScrollTest, LettingGoShowsTheCaretsRowAfterTheSteps) {
  QString Text;
  for (int Line = 0; Line < 200; ++Line) Text += QStringLiteral("line %1\n").arg(Line);
  SetBoth(Text, 0, 0);
  ASSERT_TRUE(HoldBelow(Rich, 5));
  ASSERT_TRUE(HoldBelow(View, 5));
  EXPECT_EQ(View->verticalScrollBar()->value(), Rich->verticalScrollBar()->value());
  EXPECT_TRUE(Same());
}

// A drag that selects onto the row cut by the box's bottom edge scrolls nothing: the rich box
// leaves the scrolling to its steps outside the rows.
class DragSelectTest : public ::testing::Test, public TTwin {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open(new TRichBox)); }
};

TEST_F(DragSelectTest, OntoTheCutLastRowScrollsNothing) {
  QString Text;
  for (int Line = 0; Line < 60; ++Line) Text += QStringLiteral("line %1\n").arg(Line);
  SetBoth(Text, 0, 0);
  const int Height = Rich->viewport()->height();
  const QPoint To(40, Height - 1);
  EXPECT_TRUE(Both([&](QAbstractScrollArea* Box) {
    Mouse(Box->viewport(), QEvent::MouseButtonPress, QPoint(10, 8), Qt::LeftButton, {});
    Mouse(Box->viewport(), QEvent::MouseMove, To, Qt::LeftButton, {});
  }));
  ASSERT_GT(Rich->cursorRect().bottom(), Height) << "the row at the bottom edge is cut";
  EXPECT_EQ(Rich->verticalScrollBar()->value(), 0);
  EXPECT_EQ(View->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(Both([&](QAbstractScrollArea* Box) {
    Mouse(Box->viewport(), QEvent::MouseButtonRelease, To, Qt::NoButton, {});
  }));
}

}  // namespace
}  // namespace Bincoder

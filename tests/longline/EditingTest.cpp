#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QShortcut>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <functional>
#include <random>
#include <vector>

#include "tests/longline/Twin.h"

namespace Bincoder {
namespace {

// One step sent to both boxes: a key with its modifiers, or typed text.
struct TStroke {
  Qt::Key Key = Qt::Key_unknown;
  Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
  QString Text;
};

TStroke K(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
  return {Key, Modifiers, {}};
}
TStroke T(const QString& Text) {
  return {Qt::Key_unknown, Qt::NoModifier, Text};
}

struct TKeyCase {
  const char* Name;
  QString Text;
  int Anchor;
  int Caret;
  std::vector<TStroke> Strokes;
};

class KeysTest : public ::testing::TestWithParam<TKeyCase>, public TTwin {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }
};

void Send(QWidget* To, const TStroke& Stroke) {
  if (Stroke.Text.isEmpty()) {
    QTest::keyClick(To, Stroke.Key, Stroke.Modifiers);
  } else {
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Stroke.Modifiers, Stroke.Text);
    QApplication::sendEvent(To, &Press);
  }
}

// Each key does to the text, caret and selection what it does in the rich box.
TEST_P(KeysTest, DoAsInTheRichBox) {
  const TKeyCase& Case = GetParam();
  // The rich box fails on a paste of a primary selection that nobody holds.
  QApplication::clipboard()->setText("zz");
  if (QApplication::clipboard()->supportsSelection()) {
    QApplication::clipboard()->setText("pp", QClipboard::Selection);
  }
  SetBoth(Case.Text, Case.Anchor, Case.Caret);
  int Step = 0;
  for (const TStroke& Stroke : Case.Strokes) {
    Send(Rich, Stroke);
    Send(View, Stroke);
    ASSERT_TRUE(Same()) << "after step " << Step;
    ++Step;
  }
  // And the undo steps they made are the same.
  while (Rich->document()->isUndoAvailable()) {
    Rich->undo();
    View->Undo();
    ASSERT_TRUE(Same()) << "after an undo";
  }
  EXPECT_FALSE(View->CanUndo());
}

const QString Prose = QString::fromUtf8("Мы шли — домой, по-русски: «да»; 2024-12-31 a.b/c (x) ");
const QString Clusters = QString::fromUtf8(
    "e\u0301x 👍🏽 👨\u200d👩\u200d👧 🇷🇺🇩🇪 क्षि 각 "
    "\u1100\u1161\u11a8 𝔸b");

const QString Arabic = QString::fromUtf8("\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645");
const QString Hebrew = QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD abc, \u05E2\u05D5\u05DC\u05DD");
const QString Mixed =
    QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD abc\nabc \u05E9\u05DC\n\n\u0633\u0644 12");

const TKeyCase KeyCases[] = {
    // Undo gives a deletion back its very characters, so that the deletions after it join them
    // and their neighbours as in the rich box: one step, then another for a redo of typing.
    {"DeletionsJoinAroundWhatUndoGaveBack",
     QString::fromUtf8("\tпо"),
     0,
     0,
     {K(Qt::Key_Delete), K(Qt::Key_Z, Qt::ControlModifier), K(Qt::Key_Backspace),
      K(Qt::Key_Delete)}},
    {"DeletionsJoinAroundWhatRedoGaveBack",
     QString::fromUtf8("по"),
     2,
     2,
     {T("ж"), K(Qt::Key_Z, Qt::ControlModifier),
      K(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier), K(Qt::Key_Backspace),
      K(Qt::Key_Backspace)}},
    {"UpOnTheFirstRowStays",
     "abc def\nghi",
     5,
     5,
     {K(Qt::Key_Up), K(Qt::Key_Up, Qt::ShiftModifier)}},
    {"DownOnTheLastRow",
     "abc\nghi jkl",
     6,
     6,
     {K(Qt::Key_Down), K(Qt::Key_Down, Qt::ShiftModifier)}},
    // Sent to the text's edge, the caret steps on from the edge's x.
    {"UpFromWhereShiftDownWent",
     QString::fromUtf8("a\tж\nМир"),
     4,
     4,
     {K(Qt::Key_Down, Qt::ShiftModifier), K(Qt::Key_Up)}},
    // A deleting key, even one that deletes nothing, and Select All start the next line step
    // from the caret's x.
    {"UpAfterADeleteOfNothing", "abc\n", 3, 3, {K(Qt::Key_Down), K(Qt::Key_Delete), K(Qt::Key_Up)}},
    {"UpAfterACtrlDeleteOfNothing",
     "abc\n",
     3,
     3,
     {K(Qt::Key_Down), K(Qt::Key_Delete, Qt::ControlModifier), K(Qt::Key_Up)}},
    {"DownAfterABackspaceOfNothing",
     "\nabc",
     4,
     4,
     {K(Qt::Key_Up), K(Qt::Key_Backspace), K(Qt::Key_Down)}},
    // A page steps by line steps at the caret's x and stops on the first or the last row there.
    {"PageUpStopsOnTheFirstRow", "abcdef\nab", 9, 9, {K(Qt::Key_PageUp), K(Qt::Key_PageUp)}},
    {"ShiftPageDownStopsOnTheLastRow",
     "ab\nabcdef",
     2,
     2,
     {K(Qt::Key_PageDown, Qt::ShiftModifier), K(Qt::Key_PageDown, Qt::ShiftModifier)}},
    {"PagesStepAViewportOfRows",
     QString("ab\n").repeated(80),
     1,
     1,
     {K(Qt::Key_PageDown), K(Qt::Key_PageDown), K(Qt::Key_PageUp, Qt::ShiftModifier),
      K(Qt::Key_PageDown)}},
    // Select All is a move: a Backspace after it still joins the one before.
    {"BackspacesJoinAcrossSelectAll",
     "abc",
     3,
     3,
     {K(Qt::Key_Backspace), K(Qt::Key_A, Qt::ControlModifier), K(Qt::Key_Right),
      K(Qt::Key_Backspace)}},
    {"UpAfterSelectAll",
     "abcdef\nd",
     6,
     6,
     {K(Qt::Key_Down), K(Qt::Key_A, Qt::ControlModifier), K(Qt::Key_Up)}},
    {"DownFromWhereShiftUpWent",
     QString::fromUtf8("ab\tж\nМир"),
     7,
     7,
     {K(Qt::Key_Up), K(Qt::Key_Up, Qt::ShiftModifier), K(Qt::Key_Down)}},
    {"WordStepsRight", Prose, 0, 0,
     std::vector<TStroke>(20, K(Qt::Key_Right, Qt::ControlModifier))},
    {"WordStepsLeft", Prose, int(Prose.size()), int(Prose.size()),
     std::vector<TStroke>(20, K(Qt::Key_Left, Qt::ControlModifier))},
    {"WordSelectsRight", Prose, 3, 3,
     std::vector<TStroke>(8, K(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier))},
    {"WordStepsAcrossBreaks", "ab, cd\n\nef. gh", 0, 0,
     std::vector<TStroke>(9, K(Qt::Key_Right, Qt::ControlModifier))},
    {"WordStepsBackAcrossBreaks", "ab, cd\n\nef. gh", 14, 14,
     std::vector<TStroke>(9, K(Qt::Key_Left, Qt::ControlModifier))},
    {"DeletesWordsBack", Prose, 30, 30,
     std::vector<TStroke>(6, K(Qt::Key_Backspace, Qt::ControlModifier))},
    {"DeletesWordsOn", Prose, 4, 4,
     std::vector<TStroke>(6, K(Qt::Key_Delete, Qt::ControlModifier))},
    {"DigitsAreOneWord",
     "x 0110101110 y",
     4,
     4,
     {K(Qt::Key_Right, Qt::ControlModifier), K(Qt::Key_Left, Qt::ControlModifier),
      K(Qt::Key_Left, Qt::ControlModifier)}},
    // A digit string wrapped over rows is one word all the same.
    {"DigitsOverRowsAreOneWord",
     "x " + QString(600, u'1') + " y",
     3,
     3,
     {K(Qt::Key_Right, Qt::ControlModifier), K(Qt::Key_Left, Qt::ControlModifier),
      K(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier),
      K(Qt::Key_Delete, Qt::ControlModifier)}},
    {"ClustersRight", Clusters, 0, 0, std::vector<TStroke>(24, K(Qt::Key_Right))},
    {"ClustersLeft", Clusters, int(Clusters.size()), int(Clusters.size()),
     std::vector<TStroke>(24, K(Qt::Key_Left))},
    {"ClustersSelect", Clusters, 0, 0,
     std::vector<TStroke>(10, K(Qt::Key_Right, Qt::ShiftModifier))},
    {"ClustersDelete", Clusters, 0, 0, std::vector<TStroke>(24, K(Qt::Key_Delete))},
    {"ClustersBackspace", Clusters, int(Clusters.size()), int(Clusters.size()),
     std::vector<TStroke>(30, K(Qt::Key_Backspace))},
    {"DeletesToTheLineEnd",
     "abc def\nghi",
     2,
     2,
     {K(Qt::Key_K, Qt::ControlModifier), K(Qt::Key_K, Qt::ControlModifier),
      K(Qt::Key_K, Qt::ControlModifier)}},
    // Over a selection, from its anchor: the selected letters before the anchor stay. Just
    // before the line's end it takes one step right, which is back in a right-to-left line.
    {"DeletesToTheLineEndFromTheAnchorBefore",
     "abcdef\nxy",
     1,
     1,
     {K(Qt::Key_Right, Qt::ShiftModifier), K(Qt::Key_Right, Qt::ShiftModifier),
      K(Qt::Key_K, Qt::ControlModifier)}},
    {"DeletesToTheLineEndFromTheAnchorAfter",
     "abcdef\nxy",
     4,
     4,
     {K(Qt::Key_Left, Qt::ShiftModifier), K(Qt::Key_Left, Qt::ShiftModifier),
      K(Qt::Key_K, Qt::ControlModifier)}},
    {"DeletesOneStepFromTheAnchorJustBeforeTheLineEnd",
     "abcdef\nxy",
     3,
     3,
     {K(Qt::Key_Right, Qt::ShiftModifier), K(Qt::Key_Right, Qt::ShiftModifier),
      K(Qt::Key_K, Qt::ControlModifier)}},
    {"DeletesNothingFromAnAnchorAtTheLineEnd",
     "abcdef\nxy",
     6,
     6,
     {K(Qt::Key_Left, Qt::ShiftModifier), K(Qt::Key_Left, Qt::ShiftModifier),
      K(Qt::Key_K, Qt::ControlModifier)}},
    {"DeletesBackJustBeforeARightToLeftLineEnd",
     QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD\nxy"),
     3,
     3,
     {K(Qt::Key_K, Qt::ControlModifier), K(Qt::Key_Left, Qt::ShiftModifier),
      K(Qt::Key_K, Qt::ControlModifier)}},
    {"CtrlU", "abc def\nghi", 5, 5, {K(Qt::Key_U, Qt::ControlModifier)}},
    {"CtrlReturn", "abc", 1, 1, {K(Qt::Key_Return, Qt::ControlModifier)}},
    {"ShiftReturn", "abc", 1, 1, {K(Qt::Key_Return, Qt::ShiftModifier), K(Qt::Key_Enter)}},
    // Shift+Return types U+2028: a break between rows inside the paragraph, so the typing around
    // it is one step, the paragraph's direction goes on past it, and Ctrl+K deletes past it to the
    // paragraph's end.
    {"ALineSeparatorJoinsTheTyping",
     "ab\ncd",
     2,
     2,
     {T("x"), K(Qt::Key_Return, Qt::ShiftModifier), T("y"), K(Qt::Key_Backspace),
      K(Qt::Key_Backspace), T("z")}},
    {"TheParagraphGoesOnPastALineSeparator",
     Hebrew,
     int(Hebrew.size()),
     int(Hebrew.size()),
     {K(Qt::Key_Return, Qt::ShiftModifier), T("abc"), K(Qt::Key_Left), K(Qt::Key_Left),
      K(Qt::Key_Home), K(Qt::Key_Up), K(Qt::Key_End), K(Qt::Key_Down),
      K(Qt::Key_Right, Qt::ControlModifier),
      K(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier),
      K(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier)}},
    {"CtrlKDeletesPastALineSeparator",
     "ab cd\nef",
     2,
     2,
     {K(Qt::Key_Return, Qt::ShiftModifier), K(Qt::Key_Left), K(Qt::Key_K, Qt::ControlModifier)}},
    {"CtrlShiftBackspace",
     "abc def",
     5,
     5,
     {K(Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier)}},
    {"AltBackspace",
     "abc def",
     5,
     5,
     {T("x"), K(Qt::Key_Left), K(Qt::Key_Backspace, Qt::AltModifier)}},
    {"ShiftBackspace", "abc def", 5, 5, {K(Qt::Key_Backspace, Qt::ShiftModifier)}},
    {"CtrlShiftInsert",
     "abc def",
     1,
     3,
     {K(Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier)}},
    {"ShiftInsert", "abc def", 1, 3, {K(Qt::Key_Insert, Qt::ShiftModifier)}},
    // Characters that are not "printable" to QChar still go in.
    {"TypesEveryClass",
     "ab",
     1,
     1,
     {T(QString::fromUtf8("👍")), T(QString::fromUtf8("𝔸")), T(QString::fromUtf8("🇷🇺")),
      T(QString(QChar(0x200D))), T(QString(QChar(0x200C))), T(QString(QChar(0x200E))),
      T(QString(QChar(0x00AD))), T(QString(QChar(0xE000))), T(QString(QChar(0x0301)))}},
    {"TypesNothingWithCtrl",
     "ab",
     1,
     1,
     {{Qt::Key_A, Qt::ControlModifier, "a"}, {Qt::Key_unknown, Qt::AltModifier, "x"}}},
    // Backspaces are one step; a line break starts a new one.
    {"GroupsBackspaces",
     "abcdef",
     6,
     6,
     {K(Qt::Key_Backspace), K(Qt::Key_Backspace), K(Qt::Key_Backspace)}},
    {"GroupsDeletes", "abcdef", 1, 1, {K(Qt::Key_Delete), K(Qt::Key_Delete)}},
    // A cluster whose parts were typed apart goes in one Delete but comes back a part a step;
    // each part joins the deletion before it only where it came in just after it.
    {"ClusterTypedApartComesBackInParts",
     "ab",
     1,
     1,
     {T(QString(QChar(0x301))), K(Qt::Key_Left), K(Qt::Key_Delete)}},
    {"ClusterPartJoinsTheDeleteBefore",
     "xab",
     2,
     2,
     {T(QString(QChar(0x301))), K(Qt::Key_Home), K(Qt::Key_Delete), K(Qt::Key_Delete)}},
    {"ClusterPartsJoinAroundTheBackspaceBefore",
     QString::fromUtf8("ex\u0301"),
     2,
     2,
     {K(Qt::Key_Backspace), K(Qt::Key_Home), K(Qt::Key_Delete)}},
    // A text set whole takes a place of its own after it for each line break, so that what is
    // typed after it did not come in just after its last character.
    {"TypedAfterATextWithBreaksIsApart",
     "a\nb",
     3,
     3,
     {T("x"), K(Qt::Key_Backspace), K(Qt::Key_Backspace)}},
    {"TypedAfterATextWithoutBreaksJoins",
     "ab",
     2,
     2,
     {T("x"), K(Qt::Key_Backspace), K(Qt::Key_Backspace)}},
    // What was typed over the whole text came in after it, and still did once it was undone.
    {"TypedAfterAnUndoneReplacementIsApart",
     " ",
     0,
     1,
     {T(" "), K(Qt::Key_Z, Qt::ControlModifier), T(QString::fromUtf8("ж")), T("-"), K(Qt::Key_Left),
      K(Qt::Key_Backspace), K(Qt::Key_Backspace)}},
    // Undone into an empty text, a deletion gives back characters that came in before the last.
    {"AnUndoneDeletionOfAllGivesBackItsCharacters",
     "a",
     1,
     1,
     {T("z"), K(Qt::Key_Left), T(QString(QChar(0x301))), K(Qt::Key_End), T("q"),
      K(Qt::Key_Backspace), K(Qt::Key_Backspace), K(Qt::Key_Home), K(Qt::Key_Delete),
      K(Qt::Key_Z, Qt::ControlModifier), K(Qt::Key_Z, Qt::ControlModifier), K(Qt::Key_End), T("y"),
      K(Qt::Key_Backspace), K(Qt::Key_Backspace)}},
    {"TypedAfterAnUndoneDeletionOfAllJoins",
     QString::fromUtf8("e\u0301"),
     0,
     0,
     {K(Qt::Key_Delete), K(Qt::Key_Z, Qt::ControlModifier), K(Qt::Key_End), T("x"),
      K(Qt::Key_Backspace), K(Qt::Key_Backspace)}},
    {"TypingThenBackspace",
     "ab",
     2,
     2,
     {T("x"), T("y"), K(Qt::Key_Backspace), K(Qt::Key_Backspace), T("z")}},
    {"LineBreakStartsAStep",
     "ab",
     2,
     2,
     {T("x"), T("y"), K(Qt::Key_Return), T("z"), T("w"), K(Qt::Key_Return)}},
    {"TypingOverASelection", "abcdef", 1, 4, {T("x"), T("y"), K(Qt::Key_Backspace)}},
    // In a paragraph that runs right to left Left goes on in the text and Right back, by
    // characters and by words, and a selection collapses to the end that side; each paragraph by
    // its own first strong character, the caret at a break by the paragraph it ends.
    {"LeftGoesOnRightToLeft", Arabic, 2, 2, std::vector<TStroke>(12, K(Qt::Key_Left))},
    {"RightGoesBackRightToLeft", Arabic, 8, 8, std::vector<TStroke>(10, K(Qt::Key_Right))},
    {"ShiftLeftSelectsOnRightToLeft", Hebrew, 1, 1,
     std::vector<TStroke>(7, K(Qt::Key_Left, Qt::ShiftModifier))},
    {"ShiftRightSelectsBackRightToLeft", Hebrew, 9, 9,
     std::vector<TStroke>(11, K(Qt::Key_Right, Qt::ShiftModifier))},
    {"WordStepsRightToLeft",
     Hebrew,
     6,
     6,
     {K(Qt::Key_Left, Qt::ControlModifier), K(Qt::Key_Left, Qt::ControlModifier),
      K(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier),
      K(Qt::Key_Right, Qt::ControlModifier), K(Qt::Key_Right, Qt::ControlModifier)}},
    {"LeftCollapsesToTheEndRightToLeft", Hebrew, 1, 3, {K(Qt::Key_Left), K(Qt::Key_Right)}},
    {"RightCollapsesToTheStartRightToLeft",
     Hebrew,
     3,
     3,
     {K(Qt::Key_Right, Qt::ShiftModifier), K(Qt::Key_Right, Qt::ShiftModifier), K(Qt::Key_Right)}},
    // Digits are weak: the Hebrew after them sets the direction.
    {"DigitsFirstThenHebrew", QString::fromUtf8("123 \u05E9\u05DC"), 2, 2,
     std::vector<TStroke>(6, K(Qt::Key_Left))},
    {"LeftToRightParagraphWithHebrew",
     QString::fromUtf8("abc \u05E9\u05DC\u05D5\u05DD def"),
     6,
     6,
     {K(Qt::Key_Left), K(Qt::Key_Left), K(Qt::Key_Right, Qt::ShiftModifier)}},
    {"EachParagraphItsOwnDirection", Mixed, 3, 3, std::vector<TStroke>(16, K(Qt::Key_Left))},
    {"EachParagraphItsOwnDirectionBack", Mixed, 20, 20, std::vector<TStroke>(16, K(Qt::Key_Right))},
    {"WordsOverParagraphsOfBothDirections", Mixed, 6, 6,
     std::vector<TStroke>(8, K(Qt::Key_Left, Qt::ControlModifier))},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, KeysTest, testing::ValuesIn(KeyCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A double click selects the word as the rich box does, and a drag with the button held after it
// extends the selection by whole words.
struct TWordDragCase {
  const char* Name;
  QString Text;
  int Clicked;
  int DraggedTo;
};

class WordDragTest : public ::testing::TestWithParam<TWordDragCase>, public TTwin {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }
};

TEST_P(WordDragTest, ExtendsByWords) {
  const TWordDragCase& Case = GetParam();
  SetBoth(Case.Text, 0, 0);
  // Points of the first row, where both lay the text out alike.
  const auto PointOf = [&](int Pos) {
    QTextCursor Cursor(Rich->document());
    Cursor.setPosition(Pos);
    return Rich->cursorRect(Cursor).center() + QPoint(2, 0);
  };
  for (QWidget* Port : {Rich->viewport(), View->viewport()}) {
    const QPoint Click = PointOf(Case.Clicked);
    QTest::mousePress(Port, Qt::LeftButton, {}, Click);
    QTest::mouseRelease(Port, Qt::LeftButton, {}, Click);
    QTest::mousePress(Port, Qt::LeftButton, {}, Click);
    QMouseEvent Double(QEvent::MouseButtonDblClick, Click, Port->mapToGlobal(Click), Qt::LeftButton,
                       Qt::LeftButton, {});
    QApplication::sendEvent(Port, &Double);
  }
  ASSERT_TRUE(Same()) << "after the double click";
  for (QWidget* Port : {Rich->viewport(), View->viewport()}) {
    QMouseEvent Move(QEvent::MouseMove, PointOf(Case.DraggedTo),
                     Port->mapToGlobal(PointOf(Case.DraggedTo)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(Port, &Move);
    QTest::mouseRelease(Port, Qt::LeftButton, {}, PointOf(Case.DraggedTo));
  }
  EXPECT_TRUE(Same()) << "after the drag";
}

const TWordDragCase WordDragCases[] = {
    {"Right", "alpha beta, gamma-delta epsilon", 2, 14},
    {"RightNearAWordsEnd", "alpha beta, gamma-delta epsilon", 2, 21},
    {"Left", "alpha beta, gamma-delta epsilon", 26, 8},
    {"WithinTheWord", "alpha beta, gamma-delta epsilon", 7, 8},
    {"Cyrillic", QString::fromUtf8("Мы шли домой, по-русски"), 1, 18},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, WordDragTest, testing::ValuesIn(WordDragCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// After a double or a triple click the rich box keeps the word or the line it selected: a
// Shift+click, or a drag, then extends the selection by whole words or lines from it, either way,
// through key moves and edits (the word moves with the text), until a plain click forgets it.
// Four: two double clicks in a row, the third click in the line it selects.
enum class TMouse { Click, Shift, CtrlShift, Double, Triple, Four, Drag, Key };

struct TMouseStep {
  TMouse Kind;
  // Where, as a position in the text; past the end of the first line when negative.
  int At = 0;
  TStroke Stroke = {};
  // The button stays down after the press, for a drag to come next.
  bool Held = false;
  // Right after the step before, within the time of a double click.
  bool Soon = false;
};

TMouseStep At(TMouse Kind, int Pos, bool Held = false) {
  return {Kind, Pos, {}, Held};
}
TMouseStep SoonAt(TMouse Kind, int Pos) {
  return {Kind, Pos, {}, false, true};
}
TMouseStep Press(TStroke Stroke) {
  return {TMouse::Key, 0, Stroke};
}

struct TShiftClickCase {
  const char* Name;
  QString Text;
  std::vector<TMouseStep> Steps;
};

class ShiftClickTest : public ::testing::TestWithParam<TShiftClickCase>, public TTwin {
 protected:
  void SetUp() override {
    // Short, for the rich box's timer of a third click to run out between the steps.
    Interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(20);
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  void TearDown() override { QApplication::setDoubleClickInterval(Interval); }

  QPoint PointOf(int Pos) const {
    QTextCursor Cursor(Rich->document());
    if (Pos < 0) {
      Cursor.movePosition(QTextCursor::EndOfBlock);
      return Rich->cursorRect(Cursor).center() + QPoint(60, 0);
    }
    Cursor.setPosition(Pos);
    return Rich->cursorRect(Cursor).center() + QPoint(2, 0);
  }

  static void Mouse(QWidget* Port, QEvent::Type Type, QPoint Point, Qt::MouseButtons Buttons,
                    Qt::KeyboardModifiers Modifiers, quint64 Time) {
    QMouseEvent Event(Type, Point, Port->mapToGlobal(Point),
                      Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons,
                      Modifiers);
    Event.setTimestamp(Time);
    QApplication::sendEvent(Port, &Event);
  }

  void Send(QWidget* Port, const TMouseStep& Step, quint64 Time) {
    const QPoint Point = PointOf(Step.At);
    const auto Release = [&] {
      if (!Step.Held) Mouse(Port, QEvent::MouseButtonRelease, Point, {}, {}, Time + 3);
    };
    switch (Step.Kind) {
      case TMouse::Click:
      case TMouse::Shift:
      case TMouse::CtrlShift: {
        const Qt::KeyboardModifiers Modifiers = Step.Kind == TMouse::Click ? Qt::NoModifier
                                                : Step.Kind == TMouse::Shift
                                                    ? Qt::ShiftModifier
                                                    : Qt::ShiftModifier | Qt::ControlModifier;
        Mouse(Port, QEvent::MouseButtonPress, Point, Qt::LeftButton, Modifiers, Time);
        return Release();
      }
      case TMouse::Double:
      case TMouse::Triple:
      case TMouse::Four:
        for (quint64 Pair = 0; Pair < (Step.Kind == TMouse::Four ? 2 : 1); ++Pair) {
          Mouse(Port, QEvent::MouseButtonPress, Point, Qt::LeftButton, {}, Time + 2 * Pair);
          Mouse(Port, QEvent::MouseButtonRelease, Point, {}, {}, Time + 2 * Pair);
          Mouse(Port, QEvent::MouseButtonPress, Point, Qt::LeftButton, {}, Time + 2 * Pair + 1);
          Mouse(Port, QEvent::MouseButtonDblClick, Point, Qt::LeftButton, {}, Time + 2 * Pair + 1);
          if (Step.Kind != TMouse::Triple) Release();
        }
        if (Step.Kind != TMouse::Triple) return;
        Mouse(Port, QEvent::MouseButtonRelease, Point, {}, {}, Time + 1);
        Mouse(Port, QEvent::MouseButtonPress, Point, Qt::LeftButton, {}, Time + 2);
        return Release();
      case TMouse::Drag:
        Mouse(Port, QEvent::MouseMove, Point, Qt::LeftButton, {}, Time);
        return Release();
      case TMouse::Key:
        return ::Bincoder::Send(Port->parentWidget(), Step.Stroke);
    }
  }

  int Interval = 0;
};

TEST_P(ShiftClickTest, ExtendsAsTheRichBox) {
  const TShiftClickCase& Case = GetParam();
  SetBoth(Case.Text, 0, 0);
  quint64 Time = 1000;
  for (std::size_t Index = 0; Index < Case.Steps.size(); ++Index) {
    const TMouseStep& Step = Case.Steps[Index];
    if (!Step.Soon) QTest::qWait(30);
    Time += Step.Soon ? 5 : 1000;
    for (QWidget* Port : {Rich->viewport(), View->viewport()}) Send(Port, Step, Time);
    ASSERT_TRUE(Same()) << "after step " << Index + 1;
  }
}

const QString Words = "alpha beta, gamma-delta epsilon";
const QString FourLines = "one two\nthree four\nfive six\nseven";

const TShiftClickCase ShiftClickCases[] = {
    {"WordThenOn", Words, {At(TMouse::Double, 7), At(TMouse::Shift, 14)}},
    {"WordThenOnNearAWordsEnd", Words, {At(TMouse::Double, 7), At(TMouse::Shift, 21)}},
    {"WordThenBack", Words, {At(TMouse::Double, 20), At(TMouse::Shift, 2)}},
    {"WordThenOnThenBack",
     Words,
     {At(TMouse::Double, 7), At(TMouse::Shift, 20), At(TMouse::Shift, 2)}},
    {"WordThenBackToTheLinesStart", Words, {At(TMouse::Double, 20), At(TMouse::Shift, 0)}},
    {"WordThenBackToALinesStart", FourLines, {At(TMouse::Double, 21), At(TMouse::Shift, 8)}},
    {"WordThenWithinIt", Words, {At(TMouse::Double, 13), At(TMouse::Shift, 15)}},
    {"WordThenPastTheLinesEnd", Words, {At(TMouse::Double, 7), At(TMouse::Shift, -1)}},
    {"WordThenKeyMove",
     Words,
     {At(TMouse::Double, 7), Press(K(Qt::Key_Right)), At(TMouse::Shift, 20)}},
    {"WordThenSelectingKey",
     Words,
     {At(TMouse::Double, 7), Press(K(Qt::Key_Left, Qt::ShiftModifier)), At(TMouse::Shift, 2)}},
    {"WordThenTypingOverIt", Words, {At(TMouse::Double, 7), Press(T("x")), At(TMouse::Shift, 20)}},
    {"WordThenTypingBeforeIt",
     Words,
     {At(TMouse::Double, 13), Press(K(Qt::Key_Home)), Press(T("xy")), At(TMouse::Shift, 28)}},
    {"WordThenTypingAfterIt",
     Words,
     {At(TMouse::Double, 7), Press(K(Qt::Key_Right)), Press(T("xyz")), At(TMouse::Shift, 2)}},
    {"WordThenUndo",
     Words,
     {At(TMouse::Double, 13), Press(K(Qt::Key_Home)), Press(T("xy")),
      Press(K(Qt::Key_Z, Qt::ControlModifier)), At(TMouse::Shift, 28)}},
    {"WordThenPlainClick",
     Words,
     {At(TMouse::Double, 7), At(TMouse::Click, 20), At(TMouse::Shift, 2)}},
    {"WordThenClickInIt",
     Words,
     {At(TMouse::Double, 13), At(TMouse::Click, 14), At(TMouse::Shift, 28)}},
    {"WordThenCtrlShiftClick",
     Words,
     {At(TMouse::Double, 7), At(TMouse::CtrlShift, 20), At(TMouse::Shift, 2)}},
    {"WordThenShiftClickThenDrag",
     Words,
     {At(TMouse::Double, 7), At(TMouse::Shift, 14, true), At(TMouse::Drag, 26)}},
    {"EmptyLineThenOn", "one\n\ntwo three", {At(TMouse::Double, 4), At(TMouse::Shift, 11)}},
    {"FourClicksTheWord", FourLines, {At(TMouse::Four, 10), At(TMouse::Shift, 22)}},
    {"ThirdClickAfterAClickElsewhere",
     FourLines,
     {At(TMouse::Double, 10), SoonAt(TMouse::Click, 22), SoonAt(TMouse::Click, 10)}},
    {"LineThenDown", FourLines, {At(TMouse::Triple, 10), At(TMouse::Shift, 21)}},
    {"LineThenUp", FourLines, {At(TMouse::Triple, 21), At(TMouse::Shift, 2)}},
    {"LineThenWithinIt", FourLines, {At(TMouse::Triple, 10), At(TMouse::Shift, 15)}},
    // "three four" runs from 8 to 18: its own first and last letters.
    {"LineThenItsOwnStart", FourLines, {At(TMouse::Triple, 10), At(TMouse::Shift, 8)}},
    {"LineThenItsOwnEnd", FourLines, {At(TMouse::Triple, 10), At(TMouse::Shift, 17)}},
    {"FirstLineThenItsOwnStart", FourLines, {At(TMouse::Triple, 4), At(TMouse::Shift, 0)}},
    {"LineThenToTheLast", FourLines, {At(TMouse::Triple, 2), At(TMouse::Shift, 30)}},
    {"LineThenKeyMove",
     FourLines,
     {At(TMouse::Triple, 10), Press(K(Qt::Key_Down)), At(TMouse::Shift, 2)}},
    {"LineThenDrag", FourLines, {At(TMouse::Triple, 10, true), At(TMouse::Drag, 22)}},
    {"LineThenWord",
     FourLines,
     {At(TMouse::Triple, 10), At(TMouse::Double, 22), At(TMouse::Shift, 2)}},
    {"LineThenPlainClick",
     FourLines,
     {At(TMouse::Triple, 10), At(TMouse::Click, 22), At(TMouse::Shift, 2)}},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, ShiftClickTest, testing::ValuesIn(ShiftClickCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Every way in of text, each class of character that the rich box keeps: nothing is dropped.
class TextInTest : public ::testing::TestWithParam<QString>, public TTwin {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }
};

TEST_P(TextInTest, KeepsEveryCharacterAsTheRichBoxDoes) {
  const QString& Chars = GetParam();
  SetBoth("ab", 1, 1);
  const auto Both = [&](const std::function<void(QWidget*)>& Give) {
    Give(Rich);
    Give(View);
  };
  // Typed as one key's text, committed by an input method, pasted, and dropped at the end.
  Both([&](QWidget* To) {
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, Chars);
    QApplication::sendEvent(To, &Press);
  });
  ASSERT_TRUE(Same()) << "typed";
  Both([&](QWidget* To) {
    QInputMethodEvent Commit;
    Commit.setCommitString(Chars);
    QApplication::sendEvent(To, &Commit);
  });
  ASSERT_TRUE(Same()) << "committed";
  QApplication::clipboard()->setText(Chars);
  Rich->paste();
  View->Paste();
  ASSERT_TRUE(Same()) << "pasted";
  auto* Data = new QMimeData;
  Data->setText(Chars);
  Both([&](QWidget* To) {
    QWidget* Port = To == Rich ? Rich->viewport() : View->viewport();
    const QPoint End(Port->width() - 5, Port->height() - 5);
    QDragEnterEvent Enter(End, Qt::CopyAction, Data, Qt::LeftButton, {});
    QApplication::sendEvent(Port, &Enter);
    QDragMoveEvent Move(End, Qt::CopyAction, Data, Qt::LeftButton, {});
    QApplication::sendEvent(Port, &Move);
    QDropEvent Drop(End, Qt::CopyAction, Data, Qt::LeftButton, {});
    QApplication::sendEvent(Port, &Drop);
  });
  delete Data;
  EXPECT_TRUE(Same()) << "dropped";
  EXPECT_EQ(View->PlainText(), "a" + Chars + Chars + Chars + "b" + Chars);
}

INSTANTIATE_TEST_SUITE_P(
    LongLineView, TextInTest,
    testing::Values(QString::fromUtf8("👍"), QString::fromUtf8("𝔸"), QString::fromUtf8("🇷🇺"),
                    QString(QChar(0x200D)), QString(QChar(0x200C)), QString(QChar(0x200E)),
                    QString(QChar(0x00AD)), QString(QChar(0xE000)), QString::fromUtf8("e\u0301"),
                    QString::fromUtf8("👨\u200d👩\u200d👧"), QString::fromUtf8("Жж1")));

class ClipboardTest : public ::testing::Test, public TTwin {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }
};

// Another program's HTML without plain text goes in as its text, as in the rich box.
TEST_F(ClipboardTest, PastesTheTextOfHtml) {
  SetBoth("ab", 1, 1);
  auto* Data = new QMimeData;
  Data->setHtml("<p><b>Жирный</b>&nbsp;и <i>x</i></p>");
  QApplication::clipboard()->setMimeData(Data);
  Rich->paste();
  View->Paste();
  EXPECT_TRUE(Same());
  EXPECT_GT(View->Length(), 2);
}

// A paste that brings nothing leaves the selection as the rich box does, and the typing after it
// is a step of its own, as in the window's rich box, which ends the step after every paste.
TEST_F(ClipboardTest, APasteOfNothingKeepsTheSelectionAndEndsTheTypingStep) {
  QApplication::clipboard()->setText(QString());
  SetBoth("abc", 1, 1);
  const auto TypeInBoth = [&](const char* Letters) {
    QTest::keyClicks(Rich, Letters);
    QTest::keyClicks(View, Letters);
  };
  TypeInBoth("x");
  Rich->paste();
  Rich->document()->setModified(false);
  View->Paste();
  TypeInBoth("y");
  ASSERT_TRUE(Same());
  Rich->undo();
  View->Undo();
  EXPECT_TRUE(Same());
  EXPECT_EQ(View->PlainText(), "axbc");
  SetBoth("abc", 0, 2);
  Rich->paste();
  View->Paste();
  EXPECT_TRUE(Same());
  EXPECT_EQ(View->SelectionLength(), 2);
}

// A no-break space copies to other programs as a space, as the rich box's plain text has it, and
// stays one within the box.
TEST_F(ClipboardTest, CopiesANoBreakSpaceAsASpace) {
  const QString Text = QString::fromUtf8("a\u00a0b \u00a0Ж");
  SetBoth(Text, 0, int(Text.size()));
  Rich->copy();
  const QString FromRich = QApplication::clipboard()->text();
  View->Copy();
  EXPECT_EQ(QApplication::clipboard()->text(), FromRich);
  EXPECT_EQ(QApplication::clipboard()->mimeData()->data("text/plain"), FromRich.toUtf8());
  View->SetSelection(View->Length(), 0);
  View->Paste();
  EXPECT_EQ(View->PlainText(), Text + Text);
}

// Each box's text as it holds it: a paragraph break as "\n", a U+2028 as itself.
QString RawOf(const QTextEdit& Rich) {
  QString Raw = Rich.document()->toRawText();
  Raw.replace(QChar::ParagraphSeparator, u'\n');
  return Raw;
}
QString RawOf(const TLongLineView& View) {
  return View.Document().TextAt(0, View.Length());
}

// Typed with Shift+Return, a U+2028 keeps its paragraph whole as in the rich box: a third click
// on the part after it selects both parts, the copy gives other programs a line break, and a
// paste of the box's own copy or of another program's text brings it back as it was.
TEST_F(ClipboardTest, ALineSeparatorStaysInsideItsParagraph) {
  SetBoth("ab cd\nef", 5, 5);
  for (QWidget* Box : {static_cast<QWidget*>(Rich), static_cast<QWidget*>(View)}) {
    QTest::keyClick(Box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(Box, "gh ij");
  }
  ASSERT_TRUE(Same());
  ASSERT_EQ(RawOf(*View), RawOf(*Rich));
  // On "ij", the second part's second word.
  QTextCursor At(Rich->document());
  At.setPosition(10);
  const QPoint Point = Rich->cursorRect(At).center() + QPoint(2, 0);
  for (QAbstractScrollArea* Box :
       {static_cast<QAbstractScrollArea*>(Rich), static_cast<QAbstractScrollArea*>(View)}) {
    QTest::mouseDClick(Box->viewport(), Qt::LeftButton, {}, Point);
    QTest::mouseClick(Box->viewport(), Qt::LeftButton, {}, Point);
  }
  ASSERT_TRUE(Same());
  EXPECT_EQ(View->SelectionStart(), 0);
  Rich->copy();
  const QString FromRich = QApplication::clipboard()->text();
  View->Copy();
  EXPECT_EQ(QApplication::clipboard()->text(), FromRich);
  for (const bool Own : {true, false}) {
    if (!Own) QApplication::clipboard()->setText(QString::fromUtf8("x\u2028y"));
    if (Own) Rich->copy();
    Rich->moveCursor(QTextCursor::End);
    Rich->paste();
    if (Own) View->Copy();
    View->SetSelection(View->Length(), 0);
    View->Paste();
    EXPECT_TRUE(Same());
    EXPECT_EQ(RawOf(*View), RawOf(*Rich)) << "after a paste of its own copy: " << Own;
  }
}

// A selected U+2028 at a row's end is painted as the rich box paints it, a few pixels wide.
TEST_F(ClipboardTest, PaintsASelectedLineSeparatorAsTheRichBox) {
  SetBoth("ab", 2, 2);
  for (QWidget* Box : {static_cast<QWidget*>(Rich), static_cast<QWidget*>(View)}) {
    QTest::keyClick(Box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(Box, "cd");
  }
  Rich->selectAll();
  View->SelectAll();
  const QRect First = Rich->cursorRect(QTextCursor(Rich->document()));
  // The rightmost selected pixel of the first row.
  const auto SelectedTo = [&](QAbstractScrollArea* Box) {
    Box->setFocus();
    QApplication::processEvents();
    const QImage Shot = Box->viewport()->grab().toImage();
    const QColor Highlight = Box->palette().color(QPalette::Active, QPalette::Highlight);
    int Right = -1;
    for (int X = 0; X < Shot.width(); ++X) {
      if (Shot.pixelColor(X, First.center().y()) == Highlight) Right = X;
    }
    return Right;
  };
  const int Theirs = SelectedTo(Rich);
  EXPECT_GT(Theirs, First.right());
  EXPECT_EQ(SelectedTo(View), Theirs);
}

class RowWrapTest : public ::testing::Test, public TTwin {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open());
    // A scroll bar only where the text needs one, as the view has it.
    Rich->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }

  static QRect CaretOf(QWidget* Box) {
    return Box->inputMethodQuery(Qt::ImCursorRectangle).toRectF().toRect();
  }
  // The same text, caret and anchor, and the caret on the same row.
  ::testing::AssertionResult SameCaret() const {
    const QTextCursor Cursor = Rich->textCursor();
    if (Cursor.position() == View->CaretPosition() &&
        Cursor.anchor() == View->Document().Anchor() && CaretOf(View) == CaretOf(Rich)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the view's caret at " << View->CaretPosition() << " (anchor "
           << View->Document().Anchor() << ", y " << CaretOf(View).y() << "), the rich box's at "
           << Cursor.position() << " (anchor " << Cursor.anchor() << ", y " << CaretOf(Rich).y()
           << ")";
  }
};

// Rows that wrap between CJK characters, with no blank at their end: End leaves the caret at the
// next row's start, and a click or a line step past such a row's end stops before its last
// character, as in the rich box.
TEST_F(RowWrapTest, ARowWrappedWithoutABlankEndsAsInTheRichBox) {
  const QString Text =
      QString::fromUtf8("中文的句子没有空格也在字与字之间换行，标点不在行首。").repeated(8);
  SetBoth(Text, 0, 0);
  const QTextLayout* Lines = Rich->document()->begin().layout();
  ASSERT_GT(Lines->lineCount(), 2);
  // Both as wide, so that the rows wrap alike.
  ASSERT_EQ(View->RowSpan(0).second, Lines->lineAt(0).textLength());
  for (int Line = 0; Line < 2; ++Line) {
    const QPoint Past(Rich->viewport()->width() - 2,
                      int(Lines->lineAt(Line).rect().center().y()) + 4);
    for (QAbstractScrollArea* Box :
         {static_cast<QAbstractScrollArea*>(Rich), static_cast<QAbstractScrollArea*>(View)}) {
      QTest::mouseClick(Box->viewport(), Qt::LeftButton, {}, Past);
    }
    ASSERT_TRUE(SameCaret()) << "a click past the end of row " << Line;
  }
  const TStroke Strokes[] = {K(Qt::Key_Up),
                             K(Qt::Key_Down),
                             K(Qt::Key_Home),
                             K(Qt::Key_End),
                             K(Qt::Key_End),
                             K(Qt::Key_Down),
                             K(Qt::Key_Home, Qt::ControlModifier),
                             K(Qt::Key_End, Qt::ShiftModifier),
                             K(Qt::Key_End, Qt::ShiftModifier)};
  int Step = 0;
  for (const TStroke& Stroke : Strokes) {
    Send(Rich, Stroke);
    Send(View, Stroke);
    ASSERT_TRUE(SameCaret()) << "after step " << Step;
    ++Step;
  }
}

// The place after a U+2028 starts the next row only: a click there, and the line steps from it,
// show the caret on that row, as the rich box does.
TEST_F(RowWrapTest, TheCaretAfterALineSeparatorIsOnTheNextRow) {
  SetBoth("ab", 2, 2);
  for (QWidget* Box : {static_cast<QWidget*>(Rich), static_cast<QWidget*>(View)}) {
    QTest::keyClick(Box, Qt::Key_Return, Qt::ShiftModifier);
  }
  ASSERT_TRUE(SameCaret());
  const QTextLayout* Lines = Rich->document()->begin().layout();
  ASSERT_EQ(Lines->lineCount(), 2);
  const QPoint OnTheSecond(40, int(Lines->lineAt(1).rect().center().y()) + 4);
  for (QAbstractScrollArea* Box :
       {static_cast<QAbstractScrollArea*>(Rich), static_cast<QAbstractScrollArea*>(View)}) {
    QTest::mouseClick(Box->viewport(), Qt::LeftButton, {}, OnTheSecond);
  }
  ASSERT_TRUE(SameCaret()) << "a click on the row after it";
  int Step = 0;
  for (const TStroke& Stroke : {K(Qt::Key_Up), K(Qt::Key_Down), K(Qt::Key_Up, Qt::ShiftModifier),
                                K(Qt::Key_End), K(Qt::Key_Down, Qt::ShiftModifier)}) {
    Send(Rich, Stroke);
    Send(View, Stroke);
    ASSERT_TRUE(SameCaret()) << "after step " << Step;
    ++Step;
  }
}

class ShortcutTest : public ::testing::Test, public TTwin {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }
};

// A shortcut of the window on a key that the box takes for its own editing fires in neither box,
// and one on any other key fires in both: the view claims the keys that the rich box claims.
TEST_F(ShortcutTest, TheViewClaimsTheKeysThatTheRichBoxClaims) {
  Window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  const Qt::Key Keys[] = {Qt::Key_A,         Qt::Key_B,      Qt::Key_C,      Qt::Key_D,
                          Qt::Key_E,         Qt::Key_F,      Qt::Key_H,      Qt::Key_K,
                          Qt::Key_N,         Qt::Key_P,      Qt::Key_Q,      Qt::Key_U,
                          Qt::Key_V,         Qt::Key_W,      Qt::Key_X,      Qt::Key_Y,
                          Qt::Key_Z,         Qt::Key_1,      Qt::Key_Space,  Qt::Key_Minus,
                          Qt::Key_Left,      Qt::Key_Right,  Qt::Key_Up,     Qt::Key_Down,
                          Qt::Key_Home,      Qt::Key_End,    Qt::Key_PageUp, Qt::Key_PageDown,
                          Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Insert, Qt::Key_Return,
                          Qt::Key_Enter,     Qt::Key_Escape, Qt::Key_F1,     Qt::Key_F2};
  const Qt::KeyboardModifiers Modifiers[] = {
      Qt::NoModifier,      Qt::ShiftModifier,
      Qt::ControlModifier, Qt::ControlModifier | Qt::ShiftModifier,
      Qt::AltModifier,     Qt::ControlModifier | Qt::AltModifier,
      Qt::MetaModifier};
  QStringList Differ;
  for (const Qt::Key Key : Keys) {
    for (const Qt::KeyboardModifiers Modifier : Modifiers) {
      const QKeySequence Sequence(QKeyCombination(Modifier, Key));
      QShortcut Shortcut(Sequence, &Window);
      int Fired = 0;
      QObject::connect(&Shortcut, &QShortcut::activated, [&] { ++Fired; });
      QObject::connect(&Shortcut, &QShortcut::activatedAmbiguously, [&] { ++Fired; });
      bool FiredIn[2] = {};
      QWidget* const Boxes[2] = {Rich, View};
      for (int Box = 0; Box < 2; ++Box) {
        SetBoth("abc def", 2, 5);
        Boxes[Box]->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Boxes[Box]->hasFocus(); }));
        Fired = 0;
        QTest::keyClick(Boxes[Box], Key, Modifier);
        FiredIn[Box] = Fired > 0;
        // A key that opened a menu or moved the focus is undone before the next.
        if (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
      }
      if (FiredIn[0] != FiredIn[1]) {
        Differ << Sequence.toString() + (FiredIn[0] ? ": fires beside the rich box only"
                                                    : ": fires beside the view only");
      }
    }
  }
  EXPECT_TRUE(Differ.isEmpty()) << Differ.join("\n").toStdString();
}

// What a box paints with its context menu open, in colours that tell the focused selection from
// the unfocused one.
struct TMenuCase {
  const char* Name;
  QString Text;
  int Anchor;
  int Caret;
};

class ContextMenuPaintTest : public ::testing::TestWithParam<TMenuCase>, public TTwin {
 protected:
  void SetUp() override {
    // A steady caret, so that a caret not drawn is one that is hidden.
    QApplication::setCursorFlashTime(0);
    ASSERT_NO_FATAL_FAILURE(Open());
    // Under X the boxes take the focus only in the active window.
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window, 15000));
    QPalette Colours = View->palette();
    Ink = Colours.color(QPalette::Text);
    Colours.setColor(QPalette::Active, QPalette::Highlight, Focused);
    Colours.setColor(QPalette::Inactive, QPalette::Highlight, Unfocused);
    for (QWidget* Box : {static_cast<QWidget*>(Rich), static_cast<QWidget*>(View)}) {
      Box->setPalette(Colours);
    }
  }
  void TearDown() override { QApplication::setCursorFlashTime(FlashTime); }

  struct TSeen {
    bool FocusedSelection = false;
    bool UnfocusedSelection = false;
    // Unselected text, or the caret.
    bool Ink = false;
    bool operator==(const TSeen&) const = default;
  };
  TSeen Seen(QAbstractScrollArea& Box) const {
    const QImage Shot = Box.viewport()->grab().toImage();
    TSeen Found;
    for (int Y = 0; Y < Shot.height(); ++Y) {
      for (int X = 0; X < Shot.width(); ++X) {
        const QColor Pixel = Shot.pixelColor(X, Y);
        Found.FocusedSelection |= Pixel == Focused;
        Found.UnfocusedSelection |= Pixel == Unfocused;
        Found.Ink |= Pixel == Ink;
      }
    }
    return Found;
  }

  const QColor Focused{200, 0, 0};
  const QColor Unfocused{0, 150, 0};
  // The rich box draws its caret in the text's colour of the default palette, not in its own.
  QColor Ink;
  const int FlashTime = QApplication::cursorFlashTime();
};

// While the context menu is open the box paints its selection in the colours of a box without
// the focus, and no caret, as QTextEdit does.
TEST_P(ContextMenuPaintTest, ShowsTheSelectionAndCaretAsTheRichBox) {
  const TMenuCase& Case = GetParam();
  SetBoth(Case.Text, Case.Anchor, Case.Caret);
  const bool Selected = Case.Anchor != Case.Caret;
  TSeen Rich;
  TSeen Long;
  for (auto [Box, Result] : {std::pair<QAbstractScrollArea*, TSeen*>{this->Rich, &Rich},
                             std::pair<QAbstractScrollArea*, TSeen*>{View, &Long}}) {
    // The menu closed over the other box may leave the window inactive until it is asked back.
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window, 15000));
    Box->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box->hasFocus(); }, 15000));
    const TSeen Before = Seen(*Box);
    EXPECT_EQ(Before.FocusedSelection, Selected) << Box->metaObject()->className();
    EXPECT_TRUE(Before.Ink) << Box->metaObject()->className();
    ASSERT_TRUE(WhileContextMenuOpen(*Box, [&] { *Result = Seen(*Box); }));
  }
  EXPECT_FALSE(Rich.FocusedSelection);
  EXPECT_EQ(Rich.UnfocusedSelection, Selected);
  if (Case.Text.isEmpty()) {
    EXPECT_FALSE(Rich.Ink);
  }
  EXPECT_EQ(Long, Rich) << "the view: focused selection " << Long.FocusedSelection << ", unfocused "
                        << Long.UnfocusedSelection << ", ink " << Long.Ink;
}

const TMenuCase MenuCases[] = {
    {"AWordSelected", QString::fromUtf8("один два три"), 5, 9},
    {"AllSelected", QString::fromUtf8("один два три"), 0, 12},
    {"OnlyTheCaret", QString(), 0, 0},
};

INSTANTIATE_TEST_SUITE_P(LongLineView, ContextMenuPaintTest, testing::ValuesIn(MenuCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Bincoder

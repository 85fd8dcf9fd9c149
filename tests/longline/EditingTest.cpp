#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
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

const TKeyCase KeyCases[] = {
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
    {"CtrlU", "abc def\nghi", 5, 5, {K(Qt::Key_U, Qt::ControlModifier)}},
    {"CtrlReturn", "abc", 1, 1, {K(Qt::Key_Return, Qt::ControlModifier)}},
    {"ShiftReturn", "abc", 1, 1, {K(Qt::Key_Return, Qt::ShiftModifier), K(Qt::Key_Enter)}},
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
};

INSTANTIATE_TEST_SUITE_P(LongLineView, KeysTest, testing::ValuesIn(KeyCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Bincoder

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/longline/Twin.h"
#include "ui/Box.h"

namespace Bincoder {
namespace {

// The view against the window's rich box, both driven by the same random keys, clicks, drags and
// pastes from a seed, on paragraphs of several scripts in boxes narrow enough to wrap them, and
// compared after every step (text, caret, anchor, the caret's rectangle), in pixels after the last
// step (rows, selection and the caret, drawn alike), and through every undo and redo after it.
// Where the platform runs drags (under X, not offscreen) the selection is dragged and dropped
// within the box too. Left out: clicks in the margins around the text and drags out of the box,
// which the end-to-end test runs under X.
enum class TKind {
  Key,
  Click,
  ShiftClick,
  DoubleClick,
  TripleClick,
  Drag,
  DragSelection,
  Paste,
  PasteAsIs
};

struct TOp {
  const char* Name;
  Qt::Key Key;
  Qt::KeyboardModifiers Modifiers;
  QString Text;
  TKind Kind = TKind::Key;
};

const TOp Ops[] = {
    {"type ж", Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("ж")},
    {"type Я", Qt::Key_unknown, Qt::ShiftModifier, QString::fromUtf8("Я")},
    {"type 1", Qt::Key_1, Qt::NoModifier, "1"},
    {"type space", Qt::Key_Space, Qt::NoModifier, " "},
    {"type ,", Qt::Key_Comma, Qt::NoModifier, ","},
    {"type -", Qt::Key_Minus, Qt::NoModifier, "-"},
    {"type combining acute", Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x301))},
    {"type 😀", Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("😀")},
    {"type skin tone", Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("🏽")},
    {"type ZWJ", Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x200D))},
    {"Left", Qt::Key_Left, Qt::NoModifier, {}},
    {"Right", Qt::Key_Right, Qt::NoModifier, {}},
    {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, {}},
    {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier, {}},
    {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, {}},
    {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, {}},
    {"Ctrl+Shift+Right", Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, {}},
    {"Ctrl+Shift+Left", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, {}},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, {}},
    {"Delete", Qt::Key_Delete, Qt::NoModifier, {}},
    {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, {}},
    {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, {}},
    {"Home", Qt::Key_Home, Qt::NoModifier, {}},
    {"End", Qt::Key_End, Qt::NoModifier, {}},
    {"Shift+Home", Qt::Key_Home, Qt::ShiftModifier, {}},
    {"Shift+End", Qt::Key_End, Qt::ShiftModifier, {}},
    {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, {}},
    {"Ctrl+Shift+End", Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, {}},
    {"PageUp", Qt::Key_PageUp, Qt::NoModifier, {}},
    {"Shift+PageDown", Qt::Key_PageDown, Qt::ShiftModifier, {}},
    // Ctrl+K deletes to the line's end only under X's key bindings.
    {"Ctrl+K", Qt::Key_K, Qt::ControlModifier, {}},
    {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, {}},
    {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, {}},
    {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, {}},
    {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, {}, TKind::PasteAsIs},
    {"type \u05E9", Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\u05E9")},
    {"type \u0644", Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\u0644")},
    {"type 中", Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("中")},
    {"Return", Qt::Key_Return, Qt::NoModifier, {}},
    {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, {}},
    {"Up", Qt::Key_Up, Qt::NoModifier, {}},
    {"Down", Qt::Key_Down, Qt::NoModifier, {}},
    {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier, {}},
    {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, {}},
    {"click", Qt::Key_unknown, Qt::NoModifier, {}, TKind::Click},
    {"click", Qt::Key_unknown, Qt::NoModifier, {}, TKind::Click},
    {"Shift+click", Qt::Key_unknown, Qt::ShiftModifier, {}, TKind::ShiftClick},
    {"double click", Qt::Key_unknown, Qt::NoModifier, {}, TKind::DoubleClick},
    {"triple click", Qt::Key_unknown, Qt::NoModifier, {}, TKind::TripleClick},
    {"drag", Qt::Key_unknown, Qt::NoModifier, {}, TKind::Drag},
    {"drag the selection", Qt::Key_unknown, Qt::NoModifier, {}, TKind::DragSelection},
    {"drag the selection", Qt::Key_unknown, Qt::NoModifier, {}, TKind::DragSelection},
    {"paste", Qt::Key_V, Qt::ControlModifier, {}, TKind::Paste},
    {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, {}},
    {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, {}},
};

// Words, and sentences long enough to wrap in the narrower boxes, in each direction.
const QString Pieces[] = {
    QString::fromUtf8("Мир"),
    QString::fromUtf8("дом"),
    "2024",
    ", ",
    ". ",
    "-",
    QString::fromUtf8("e\u0301"),
    QString::fromUtf8("👍🏽"),
    "\n",
    " ",
    QString::fromUtf8("по-русски"),
    "\t",
    QString::fromUtf8("a\tж"),
    QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD"),
    QString::fromUtf8("\u0633\u0644\u0627\u0645 12"),
    QString::fromUtf8("abc \u05D0\u05D1 def"),
    "The quick brown fox jumps over the lazy dog. ",
    QString::fromUtf8("Съешь же ещё этих мягких французских булок, да выпей чаю. "),
    QString::fromUtf8("\u05D6\u05D4 \u05DE\u05E9\u05E4\u05D8 \u05D1\u05E2\u05D1\u05E8\u05D9\u05EA "
                      "\u05E9\u05E0\u05E9\u05D1\u05E8 \u05DC\u05E9\u05EA\u05D9 \u05E9\u05D5\u05E8"
                      "\u05D5\u05EA. "),
    QString::fromUtf8("\u0647\u0630\u0647 \u062C\u0645\u0644\u0629 \u0639\u0631\u0628\u064A\u0629 "
                      "\u0637\u0648\u064A\u0644\u0629 \u0628\u0639\u0636 \u0627\u0644\u0634\u064A"
                      "\u0621 123 \u0641\u064A \u0627\u0644\u0648\u0633\u0637. "),
    QString::fromUtf8("中文的句子没有空格也在字与字之间换行，标点不在行首。"),
    QString::fromUtf8("Mixed \u05E2\u05D1\u05E8\u05D9\u05EA and Русский and "
                      "\u0639\u0631\u0628\u064A in one line. "),
};

// The widths of the window, which holds both boxes side by side: the widest wraps only the
// longest lines, the narrowest each sentence into several rows.
const int Widths[] = {1010, 560, 400};

// One step: an op, and where a click or a drag lands and what a paste brings.
struct TStep {
  std::size_t Op;
  QPoint At;
  QPoint To;
  std::size_t Piece;
};

struct TRun {
  QString Text;
  int Width = Widths[0];
  std::vector<TStep> Steps;
};

// Where a run first differs: the step's number (or "pixels", "undo 2"), the op it ran, and how.
struct TDifference {
  std::string Where;
  std::string Op;
  std::string How;
  bool operator!() const { return Where.empty(); }
};

// The differences of the view from the rich box that are known, each to be mended in the view and
// then taken from this list: the seed, the platform it shows on, and the step and op where the run
// first differs. A seed that differs at another step, or any other seed, fails.
struct TKnown {
  unsigned Seed;
  const char* Platform;
  // Where the whole run first differs, and at which op.
  const char* Where;
  const char* Op;
  const char* Cause;
};

// Why each seed below differs, and where the view's code for it is (ui/longline).
// A drag of the selection in mixed-direction text, whose caret or place after the drop differs:
// not traced yet (the drop place from layout/RowRenderer.cpp PlaceAt, the caret from
// view/Transfers.cpp MoveSelectionTo and the release after the drop, LongLineViewEvents.cpp).
const char* const DragUntraced = "a drag of the selection in mixed-direction text, not traced";
// The place where a right-to-left paragraph's row wraps: shown at the next row's start in the rich
// box, at the end of the row before in the view (LongLineView.cpp MoveCaretInRow with
// CaretAtRowEnd; ViewRows.cpp CaretRect).
const char* const RightToLeftWrap = "a right-to-left row's wrap place";
// The blank that a row hangs at its end is painted selected in the view, not in the rich box
// (ViewRows.cpp paintEvent).
const char* const HangingBlank = "the selected blank at a row's end is painted";

const TKnown Known[] = {
    {22, "xcb", "step 11", "drag the selection", DragUntraced},
    {24, "offscreen", "step 3", "click", RightToLeftWrap},
    {24, "xcb", "step 3", "click", RightToLeftWrap},
    {50, "offscreen", "pixels", "pixels", HangingBlank},
    {53, "offscreen", "pixels", "pixels", HangingBlank},
    {59, "offscreen", "step 3", "Shift+click", RightToLeftWrap},
    {59, "xcb", "step 3", "Shift+click", RightToLeftWrap},
    {80, "offscreen", "step 1", "drag", RightToLeftWrap},
    {80, "xcb", "step 1", "drag", RightToLeftWrap},
    {111, "xcb", "step 5", "drag the selection", DragUntraced},
    {159, "xcb", "step 11", "drag the selection", DragUntraced},
    {163, "offscreen", "pixels", "pixels", HangingBlank},
    {173, "offscreen", "step 6", "Shift+Down", RightToLeftWrap},
    {173, "xcb", "step 6", "Shift+Down", RightToLeftWrap},
    {220, "xcb", "step 11", "drag the selection", DragUntraced},
    {221, "offscreen", "step 4", "Down", RightToLeftWrap},
    {221, "xcb", "step 4", "Down", RightToLeftWrap},
    {263, "xcb", "step 12", "drag the selection", DragUntraced},
    {300, "offscreen", "pixels", "pixels", HangingBlank},
};

class DifferentialTest : public ::testing::Test, public TTwin {
 protected:
  void SetUp() override {
    // A steady caret, so that a grab sees it wherever the box shows one.
    QApplication::setCursorFlashTime(0);
    ASSERT_NO_FATAL_FAILURE(Open(new TRichBox));
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window, 15000));
  }
  void TearDown() override { QApplication::setCursorFlashTime(FlashTime); }

  static bool PlatformDrags() { return QGuiApplication::platformName() != "offscreen"; }

  // Raw's y as a place inside one of the rich box's lines, a pixel off its edges: the rows stand
  // in the same places in both, but the margins above and below the text and a line's very edge
  // hit otherwise in the view (the text's start or end, the end of the line above).
  QPoint OnALine(QPoint Raw) const {
    std::vector<QRectF> Lines;
    for (QTextBlock Block = Rich->document()->begin(); Block.isValid(); Block = Block.next()) {
      const QRectF Rect = Rich->document()->documentLayout()->blockBoundingRect(Block);
      for (int Line = 0; Line < Block.layout()->lineCount(); ++Line) {
        Lines.push_back(Block.layout()->lineAt(Line).rect().translated(Rect.topLeft()));
      }
    }
    const QRectF Line = Lines[std::size_t(Raw.y()) % Lines.size()];
    const int Span = std::max(1, int(Line.height()) - 2);
    return {Raw.x() % Rich->viewport()->width(),
            int(Line.top()) + 1 + Raw.y() / 7 % Span - Rich->verticalScrollBar()->value()};
  }

  // A place on a selected character, picked by Raw: near its left edge, its middle or its right
  // edge, so that the presses on a selection's outer letters are tried too.
  QPoint InTheSelection(QPoint Raw) const {
    const QTextCursor Selected = Rich->textCursor();
    const int Start = Selected.selectionStart();
    const int Count = Selected.selectionEnd() - Start;
    QTextCursor At(Rich->document());
    At.setPosition(Start + Raw.x() % Count);
    const QRect Before = Rich->cursorRect(At);
    At.movePosition(QTextCursor::NextCharacter);
    const QRect After = Rich->cursorRect(At);
    const int Left = std::min(Before.x(), After.x());
    const int Right = Before.top() == After.top() ? std::max(Before.x(), After.x()) : Left + 6;
    const int Third = Raw.y() % 3;
    const int X = Third == 0 ? Left + 1 : (Third == 1 ? (Left + Right) / 2 : Right - 1);
    return {X, Before.center().y()};
  }

  void Send(QAbstractScrollArea* To, const TOp& Op, const TStep& Step, QPoint Pressed) {
    QWidget* Area = To->viewport();
    const QPoint At = OnALine(Step.At);
    const QPoint Till = OnALine(Step.To);
    switch (Op.Kind) {
      case TKind::Click:
      case TKind::ShiftClick:
        Mouse(Area, QEvent::MouseButtonPress, At, Qt::LeftButton, Op.Modifiers);
        Mouse(Area, QEvent::MouseButtonRelease, At, Qt::NoButton, Op.Modifiers);
        return;
      case TKind::DoubleClick:
      case TKind::TripleClick:
        Mouse(Area, QEvent::MouseButtonPress, At, Qt::LeftButton, {});
        Mouse(Area, QEvent::MouseButtonRelease, At, Qt::NoButton, {});
        Mouse(Area, QEvent::MouseButtonDblClick, At, Qt::LeftButton, {});
        Mouse(Area, QEvent::MouseButtonRelease, At, Qt::NoButton, {});
        if (Op.Kind == TKind::TripleClick) {
          Mouse(Area, QEvent::MouseButtonPress, At, Qt::LeftButton, {});
          Mouse(Area, QEvent::MouseButtonRelease, At, Qt::NoButton, {});
        }
        return;
      case TKind::Drag:
        // Twice at the end: a press in the selection starts a drag of it on the first move, and
        // the platform takes the place of the drop from a move after that, as a user's hand makes.
        Gesture(Area, At, {Till, Till});
        return;
      case TKind::DragSelection: {
        // Past the distance that starts a drag, then to the drop place.
        const QPoint Start = Pressed + QPoint(QApplication::startDragDistance() + 1, 0);
        Gesture(Area, Pressed, {Start, Till});
        return;
      }
      case TKind::Paste:
        QApplication::clipboard()->setText(Pieces[Step.Piece]);
        break;
      case TKind::Key:
      case TKind::PasteAsIs:
        break;
    }
    if (Op.Text.isEmpty()) {
      QTest::keyClick(To, Op.Key, Op.Modifiers);
    } else {
      QKeyEvent Press(QEvent::KeyPress, Op.Key, Op.Modifiers, Op.Text);
      QApplication::sendEvent(To, &Press);
    }
  }

  static QRect CaretOf(QWidget* Box) {
    return Box->inputMethodQuery(Qt::ImCursorRectangle).toRectF().toRect();
  }

  // Text, caret, anchor and the caret's rectangle the same in both.
  ::testing::AssertionResult SameState() const {
    if (auto Result = Same(); !Result) return Result;
    const QRect Ours = CaretOf(View);
    const QRect Theirs = CaretOf(Rich);
    if (Ours == Theirs) return ::testing::AssertionSuccess();
    const auto Shown = [](const QRect& Rect) {
      std::ostringstream Out;
      Out << "(" << Rect.x() << "," << Rect.y() << " " << Rect.width() << "x" << Rect.height()
          << ")";
      return Out.str();
    };
    return ::testing::AssertionFailure()
           << "the caret at " << View->CaretPosition() << " is drawn at " << Shown(Ours)
           << " in the view, at " << Shown(Theirs) << " in the rich box";
  }

  // Undoing a paste made at a line's start, the rich box puts its caret after that line's break
  // (the fragment's insertion leaves a step of the block's format); the view leaves it where the
  // paste went, as the undo of typing does. Allowed, and the rich box's caret put there too.
  bool AllowedAfterUndo(bool Pasted) {
    const QString Text = View->PlainText();
    const auto Caret = qsizetype(View->CaretPosition());
    const QTextCursor Cursor = Rich->textCursor();
    if (!Pasted || Text != Rich->toPlainText() || Cursor.hasSelection() ||
        View->SelectionLength() > 0 || (Caret > 0 && Text[Caret - 1] != u'\n')) {
      return false;
    }
    // The paragraph's break, not a U+2028 inside it.
    const qsizetype LineEnd = View->Document().TextAt(0, View->Length()).indexOf(u'\n', Caret);
    if (Cursor.position() != (LineEnd < 0 ? Text.size() : LineEnd + 1)) return false;
    QTextCursor There = Cursor;
    There.setPosition(int(Caret));
    Rich->setTextCursor(There);
    return true;
  }

  // A line break typed after a deletion or another break leaves the rich box an undo step that
  // changes nothing in the text (a format of the new block) but may move its caret: allowed, as
  // the view has no such step. Sends Step to the rich box after the view has taken it, and again
  // over each such step, its caret kept, while the two differ.
  void OverEmptySteps(bool Broke, bool Undo, const std::function<void()>& Step) {
    for (int Tries = 0; Tries < 8; ++Tries) {
      const QString Text = Rich->toPlainText();
      const QTextCursor Cursor = Rich->textCursor();
      const int Before = Rich->document()->availableUndoSteps();
      Step();
      if (!Broke || Same() || Rich->document()->availableUndoSteps() == Before ||
          Rich->toPlainText() != Text) {
        return;
      }
      Rich->setTextCursor(Cursor);
      if (Same() ||
          !(Undo ? Rich->document()->isUndoAvailable() : Rich->document()->isRedoAvailable())) {
        return;
      }
    }
  }

  // Boxes of their own for each run, so that nothing of a run before (a click's word, a drag
  // that a difference cut short) reaches into it, in a window Width wide.
  void Renew(int Width) {
    Fill(new TRichBox);
    // Clicks land by x: both boxes as wide, each with a scroll bar only where its text needs one.
    Rich->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Rich->show();
    View->show();
    Window.resize(Width, 520);
    Window.layout()->activate();
  }

  // Where the run first differs, or nothing.
  TDifference Differs(const TRun& Run) {
    Renew(Run.Width);
    View->setFocus();
    SetBoth(Run.Text, 0, 0);
    bool Pasted = false;
    bool Broke = false;
    for (std::size_t Index = 0; Index < Run.Steps.size(); ++Index) {
      const TStep& Step = Run.Steps[Index];
      const TOp& Op = Ops[Step.Op];
      const QTextCursor Cursor = Rich->textCursor();
      // A press inside the rich box's selection starts the drag of it, which only a platform that
      // drags runs; a drag of the selection needs one.
      const QPoint Pressed = Cursor.hasSelection() ? InTheSelection(Step.At) : QPoint();
      if (Op.Kind == TKind::DragSelection && !(PlatformDrags() && Cursor.hasSelection())) continue;
      if (Op.Kind == TKind::Drag && Cursor.hasSelection() && !PlatformDrags()) continue;
      const int Before = Rich->document()->availableUndoSteps();
      Broke = Broke || Op.Key == Qt::Key_Return || Op.Kind == TKind::DragSelection;
      if (Op.Key == Qt::Key_Z) {
        Send(View, Op, Step, Pressed);
        OverEmptySteps(Broke, !(Op.Modifiers & Qt::ShiftModifier),
                       [&] { Send(Rich, Op, Step, Pressed); });
      } else {
        Send(Rich, Op, Step, Pressed);
      }
      // As the program's box does it: typing after an undo, a redo or a paste is a step of its own.
      if ((Op.Key == Qt::Key_Z && Rich->document()->availableUndoSteps() != Before) ||
          Op.Kind == TKind::Paste || Op.Kind == TKind::PasteAsIs) {
        Rich->document()->setModified(false);
      }
      if (Op.Key != Qt::Key_Z) Send(View, Op, Step, Pressed);
      Pasted = Pasted || Op.Kind == TKind::Paste || Op.Kind == TKind::PasteAsIs;
      if (const auto Result = SameState();
          !Result && !(Op.Key == Qt::Key_Z && AllowedAfterUndo(Pasted))) {
        return {"step " + std::to_string(Index + 1), Op.Name, Result.message()};
      }
    }
    // Under X the rich box may hear of its primary selection taken while it is grabbed.
    if (QGuiApplication::platformName() == "offscreen") {
      if (const auto Result = SamePixels(); !Result) return {"pixels", "pixels", Result.message()};
    }
    View->setFocus();
    for (const bool Undo : {true, false}) {
      for (int Step = 0; Step < 64; ++Step) {
        QTextDocument& Document = *Rich->document();
        if (Undo ? !Document.isUndoAvailable() : !Document.isRedoAvailable()) break;
        Undo ? View->Undo() : View->Redo();
        OverEmptySteps(Broke, Undo, [&] { Undo ? Rich->undo() : Rich->redo(); });
        if (const auto Result = Same(); !Result && !(Undo && AllowedAfterUndo(Pasted))) {
          return {std::string(Undo ? "undo " : "redo ") + std::to_string(Step + 1),
                  Undo ? "undo" : "redo", Result.message()};
        }
      }
      if (Undo && View->CanUndo()) return {"undo", "undo", "the view has more to undo"};
      if (!Undo && View->CanRedo()) return {"redo", "redo", "the view has more to redo"};
    }
    return {};
  }

  const int FlashTime = QApplication::cursorFlashTime();
};

std::string Describe(const TRun& Run) {
  std::ostringstream Out;
  Out << "width " << Run.Width << ", text \"" << TTwin::Shown(Run.Text).toStdString()
      << "\", keys:";
  for (const TStep& Step : Run.Steps) {
    const TOp& Op = Ops[Step.Op];
    Out << " [" << Op.Name;
    if (Op.Kind != TKind::Key && Op.Kind != TKind::Paste && Op.Kind != TKind::PasteAsIs) {
      Out << " at x " << Step.At.x() << " line pick " << Step.At.y();
    }
    if (Op.Kind == TKind::Drag || Op.Kind == TKind::DragSelection) {
      Out << " to x " << Step.To.x() << " line pick " << Step.To.y();
    }
    if (Op.Kind == TKind::Paste)
      Out << " \"" << TTwin::Shown(Pieces[Step.Piece]).toStdString() << "\"";
    Out << "]";
  }
  return Out.str();
}

TRun RunOf(unsigned Seed, std::size_t Steps) {
  std::mt19937 Random(Seed);
  TRun Run;
  Run.Width = Widths[Random() % std::size(Widths)];
  const auto Parts = 1 + Random() % 6;
  for (unsigned Part = 0; Part < Parts; ++Part) Run.Text += Pieces[Random() % std::size(Pieces)];
  for (std::size_t Step = 0; Step < Steps; ++Step) {
    // Points from the left margin to past the lines' ends, each on a line of its own.
    const auto Point = [&] { return QPoint(int(Random() % 500), int(Random() % 1000)); };
    const std::size_t Op = Random() % std::size(Ops);
    const QPoint At = Point();
    const QPoint To = Point();
    Run.Steps.push_back({Op, At, To, std::size_t(Random() % std::size(Pieces))});
  }
  return Run;
}

TEST_F(DifferentialTest, DoesWhatTheRichBoxDoesStepByStep) {
  // A fixed budget of runs, each from a seed of its own, the first of them given when one is.
  // Longer or more runs, for a search by hand, likewise.
  const auto FromEnvironment = [](const char* Name, unsigned long Default) {
    const char* Given = std::getenv(Name);
    return Given != nullptr ? std::strtoul(Given, nullptr, 10) : Default;
  };
  const auto First = unsigned(FromEnvironment("BINCODER_DIFFERENTIAL_SEED", 1));
  const auto Runs = unsigned(FromEnvironment("BINCODER_DIFFERENTIAL_RUNS", 300));
  const auto Steps = std::size_t(FromEnvironment("BINCODER_DIFFERENTIAL_STEPS", 14));
  const std::string Platform = QGuiApplication::platformName().toStdString();
  // Set, the known differences fail too, each cut short, for whoever mends one.
  const bool ShowKnown = std::getenv("BINCODER_DIFFERENTIAL_SHOW_KNOWN") != nullptr;
  std::vector<std::string> Seen;
  for (unsigned Seed = First; Seed < First + Runs; ++Seed) {
    TRun Run = RunOf(Seed, Steps);
    TDifference Failure = Differs(Run);
    if (!Failure) continue;
    const auto IsIt = [&](const TKnown& Entry) {
      return Entry.Seed == Seed && Entry.Platform == Platform && Entry.Where == Failure.Where &&
             Entry.Op == Failure.Op;
    };
    if (const auto* Entry = std::find_if(std::begin(Known), std::end(Known), IsIt);
        Entry != std::end(Known) && !ShowKnown) {
      Seen.push_back("seed " + std::to_string(Seed) + ", " + Failure.Where + " [" + Failure.Op +
                     "]: " + Entry->Cause);
      continue;
    }
    const std::string Whole = Failure.Where + " [" + Failure.Op + "]";
    // The shortest run that still fails: steps left out one at a time while it does.
    for (std::size_t Index = Run.Steps.size(); Index-- > 0;) {
      TRun Shorter = Run;
      Shorter.Steps.erase(Shorter.Steps.begin() + std::ptrdiff_t(Index));
      if (TDifference Again = Differs(Shorter); !!Again) {
        Run = Shorter;
        Failure = Again;
      }
    }
    ADD_FAILURE() << "seed " << Seed << " (" << Platform << ") differs at " << Whole
                  << "; cut short, at " << Failure.Where << " [" << Failure.Op
                  << "]: " << Describe(Run) << "; " << Failure.How;
  }
  // What is known to differ, for whoever mends it.
  for (const std::string& Line : Seen) std::cout << "known, " << Line << "\n";
}

}  // namespace
}  // namespace Bincoder

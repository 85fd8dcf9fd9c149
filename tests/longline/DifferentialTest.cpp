#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/longline/Twin.h"

namespace Bincoder {
namespace {

// The view against the rich box, both driven by the same random keys, clicks, drags and pastes
// from a seed and compared after every step and through every undo and redo after the last. The
// texts are short enough that no row wraps, so Home and End go to the ends of lines in both.
// Left out: the drag of a selection, which in the rich box runs QDrag's loop of its own
// (EndToEnd.sh moves text by a drag under X); and clicks in the margins around the text.
enum class TKind { Key, Click, ShiftClick, Drag, Paste, PasteAsIs };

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
    {"Ctrl+K", Qt::Key_K, Qt::ControlModifier, {}},
    {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, {}},
    {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, {}},
    {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, {}},
    {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, {}, TKind::PasteAsIs},
    {"type \u05E9", Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\u05E9")},
    {"type \u0644", Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\u0644")},
    {"Return", Qt::Key_Return, Qt::NoModifier, {}},
    {"Up", Qt::Key_Up, Qt::NoModifier, {}},
    {"Down", Qt::Key_Down, Qt::NoModifier, {}},
    {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier, {}},
    {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, {}},
    {"click", Qt::Key_unknown, Qt::NoModifier, {}, TKind::Click},
    {"click", Qt::Key_unknown, Qt::NoModifier, {}, TKind::Click},
    {"Shift+click", Qt::Key_unknown, Qt::ShiftModifier, {}, TKind::ShiftClick},
    {"drag", Qt::Key_unknown, Qt::NoModifier, {}, TKind::Drag},
    {"paste", Qt::Key_V, Qt::ControlModifier, {}, TKind::Paste},
    {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, {}},
    {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, {}},
};

const QString Pieces[] = {QString::fromUtf8("Мир"),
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
                          QString::fromUtf8("abc \u05D0\u05D1 def")};

// One step: an op, and where a click or a drag lands and what a paste brings.
struct TStep {
  std::size_t Op;
  QPoint At;
  QPoint To;
  std::size_t Piece;
};

struct TRun {
  QString Text;
  std::vector<TStep> Steps;
};

class DifferentialTest : public ::testing::Test, public TTwin {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Clicks land by x: both boxes as wide, neither with a scroll bar the short texts need not.
    Rich->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ASSERT_EQ(Rich->viewport()->width(), View->viewport()->width());
  }

  static void Mouse(QWidget* To, QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons,
                    Qt::KeyboardModifiers Modifiers) {
    QMouseEvent Event(Type, At, To->mapToGlobal(At),
                      Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons,
                      Modifiers);
    QApplication::sendEvent(To, &Event);
  }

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
    return {Raw.x(), int(Line.top()) + 1 + Raw.y() / 7 % Span};
  }

  void Send(QAbstractScrollArea* To, const TOp& Op, const TStep& Step) {
    QWidget* Area = To->viewport();
    const QPoint At = OnALine(Step.At);
    const QPoint Till = OnALine(Step.To);
    switch (Op.Kind) {
      case TKind::Click:
      case TKind::ShiftClick:
        Mouse(Area, QEvent::MouseButtonPress, At, Qt::LeftButton, Op.Modifiers);
        Mouse(Area, QEvent::MouseButtonRelease, At, Qt::NoButton, Op.Modifiers);
        return;
      case TKind::Drag:
        Mouse(Area, QEvent::MouseButtonPress, At, Qt::LeftButton, Qt::NoModifier);
        Mouse(Area, QEvent::MouseMove, Till, Qt::LeftButton, Qt::NoModifier);
        Mouse(Area, QEvent::MouseButtonRelease, Till, Qt::NoButton, Qt::NoModifier);
        return;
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
    const qsizetype LineEnd = Text.indexOf(u'\n', Caret);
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

  // Where the run first differs, or nothing.
  std::string Differs(const TRun& Run) {
    SetBoth(Run.Text, 0, 0);
    bool Pasted = false;
    bool Broke = false;
    for (std::size_t Index = 0; Index < Run.Steps.size(); ++Index) {
      const TStep& Step = Run.Steps[Index];
      const TOp& Op = Ops[Step.Op];
      // A press inside the rich box's selection would start the drag of it.
      if (Op.Kind == TKind::Drag && Rich->textCursor().hasSelection()) continue;
      const int Before = Rich->document()->availableUndoSteps();
      Broke = Broke || Op.Key == Qt::Key_Return;
      if (Op.Key == Qt::Key_Z) {
        Send(View, Op, Step);
        OverEmptySteps(Broke, !(Op.Modifiers & Qt::ShiftModifier), [&] { Send(Rich, Op, Step); });
      } else {
        Send(Rich, Op, Step);
      }
      // As the program's box does it: typing after an undo, a redo or a paste is a step of its own.
      if ((Op.Key == Qt::Key_Z && Rich->document()->availableUndoSteps() != Before) ||
          Op.Kind == TKind::Paste || Op.Kind == TKind::PasteAsIs) {
        Rich->document()->setModified(false);
      }
      if (Op.Key != Qt::Key_Z) Send(View, Op, Step);
      Pasted = Pasted || Op.Kind == TKind::Paste || Op.Kind == TKind::PasteAsIs;
      if (const auto Result = Same();
          !Result && !(Op.Key == Qt::Key_Z && AllowedAfterUndo(Pasted))) {
        return "step " + std::to_string(Index + 1) + ": " + Result.message();
      }
    }
    for (const bool Undo : {true, false}) {
      for (int Step = 0; Step < 64; ++Step) {
        QTextDocument& Document = *Rich->document();
        if (Undo ? !Document.isUndoAvailable() : !Document.isRedoAvailable()) break;
        Undo ? View->Undo() : View->Redo();
        OverEmptySteps(Broke, Undo, [&] { Undo ? Rich->undo() : Rich->redo(); });
        if (const auto Result = Same(); !Result && !(Undo && AllowedAfterUndo(Pasted))) {
          return std::string(Undo ? "undo " : "redo ") + std::to_string(Step + 1) + ": " +
                 Result.message();
        }
      }
      if (Undo && View->CanUndo()) return "the view has more to undo";
      if (!Undo && View->CanRedo()) return "the view has more to redo";
    }
    return {};
  }
};

std::string Describe(const TRun& Run) {
  std::ostringstream Out;
  Out << "text \"" << TTwin::Shown(Run.Text).toStdString() << "\", keys:";
  for (const TStep& Step : Run.Steps) {
    const TOp& Op = Ops[Step.Op];
    Out << " [" << Op.Name;
    if (Op.Kind != TKind::Key && Op.Kind != TKind::Paste && Op.Kind != TKind::PasteAsIs) {
      Out << " at x " << Step.At.x() << " line pick " << Step.At.y();
    }
    if (Op.Kind == TKind::Drag) Out << " to x " << Step.To.x() << " line pick " << Step.To.y();
    if (Op.Kind == TKind::Paste)
      Out << " \"" << TTwin::Shown(Pieces[Step.Piece]).toStdString() << "\"";
    Out << "]";
  }
  return Out.str();
}

TEST_F(DifferentialTest, DoesWhatTheRichBoxDoesStepByStep) {
  // A fixed budget, and a seed of its own when one is given.
  // Longer or more runs, for a search by hand, likewise.
  const auto FromEnvironment = [](const char* Name, unsigned long Default) {
    const char* Given = std::getenv(Name);
    return Given != nullptr ? std::strtoul(Given, nullptr, 10) : Default;
  };
  const auto Seed = unsigned(FromEnvironment("BINCODER_DIFFERENTIAL_SEED", 20241217u));
  const auto Runs = int(FromEnvironment("BINCODER_DIFFERENTIAL_RUNS", 150));
  const auto Steps = std::size_t(FromEnvironment("BINCODER_DIFFERENTIAL_STEPS", 14));
  std::mt19937 Random(Seed);
  for (int Round = 0; Round < Runs; ++Round) {
    TRun Run;
    const auto Parts = 1 + Random() % 6;
    for (unsigned Part = 0; Part < Parts; ++Part) Run.Text += Pieces[Random() % std::size(Pieces)];
    for (std::size_t Step = 0; Step < Steps; ++Step) {
      // Points from the left margin to past the lines' ends, each on a line of its own.
      const auto Point = [&] { return QPoint(int(Random() % 420), int(Random() % 1000)); };
      const std::size_t Op = Random() % std::size(Ops);
      const QPoint At = Point();
      const QPoint To = Point();
      Run.Steps.push_back({Op, At, To, std::size_t(Random() % std::size(Pieces))});
    }
    std::string Failure = Differs(Run);
    if (Failure.empty()) continue;
    // The shortest run that still fails: steps left out one at a time while it does.
    for (std::size_t Index = Run.Steps.size(); Index-- > 0;) {
      TRun Shorter = Run;
      Shorter.Steps.erase(Shorter.Steps.begin() + std::ptrdiff_t(Index));
      if (std::string Again = Differs(Shorter); !Again.empty()) {
        Run = Shorter;
        Failure = Again;
      }
    }
    FAIL() << "seed " << Seed << ", round " << Round << ": " << Describe(Run) << "; " << Failure;
  }
}

}  // namespace
}  // namespace Bincoder

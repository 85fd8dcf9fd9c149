#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextDocument>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/longline/Twin.h"

namespace Bincoder {
namespace {

// The view against the rich box, both driven by the same random keys from a seed and compared
// after every step and through every undo and redo after the last. The texts are short enough
// that no row wraps, so Home and End go to the ends of lines in both. Left out for now: clicks
// and drags (the rows are laid out apart), Up and Down (rows), line breaks typed (the rich box
// adds an empty undo step after a deletion or another break), pastes (undoing one at the text's
// start leaves the rich box's caret at the end of the line), and right-to-left text.
struct TOp {
  const char* Name;
  Qt::Key Key;
  Qt::KeyboardModifiers Modifiers;
  QString Text;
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
    {"Left", Qt::Key_Left, Qt::NoModifier, {}},
    {"Right", Qt::Key_Right, Qt::NoModifier, {}},
    {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, {}},
    {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier, {}},
    {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, {}},
    {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, {}},
    {"Ctrl+Shift+Right", Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, {}},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, {}},
    {"Delete", Qt::Key_Delete, Qt::NoModifier, {}},
    {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, {}},
    {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, {}},
    {"Home", Qt::Key_Home, Qt::NoModifier, {}},
    {"End", Qt::Key_End, Qt::NoModifier, {}},
    {"Shift+Home", Qt::Key_Home, Qt::ShiftModifier, {}},
    {"Shift+End", Qt::Key_End, Qt::ShiftModifier, {}},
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
                          QString::fromUtf8("a\tж")};

struct TRun {
  QString Text;
  std::vector<std::size_t> Steps;
};

class DifferentialTest : public ::testing::Test, public TTwin {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }

  void Send(QWidget* To, const TOp& Op) {
    if (Op.Text.isEmpty()) {
      QTest::keyClick(To, Op.Key, Op.Modifiers);
    } else {
      QKeyEvent Press(QEvent::KeyPress, Op.Key, Op.Modifiers, Op.Text);
      QApplication::sendEvent(To, &Press);
    }
  }

  // Where the run first differs, or nothing.
  std::string Differs(const TRun& Run) {
    SetBoth(Run.Text, 0, 0);
    for (std::size_t Index = 0; Index < Run.Steps.size(); ++Index) {
      const TOp& Op = Ops[Run.Steps[Index]];
      const int Before = Rich->document()->availableUndoSteps();
      Send(Rich, Op);
      // As the program's box does it: typing after an undo or a redo is a step of its own.
      if (Op.Key == Qt::Key_Z && Rich->document()->availableUndoSteps() != Before) {
        Rich->document()->setModified(false);
      }
      Send(View, Op);
      if (const auto Result = Same(); !Result) {
        return "step " + std::to_string(Index + 1) + ": " + Result.message();
      }
    }
    for (const bool Undo : {true, false}) {
      for (int Step = 0; Step < 64; ++Step) {
        QTextDocument& Document = *Rich->document();
        if (Undo ? !Document.isUndoAvailable() : !Document.isRedoAvailable()) break;
        Undo ? Rich->undo() : Rich->redo();
        Undo ? View->Undo() : View->Redo();
        if (const auto Result = Same(); !Result) {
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
  for (const std::size_t Step : Run.Steps) Out << " [" << Ops[Step].Name << "]";
  return Out.str();
}

TEST_F(DifferentialTest, DoesWhatTheRichBoxDoesStepByStep) {
  // A fixed budget, and a seed of its own when one is given.
  const char* Given = std::getenv("BINCODER_DIFFERENTIAL_SEED");
  const unsigned Seed = Given != nullptr ? unsigned(std::strtoul(Given, nullptr, 10)) : 20241217u;
  constexpr int Runs = 150;
  constexpr std::size_t Steps = 14;
  std::mt19937 Random(Seed);
  for (int Round = 0; Round < Runs; ++Round) {
    TRun Run;
    const auto Parts = 1 + Random() % 6;
    for (unsigned Part = 0; Part < Parts; ++Part) Run.Text += Pieces[Random() % std::size(Pieces)];
    for (std::size_t Step = 0; Step < Steps; ++Step) {
      Run.Steps.push_back(Random() % std::size(Ops));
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

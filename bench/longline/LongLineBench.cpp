// Drives the real main window on the offscreen platform with action results of one long line and
// prints how long the result takes to show, how long a keypress, a scroll step and select all +
// copy take, and the peak memory. Each size runs in a child process of its own, so that its peak
// memory is its own.

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "coding/Cp1251.h"
#include "coding/Encoder.h"
#include "ui/Box.h"
#include "ui/TextBox.h"
#include "ui/Unit1.h"
#include "ui/longline/Characters.h"

namespace {

using namespace Bincoder;

long PeakKilobytes() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.rfind("VmHWM:", 0) == 0) return std::strtol(Line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Lines of prose whose encoding is at least Digits long: the input a user would encode.
QString ProseFor(qsizetype Digits) {
  const QString Line = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.");
  const std::string Bytes = Cp1251FromUtf16(Utf16View(Line));
  const auto PerLine = qsizetype(ProgramEncoder().EncodedLength(Bytes));
  const qsizetype Lines = (Digits + PerLine - 1) / PerLine;
  QString Text;
  Text.reserve(Lines * (Line.size() + 1));
  for (qsizetype Index = 0; Index < Lines; ++Index) {
    Text += Line;
    Text += u'\n';
  }
  return Text;
}

// The median and the worst of a series.
struct TSpread {
  double Median = 0;
  double Worst = 0;
};

TSpread SpreadOf(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return {Values[Values.size() / 2], Values.back()};
}

template <class TStep>
double Milliseconds(TStep&& Step) {
  QElapsedTimer Timer;
  Timer.start();
  Step();
  return double(Timer.nsecsElapsed()) / 1e6;
}

struct TFigures {
  qsizetype Characters = 0;
  double Shown = 0;
  TSpread Key;
  TSpread Scroll;
  TSpread Copy;
};

// The three interactions, each until the widget has painted again.
void MeasureInteractions(QAbstractScrollArea& Box, TFigures& Figures, int Repeats) {
  const auto Paint = [&Box] {
    QCoreApplication::processEvents();
    Box.viewport()->repaint();
  };
  Box.setFocus();
  std::vector<double> Keys, Scrolls, Copies;
  for (int Round = 0; Round < Repeats; ++Round) {
    Keys.push_back(Milliseconds([&] {
      QTest::keyClick(&Box, Qt::Key_0);
      Paint();
    }));
  }
  for (int Round = 0; Round < Repeats; ++Round) {
    Scrolls.push_back(Milliseconds([&] {
      const QPointF Where(50, 50);
      QWheelEvent Wheel(Where, Box.viewport()->mapToGlobal(Where), QPoint(), QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(Box.viewport(), &Wheel);
      Paint();
    }));
  }
  for (int Round = 0; Round < std::min(Repeats, 5); ++Round) {
    Copies.push_back(Milliseconds([&] {
      QTest::keyClick(&Box, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(&Box, Qt::Key_C, Qt::ControlModifier);
      Paint();
    }));
  }
  Figures.Key = SpreadOf(Keys);
  Figures.Scroll = SpreadOf(Scrolls);
  Figures.Copy = SpreadOf(Copies);
}

// Clicks Button, times it until the result is drawn, then times typing, scrolling and copying in
// the middle of the result, the hardest place for a layout.
TFigures ClickAndMeasure(TForm1& Form1, TBox& Box, const char* Button) {
  auto& Action = *Form1.findChild<QPushButton*>(Button);
  TFigures Figures;
  Figures.Shown = Milliseconds([&] {
    QTest::mouseClick(&Action, Qt::LeftButton);
    QCoreApplication::processEvents();
    static_cast<QAbstractScrollArea&>(Box.Shown()).viewport()->repaint();
  });
  if (!Box.IsLong()) std::fprintf(stderr, "the result did not go to the long-line view\n");
  Figures.Characters = Box.Long().Length();
  Box.Long().SetSelection(Figures.Characters / 2, 0);
  MeasureInteractions(Box.Long(), Figures, 21);
  return Figures;
}

// The real window: prose in the box, a click on Encode, then the interactions on the result.
TFigures RunWindow(qsizetype Digits) {
  TForm1 Form1;
  Form1.show();
  if (!QTest::qWaitForWindowExposed(&Form1)) std::fprintf(stderr, "the window did not show\n");
  auto& Edit1 = *Form1.findChild<QTextEdit*>("Edit1");
  auto& Box = *Form1.findChild<TBox*>();
  Edit1.setPlainText(ProseFor(Digits));
  // Qt lays a long document out in slices on a timer; a user pastes the prose well before the
  // click, so that layout is finished first instead of running into the figures.
  Edit1.document()->documentLayout()->blockBoundingRect(Edit1.document()->lastBlock());
  QCoreApplication::processEvents();
  return ClickAndMeasure(Form1, Box, "Encode");
}

// Decode of the digits of that prose: the result is one line of Cyrillic text without a blank,
// held as UTF-16 and wrapped by adding advances row by row.
TFigures RunDecode(qsizetype Digits) {
  TForm1 Form1;
  Form1.show();
  if (!QTest::qWaitForWindowExposed(&Form1)) std::fprintf(stderr, "the window did not show\n");
  auto& Box = *Form1.findChild<TBox*>();
  {
    const QString Prose = ProseFor(Digits);
    Box.Replace(EncodeText(ProgramEncoder(), Cp1251FromUtf16(Prose.toStdU16String())));
  }
  QCoreApplication::processEvents();
  return ClickAndMeasure(Form1, Box, "Decode");
}

// The rich text box alone, as the window had it before the long-line view: the result replaces
// the text in one step, wrapped anywhere.
TFigures RunPlain(qsizetype Digits) {
  QTextEdit Edit1;
  Edit1.resize(505, 489);
  Edit1.setWordWrapMode(QTextOption::WrapAnywhere);
  Edit1.setTabChangesFocus(true);
  Edit1.show();
  if (!QTest::qWaitForWindowExposed(&Edit1)) std::fprintf(stderr, "the window did not show\n");
  const QString Result(Digits, u'0');
  TFigures Figures;
  Figures.Characters = Digits;
  Figures.Shown = Milliseconds([&] {
    ReplaceBoxText(Edit1, Result);
    QCoreApplication::processEvents();
    Edit1.viewport()->repaint();
  });
  QTextCursor Cursor = Edit1.textCursor();
  Cursor.setPosition(int(Digits / 2));
  Edit1.setTextCursor(Cursor);
  MeasureInteractions(Edit1, Figures, 3);
  return Figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication Application(argc, argv);
  const QStringList Arguments = QApplication::arguments();
  if (Arguments.size() == 3) {
    const qsizetype Digits = Arguments[2].toLongLong();
    const TFigures Figures = Arguments[1] == "plain"    ? RunPlain(Digits)
                             : Arguments[1] == "decode" ? RunDecode(Digits)
                                                        : RunWindow(Digits);
    std::printf("%lld %.1f %.1f/%.1f %.1f/%.1f %.1f/%.1f %ld\n",
                static_cast<long long>(Figures.Characters), Figures.Shown, Figures.Key.Median,
                Figures.Key.Worst, Figures.Scroll.Median, Figures.Scroll.Worst, Figures.Copy.Median,
                Figures.Copy.Worst, PeakKilobytes());
    return 0;
  }
  std::printf(
      "| result of an action, one line | shown after the click | a keypress | a scroll step "
      "| select all + copy | peak memory |\n|---|---:|---:|---:|---:|---:|\n");
  const std::vector<std::pair<QString, qsizetype>> Runs = {{"window", 1'000'000},
                                                           {"window", 10'000'000},
                                                           {"window", 100'000'000},
                                                           {"decode", 100'000'000},
                                                           {"plain", 1'000'000}};
  for (const auto& [Mode, Digits] : Runs) {
    QProcess Child;
    Child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Child.start(QApplication::applicationFilePath(), {Mode, QString::number(Digits)});
    Child.waitForFinished(-1);
    const QStringList Fields = QString::fromLatin1(Child.readAllStandardOutput()).split(' ');
    if (Fields.size() != 6) {
      std::printf("| %s %lld | failed |\n", qPrintable(Mode), static_cast<long long>(Digits));
      continue;
    }
    std::printf("| %s characters%s | %s ms | %s ms | %s ms | %s ms | %.0f MB |\n",
                qPrintable(QLocale(QLocale::English).toString(Fields[0].toLongLong())),
                Mode == "plain"    ? " (plain QTextEdit)"
                : Mode == "decode" ? " (Decode of 100,000,000 digits)"
                                   : "",
                qPrintable(Fields[1]), qPrintable(Fields[2]), qPrintable(Fields[3]),
                qPrintable(Fields[4]), Fields[5].trimmed().toDouble() / 1024);
    std::fflush(stdout);
  }
  return 0;
}

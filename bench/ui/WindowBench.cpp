// Time from a click on Encode or Decode until the box has painted its new text, in the real main
// window at its designed size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <cstdlib>
#include <string>

#include "coding/Cp1251.h"
#include "coding/Encoder.h"
#include "ui/Box.h"
#include "ui/Unit1.h"
#include "ui/longline/LongLineView.h"

namespace {

using namespace Bincoder;

// A Cyrillic text of Bytes characters: a sentence over and over, cut at the size.
QString TextOfBytes(std::size_t Bytes) {
  const std::string Sentence = Cp1251FromUtf8("съешь же ещё этих мягких французских булок ");
  std::string Text;
  while (Text.size() < Bytes) Text += Sentence;
  Text.resize(Bytes);
  return QString::fromStdU16String(Utf16FromCp1251(Text));
}

// The process's peak resident memory so far, as VmHWM gives it.
double PeakMegabytes() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return double(Usage.ru_maxrss) / 1024;
}

// Everyday texts: a kilobyte, 100 KB and a megabyte.
void EverydaySizes(benchmark::internal::Benchmark* Bench) {
  Bench->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

struct TWindow {
  TWindow() {
    Form1.show();
    (void)QTest::qWaitForWindowExposed(&Form1);
  }
  // Edit1, or the long-line view in its place while a line is too long for rich text.
  TBox& Box() { return *Form1.findChild<TBox*>(); }
  void ClickAndPaint(const char* Button) {
    QTest::mouseClick(Form1.findChild<QPushButton*>(Button), Qt::LeftButton);
    QCoreApplication::processEvents();
    static_cast<QAbstractScrollArea&>(Box().Shown()).viewport()->repaint();
  }
  // Counted where the text is: a copy of billions of digits would be the figure's cost.
  double Characters() {
    if (Box().IsLong()) return static_cast<double>(Box().Long().Length());
    return static_cast<double>(ChunkSize(Box().Text()));
  }
  TForm1 Form1;
};

// Encode of a text of state.range(0) characters.
void EncodeShowsDigits(benchmark::State& State) {
  TWindow Window;
  const QString Text = TextOfBytes(static_cast<std::size_t>(State.range(0)));
  for (auto _ : State) {
    State.PauseTiming();
    Window.Box().Replace(Text.toStdU16String());
    QCoreApplication::processEvents();
    State.ResumeTiming();
    Window.ClickAndPaint("Encode");
  }
  State.counters["digits"] = Window.Characters();
  State.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(EncodeShowsDigits)->Apply(EverydaySizes);
// Prose of 10^7 and 10^8 characters, one line in the long-line view: a window each time, so that
// the figure holds one result's memory, and the peak of the process beside it.
BENCHMARK(EncodeShowsDigits)
    ->Arg(10'000'000)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

// Decode of the digits of a text of state.range(0) characters: one line without a blank.
void DecodeShowsText(benchmark::State& State) {
  TWindow Window;
  const std::string Digits = EncodeText(
      ProgramEncoder(),
      Cp1251FromUtf16(TextOfBytes(static_cast<std::size_t>(State.range(0))).toStdU16String()));
  const QString DigitText =
      QString::fromLatin1(Digits.data(), static_cast<qsizetype>(Digits.size()));
  for (auto _ : State) {
    State.PauseTiming();
    Window.Box().Replace(DigitText.toStdU16String());
    QCoreApplication::processEvents();
    State.ResumeTiming();
    Window.ClickAndPaint("Decode");
  }
  State.counters["characters"] = Window.Characters();
}
BENCHMARK(DecodeShowsText)->Apply(EverydaySizes);

}  // namespace

int main(int argc, char* argv[]) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  QApplication Application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

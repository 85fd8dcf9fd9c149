// Time from a click on Encode or Decode until the box has painted its new text, in the real main
// window at its designed size; for long texts beside the filter coding the same text.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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

// The peak of this process's resident memory, in megabytes, since the last ResetPeak.
double PeakMegabytes() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.rfind("VmHWM:", 0) == 0)
      return double(std::strtol(Line.c_str() + 6, nullptr, 10)) / 1024;
  }
  return -1;
}

// The kernel starts the peak again from what is resident now (clear_refs, 5).
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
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

// The same for long texts, one click a run, with the window's peak memory over the click: Text
// gives the box's text before each click, the digits of a text as 8-bit text before a Decode, as
// Encode leaves them.
void ClickLong(benchmark::State& State, const char* Button, const char* Counter,
               const std::function<TTextChunk()>& Text) {
  TWindow Window;
  double Peak = 0;
  for (auto _ : State) {
    State.PauseTiming();
    Window.Box().Replace(Text());
    QCoreApplication::processEvents();
    ResetPeak();
    State.ResumeTiming();
    Window.ClickAndPaint(Button);
    Peak = std::max(Peak, PeakMegabytes());
  }
  State.counters[Counter] = Window.Characters();
  State.counters["peak_MB"] = Peak;
}

void EncodeLong(benchmark::State& State) {
  const QString Text = TextOfBytes(static_cast<std::size_t>(State.range(0)));
  ClickLong(State, "Encode", "digits", [&] { return Text.toStdU16String(); });
}

void DecodeLong(benchmark::State& State) {
  const std::string Bytes =
      Cp1251FromUtf16(TextOfBytes(static_cast<std::size_t>(State.range(0))).toStdU16String());
  ClickLong(State, "Decode", "characters", [&] { return EncodeText(ProgramEncoder(), Bytes); });
}

// The filter, a process of its own from start to exit, coding a file of the same text (UTF-8) or
// of its digits to /dev/null. Its peak memory comes from /usr/bin/time: a child's own figure
// would start from this process's peak, whose memory it shares until it runs the program.
void Filter(benchmark::State& State, bool Decode) {
  const QString Text = TextOfBytes(static_cast<std::size_t>(State.range(0)));
  QTemporaryFile File;
  if (!File.open()) {
    State.SkipWithError("no temporary file");
    return;
  }
  if (Decode) {
    // A megabyte of text at a time: each character has a code of its own, so the pieces' digits
    // joined are the whole text's, without 4.4 GB of them in memory at once.
    const std::string Bytes = Cp1251FromUtf16(Text.toStdU16String());
    constexpr std::size_t Piece = 1 << 20;
    for (std::size_t Start = 0; Start < Bytes.size(); Start += Piece) {
      const std::string Digits =
          EncodeText(ProgramEncoder(), std::string_view(Bytes).substr(Start, Piece));
      File.write(Digits.data(), qint64(Digits.size()));
    }
  } else {
    File.write(Text.toUtf8());
  }
  File.flush();
  const std::string Name = File.fileName().toStdString();
  QTemporaryFile Peaks;
  if (!Peaks.open()) {
    State.SkipWithError("no temporary file");
    return;
  }
  const std::string PeakName = Peaks.fileName().toStdString();
  std::vector<char*> Arguments = {const_cast<char*>("/usr/bin/time"),
                                  const_cast<char*>("-f"),
                                  const_cast<char*>("%M"),
                                  const_cast<char*>("-o"),
                                  const_cast<char*>(PeakName.c_str()),
                                  const_cast<char*>(BINCODER_CLI)};
  if (Decode) Arguments.push_back(const_cast<char*>("-d"));
  Arguments.push_back(nullptr);
  double Peak = 0;
  for (auto _ : State) {
    posix_spawn_file_actions_t Files;
    posix_spawn_file_actions_init(&Files);
    posix_spawn_file_actions_addopen(&Files, 0, Name.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Files, 1, "/dev/null", O_WRONLY, 0);
    pid_t Child = 0;
    const int Error = posix_spawn(&Child, Arguments[0], &Files, nullptr, Arguments.data(), environ);
    posix_spawn_file_actions_destroy(&Files);
    if (Error != 0) {
      State.SkipWithError(std::strerror(Error));
      return;
    }
    int Status = 0;
    waitpid(Child, &Status, 0);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
      State.SkipWithError("the filter failed");
      return;
    }
    double Kilobytes = 0;
    std::ifstream(PeakName) >> Kilobytes;
    Peak = std::max(Peak, Kilobytes / 1024);
  }
  State.counters["peak_MB"] = Peak;
}

void FilterEncode(benchmark::State& State) {
  Filter(State, false);
}
void FilterDecode(benchmark::State& State) {
  Filter(State, true);
}

double Least(const std::vector<double>& Values) {
  return *std::min_element(Values.begin(), Values.end());
}
double Most(const std::vector<double>& Values) {
  return *std::max_element(Values.begin(), Values.end());
}

// 10^7 characters, and 10^8 with --huge: the window needs some 5 GB for their digits. Each row
// is one click a run, over Repeats runs, with the least and the most of them.
void RegisterLong(bool Huge, int Repeats) {
  for (const auto& [Name, Function] :
       {std::pair{"EncodeLong", &EncodeLong}, std::pair{"FilterEncode", &FilterEncode},
        std::pair{"DecodeLong", &DecodeLong}, std::pair{"FilterDecode", &FilterDecode}}) {
    auto* Bench = benchmark::RegisterBenchmark(Name, Function);
    Bench->Arg(10'000'000);
    if (Huge) Bench->Arg(100'000'000);
    Bench->Iterations(1)
        ->Repetitions(Repeats)
        ->ComputeStatistics("min", Least)
        ->ComputeStatistics("max", Most)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  // Our own options, taken out before Google Benchmark reads the rest.
  bool Huge = false;
  int Repeats = 3;
  int Kept = 1;
  for (int Index = 1; Index < argc; ++Index) {
    if (std::strcmp(argv[Index], "--huge") == 0) {
      Huge = true;
    } else if (std::strncmp(argv[Index], "--repeats=", 10) == 0) {
      Repeats = std::max(1, std::atoi(argv[Index] + 10));
    } else {
      argv[Kept++] = argv[Index];
    }
  }
  argc = Kept;
  QApplication Application(argc, argv);
  RegisterLong(Huge, Repeats);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

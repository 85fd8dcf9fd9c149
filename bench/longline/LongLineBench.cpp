// Drives the real main window with action results of one long line and prints how long the result
// takes to show, how long keys, a scroll step, select all + copy and a paste from another program
// take, and the peak memory. Each row runs in a child process of its own, so that its peak memory
// is its own.
//
// On the xcb platform (under Xvfb, see RunUnderX.sh) the input is real X input sent with XTest,
// and a latency runs from sending the event until the window has handled it, painted, and the X
// server has taken the painting (a round trip on the window's own connection). On the offscreen
// and Wayland platforms the events go straight to the widget; offscreen the paste from another
// program is left out, on Wayland (see RunUnderSway.sh) wl-clipboard is the other program.
//
// Then one line of prose and of mixed scripts: pasted from another program into the real window's
// empty box until its end is on screen, beside that program's own reader of the same text; then
// Ctrl+Home, Ctrl+End and a letter at the end. And the same text in the view alone: Ctrl+End
// right after it is shown, a letter at the end, Ctrl+Home and keys in the middle. Each of those
// rows runs a few times, and its cells give the least and the most of the runs.

#include <sys/resource.h>

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/longline/XInput.h"
#include "coding/Cp1251.h"
#include "coding/Encoder.h"
#include "ui/Box.h"
#include "ui/TextBox.h"
#include "ui/Unit1.h"
#include "ui/longline/Characters.h"
#include "ui/longline/selection/CopiedText.h"
#include "ui/longline/selection/PasteReader.h"
#include "ui/longline/selection/PlatformSelection.h"

namespace {

using namespace Bincoder;

// The kernel starts the peak memory again from what is resident now (clear_refs, 5), so that a
// text the benchmark makes for itself before a figure counts in none.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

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
  double Median = -1;
  double Worst = -1;
};

TSpread SpreadOf(std::vector<double> Values) {
  if (Values.empty()) return {};
  std::sort(Values.begin(), Values.end());
  return {Values[Values.size() / 2], Values.back()};
}

// The processor time of the whole process so far, all its threads: a figure that a busy machine
// changes less than the time on the clock.
double CpuMs() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  const auto Ms = [](timeval Time) {
    return double(Time.tv_sec) * 1e3 + double(Time.tv_usec) / 1e3;
  };
  return Ms(Usage.ru_utime) + Ms(Usage.ru_stime);
}

bool UnderWayland() {
  return QGuiApplication::platformName() == QLatin1String("wayland");
}

double Since(const QElapsedTimer& Timer) {
  return double(Timer.nsecsElapsed()) / 1e6;
}

// Counts what the application receives, to know when sent input has been handled.
// A timer of the window's, every 5 ms, from its start: the longest gap between its ticks, the
// last one until Stop included, is the longest that another program's request to the window
// would have waited.
class TStallWatch {
 public:
  TStallWatch() {
    Clock.start();
    QObject::connect(&Tick, &QTimer::timeout, [this] {
      const double Now = Since(Clock);
      Worst = std::max(Worst, Now - Last);
      Last = Now;
    });
    Tick.start(5);
  }

  double Elapsed() const { return Since(Clock); }

  // The longest gap.
  double Stop() {
    Tick.stop();
    return std::max(Worst, Elapsed() - Last);
  }

 private:
  QElapsedTimer Clock;
  QTimer Tick;
  double Last = 0;
  double Worst = 0;
};

class TEventCounter : public QObject {
 public:
  int Releases = 0;
  int Paints = 0;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // Input that a paste held comes again once the paste has ended, sent, not spontaneous: the
    // paste's own key is answered then.
    const bool Input = Event->spontaneous() || TPasteReader::HandingOn();
    if (Event->type() == QEvent::KeyRelease && Input) ++Releases;
    if (Event->type() == QEvent::MouseButtonRelease && Input) ++Releases;
    // Qt makes one wheel event of a wheel button and drops its release.
    if (Event->type() == QEvent::Wheel && Event->spontaneous()) ++Releases;
    if (Event->type() == QEvent::Paint) ++Paints;
    return QObject::eventFilter(Watched, Event);
  }
};

// Input to the window: real X input under X, events sent to the widget offscreen. Each call
// returns the milliseconds until the window has answered.
class TInput {
 public:
  TInput() : X(TXInput::Open()) { qApp->installEventFilter(&Counter); }

  bool UnderX() const { return X != nullptr; }

  // A key, with Control or without, to the widget with the focus.
  double Key(TXInput::TSym Sym, bool Control = false) {
    if (!UnderX()) {
      QWidget* Target = QApplication::focusWidget();
      if (Target == nullptr) {
        std::fprintf(stderr, "no widget has the focus\n");
        return -1;
      }
      return Timed([&] {
        const Qt::KeyboardModifiers Modifiers = Control ? Qt::ControlModifier : Qt::NoModifier;
        const auto [Code, Text] = QtKeyOf(Sym);
        QKeyEvent Press(QEvent::KeyPress, Code, Modifiers, Control ? QString() : Text);
        QApplication::sendEvent(Target, &Press);
        QKeyEvent Release(QEvent::KeyRelease, Code, Modifiers, Control ? QString() : Text);
        QApplication::sendEvent(Target, &Release);
      });
    }
    return SentAndAnswered([&] { X->Key(Sym, Control); });
  }

  // A click at a place of Widget.
  double Click(QWidget& Widget, QPoint Where) {
    if (!UnderX()) return Timed([&] { QTest::mouseClick(&Widget, Qt::LeftButton, {}, Where); });
    const QPoint Global = Widget.mapToGlobal(Where);
    X->MovePointer(Global.x(), Global.y());
    QTest::qWait(50);
    return SentAndAnswered([&] { X->Button(1); });
  }

  // A wheel step down over Area.
  double Wheel(QAbstractScrollArea& Area) {
    const QPoint Where(50, 50);
    if (!UnderX()) {
      return Timed([&] {
        QWheelEvent Event(Where, Area.viewport()->mapToGlobal(Where), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Area.viewport(), &Event);
      });
    }
    const QPoint Global = Area.viewport()->mapToGlobal(Where);
    X->MovePointer(Global.x(), Global.y());
    return SentAndAnswered([&] { X->Button(5); });
  }

  // Under X, the first key that XTest sends makes the X server switch the core keyboard over to
  // XTest's device, and every client then reloads the keyboard map: a key the user presses comes
  // from the keyboard that has been in use all along. That switch is done here, before any figure.
  void WarmUp() {
    if (UnderX()) SentAndAnswered([&] { X->Key(TXInput::SymShift, false); });
  }

  // A key with Control through the platform: XTest under X, and on Wayland wtype, which the
  // compositor takes as a keyboard's, so that a paste reads the clipboard as a user's does.
  // Elsewhere it is Key.
  double PlatformControlKey(TXInput::TSym Sym) {
    if (!UnderWayland()) return Key(Sym, true);
    const QString Letter = QChar(char16_t(Sym));
    return SentAndAnswered([&] {
      QProcess::startDetached(QStringLiteral("wtype"), {"-M", "ctrl", Letter, "-m", "ctrl"});
    });
  }

  // On Wayland a keyboard that stays, from before the window shows: headless, the seat has
  // none, and without one the compositor gives the window no keyboard focus, which is when it
  // hands over the clipboard (a desktop has a keyboard all along).
  void HoldKeyboard() {
    if (!UnderWayland()) return;
    Keyboard.start(QStringLiteral("wtype"), {"-s", "3600000"});
    QTest::qWait(300);
  }
  ~TInput() {
    if (Keyboard.state() == QProcess::NotRunning) return;
    Keyboard.kill();
    Keyboard.waitForFinished();
  }
  TInput(const TInput&) = delete;
  TInput& operator=(const TInput&) = delete;

  // Makes Sym typeable and waits until the window has read the new keyboard map.
  void MapSpareKey(TXInput::TSym Sym) {
    if (!UnderX()) return;
    X->MapSpareKey(Sym);
    QTest::qWait(300);
  }

  // Runs Step and the event loop until the window is idle, timed.
  double Timed(const std::function<void()>& Step) {
    QElapsedTimer Timer;
    Timer.start();
    Step();
    Settle();
    return Since(Timer);
  }

 private:
  static std::pair<Qt::Key, QString> QtKeyOf(TXInput::TSym Sym) {
    switch (Sym) {
      case TXInput::SymBackSpace:
        return {Qt::Key_Backspace, QString()};
      case TXInput::SymDelete:
        return {Qt::Key_Delete, QString()};
      case TXInput::SymRight:
        return {Qt::Key_Right, QString()};
      case TXInput::SymEnd:
        return {Qt::Key_End, QString()};
      case TXInput::SymHome:
        return {Qt::Key_Home, QString()};
      case TXInput::SymCyrillicZhe:
        return {Qt::Key_unknown, QStringLiteral("ж")};
      default:
        return {Qt::Key(Qt::Key_A + (Sym - TXInput::SymA)), QString(QChar(char16_t(Sym)))};
    }
  }

  // Sends input, then runs the event loop until the window has had one more release (of a key
  // or a button), and settles.
  double SentAndAnswered(const std::function<void()>& Send) {
    const int Wanted = Counter.Releases + 1;
    QElapsedTimer Timer;
    Timer.start();
    Send();
    if (X) X->Flush();
    // A paste of prose takes tens of seconds today; the bound is only for input that got lost.
    while (Counter.Releases < Wanted && Timer.elapsed() < 600000) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    if (Counter.Releases < Wanted) std::fprintf(stderr, "no answer to the input\n");
    Settle();
    return Since(Timer);
  }

  // Posted events, the repaint among them, and under X a round trip after the painting.
  void Settle() {
    for (int Round = 0; Round < 3; ++Round) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
    if (UnderX()) X->RoundTrip();
  }

  TEventCounter Counter;
  std::unique_ptr<TXInput> X;
  QProcess Keyboard;
};

struct TFigures {
  qsizetype Characters = 0;
  double Shown = -1;
  double FirstKey = -1;
  TSpread Letter;
  TSpread Cyrillic;
  TSpread Edit;
  TSpread Scroll;
  double FirstCopy = -1;
  TSpread Copy;
  double Paste = -1;
  double PasteCpu = -1;
  double Transfer = -1;
  double SlowReader = -1;
  double Home = -1;
  TSpread EndLetter;
  TSpread HomeKey;
  TSpread EndKey;
  // The longest the window's event loop stood still during a paste.
  double Stall = -1;
};

// Places the caret at Pos of the long-line view; typing there starts a step of history of its own.
// Its repaint is done before the next input, so that it counts in no figure.
void PlaceCaret(TInput& Input, TLongLineView& View, std::ptrdiff_t Pos) {
  Input.Timed([&] { View.SetSelection(Pos, 0); });
}

// The keys, each in a place of its own: letters at the start, the middle and the end, a Cyrillic
// letter, Backspace, Delete and undo of a keypress; then wheel steps and select all + copy.
void MeasureKeys(TInput& Input, TLongLineView& View, TFigures& Figures, int Repeats) {
  std::vector<double> Letters, Cyrillics, Edits, Scrolls;
  for (int Round = 0; Round < Repeats; ++Round) {
    for (const double Share : {0.0, 0.5, 1.0}) {
      PlaceCaret(Input, View, std::ptrdiff_t(double(View.Length()) * Share));
      Letters.push_back(Input.Key(TXInput::SymA));
    }
    PlaceCaret(Input, View, View.Length() / 3);
    Cyrillics.push_back(Input.Key(TXInput::SymCyrillicZhe));
    PlaceCaret(Input, View, View.Length() / 2 + 7);
    Edits.push_back(Input.Key(TXInput::SymBackSpace));
    Edits.push_back(Input.Key(TXInput::SymDelete));
    PlaceCaret(Input, View, View.Length() / 2 - 7);
    Input.Key(TXInput::SymB);
    Edits.push_back(Input.Key(TXInput::SymZ, true));
    Scrolls.push_back(Input.Wheel(View));
  }
  Figures.Letter = SpreadOf(Letters);
  Figures.Cyrillic = SpreadOf(Cyrillics);
  Figures.Edit = SpreadOf(Edits);
  Figures.Scroll = SpreadOf(Scrolls);
  std::vector<double> Copies;
  for (int Round = 0; Round < std::min(Repeats, 5); ++Round) {
    Copies.push_back(Input.Key(TXInput::SymA, true) + Input.Key(TXInput::SymC, true));
    if (Round == 0) Figures.FirstCopy = Copies.back();
  }
  Figures.Copy = SpreadOf(Copies);
}

// The other program's tools for the platform's clipboard: one that offers a file's text and waits
// in the foreground, and a reader that writes the text to standard output.
struct TClipboardTools {
  QString Offer;
  QStringList OfferArguments;
  QString Read;
  QStringList ReadArguments;
};

TClipboardTools ClipboardTools() {
  if (UnderWayland()) return {"wl-copy", {"--foreground"}, "wl-paste", {"-n"}};
  return {"xclip",
          {"-quiet", "-selection", "clipboard", "-i"},
          "xclip",
          {"-selection", "clipboard", "-o"}};
}

// While another program reads the window's copy slowly (it takes the first bytes, then waits 3 s
// before it reads on), the longest time the window's event loop does not turn: how long the
// window may take to answer any input then.
void MeasureSlowReader(TFigures& Figures) {
  const TClipboardTools Tools = ClipboardTools();
  // On Wayland the copy is made again with a real key (through the virtual-keyboard protocol), as
  // the compositor takes Qt's own copy only after input.
  if (UnderWayland()) {
    QProcess::execute(QStringLiteral("wtype"), {"-M", "ctrl", "c", "-m", "ctrl"});
    QTest::qWait(500);
  }
  QProcess Reader;
  Reader.setStandardOutputFile(QProcess::nullDevice());
  Reader.start(QStringLiteral("sh"),
               {"-c", Tools.Read + ' ' + Tools.ReadArguments.join(' ') + " | (sleep 3; wc -c)"});
  TStallWatch Watch;
  while (Watch.Elapsed() < 2000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  Figures.SlowReader = Watch.Stop();
  // The window goes on serving the copy until the reader has all of it.
  while (Reader.state() != QProcess::NotRunning) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
}

// Another program takes the clipboard with the digits of File, then the whole text is selected
// and Ctrl+V pastes them: timed from the key until the window has answered. The transfer alone,
// to "xclip -o" or "wl-paste", is timed beside it.
void MeasurePaste(TInput& Input, TLongLineView& View, const QString& File, TFigures& Figures) {
  if (!(Input.UnderX() || UnderWayland()) || File.isEmpty()) return;
  const TClipboardTools Tools = ClipboardTools();
  QProcess Owner;
  Owner.setStandardInputFile(File);
  Owner.start(Tools.Offer, Tools.OfferArguments);
  // The window's own copy, from the copies before, is the clipboard until the other program has it.
  const auto Taken = [] {
    return dynamic_cast<const TCopiedText*>(SelectionData(QClipboard::Clipboard)) == nullptr;
  };
  if (!QTest::qWaitFor(Taken, 60000)) {
    std::fprintf(stderr, "%s did not take the clipboard\n", qPrintable(Tools.Offer));
    return;
  }
  {
    QProcess Reader;
    Reader.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer Timer;
    Timer.start();
    Reader.start(Tools.Read, Tools.ReadArguments);
    Reader.waitForFinished(-1);
    Figures.Transfer = Since(Timer);
  }
  Input.Key(TXInput::SymA, true);
  const double CpuBefore = CpuMs();
  Figures.Paste = Input.Key(TXInput::SymV, true);
  Figures.PasteCpu = CpuMs() - CpuBefore;
  if (View.Length() != QFileInfo(File).size()) std::fprintf(stderr, "the paste was not whole\n");
  Owner.kill();
  Owner.waitForFinished();
}

// Clicks Button, times it until the result is drawn, then times the first letter typed in the
// middle of the result apart from the rest.
TFigures ClickAndMeasure(TInput& Input, TForm1& Form1, TBox& Box, const char* Button,
                         const QString& PasteFile = QString()) {
  auto& Action = *Form1.findChild<QPushButton*>(Button);
  TFigures Figures;
  Figures.Shown = Input.Click(Action, Action.rect().center());
  if (!Box.IsLong()) std::fprintf(stderr, "the result did not go to the long-line view\n");
  TLongLineView& View = Box.Long();
  Figures.Characters = View.Length();
  // The key goes to the view: a click there would move the caret before the figure.
  View.setFocus();
  if (!QTest::qWaitFor([&] { return View.hasFocus(); }, 2000)) {
    std::fprintf(stderr, "the view did not take the focus\n");
  }
  PlaceCaret(Input, View, View.Length() / 2);
  Figures.FirstKey = Input.Key(TXInput::SymA);
  Input.MapSpareKey(TXInput::SymCyrillicZhe);
  MeasureKeys(Input, View, Figures, 11);
  if (!PasteFile.isEmpty()) MeasureSlowReader(Figures);
  MeasurePaste(Input, View, PasteFile, Figures);
  return Figures;
}

void ShowWindow(TInput& Input, QWidget& Window) {
  Window.show();
  if (!QTest::qWaitForWindowExposed(&Window)) std::fprintf(stderr, "the window did not show\n");
  // On Wayland a window cannot ask for the focus: the compositor gives it, soon after the show
  // (where Qt's own wait for it falls back to the wait for the show).
  if (!UnderWayland()) Window.activateWindow();
  if (!QTest::qWaitFor([&] { return Window.isActiveWindow(); }, 5000)) {
    std::fprintf(stderr, "the window is not active\n");
  }
  Input.WarmUp();
}

// A widget alone as a window the size of the window's box. Of a fixed size, a tiling compositor
// (sway) floats it at that size rather than tiling it to the screen later, which would show
// several times the rows of the box and wrap the text again meanwhile.
void ShowAsBox(TInput& Input, QWidget& Widget) {
  Widget.setFixedSize(505, 489);
  ShowWindow(Input, Widget);
}

// The real window: prose in the box, a click on Encode, then the interactions on the result.
TFigures RunWindow(TInput& Input, qsizetype Digits, const QString& PasteFile) {
  TForm1 Form1;
  ShowWindow(Input, Form1);
  auto& Edit1 = *Form1.findChild<QTextEdit*>("Edit1");
  auto& Box = *Form1.findChild<TBox*>();
  Edit1.setPlainText(ProseFor(Digits));
  // Qt lays a long document out in slices on a timer; a user pastes the prose well before the
  // click, so that layout is finished first instead of running into the figures.
  Edit1.document()->documentLayout()->blockBoundingRect(Edit1.document()->lastBlock());
  QCoreApplication::processEvents();
  return ClickAndMeasure(Input, Form1, Box, "Encode", PasteFile);
}

// Decode of the digits of that prose: the result is one line of Cyrillic text without a blank,
// held as UTF-16 and wrapped by adding advances row by row.
TFigures RunDecode(TInput& Input, qsizetype Digits) {
  TForm1 Form1;
  ShowWindow(Input, Form1);
  auto& Box = *Form1.findChild<TBox*>();
  {
    const QString Prose = ProseFor(Digits);
    Box.Replace(EncodeText(ProgramEncoder(), Cp1251FromUtf16(Prose.toStdU16String())));
  }
  QCoreApplication::processEvents();
  return ClickAndMeasure(Input, Form1, Box, "Decode");
}

// The rich text box alone, as the window had it before the long-line view: the result replaces
// the text in one step, wrapped anywhere. Only digit keys in the middle and wheel steps.
TFigures RunPlain(TInput& Input, qsizetype Digits) {
  QTextEdit Edit1;
  Edit1.setWordWrapMode(QTextOption::WrapAnywhere);
  Edit1.setTabChangesFocus(true);
  ShowAsBox(Input, Edit1);
  const QString Result(Digits, u'0');
  TFigures Figures;
  Figures.Characters = Digits;
  Figures.Shown = Input.Timed([&] { ReplaceBoxText(Edit1, Result); });
  Edit1.setFocus();
  QTextCursor Cursor = Edit1.textCursor();
  Cursor.setPosition(int(Digits / 2));
  Edit1.setTextCursor(Cursor);
  std::vector<double> Letters, Scrolls;
  for (int Round = 0; Round < 3; ++Round) {
    Letters.push_back(Input.Key(TXInput::SymA));
    Scrolls.push_back(Input.Wheel(Edit1));
  }
  Figures.Letter = SpreadOf(Letters);
  Figures.Scroll = SpreadOf(Scrolls);
  Figures.FirstCopy = Input.Key(TXInput::SymA, true) + Input.Key(TXInput::SymC, true);
  return Figures;
}

// One line of natural text, Size characters long: words of Cyrillic prose, or of a mix of scripts
// with right-to-left runs, combining marks, emoji and tabs.
QString TextLine(bool Mixed, qsizetype Size) {
  const QString Piece =
      Mixed ? QStringLiteral(
                  "Съешь же ещё этих булок — well-known/self-made, مرحبا بكم في العالم, "
                  "שלום עולם; e\u0301t\u00e9\u0301 \U0001F600\U0001F44D\U0001F3FD "
                  "नमस्ते 日本語の文章\tcafé. ")
            : QStringLiteral(
                  "Съешь же ещё этих мягких французских булок, да выпей чаю — "
                  "по-моему, это вкусно/полезно. ");
  // Its words in an order of their own, as prose has it: a text that repeats one sentence would
  // wrap into rows that repeat too, which real text does not.
  const QStringList Words = Piece.split(u' ', Qt::SkipEmptyParts);
  QString Text;
  Text.reserve(Size + Piece.size());
  std::uint32_t Seed = 12345;
  while (Text.size() < Size) {
    Seed = Seed * 1103515245u + 12345u;
    Text += Words[qsizetype((Seed >> 16) % std::uint32_t(Words.size()))];
    Text += u' ';
  }
  Text.truncate(Size);
  return Text;
}

// Letters typed at the end of the text, where the caret is, and then Ctrl+Home.
void MeasureEnds(TInput& Input, TFigures& Figures) {
  std::vector<double> Letters;
  for (int Round = 0; Round < 5; ++Round) Letters.push_back(Input.Key(TXInput::SymA));
  Figures.EndLetter = SpreadOf(Letters);
  Figures.Home = Input.Key(TXInput::SymHome, true);
}

// The long-line view alone, the size of the window's box, with one line of natural text: shown,
// then letters typed, word steps, clicks and wheel steps in the middle of it.
TFigures RunText(TInput& Input, bool Mixed, qsizetype Size) {
  TLongLineView View;
  ShowAsBox(Input, View);
  View.setFocus();
  std::u16string Text = TextLine(Mixed, Size).toStdU16String();
  ResetPeak();
  TFigures Figures;
  Figures.Characters = Size;
  Figures.Shown = Input.Timed([&] { View.SetText(std::move(Text)); });
  // Ctrl+End before the background has wrapped the rows: every row wrapped at once.
  Figures.Paste = Input.Key(TXInput::SymEnd, true);
  MeasureEnds(Input, Figures);
  std::vector<double> Letters, Words, Clicks, Scrolls;
  for (int Round = 0; Round < 11; ++Round) {
    PlaceCaret(Input, View, View.Length() / 2 + Round * 97);
    Letters.push_back(Input.Key(TXInput::SymA));
    Words.push_back(Input.Key(TXInput::SymRight, true));
    Clicks.push_back(Input.Click(*View.viewport(), QPoint(40 + Round * 37, 60 + Round * 29)));
    Scrolls.push_back(Input.Wheel(View));
  }
  Figures.Letter = SpreadOf(Letters);
  Figures.Edit = SpreadOf(Words);
  Figures.Copy = SpreadOf(Clicks);
  Figures.Scroll = SpreadOf(Scrolls);
  return Figures;
}

// Another program offers one line of natural text (File holds it in UTF-8, Size characters) and
// the user pastes it with Ctrl+V into the empty box of the real window. Timed from the key until
// the window shows the end of the paste: the long-line view holds the whole text, the caret is at
// its end on a row on screen, and that has been painted (and under X the X server has it). Beside
// it, "xclip -o" or "wl-paste" reads the same text to /dev/null. Then Ctrl+Home, Ctrl+End and a
// letter at the end, in rounds.
TFigures RunPasteText(TInput& Input, qsizetype Size, const QString& File) {
  Input.HoldKeyboard();
  TForm1 Form1;
  ShowWindow(Input, Form1);
  auto& Edit1 = *Form1.findChild<QTextEdit*>("Edit1");
  auto& Box = *Form1.findChild<TBox*>();
  Edit1.setFocus();
  if (!QTest::qWaitFor([&] { return Edit1.hasFocus(); }, 2000)) {
    std::fprintf(stderr, "the box did not take the focus\n");
  }
  TFigures Figures;
  Figures.Characters = Size;
  const TClipboardTools Tools = ClipboardTools();
  QProcess Owner;
  Owner.setStandardInputFile(File);
  Owner.start(Tools.Offer, Tools.OfferArguments);
  const auto Read = [&] {
    QProcess Reader;
    Reader.setStandardOutputFile(QProcess::nullDevice());
    Reader.setStandardErrorFile(QProcess::nullDevice());
    Reader.start(Tools.Read, Tools.ReadArguments);
    Reader.waitForFinished(-1);
    return Reader.exitStatus() == QProcess::NormalExit && Reader.exitCode() == 0;
  };
  // The reader fails until the other program has read its input and taken the clipboard.
  QElapsedTimer Waited;
  Waited.start();
  while (!Read()) {
    if (Waited.elapsed() > 120000) {
      std::fprintf(stderr, "%s did not take the clipboard\n", qPrintable(Tools.Offer));
      return Figures;
    }
    QTest::qWait(50);
  }
  {
    QElapsedTimer Timer;
    Timer.start();
    Read();
    Figures.Transfer = Since(Timer);
  }
  TLongLineView& View = Box.Long();
  const auto EndShown = [&] {
    if (!Box.IsLong() || !View.isVisible() || View.CaretPosition() != View.Length()) return false;
    return View.viewport()->rect().intersects(View.CharacterRect(View.CaretPosition()));
  };
  ResetPeak();
  const double CpuBefore = CpuMs();
  // The transfer's and the landing's stalls alike.
  TStallWatch Watch;
  Input.PlatformControlKey(TXInput::SymV);
  // The key answered and painted; should the view show the end only later, the time runs on
  // until it has, and painted that.
  if (!EndShown()) {
    while (!EndShown() && Watch.Elapsed() < 600000) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    Input.Timed([] {});
  }
  Figures.Paste = Watch.Elapsed();
  Figures.Stall = Watch.Stop();
  Figures.PasteCpu = CpuMs() - CpuBefore;
  if (!EndShown()) std::fprintf(stderr, "the end of the paste is not on screen\n");
  if (View.Length() != Size) {
    std::fprintf(stderr, "the paste gave %td characters of %lld\n", View.Length(),
                 static_cast<long long>(Size));
  }
  Owner.kill();
  Owner.waitForFinished();
  if (QApplication::focusWidget() != &View) std::fprintf(stderr, "the view has not the focus\n");
  std::vector<double> Homes, Ends, Letters;
  for (int Round = 0; Round < 5; ++Round) {
    Homes.push_back(Input.Key(TXInput::SymHome, true));
    Ends.push_back(Input.Key(TXInput::SymEnd, true));
    Letters.push_back(Input.Key(TXInput::SymA));
  }
  Figures.HomeKey = SpreadOf(Homes);
  Figures.EndKey = SpreadOf(Ends);
  Figures.EndLetter = SpreadOf(Letters);
  return Figures;
}

QString Ms(double Value) {
  return Value < 0 ? QStringLiteral("–") : QString::number(Value, 'f', 1) + QStringLiteral(" ms");
}
QString Ms(TSpread Spread) {
  if (Spread.Median < 0) return QStringLiteral("–");
  return QString::number(Spread.Median, 'f', 1) + '/' + QString::number(Spread.Worst, 'f', 1) +
         QStringLiteral(" ms");
}

struct TRow {
  QString Mode;
  qsizetype Digits;
};

QString Ranged(double Least, double Most, int Places) {
  if (Least < 0) return QStringLiteral("–");
  const QString Low = QString::number(Least, 'f', Places);
  const QString High = QString::number(Most, 'f', Places);
  return Low == High ? Low : Low + QStringLiteral("–") + High;
}

// Each child's figures in a row of their own, one run a row: a column's least and most.
struct TRuns {
  std::vector<std::vector<double>> Rows;
  std::vector<double> Loads;

  double Least(std::size_t Column) const {
    double Value = Rows.front()[Column];
    for (const auto& Row : Rows) Value = std::min(Value, Row[Column]);
    return Value;
  }
  double Most(std::size_t Column) const {
    double Value = Rows.front()[Column];
    for (const auto& Row : Rows) Value = std::max(Value, Row[Column]);
    return Value;
  }
  QString Range(std::size_t Column, const QString& Unit = QStringLiteral(" ms")) const {
    const QString Cell = Ranged(Least(Column), Most(Column), 1);
    return Cell == QStringLiteral("–") ? Cell : Cell + Unit;
  }
  // The medians of a spread's runs, and its worst of all.
  QString Spread(std::size_t Column) const {
    if (Least(Column) < 0) return QStringLiteral("–");
    return Range(Column) + QStringLiteral(", worst ") + QString::number(Most(Column + 1), 'f', 1);
  }
  QString Megabytes(std::size_t Column) const {
    return Ranged(Least(Column), Most(Column), 0) + " MB";
  }
  QString Load() const {
    return Ranged(*std::min_element(Loads.begin(), Loads.end()),
                  *std::max_element(Loads.begin(), Loads.end()), 2);
  }
};

double LoadAverage() {
  std::ifstream File("/proc/loadavg");
  double Load = -1;
  File >> Load;
  return Load;
}

// Runs this program as a child with Arguments, Repeats times, each printing its figures as numbers
// on one line; the runs whose line has Columns of them.
TRuns RunChildren(const QStringList& Arguments, int Repeats, std::size_t Columns) {
  TRuns Runs;
  for (int Run = 0; Run < Repeats; ++Run) {
    const double Load = LoadAverage();
    QProcess Child;
    Child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Child.start(QApplication::applicationFilePath(), Arguments);
    Child.waitForFinished(-1);
    std::vector<double> Row;
    for (const QString& Cell :
         QString::fromUtf8(Child.readAllStandardOutput()).split(u'\t', Qt::SkipEmptyParts)) {
      Row.push_back(Cell.trimmed().toDouble());
    }
    if (Row.size() != Columns) continue;
    Runs.Rows.push_back(std::move(Row));
    Runs.Loads.push_back(Load);
  }
  return Runs;
}

void PrintNumbers(const std::vector<double>& Numbers) {
  QStringList Cells;
  for (const double Number : Numbers) Cells << QString::number(Number, 'f', 2);
  std::printf("%s\n", qPrintable(Cells.join(u'\t')));
}

double PeakMegabytes() {
  return double(PeakKilobytes()) / 1024;
}

// The result of an action: the table of digit strings, and "all" adds the billion-digit row.
void RunDigitTable(bool All) {
  std::printf(
      "| result of an action, one line | shown after the click | first key | a letter key "
      "(start, middle, end) | a Cyrillic key | Backspace, Delete, undo | a scroll step | select "
      "all + copy (first, then) | paste from another program | longest wait while another "
      "program reads the copy slowly | peak memory |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::vector<TRow> Runs = {{"window", 1'000'000},
                            {"window", 10'000'000},
                            {"window", 100'000'000},
                            {"decode", 100'000'000},
                            {"plain", 1'000'000}};
  if (All) Runs.push_back({"window", 1'000'000'000});
  for (const auto& [Mode, Digits] : Runs) {
    // The digits that another program offers for the paste: the same as the action's result,
    // written here so that they count in no child's memory.
    QTemporaryFile PasteFile;
    QStringList ChildArguments = {Mode, QString::number(Digits)};
    // A billion digits would be a string of 2 GB in Qt's hands: that row pastes nothing.
    if (Mode == "window" && Digits <= 100'000'000 &&
        (QGuiApplication::platformName() == "xcb" || UnderWayland()) && PasteFile.open()) {
      const QString Prose = ProseFor(Digits);
      const std::string Result =
          EncodeText(ProgramEncoder(), Cp1251FromUtf16(Prose.toStdU16String()));
      PasteFile.write(Result.data(), qint64(Result.size()));
      PasteFile.flush();
      ChildArguments << PasteFile.fileName();
    }
    QProcess Child;
    Child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Child.start(QApplication::applicationFilePath(), ChildArguments);
    Child.waitForFinished(-1);
    const QStringList Cells =
        QString::fromUtf8(Child.readAllStandardOutput()).trimmed().split('\t');
    if (Cells.size() != 11) {
      std::printf("| %s %lld | failed |\n", qPrintable(Mode), static_cast<long long>(Digits));
      continue;
    }
    QStringList Row = Cells;
    Row[0] += QStringLiteral(" characters") +
              (Mode == "plain"    ? QStringLiteral(" (plain QTextEdit)")
               : Mode == "decode" ? QStringLiteral(" (Decode of %1 digits)")
                                        .arg(QLocale(QLocale::English).toString(qlonglong(Digits)))
                                  : QString());
    std::printf("| %s |\n", qPrintable(Row.join(QStringLiteral(" | "))));
    std::fflush(stdout);
  }
}

// A file of Size digits of no pattern, written a block at a time.
bool WriteDigits(QFile& File, qsizetype Size) {
  std::string Block(std::size_t(1) << 20, '0');
  std::uint64_t State = 0x9E3779B97F4A7C15u;
  for (char& Digit : Block) {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    Digit = char('0' + (State & 1));
  }
  for (qsizetype Written = 0; Written < Size;) {
    const auto Take = std::min<qsizetype>(qsizetype(Block.size()), Size - Written);
    if (File.write(Block.data(), Take) != Take) return false;
    Written += Take;
  }
  return File.flush();
}

// Digit strings that another program offers, pasted with Ctrl+V into the empty box of the real
// window through the window's own reader, beside the same transfer to "xclip -o" or "wl-paste"
// in the same run, and the longest the window's event loop stood still meanwhile.
void RunDigitPasteTable(int Repeats) {
  std::printf(
      "\n| digits pasted into the empty box | paste until the end is shown | %s of the same | "
      "paste over reader | longest stall of the window during the paste | the window's CPU "
      "during the paste | peak memory | load average |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|\n",
      qPrintable(ClipboardTools().Read));
  std::fflush(stdout);
  for (const qsizetype Digits : {qsizetype(100'000'000), qsizetype(1'000'000'000)}) {
    const QString Name = QLocale(QLocale::English).toString(qlonglong(Digits));
    QTemporaryFile File;
    if (!File.open() || !WriteDigits(File, Digits)) {
      std::printf("| %s | failed |\n", qPrintable(Name));
      continue;
    }
    const TRuns Runs =
        RunChildren({"paste", "digits", QString::number(Digits), File.fileName()}, Repeats, 11);
    if (Runs.Rows.empty()) {
      std::printf("| %s | failed |\n", qPrintable(Name));
      continue;
    }
    std::vector<double> Ratios;
    for (const auto& Run : Runs.Rows) Ratios.push_back(Run[0] / Run[2]);
    const QStringList Cells = {Name,
                               Runs.Range(0),
                               Runs.Range(2),
                               Ranged(*std::min_element(Ratios.begin(), Ratios.end()),
                                      *std::max_element(Ratios.begin(), Ratios.end()), 2) +
                                   QStringLiteral("×"),
                               Runs.Range(10),
                               Runs.Range(1),
                               Runs.Megabytes(9),
                               Runs.Load()};
    std::printf("| %s |\n", qPrintable(Cells.join(QStringLiteral(" | "))));
    std::fflush(stdout);
  }
}

// One line of prose and of mixed scripts at 10^6 and 10^7 characters, with Huge at 10^8 too:
// pasted into the real window from another program, and in the view alone; each row over
// Repeats runs, each run a child of its own.
void RunTextTables(bool Huge, int Repeats) {
  std::vector<TRow> Rows;
  for (const char* Mode : {"prose", "mixed"}) {
    for (const qsizetype Size : {1'000'000, 10'000'000, 100'000'000}) {
      if (Size < 100'000'000 || Huge) Rows.push_back({Mode, Size});
    }
  }
  const auto Name = [](const TRow& Row) {
    return QLocale(QLocale::English).toString(qlonglong(Row.Digits)) + ' ' + Row.Mode;
  };
  const bool Pastes = QGuiApplication::platformName() == "xcb" || UnderWayland();
  if (Pastes) {
    std::printf(
        "\n| one line of text, pasted into the empty box | paste until the end is shown | %s of "
        "the same | paste over reader | the window's CPU during the paste | then Ctrl+Home | "
        "Ctrl+End | a letter at the end | peak memory | load average |\n"
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n",
        qPrintable(ClipboardTools().Read));
    std::fflush(stdout);
    for (const TRow& Row : Rows) {
      QTemporaryFile File;
      if (!File.open()) break;
      File.write(TextLine(Row.Mode == "mixed", Row.Digits).toUtf8());
      File.flush();
      const TRuns Runs = RunChildren(
          {"paste", Row.Mode, QString::number(Row.Digits), File.fileName()}, Repeats, 11);
      if (Runs.Rows.empty()) {
        std::printf("| %s | failed |\n", qPrintable(Name(Row)));
        continue;
      }
      std::vector<double> Ratios;
      for (const auto& Run : Runs.Rows) Ratios.push_back(Run[0] / Run[2]);
      const QStringList Cells = {Name(Row),
                                 Runs.Range(0),
                                 Runs.Range(2),
                                 Ranged(*std::min_element(Ratios.begin(), Ratios.end()),
                                        *std::max_element(Ratios.begin(), Ratios.end()), 1) +
                                     QStringLiteral("×"),
                                 Runs.Range(1),
                                 Runs.Spread(3),
                                 Runs.Spread(5),
                                 Runs.Spread(7),
                                 Runs.Megabytes(9),
                                 Runs.Load()};
      std::printf("| %s |\n", qPrintable(Cells.join(QStringLiteral(" | "))));
      std::fflush(stdout);
    }
  }
  std::printf(
      "\n| one line of text in the view alone | shown | Ctrl+End right after (every row wrapped "
      "at once) | a letter at the end | then Ctrl+Home | a letter key (middle) | a word step "
      "(Ctrl+Right) | a click | a scroll step | peak memory | load average |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::fflush(stdout);
  for (const TRow& Row : Rows) {
    const TRuns Runs = RunChildren({Row.Mode, QString::number(Row.Digits)}, Repeats, 14);
    if (Runs.Rows.empty()) {
      std::printf("| %s | failed |\n", qPrintable(Name(Row)));
      continue;
    }
    const QStringList Cells = {Name(Row),       Runs.Range(0),      Runs.Range(1),  Runs.Spread(2),
                               Runs.Range(4),   Runs.Spread(5),     Runs.Spread(7), Runs.Spread(9),
                               Runs.Spread(11), Runs.Megabytes(13), Runs.Load()};
    std::printf("| %s |\n", qPrintable(Cells.join(QStringLiteral(" | "))));
    std::fflush(stdout);
  }
}

}  // namespace

// With no argument: the tables, one child per run. Options: "all" adds the billion-digit row and
// the texts of 10^8 characters; "text" gives the text tables alone, "huge" adds 10^8 there;
// "digitpaste" gives the table of digit strings pasted from another program alone;
// "repeats=N" runs each text row N times (3). A child is called with a mode (window, decode,
// plain; prose, mixed; paste), a size and maybe a file to paste, and prints one row: the digit
// rows as cells, the others as numbers for the parent's ranges.
int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication Application(argc, argv);
  const QStringList Arguments = QApplication::arguments();
  const QString Mode = Arguments.value(1);
  if (Arguments.size() >= 3 && (Mode == "prose" || Mode == "mixed")) {
    TInput Input;
    const TFigures Figures = RunText(Input, Mode == "mixed", Arguments[2].toLongLong());
    std::vector<double> Numbers = {Figures.Shown, Figures.Paste, Figures.EndLetter.Median,
                                   Figures.EndLetter.Worst, Figures.Home};
    for (const TSpread Spread : {Figures.Letter, Figures.Edit, Figures.Copy, Figures.Scroll}) {
      Numbers.insert(Numbers.end(), {Spread.Median, Spread.Worst});
    }
    Numbers.push_back(PeakMegabytes());
    PrintNumbers(Numbers);
    return 0;
  }
  if (Arguments.size() >= 5 && Mode == "paste") {
    TInput Input;
    const TFigures Figures = RunPasteText(Input, Arguments[3].toLongLong(), Arguments[4]);
    if (Figures.Paste < 0) return 1;
    std::vector<double> Numbers = {Figures.Paste, Figures.PasteCpu, Figures.Transfer};
    for (const TSpread Spread : {Figures.HomeKey, Figures.EndKey, Figures.EndLetter}) {
      Numbers.insert(Numbers.end(), {Spread.Median, Spread.Worst});
    }
    Numbers.push_back(PeakMegabytes());
    Numbers.push_back(Figures.Stall);
    PrintNumbers(Numbers);
    return 0;
  }
  if (Arguments.size() >= 3 && (Mode == "window" || Mode == "decode" || Mode == "plain")) {
    TInput Input;
    const qsizetype Digits = Arguments[2].toLongLong();
    const TFigures Figures = Mode == "plain"    ? RunPlain(Input, Digits)
                             : Mode == "decode" ? RunDecode(Input, Digits)
                                                : RunWindow(Input, Digits, Arguments.value(3));
    const QStringList Cells = {
        QLocale(QLocale::English).toString(qlonglong(Figures.Characters)),
        Ms(Figures.Shown),
        Ms(Figures.FirstKey),
        Ms(Figures.Letter),
        Ms(Figures.Cyrillic),
        Ms(Figures.Edit),
        Ms(Figures.Scroll),
        Ms(Figures.FirstCopy) + QStringLiteral(", then ") + Ms(Figures.Copy),
        Figures.Paste < 0
            ? QStringLiteral("–")
            : Ms(Figures.Paste) + QStringLiteral(", CPU ") + Ms(Figures.PasteCpu) +
                  QStringLiteral(" (%1: ").arg(ClipboardTools().Read) + Ms(Figures.Transfer) + ')',
        Ms(Figures.SlowReader),
        QString::number(PeakMegabytes(), 'f', 0) + QStringLiteral(" MB")};
    std::printf("%s\n", qPrintable(Cells.join('\t')));
    return 0;
  }
  const bool All = Arguments.contains("all");
  const bool TextOnly = Arguments.contains("text");
  int Repeats = 3;
  for (const QString& Argument : Arguments) {
    if (Argument.startsWith("repeats=")) Repeats = std::max(1, Argument.mid(8).toInt());
  }
  std::printf("Platform: %s\n\n", qPrintable(QGuiApplication::platformName()));
  const bool Pastes = QGuiApplication::platformName() == "xcb" || UnderWayland();
  if (Arguments.contains("digitpaste")) {
    if (Pastes) RunDigitPasteTable(Repeats);
    return 0;
  }
  if (!TextOnly) RunDigitTable(All);
  if (Pastes && !TextOnly) RunDigitPasteTable(Repeats);
  RunTextTables(All || Arguments.contains("huge"), Repeats);
  return 0;
}

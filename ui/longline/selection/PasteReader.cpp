#include "ui/longline/selection/PasteReader.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <new>
#include <stdexcept>
#include <utility>

#include "ui/longline/selection/WaylandSelection.h"
#include "ui/longline/selection/XSelection.h"

namespace Bincoder {

namespace {

int AnswerTimeNow = TPasteReader::AnswerTime;
// The paste that runs, if any: one at a time, so that keys are held by one.
QPointer<TPasteReader> Current;
bool HandingOnNow = false;

}  // namespace

bool TPasteReader::Reads(QClipboard::Mode Mode) {
  return ReadsXSelection(Mode) || ReadsWaylandSelection(Mode);
}

bool TPasteReader::Running() {
  return !Current.isNull();
}

bool TPasteReader::HandingOn() {
  return HandingOnNow;
}

void TPasteReader::SetAnswerTime(int Milliseconds) {
  AnswerTimeNow = Milliseconds;
}

bool TPasteReader::Start(QWidget& View, QClipboard::Mode Mode, TLanded Landed) {
  if (Running()) return true;
  if (!Reads(Mode)) return false;
  Current = new TPasteReader(View, Mode, std::move(Landed));
  return true;
}

TPasteReader::TPasteReader(QWidget& View, QClipboard::Mode Mode, TLanded Landed)
    : QObject(&View), View(View), Landed(std::move(Landed)) {
  Stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  CursorTimer.setSingleShot(true);
  connect(&CursorTimer, &QTimer::timeout, this, [this] {
    CursorShown = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  });
  CursorTimer.start(WaitCursorAfter);
  qApp->installEventFilter(this);
  const bool X = ReadsXSelection(Mode);
  const TReadControl Control{Stop, AnswerTimeNow};
  Reader = std::thread([this, X, Mode, Control] {
    Result = X ? ReadXSelection(Mode, Control) : ReadWaylandSelection(Mode, Control);
    QMetaObject::invokeMethod(this, &TPasteReader::Finish, Qt::QueuedConnection);
  });
}

TPasteReader::~TPasteReader() {
  Cancel();
  if (Reader.joinable()) Reader.join();
  if (Stop >= 0) close(Stop);
  if (CursorShown) QGuiApplication::restoreOverrideCursor();
}

void TPasteReader::Cancel() {
  Cancelled = true;
  const std::uint64_t One = 1;
  [[maybe_unused]] const auto Written = write(Stop, &One, sizeof(One));
}

bool TPasteReader::InViewsWindow(QObject* Watched) const {
  if (const auto* Widget = qobject_cast<QWidget*>(Watched)) {
    return Widget->window() == View.window();
  }
  if (const auto* Window = qobject_cast<QWindow*>(Watched)) {
    return Window == View.window()->windowHandle();
  }
  return false;
}

bool TPasteReader::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type Type = Event->type();
  const bool Key =
      Type == QEvent::KeyPress || Type == QEvent::KeyRelease || Type == QEvent::ShortcutOverride;
  const bool Click = Type == QEvent::MouseButtonPress || Type == QEvent::MouseButtonRelease ||
                     Type == QEvent::MouseButtonDblClick;
  if ((!Key && !Click) || Cancelled || !InViewsWindow(Watched)) return false;
  if (Click) {
    // Every click is held as the keys are: a click that moved the caret first would move where
    // the paste lands.
    Held.push_back({Watched, std::unique_ptr<QEvent>(Event->clone())});
    return true;
  }
  auto* Pressed = static_cast<QKeyEvent*>(Event);
  // Claimed, so that no shortcut acts now: the key itself comes next and is held.
  if (Type == QEvent::ShortcutOverride) {
    Pressed->accept();
    return true;
  }
  if (Pressed->key() == Qt::Key_Escape && Pressed->modifiers() == Qt::NoModifier) {
    if (Type == QEvent::KeyPress) Cancel();
    return true;
  }
  Held.push_back({nullptr, std::unique_ptr<QEvent>(Pressed->clone())});
  return true;
}

void TPasteReader::HandOn() {
  const std::vector<THeld> Input = std::move(Held);
  const bool Was = std::exchange(HandingOnNow, true);
  struct TDone {
    bool Was;
    ~TDone() { HandingOnNow = Was; }
  } Done{Was};
  const QPointer<QWidget> Fallback(&View);
  for (const THeld& One : Input) {
    QObject* Target = One.Receiver;
    if (dynamic_cast<QKeyEvent*>(One.Event.get()) != nullptr) {
      // To the widget that has the focus now, in the window that they were typed in.
      QWidget* Focus = QApplication::focusWidget();
      Target = Focus != nullptr && Fallback && Focus->window() == Fallback->window()
                   ? Focus
                   : static_cast<QWidget*>(Fallback);
    }
    if (Target != nullptr) QApplication::sendEvent(Target, One.Event.get());
  }
}

void TPasteReader::Finish() {
  Reader.join();
  qApp->removeEventFilter(this);
  CursorTimer.stop();
  if (CursorShown) QGuiApplication::restoreOverrideCursor();
  CursorShown = false;
  // Gone with this event, whatever it ends in; the paste is no longer the one that runs.
  deleteLater();
  Current.clear();
  const TReadOutcome Outcome = Cancelled ? TReadOutcome::Cancelled : Result.Outcome;
  if (Outcome == TReadOutcome::Read) {
    const TLanded Land = std::move(Landed);
    TSelectionRead Read = std::move(Result);
    // The input goes after the text, also where it does not fit and the error box tells so.
    struct TAfter {
      TPasteReader& Self;
      ~TAfter() { Self.HandOn(); }
    } After{*this};
    Land(Read);
    return;
  }
  HandOn();
  // As any action that the memory does not allow: the error box says so.
  if (Outcome == TReadOutcome::TooLarge) throw std::bad_alloc();
  if (Outcome == TReadOutcome::Broken) {
    throw std::runtime_error(
        "The other program stopped sending its text before the end. Nothing was pasted.");
  }
}

std::unique_ptr<QMimeData> MimeDataOf(const TSelectionRead& Read) {
  auto Data = std::make_unique<QMimeData>();
  const std::string Text = Read.Text.Bytes();
  const QByteArray Bytes(Text.data(), qsizetype(Text.size()));
  if (Read.Format == Utf8Format) {
    Data->setText(QString::fromUtf8(Bytes));
  } else {
    Data->setData(QString::fromStdString(Read.Format), Bytes);
  }
  return Data;
}

}  // namespace Bincoder

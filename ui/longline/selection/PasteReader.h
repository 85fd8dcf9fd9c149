#pragma once

#include <QClipboard>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "ui/longline/selection/SelectionRead.h"

class QWidget;

namespace Bincoder {

// A paste of another program's clipboard or primary selection into View, read by the platform's
// reader (XSelection, WaylandSelection) on a thread of its own while the window goes on: it
// repaints and answers other programs. From WaitCursorAfter on the wait cursor shows. Escape
// cancels the paste. Other keys for View's window, and clicks there (a middle one pastes too), are
// held and handed on, in order, once the paste has landed or ended, so the text typed goes after
// the pasted one. An owner that does not answer within the answer time ends the paste with nothing
// pasted; one that began to send and stops for that time, or exits, ends it with the error box, the
// text and its history as they were. So does a text that grows past the memory left: it is taken
// in as it comes (PastedText), and the memory is asked for each part before it is taken.
class TPasteReader : public QObject {
 public:
  using TLanded = std::function<void(TSelectionRead& Read)>;

  // Starts reading Mode's selection for View and returns true where a reader serves it; Landed
  // gets the text when it has come, on the window's thread, unless View has gone. Also true,
  // without a read, while another paste runs (one asked for by a held key or click starts once
  // that has ended). False where only Qt can read it (this program's own selection, or a
  // platform without a reader): the caller asks Qt then.
  static bool Start(QWidget& View, QClipboard::Mode Mode, TLanded Landed);
  // True where Start would read Mode's selection.
  static bool Reads(QClipboard::Mode Mode);
  static bool Running();
  // True while input held during a paste is handed on, each event sent anew.
  static bool HandingOn();

  // How long an owner may take to answer, and between two parts of its text.
  static constexpr int AnswerTime = 5000;
  // Sets that time, in milliseconds; for tests.
  static void SetAnswerTime(int Milliseconds);
  static constexpr int WaitCursorAfter = 300;

  ~TPasteReader() override;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TPasteReader(QWidget& View, QClipboard::Mode Mode, TLanded Landed);
  bool InViewsWindow(QObject* Watched) const;
  void Cancel();
  void Finish();
  void HandOn();

  QWidget& View;
  TLanded Landed;
  int Stop = -1;
  std::thread Reader;
  // Written by the reader's thread before it hands over to Finish.
  TSelectionRead Result;
  QTimer CursorTimer;
  bool CursorShown = false;
  bool Cancelled = false;
  // Input held, with the object it went to; keys go to the focus when handed on.
  struct THeld {
    QPointer<QObject> Receiver;
    std::unique_ptr<QEvent> Event;
  };
  std::vector<THeld> Held;
};

// The data of a read, as Qt's boxes take it.
std::unique_ptr<QMimeData> MimeDataOf(const TSelectionRead& Read);

}  // namespace Bincoder

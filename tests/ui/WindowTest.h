#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& Text, std::ostream* Out) {
  *Out << '"' << Text.toStdString() << '"';
}

namespace Bincoder::Test {

// What a modal message box showed before the test pressed its OK button.
struct TBoxSeen {
  bool Shown = false;
  bool Modal = false;
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  qsizetype ButtonCount = 0;
  bool HasOk = false;
  bool WaitCursor = false;
};

// Watches, from the event loop that a box's exec runs, for the next message box; reads it and
// presses OK. Make one before the action that shows the box.
class TBoxCloser {
 public:
  TBoxCloser() {
    Poll.setInterval(5);
    QObject::connect(&Poll, &QTimer::timeout, [this] { Look(); });
    Poll.start();
  }

  const TBoxSeen& Seen() const { return Box; }

 private:
  void Look() {
    auto* Shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (Shown == nullptr || !Shown->isVisible()) return;
    Poll.stop();
    Box.Shown = true;
    Box.Modal = Shown->isModal();
    Box.Title = Shown->windowTitle();
    Box.Text = Shown->text();
    Box.Icon = Shown->icon();
    Box.ButtonCount = Shown->buttons().size();
    QAbstractButton* Ok = Shown->button(QMessageBox::Ok);
    Box.HasOk = Ok != nullptr;
    Box.WaitCursor = QApplication::overrideCursor() != nullptr;
    if (Ok != nullptr) {
      Ok->click();
    } else {
      Shown->done(0);
    }
  }

  QTimer Poll;
  TBoxSeen Box;
};

}  // namespace Bincoder::Test

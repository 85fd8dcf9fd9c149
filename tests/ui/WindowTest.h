#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <ostream>

#include "ui/Box.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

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
  // WhileShown runs while the box is up, before OK is pressed. With EveryBox every box that shows
  // is read and closed in turn, and Seen() tells of the last.
  explicit TBoxCloser(std::function<void()> WhileShown = {}, bool EveryBox = false)
      : WhileShown(std::move(WhileShown)), EveryBox(EveryBox) {
    Poll.setInterval(5);
    QObject::connect(&Poll, &QTimer::timeout, [this] { Look(); });
    Poll.start();
  }

  const TBoxSeen& Seen() const { return Box; }
  int Count() const { return Boxes; }

 private:
  void Look() {
    auto* Shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (Shown == nullptr || !Shown->isVisible()) return;
    if (!EveryBox) Poll.stop();
    ++Boxes;
    Box.Shown = true;
    Box.Modal = Shown->isModal();
    Box.Title = Shown->windowTitle();
    Box.Text = Shown->text();
    Box.Icon = Shown->icon();
    Box.ButtonCount = Shown->buttons().size();
    QAbstractButton* Ok = Shown->button(QMessageBox::Ok);
    Box.HasOk = Ok != nullptr;
    Box.WaitCursor = QApplication::overrideCursor() != nullptr;
    if (WhileShown) WhileShown();
    if (Ok != nullptr) {
      Ok->click();
    } else {
      Shown->done(0);
    }
  }

  std::function<void()> WhileShown;
  bool EveryBox = false;
  int Boxes = 0;
  QTimer Poll;
  TBoxSeen Box;
};

// Opens Widget's context menu as the keyboard's menu key does, hands the menu to Read while it
// shows, and closes it. Returns whether a menu showed.
inline bool ReadContextMenu(QWidget& Widget, const std::function<void(QMenu&)>& Read) {
  bool Shown = false;
  QTimer Poll;
  Poll.setInterval(5);
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (Menu == nullptr) return;
    Poll.stop();
    Shown = true;
    Read(*Menu);
    Menu->close();
  });
  Poll.start();
  QContextMenuEvent Event(QContextMenuEvent::Keyboard, QPoint(20, 20),
                          Widget.mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(&Widget, &Event);
  return Shown;
}

// Both windows, the main one shown and active, About wired to the other.
template <class TMain = TForm1>
class TWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    Form1.SetAboutForm(&Form2);
    Form1.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form1));
  }

  QTextEdit& Edit1() { return *Form1.template findChild<QTextEdit*>("Edit1"); }
  TBox& Box() { return *Form1.template findChild<TBox*>(); }
  QPushButton& Button(const char* Name) { return *Form1.template findChild<QPushButton*>(Name); }

  TMain Form1;
  TForm2 Form2;
};

}  // namespace Bincoder::Test

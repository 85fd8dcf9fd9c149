#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <deque>
#include <functional>
#include <set>
#include <vector>

#include "ui/longline/LongLineView.h"

namespace Bincoder {

// Runs Read while the context menu of Widget is open, whether Widget runs the menu in a loop of
// its own or only pops it up, then closes it; false when no menu showed.
inline bool WhileContextMenuOpen(QWidget& Widget, const std::function<void()>& Read) {
  bool Shown = false;
  QTimer Poll;
  Poll.setInterval(5);
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (Menu == nullptr || Shown) return;
    Poll.stop();
    Shown = true;
    Read();
    Menu->close();
  });
  Poll.start();
  QContextMenuEvent Event(QContextMenuEvent::Keyboard, QPoint(20, 20),
                          Widget.mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(&Widget, &Event);
  return QTest::qWaitFor([&] { return Shown && QApplication::activePopupWidget() == nullptr; },
                         15000);
}

// The long-line view beside a QTextEdit of the same size and font, given the same input: what
// the rich box does is what the view must do.
struct TTwin {
  // With Box as the rich box when one is given, else a QTextEdit.
  void Open(QTextEdit* Box = nullptr) {
    new QHBoxLayout(&Window);
    Fill(Box);
    Window.resize(1010, 300);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    View->setFocus();
    Clock.start();
  }

  // Puts new boxes in the window in place of those it had, Box as the rich box when one is given.
  void Fill(QTextEdit* Box = nullptr) {
    delete View;
    delete Rich;
    View = new TLongLineView(&Window);
    Rich = Box != nullptr ? Box : new QTextEdit;
    Rich->setParent(&Window);
    // As the main window's rich box is set.
    Rich->setAcceptRichText(true);
    Rich->setTabChangesFocus(true);
    // Without kerning, as the window's rich box, which the view then takes.
    QFont Font = View->font();
    Font.setKerning(false);
    Rich->setFont(Font);
    View->setFont(Font);
    Rich->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Window.layout()->addWidget(Rich);
    Window.layout()->addWidget(View);
  }

  void SetBoth(const QString& Text, int Anchor, int Caret) {
    Rich->setPlainText(Text);
    QTextCursor Cursor = Rich->textCursor();
    Cursor.setPosition(Anchor);
    Cursor.setPosition(Caret, QTextCursor::KeepAnchor);
    Rich->setTextCursor(Cursor);
    View->SetPlainText(Text);
    View->SetSelection(Anchor, Caret - Anchor);
  }

  // A mouse event of the left button sent to To, with Buttons held after it.
  void Mouse(QWidget* To, QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons,
             Qt::KeyboardModifiers Modifiers) {
    QMouseEvent Event(Type, At, To->mapToGlobal(At),
                      Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons,
                      Modifiers);
    // The time of day, as the platform's: both boxes time a third click from the second.
    Event.setTimestamp(quint64(Clock.elapsed()) + 1000);
    QApplication::sendEvent(To, &Event);
  }

  // Presses at From and moves through Through with the button held, then lets go at the last of
  // them. A move may start a drag whose loop waits for the mouse: the moves after it and the
  // release come from a timer inside that loop, or are sent after it when no drag ran.
  void Gesture(QWidget* Area, QPoint From, const std::vector<QPoint>& Through) {
    Mouse(Area, QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::NoModifier);
    std::deque<std::function<void()>> Rest;
    for (std::size_t Index = 1; Index < Through.size(); ++Index) {
      Rest.push_back(
          [=, this] { Mouse(Area, QEvent::MouseMove, Through[Index], Qt::LeftButton, {}); });
    }
    Rest.push_back(
        [=, this] { Mouse(Area, QEvent::MouseButtonRelease, Through.back(), Qt::NoButton, {}); });
    // A hand's pace: within a drag, X answers each place in its own time, and a release before
    // that answer drops the text where the drag was before, in one box and not the other.
    QTimer Feed;
    Feed.setInterval(50);
    QObject::connect(&Feed, &QTimer::timeout, [&] {
      if (Rest.empty()) return Feed.stop();
      const auto Next = Rest.front();
      Rest.pop_front();
      Next();
    });
    Feed.start();
    Mouse(Area, QEvent::MouseMove, Through.front(), Qt::LeftButton, Qt::NoModifier);
    Feed.stop();
    while (!Rest.empty()) {
      const auto Next = Rest.front();
      Rest.pop_front();
      Next();
    }
    // Until a drag's object is gone, X's platform refuses the next drag.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window.findChildren<QDrag*>().isEmpty(); }, 5000));
  }

  static QString Shown(const QString& Text) {
    QString Out;
    for (const QChar Char : Text) {
      if (Char.unicode() < 0x7F && Char.unicode() >= 0x20) {
        Out += Char;
      } else {
        Out += QStringLiteral("<%1>").arg(Char.unicode(), 0, 16);
      }
    }
    return Out;
  }

  // Text, caret and anchor the same in both.
  ::testing::AssertionResult Same() const {
    const QTextCursor Cursor = Rich->textCursor();
    const QString Want = Rich->toPlainText();
    const QString Got = View->PlainText();
    const auto Anchor = View->Document().Anchor();
    if (Want == Got && Cursor.position() == View->CaretPosition() && Cursor.anchor() == Anchor) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the view has \"" << Shown(Got).toStdString() << "\" caret " << View->CaretPosition()
           << " anchor " << Anchor << "; the rich box \"" << Shown(Want).toStdString()
           << "\" caret " << Cursor.position() << " anchor " << Cursor.anchor();
  }

  // What Box shows while it has the focus.
  static QImage Focused(QAbstractScrollArea* Box) {
    Box->setFocus();
    QApplication::processEvents();
    return Box->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // Both draw the same pixels, the rows, the selection and the caret, but on the lines where two
  // rows meet: glyphs of each reach into the other, and the rich box paints a paragraph's
  // selection before its text, clipped to it, the view row by row.
  ::testing::AssertionResult SamePixels() const {
    const QImage Theirs = Focused(Rich);
    const QImage Ours = Focused(View);
    if (Ours.size() != Theirs.size()) return ::testing::AssertionFailure() << "another size";
    std::set<int> Seams;
    for (std::ptrdiff_t Row = View->FirstVisibleRow();
         Row <= View->FirstVisibleRow() + View->VisibleRows() && Row < View->RowCount(); ++Row) {
      const QRect Rect = View->CharacterRect(View->RowSpan(Row).first);
      Seams.insert({Rect.top() - 1, Rect.top(), Rect.bottom() + 1});
    }
    for (int Y = 0; Y < Ours.height(); ++Y) {
      if (Seams.count(Y) != 0) continue;
      for (int X = 0; X < Ours.width(); ++X) {
        if (Ours.pixel(X, Y) == Theirs.pixel(X, Y)) continue;
        const std::ptrdiff_t Pos = View->PositionAt(QPoint(X, Y));
        // For a look by hand: the two pictures.
        if (const char* Folder = std::getenv("BINCODER_DIFFERENTIAL_SHOTS")) {
          Ours.save(QString::fromLocal8Bit(Folder) + "/view.png");
          Theirs.save(QString::fromLocal8Bit(Folder) + "/rich.png");
        }
        return ::testing::AssertionFailure()
               << "the pixel at " << X << "," << Y << " differs, in row " << View->RowOf(Pos)
               << " near position " << Pos;
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Runs Step on both boxes, the rich box first, and compares them after it.
  ::testing::AssertionResult Both(const std::function<void(QAbstractScrollArea*)>& Step) {
    Step(Rich);
    Step(View);
    return Same();
  }

  QWidget Window;
  QElapsedTimer Clock;
  TLongLineView* View = nullptr;
  QTextEdit* Rich = nullptr;
};

}  // namespace Bincoder

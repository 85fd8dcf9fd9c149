#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

#include "ui/longline/LongLineView.h"

namespace Bincoder {

// The long-line view beside a QTextEdit of the same size and font, given the same input: what
// the rich box does is what the view must do.
struct TTwin {
  void Open() {
    auto* Layout = new QHBoxLayout(&Window);
    View = new TLongLineView(&Window);
    Rich = new QTextEdit(&Window);
    // As the main window's rich box is set.
    Rich->setAcceptRichText(true);
    Rich->setTabChangesFocus(true);
    // Without kerning, as the window's rich box, which the view then takes.
    QFont Font = View->font();
    Font.setKerning(false);
    Rich->setFont(Font);
    View->setFont(Font);
    Rich->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Layout->addWidget(Rich);
    Layout->addWidget(View);
    Window.resize(1010, 300);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    View->setFocus();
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

  QWidget Window;
  TLongLineView* View = nullptr;
  QTextEdit* Rich = nullptr;
};

}  // namespace Bincoder

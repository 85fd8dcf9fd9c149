#include "ui/TextBox.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <algorithm>

#include "coding/Cp1251.h"
#include "coding/LargeBuffer.h"
#include "ui/longline/Characters.h"

namespace Bincoder {

QString BoxText(const QTextDocument& Document) {
  // Not toPlainText(): it turns each no-break space into a blank.
  const QString Raw = Document.toRawText();
  const auto Breaks = std::count_if(Raw.cbegin(), Raw.cend(), [](QChar Character) {
    return IsDocumentBreak(Character.unicode());
  });
  // Written in place, each break as two characters, into room prepared before it is touched.
  QString Text(Raw.size() + Breaks, Qt::Uninitialized);
  PrepareLargeRoom(Text.data(), std::size_t(Text.size()) * sizeof(QChar));
  QChar* Out = Text.data();
  for (const QChar Character : Raw) {
    if (IsDocumentBreak(Character.unicode())) {
      *Out++ = u'\r';
      *Out++ = u'\n';
    } else {
      *Out++ = Character;
    }
  }
  return Text;
}

QString PlainBoxText(const QTextDocument& Document) {
  QString Text = Document.toRawText();
  for (QChar& Character : Text) {
    if (IsDocumentBreak(Character.unicode())) Character = u'\n';
  }
  return Text;
}

TWrongSymbol WrongSymbolAt(QStringView Raw, int Position) {
  const QChar First = Raw[Position];
  if (IsDocumentBreak(First.unicode())) return {Position, 1, u'\r'};
  if (First.isHighSurrogate() && Position + 1 < Raw.size() && Raw[Position + 1].isLowSurrogate()) {
    return {Position, 2, WrongSymbolValue(QChar::surrogateToUcs4(First, Raw[Position + 1]))};
  }
  return {Position, 1, WrongSymbolValue(First.unicode())};
}

void ReplaceBoxText(QTextEdit& Box, const QString& Text) {
  QTextDocument& Document = *Box.document();
  if (Text == BoxText(Document)) return;
  QString Plain = Text;
  Plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QTextCursor Cursor(&Document);
  // One edit block is one undo step; setPlainText() would clear the undo history instead.
  Cursor.beginEditBlock();
  Cursor.select(QTextCursor::Document);
  Cursor.removeSelectedText();
  // The one block left keeps the first paragraph's format: drop it, so only characters remain.
  if (QTextList* List = Cursor.currentList()) List->remove(Cursor.block());
  Cursor.setBlockFormat(QTextBlockFormat());
  Cursor.setBlockCharFormat(QTextCharFormat());
  Cursor.insertText(Plain, QTextCharFormat());
  Cursor.endEditBlock();
  // The caret goes to the start, as after any new text, and the view with it.
  Cursor.setPosition(0);
  Box.setTextCursor(Cursor);
}

void SelectInBox(QTextEdit& Box, int Position, int Length) {
  QTextCursor Cursor(Box.document());
  Cursor.setPosition(Position);
  Cursor.setPosition(Position + Length, QTextCursor::KeepAnchor);
  Box.setTextCursor(Cursor);
  Box.ensureCursorVisible();
}

}  // namespace Bincoder

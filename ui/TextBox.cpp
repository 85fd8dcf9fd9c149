#include "ui/TextBox.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <algorithm>

#include "coding/Cp1251.h"
#include "coding/LargeBuffer.h"
#include "ui/longline/Characters.h"

namespace Bincoder {

namespace {

bool MayBreakLine(QChar Character) {
  switch (Character.unicode()) {
    case QChar::Nbsp:
    case 0x2007:  // figure space
    case 0x202F:  // narrow no-break space
      return false;
    case u'-':
    case 0x200B:  // zero width space
      return true;
    default:
      return Character.isSpace();
  }
}

}  // namespace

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

bool HasUnbrokenRun(QStringView Text, qsizetype Limit) {
  qsizetype Run = 0;
  for (const QChar Character : Text) {
    Run = MayBreakLine(Character) ? 0 : Run + 1;
    if (Run > Limit) return true;
  }
  return false;
}

TLineWrap::TLineWrap(QTextEdit& Box) : QObject(&Box), Box(Box) {
  Box.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // contentsChange comes before the document is laid out again, so a long line that a paste or
  // an undo brings is laid out in the fast mode from the start.
  connect(Box.document(), &QTextDocument::contentsChange, this, &TLineWrap::ContentsChange);
}

QTextOption::WrapMode TLineWrap::Mode() const {
  return Box.wordWrapMode();
}

void TLineWrap::Prepare(QStringView NewText) {
  if (Mode() != QTextOption::WrapAnywhere && HasUnbrokenRun(NewText, LongRun)) {
    Box.setWordWrapMode(QTextOption::WrapAnywhere);
  }
}

void TLineWrap::ContentsChange(int From, int /*Removed*/, int Added) {
  if (Mode() == QTextOption::WrapAnywhere) {
    // Whether the long lines have gone is known only from the whole text, so look once the
    // current edit is over.
    if (!RecheckQueued) {
      RecheckQueued = true;
      QTimer::singleShot(0, this, &TLineWrap::Recheck);
    }
    return;
  }
  const QTextDocument& Document = *Box.document();
  for (QTextBlock Block = Document.findBlock(From);
       Block.isValid() && Block.position() <= From + Added; Block = Block.next()) {
    if (Block.length() > LongRun && HasUnbrokenRun(Block.text(), LongRun)) {
      Box.setWordWrapMode(QTextOption::WrapAnywhere);
      return;
    }
  }
}

void TLineWrap::Recheck() {
  RecheckQueued = false;
  if (Mode() != QTextOption::WrapAnywhere) return;
  const QTextDocument& Document = *Box.document();
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next()) {
    if (Block.length() > LongRun && HasUnbrokenRun(Block.text(), LongRun)) return;
  }
  Box.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

}  // namespace Bincoder

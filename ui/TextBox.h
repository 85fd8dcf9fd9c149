#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

class QTextDocument;
class QTextEdit;

namespace Bincoder {

// The whole text of a box as the code reads it: every character as the document holds it, each
// paragraph or line break (and each table frame's edge) as CR LF, no-break spaces kept.
QString BoxText(const QTextDocument& Document);

// The same with each break as one "\n", so that positions stay the document's.
QString PlainBoxText(const QTextDocument& Document);

// The box's document positions of a character that the digit check refused, and the number that
// the wrong-symbol message gives for it.
struct TWrongSymbol {
  int Position = 0;
  // 2 for a character outside the Basic Multilingual Plane: both halves of its surrogate pair.
  int Length = 1;
  std::uint32_t Value = 0;
};

// The wrong symbol at Position of Raw, the box's text as BoxText or the document's raw text
// (QTextDocument::toRawText) gives it; a break of either gives 13.
TWrongSymbol WrongSymbolAt(QStringView Raw, int Position);

// Replaces the whole content of Box by Text as plain characters, in one step that undo takes back;
// a CR LF in Text starts a new paragraph. A Text equal to the box's text (BoxText) changes nothing.
void ReplaceBoxText(QTextEdit& Box, const QString& Text);

// Selects Length characters from Position and scrolls them into view; the focus stays where it is.
void SelectInBox(QTextEdit& Box, int Position, int Length);

}  // namespace Bincoder

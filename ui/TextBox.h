#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QTextOption>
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

// True when Text holds a run of more than Limit characters without a place to break a line.
bool HasUnbrokenRun(QStringView Text, qsizetype Limit);

// Keeps a box wrapping prose between words, and wrapping anywhere while a line too long for that
// is in it. Qt's word wrapping looks for a break to the end of an unbroken run on every line, so
// a long run takes time that grows with the square of its length; wrapping anywhere is linear.
class TLineWrap : public QObject {
 public:
  // Runs longer than this switch the box to wrapping anywhere. No word of prose is this long.
  static constexpr qsizetype LongRun = 1000;

  explicit TLineWrap(QTextEdit& Box);

  // Call before putting NewText in the box: sets the mode that NewText needs before it is laid
  // out. Switching back to word wrapping waits until the long lines have left the box.
  void Prepare(QStringView NewText);

  QTextOption::WrapMode Mode() const;

 private:
  void ContentsChange(int From, int Removed, int Added);
  void Recheck();

  QTextEdit& Box;
  bool RecheckQueued = false;
};

}  // namespace Bincoder

#pragma once

#include <QFont>
#include <QTextLayout>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "ui/longline/layout/RowLayout.h"
#include "ui/longline/text/Document.h"
#include "ui/longline/text/TextStore.h"

namespace Bincoder {

// A row as a line of a QTextLayout of its paragraph's text around it, so that the bidi levels
// of its characters are resolved with the rows before and after, as in the rich box's paragraph.
struct TLaidRow {
  std::shared_ptr<QTextLayout> Laid;
  // The row's line in the layout, and the position of the layout's first character.
  int Line = 0;
  std::ptrdiff_t From = 0;
  QTextLine TextLine() const { return Laid->lineAt(Line); }
};

// The rows of a TRowLayout laid out by Qt, as the rich box lays out its lines, for painting,
// caret places and hits: the rows asked for lately, each laid out in a stretch of its paragraph,
// and the directions of the paragraphs asked about lately. Forgotten at every change of the text.
class TLaidRows {
 public:
  TLaidRows(const TTextStore& Text, const TRowLayout& Layout) : Text(Text), Layout(Layout) {}

  // The font of the layouts; every row is laid out again.
  void SetFont(const QFont& Font);
  // Row laid out with lines Width wide (in 1/64 pixel), the width that the rows were wrapped at.
  const TLaidRow& At(std::ptrdiff_t Row, std::int32_t Width) const;
  // Forgets the laid-out rows, as after a new wrap.
  void Clear() const;
  // Forgets the laid-out rows, and what Change (nothing: every character) made stale of the
  // paragraph directions kept.
  void Forget(const TChange* Change) const;
  // The direction of the paragraph at Pos, from its first strong character, as Qt finds it.
  Qt::LayoutDirection DirectionAt(std::ptrdiff_t Pos) const;

 private:
  // Lays out Row and the rows after it on a screen as lines of one layout with the paragraph's
  // text around them, and keeps each row whose line is the row; false when Row's line is not.
  bool LayOutStretch(std::ptrdiff_t Row, std::int32_t Width) const;
  // Row on a layout of its own: where a stretch's lines are not the rows.
  void LayOutAlone(std::ptrdiff_t Row, std::int32_t Width) const;

  const TTextStore& Text;
  const TRowLayout& Layout;
  QFont Font;
  // The rows laid out lately, by their start.
  mutable std::unordered_map<std::ptrdiff_t, TLaidRow> Rows;
  // The layouts made since Rows was last forgotten, which bounds the memory they hold.
  mutable int Stretches = 0;
  // Paragraphs whose direction was asked lately, the latest first: where each starts and ends
  // (at its line break, or the text's end), and its first strong character once found. Edits that
  // leave one be move it, so that a long paragraph is not read again at each layout.
  struct TParagraph {
    std::ptrdiff_t Start = 0;
    std::ptrdiff_t End = 0;
    std::optional<std::ptrdiff_t> Strong;
    Qt::LayoutDirection Direction = Qt::LeftToRight;
  };
  mutable std::array<std::optional<TParagraph>, 4> Paragraphs;
  // The text's line breaks when the paragraphs were last moved: whether an edit brought any.
  mutable std::ptrdiff_t ParagraphBreaks = 0;
};

}  // namespace Bincoder

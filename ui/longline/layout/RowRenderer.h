#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "ui/longline/layout/LaidRows.h"
#include "ui/longline/layout/RowLayout.h"
#include "ui/longline/text/Boundaries.h"
#include "ui/longline/text/TextStore.h"

namespace Bincoder {

// The rows of a text on a scroll area's viewport: where each stands, x to position and back in
// them by the rows that Qt laid out, and their painting. It reads the viewport's size and the
// vertical scroll bar, which the view keeps.
class TRowRenderer {
 public:
  TRowRenderer(const TTextStore& Text, const TRowLayout& Layout, const TLaidRows& Rows,
               const QAbstractScrollArea& View)
      : Text(Text), Layout(Layout), Rows(Rows), View(View) {}

  // The same margin as QTextDocument's, so that the text stays in place when the box changes view.
  static constexpr int Margin = 4;

  // The font of the rows, whose line height gives their pitch.
  void SetFont(const QFont& Font);
  const QFont& Font() const { return TextFont; }
  // The height of a QTextLine of the font, in 1/64 pixel, and rounded.
  std::int64_t RowPitch() const { return Pitch; }
  int RowHeight() const { return Height; }
  // The width that the rows wrap at, in 1/64 pixel.
  std::int32_t TextWidth() const;

  // The top of Row on the viewport, in pixels, and the row at a height of the viewport.
  double RowTop(std::ptrdiff_t Row) const;
  std::ptrdiff_t RowAtY(double Y) const;
  // The row at the viewport's bottom edge.
  std::ptrdiff_t BottomRow() const;
  // The rows on the viewport: the first, and the one past the last.
  std::pair<std::ptrdiff_t, std::ptrdiff_t> RowsOnScreen() const;
  // The rows that fit on the viewport, and those that the rich box's page steps over: line steps
  // until they have gone the viewport's height.
  std::ptrdiff_t VisibleRows() const;
  std::ptrdiff_t PageRows() const;
  // Row laid out by Qt, as the rich box lays out its line.
  const TLaidRow& LaidOut(std::ptrdiff_t Row) const { return Rows.At(Row, TextWidth()); }

  // A place in a row: a position where a row wraps belongs to the row before or to the next.
  struct TPlace {
    std::ptrdiff_t Row = 0;
    std::ptrdiff_t Pos = 0;
  };
  // Horizontal place of Pos in Row (from its start to its end, both included), from the text's
  // left edge, in 1/64 pixel.
  std::int64_t XInRow(std::ptrdiff_t Row, std::ptrdiff_t Pos) const;
  std::ptrdiff_t PositionInRow(std::ptrdiff_t Row, std::int64_t X) const;
  // Where End puts the caret: before a blank that the row wraps after.
  std::ptrdiff_t CaretEnd(std::ptrdiff_t Row) const;
  // The place that a click at Point of the viewport puts the caret at.
  TPlace PlaceAt(QPoint Point) const;
  // True when Point is on a row's text, from its first glyph's edge to its last one's, both
  // included, as QTextEdit's exact hit has it: not in the margins, past a row's end or below
  // the last row.
  bool OnText(QPoint Point) const;
  // The caret at Pos of Row on the viewport, as QTextEdit's cursor rectangle: a pixel wide, a
  // line high.
  QRect CaretRect(std::ptrdiff_t Row, std::ptrdiff_t Pos) const;
  // The place of the character at Pos on the viewport, a row high; one pixel wide at a row's end.
  QRect CharacterRect(std::ptrdiff_t Pos, const TBoundaries& Bounds) const;

  // Rows that another painter draws: Count rows from First are left out, and the rows after
  // After move down by Added rows.
  struct TGap {
    std::ptrdiff_t First = 0;
    std::ptrdiff_t Count = 0;
    std::ptrdiff_t After = 0;
    std::ptrdiff_t Added = 0;
  };
  // Paints the rows Shown (as RowsOnScreen gave them) with the selection from SelStart to SelEnd.
  void PaintRows(QPainter& Painter, const QPalette& Colours,
                 std::pair<std::ptrdiff_t, std::ptrdiff_t> Shown, std::ptrdiff_t SelStart,
                 std::ptrdiff_t SelEnd, const std::optional<TGap>& Gap) const;
  // Where a drop at Pos would put the text, when Pos is on the rows Shown.
  void PaintDropPlace(QPainter& Painter, const QPalette& Colours,
                      std::pair<std::ptrdiff_t, std::ptrdiff_t> Shown, std::ptrdiff_t Pos) const;
  // The caret at Pos of Row, a pixel wide, kept on the viewport.
  void PaintCaret(QPainter& Painter, const QPalette& Colours, std::ptrdiff_t Row,
                  std::ptrdiff_t Pos) const;

 private:
  // Where the selection painted in Row stops at most, short of its line break.
  std::ptrdiff_t SelectableEnd(std::ptrdiff_t Row, const TLaidRow& Laid) const;

  const TTextStore& Text;
  const TRowLayout& Layout;
  const TLaidRows& Rows;
  const QAbstractScrollArea& View;
  QFont TextFont;
  std::int64_t Pitch = 64;
  int Height = 1;
};

}  // namespace Bincoder

// The long-line view's rows: the font's measures, the wrap, scrolling, the places of positions
// on screen and the painting of the rows on screen.
#include "ui/longline/ViewRows.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "ui/longline/Characters.h"
#include "ui/longline/LongLineView.h"
#include "ui/longline/ViewPreedit.h"

namespace Bincoder {

void TLongLineView::MeasureFont() {
  // Kerning would move glyphs away from the sums of advances that place the caret.
  TextFont = font();
  TextFont.setKerning(false);
  const QFontMetricsF Metrics(TextFont);
  // Advances are held in 64ths of a pixel, so 7.25 pixels become 464 and long sums stay free of
  // rounding drift from whole pixels. Metrics is captured by copy, so the function can outlive
  // this call.
  Advances = TAdvances([Metrics](char32_t CodePoint) {
    const QString Char = QString::fromUcs4(&CodePoint, 1);
    return std::int32_t(std::lround(Metrics.horizontalAdvance(Char) * 64));
  });
  const QFontMetrics IntMetrics(TextFont);
  // RowHeight is a divisor in VisibleRows and PlaceAt, so it must never be zero.
  RowHeight = std::max(1, IntMetrics.lineSpacing());
  Ascent = IntMetrics.ascent();
}

std::int32_t TLongLineView::TextWidth() const {
  // In 64ths of a pixel like the advances, and at least one pixel wide however small the viewport
  // gets.
  return std::max(1, viewport()->width() - 2 * Margin) * 64;
}

void TLongLineView::Rewrap() {
  // Row numbers lose their meaning in the rebuild, so the top row is remembered by its text
  // position. The scroll bar gets its new range before its value, because setValue clamps to the
  // range.
  const std::ptrdiff_t TopPos = Layout.RowStart(FirstVisibleRow());
  Layout.Rebuild(TextWidth());
  UpdateScrollBar();
  verticalScrollBar()->setValue(int(Layout.RowOf(TopPos)));
}

std::ptrdiff_t TLongLineView::FirstVisibleRow() const {
  // The bar's value may lie past the last row when the layout has shrunk before the bar was
  // updated. Needs at least one row.
  return std::min<std::ptrdiff_t>(verticalScrollBar()->value(), Layout.RowCount() - 1);
}

std::ptrdiff_t TLongLineView::VisibleRows() const {
  // Counts whole rows only: 200 pixels below the margin with rows of 18 give 11. The row cut off
  // at the bottom is left to paintEvent.
  return std::max(1, (viewport()->height() - Margin) / RowHeight);
}

void TLongLineView::UpdateScrollBar() {
  QScrollBar* Bar = verticalScrollBar();
  const auto Rows = VisibleRows();
  // The last page ends with the last row: 100 rows with 11 visible scroll from 0 to 89.
  Bar->setRange(0, int(std::max<std::ptrdiff_t>(0, Layout.RowCount() - Rows)));
  Bar->setPageStep(int(Rows));
  Bar->setSingleStep(1);
}

void TLongLineView::EnsureVisible(std::ptrdiff_t Pos) {
  EnsureRowVisible(Layout.RowOf(Pos));
}

void TLongLineView::EnsureRowVisible(std::ptrdiff_t Row) {
  const std::ptrdiff_t Top = FirstVisibleRow();
  if (Row < Top) {
    verticalScrollBar()->setValue(int(Row));
  } else if (Row >= Top + VisibleRows()) {
    // Scrolls just far enough to make Row the last whole one: with 11 visible rows, row 25 puts
    // row 15 on top.
    verticalScrollBar()->setValue(int(Row - VisibleRows() + 1));
  }
}

QString DrawnText(const TTextStore& Text, std::ptrdiff_t From, std::ptrdiff_t To) {
  const std::u16string Chars = Text.ExtractUtf16(From, To - From);
  QString Drawn(reinterpret_cast<const QChar*>(Chars.data()), qsizetype(Chars.size()));
  // Each tab is drawn as four spaces, so indexes into the result no longer match text positions
  // after a tab.
  if (Drawn.contains(u'\t')) Drawn.replace(u'\t', QStringLiteral("    "));
  return Drawn;
}

// Sums the advances from From to To in 64ths of a pixel, taking a surrogate pair as one character.
// It walks each character, so callers start at the row's beginning rather than the text's.
std::int64_t WidthOf(const TTextStore& Text, const TAdvances& Advances, std::ptrdiff_t From,
                     std::ptrdiff_t To) {
  std::int64_t X = 0;
  for (std::ptrdiff_t Index = From; Index < To; ++Index) {
    const char16_t Char = Text.At(Index);
    if (IsHighSurrogate(Char) && Index + 1 < Text.Size() && IsLowSurrogate(Text.At(Index + 1))) {
      X += Advances.Of(CodePointOf(Char, Text.At(Index + 1)));
      ++Index;
    } else {
      X += Advances.Of(Char);
    }
  }
  return X;
}

std::int64_t TLongLineView::XInRow(std::ptrdiff_t Row, std::ptrdiff_t Pos) const {
  return WidthOf(Store, Advances, Layout.RowStart(Row), Pos);
}

std::ptrdiff_t TLongLineView::PositionInRow(std::ptrdiff_t Row, std::int64_t X) const {
  const std::ptrdiff_t End = Layout.RowEnd(Row);
  std::int64_t Used = 0;
  std::ptrdiff_t Index = Layout.RowStart(Row);
  while (Index < End) {
    const char16_t Char = Store.At(Index);
    std::ptrdiff_t Step = 1;
    std::int32_t Advance = 0;
    if (IsHighSurrogate(Char) && Index + 1 < End && IsLowSurrogate(Store.At(Index + 1))) {
      Advance = Advances.Of(CodePointOf(Char, Store.At(Index + 1)));
      Step = 2;
    } else {
      Advance = Advances.Of(Char);
    }
    // The middle of a character divides its two sides: for a first character 640 units wide, X 319
    // gives the place before it and 320 the place after. An X left of the row gives its start, one
    // beyond it its end.
    if (X < Used + Advance / 2) return Index;
    Used += Advance;
    Index += Step;
  }
  return End;
}

TLongLineView::TPlace TLongLineView::PlaceAt(QPoint Point) const {
  // Points above the text need their own case, because integer division rounds towards zero and
  // would put them on the first visible row. The clamp then keeps the row within the layout.
  const std::ptrdiff_t Offset = Point.y() < Margin ? -1 : (Point.y() - Margin) / RowHeight;
  const std::ptrdiff_t Row =
      std::clamp<std::ptrdiff_t>(FirstVisibleRow() + Offset, 0, Layout.RowCount() - 1);
  return {Row, PositionInRow(Row, std::int64_t(Point.x() - Margin) * 64)};
}

std::ptrdiff_t TLongLineView::CaretRow() const {
  const std::ptrdiff_t Caret = Doc.Caret();
  const std::ptrdiff_t Row = Layout.RowOf(Caret);
  // A place where a row wraps is both the end of one row and the start of the next.
  if (CaretAtRowEnd && Row > 0 && Layout.RowStart(Row) == Caret &&
      Layout.RowEnd(Row - 1) == Caret) {
    return Row - 1;
  }
  return Row;
}

QRect TLongLineView::CaretRect(const TComposed* Composed) const {
  const std::ptrdiff_t Row = CaretRow();
  const int Y = Margin + int(Row - FirstVisibleRow()) * RowHeight;
  if (Composed == nullptr) {
    return QRect(Margin + int(XInRow(Row, Doc.Caret()) / 64), Y, 1, RowHeight);
  }
  // The preedit's own cursor, on the row of the composed ones that holds it.
  const std::ptrdiff_t Pos = Composed->PreeditStart + Preedit.Cursor;
  // Composed rows count from zero at the caret's row, so Local is the number of rows to go down
  // from Y.
  const std::ptrdiff_t Local = Composed->Rows.RowOf(Pos);
  return QRect(Margin + int(Composed->XOf(Local, Pos) / 64), Y + int(Local) * RowHeight, 1,
               RowHeight);
}

void TLongLineView::paintEvent(QPaintEvent*) {
  QPainter Painter(viewport());
  Painter.setFont(TextFont);
  // Without the focus the selection takes the inactive colours, as in QTextEdit.
  QPalette Colours = palette();
  // Colours is a copy, and setting its group here makes the later lookups by role alone use it.
  Colours.setCurrentColorGroup(Focused ? QPalette::Active : QPalette::Inactive);
  const std::ptrdiff_t SelStart = SelectionStart();
  const std::ptrdiff_t SelEnd = SelStart + SelectionLength();
  const int Width = viewport()->width();
  const std::ptrdiff_t Top = FirstVisibleRow();
  // One row more than fits whole, for the one cut off at the bottom edge.
  const std::ptrdiff_t Last = std::min(Layout.RowCount(), Top + VisibleRows() + 1);
  const std::ptrdiff_t CaretAt = CaretRow();
  const bool CaretOnScreen = CaretAt >= Top && CaretAt < Last;
  // The preedit is laid out only when the caret's row will be painted.
  const std::unique_ptr<TComposed> Composed = CaretOnScreen ? Compose() : nullptr;
  // The rows after the caret's move down by the rows that the preedit adds.
  const int Added = Composed ? int(Composed->Rows.RowCount() - 1) * RowHeight : 0;
  for (std::ptrdiff_t Row = Top; Row < Last; ++Row) {
    const int Y = Margin + int(Row - Top) * RowHeight + (Row > CaretAt ? Added : 0);
    if (Composed && Row == CaretAt) {
      PaintComposed(Painter, Colours, *Composed, Y);
      continue;
    }
    const std::ptrdiff_t Start = Layout.RowStart(Row);
    const std::ptrdiff_t End = Layout.RowEnd(Row);
    const QString Text = DrawnText(Store, Start, End);
    Painter.setPen(Colours.color(QPalette::Text));
    Painter.drawText(Margin, Y + Ascent, Text);
    const std::ptrdiff_t From = std::max(SelStart, Start);
    const std::ptrdiff_t To = std::min(SelEnd, End);
    // A selected line break shows as a little room after the row's text.
    const bool BreakSelected = SelStart <= End && SelEnd > End && Layout.EndsInBreak(Row);
    if (From < To || BreakSelected) {
      const int X1 = Margin + int(XInRow(Row, From) / 64);
      const int X2 = Margin + int(XInRow(Row, To) / 64) + (BreakSelected ? RowHeight / 3 : 0);
      // The band stops at the viewport's edge but keeps at least one pixel.
      const QRect Band(X1, Y, std::max(1, std::min(X2, Width) - X1), RowHeight);
      Painter.fillRect(Band, Colours.color(QPalette::Highlight));
      Painter.save();
      // The whole row is drawn again, clipped to the band, so selected glyphs fall exactly on the
      // plain ones, even where the band cuts through one.
      Painter.setClipRect(Band);
      Painter.setPen(Colours.color(QPalette::HighlightedText));
      Painter.drawText(Margin, Y + Ascent, Text);
      Painter.restore();
    }
  }
  if (DropPos) {
    // Where a drop would put the text.
    const std::ptrdiff_t Row = Layout.RowOf(*DropPos);
    if (Row >= Top && Row < Last) {
      const int X = std::min(Margin + int(XInRow(Row, *DropPos) / 64), Width - 1);
      Painter.fillRect(QRect(X, Margin + int(Row - Top) * RowHeight, 1, RowHeight),
                       Colours.color(QPalette::Text));
    }
  }
  // The caret is painted last, over text and highlight. The input method can hide it while a
  // preedit is shown.
  if (!CaretOnScreen || !Focused || !CaretShown || (Composed && !Preedit.CursorShown)) return;
  const QRect Caret = CaretRect(Composed.get());
  const QColor Colour = Composed && Preedit.CursorColour.isValid() ? Preedit.CursorColour
                                                                   : Colours.color(QPalette::Text);
  // At the end of a row as wide as the viewport the caret would fall outside, so it is held at the
  // last pixel column.
  Painter.fillRect(QRect(std::min(Caret.left(), Width - 1), Caret.top(), 1, RowHeight), Colour);
}

void TLongLineView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  // The width decides where rows wrap and the height how far the bar scrolls; Rewrap renews both.
  Rewrap();
}

void TLongLineView::scrollContentsBy(int, int) {
  // paintEvent works out its rows from the scroll bar's value, so a full repaint is enough and no
  // pixels are shifted.
  viewport()->update();
}

QRect TLongLineView::CharacterRect(std::ptrdiff_t Pos) const {
  const std::ptrdiff_t Row = Layout.RowOf(Pos);
  const int X = Margin + int(XInRow(Row, Pos) / 64);
  // Spans the whole cluster at Pos. At the row's end there is no character to measure, so the
  // width is one pixel, as it is for a cluster without advance.
  const int Width =
      Pos < Layout.RowEnd(Row) ? Margin + int(XInRow(Row, Bounds.NextCluster(Pos)) / 64) - X : 1;
  return QRect(X, Margin + int(Row - FirstVisibleRow()) * RowHeight, std::max(1, Width), RowHeight);
}
}  // namespace Bincoder

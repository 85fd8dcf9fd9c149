// The long-line view's rows on screen: their places, x to position and back, and their painting.
#include "ui/longline/layout/RowRenderer.h"

#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace Bincoder {

void TRowRenderer::SetFont(const QFont& Font) {
  TextFont = Font;
  // A line's height as QTextEdit's layout gives it: rows follow at that pitch, in 1/64 pixel.
  QTextLayout Probe(QStringLiteral("x"), TextFont);
  Probe.beginLayout();
  const QTextLine Line = Probe.createLine();
  Probe.endLayout();
  Pitch = std::max<std::int64_t>(1, std::llround(Line.height() * 64));
  Height = std::max(1, int(std::lround(Line.height())));
}

std::int32_t TRowRenderer::TextWidth() const {
  return std::max(1, View.viewport()->width() - 2 * Margin) * 64;
}

double TRowRenderer::RowTop(std::ptrdiff_t Row) const {
  return Margin + double(Row) * double(Pitch) / 64 - View.verticalScrollBar()->value();
}

std::ptrdiff_t TRowRenderer::RowAtY(double Y) const {
  const double Offset = Y + View.verticalScrollBar()->value() - Margin;
  return std::clamp<std::ptrdiff_t>(std::ptrdiff_t(std::floor(Offset * 64 / double(Pitch))), 0,
                                    Layout.RowCount() - 1);
}

std::ptrdiff_t TRowRenderer::BottomRow() const {
  return RowAtY(View.viewport()->height());
}

std::pair<std::ptrdiff_t, std::ptrdiff_t> TRowRenderer::RowsOnScreen() const {
  const std::ptrdiff_t Top = RowAtY(0);
  return {Top, std::min(Layout.RowCount(), BottomRow() + 1)};
}

std::ptrdiff_t TRowRenderer::VisibleRows() const {
  return std::max<std::ptrdiff_t>(1, std::int64_t(View.viewport()->height()) * 64 / Pitch);
}

std::ptrdiff_t TRowRenderer::PageRows() const {
  return std::max<std::ptrdiff_t>(
      1, (std::int64_t(View.viewport()->height()) * 64 + Pitch - 1) / Pitch);
}

std::ptrdiff_t TRowRenderer::CaretEnd(std::ptrdiff_t Row) const {
  // As QTextCursor's end of line: a row that wraps after a blank ends before it.
  const std::ptrdiff_t End = Layout.RowEnd(Row);
  if (End > Layout.RowStart(Row) && Row + 1 < Layout.RowCount() && !Layout.EndsInBreak(Row) &&
      QChar(Text.At(End - 1)).isSpace()) {
    return End - 1;
  }
  return End;
}

std::int64_t TRowRenderer::XInRow(std::ptrdiff_t Row, std::ptrdiff_t Pos) const {
  const TLaidRow& Laid = LaidOut(Row);
  return std::llround(Laid.TextLine().cursorToX(int(Pos - Laid.From)) * 64);
}

std::ptrdiff_t TRowRenderer::PositionInRow(std::ptrdiff_t Row, std::int64_t X) const {
  const TLaidRow& Laid = LaidOut(Row);
  const QTextLine Line = Laid.TextLine();
  const std::ptrdiff_t Pos = Laid.From + Line.xToCursor(double(X) / 64);
  // Past the end of any line but a layout's last, QTextLine::xToCursor stops a character short,
  // as if a blank came between the lines; the rich box's rows are all lines of their paragraph.
  const std::ptrdiff_t End = Layout.RowEnd(Row);
  if (Laid.Line + 1 == Laid.Laid->lineCount() && Row + 1 < Layout.RowCount() &&
      !Layout.EndsInBreak(Row) && End > Layout.RowStart(Row) &&
      double(X) / 64 >= Line.naturalTextRect().right()) {
    return std::min(Pos, Laid.From + Laid.Laid->previousCursorPosition(int(End - Laid.From)));
  }
  return Pos;
}

TRowRenderer::TPlace TRowRenderer::PlaceAt(QPoint Point) const {
  // As QTextEdit hits: above the text is its start, from the last row's bottom down its end, and
  // the pixel row where a paragraph ends is that paragraph's end.
  const std::int64_t Offset = std::int64_t(Point.y()) + View.verticalScrollBar()->value() - Margin;
  if (Offset < 0) return {0, 0};
  const std::ptrdiff_t Row = RowAtY(Point.y());
  const std::int64_t Below = Offset * 64 - std::int64_t(Row) * Pitch;
  if (Below >= Pitch) return {Row, Text.Size()};
  if (Below == 0 && Row > 0 && Layout.EndsInBreak(Row - 1))
    return {Row - 1, Layout.RowEnd(Row - 1)};
  return {Row, PositionInRow(Row, std::int64_t(Point.x() - Margin) * 64)};
}

bool TRowRenderer::OnText(QPoint Point) const {
  const std::int64_t Offset = std::int64_t(Point.y()) + View.verticalScrollBar()->value() - Margin;
  if (Offset < 0) return false;
  const std::ptrdiff_t Row = RowAtY(Point.y());
  const std::int64_t Below = Offset * 64 - std::int64_t(Row) * Pitch;
  // The pixel row where a paragraph ends hits the end of the one above, on no glyph.
  if (Below >= Pitch || (Below == 0 && Row > 0 && Layout.EndsInBreak(Row - 1))) return false;
  const QRectF Text = LaidOut(Row).TextLine().naturalTextRect();
  const double X = Point.x() - Margin;
  return X >= Text.left() && X <= Text.right();
}

QRect TRowRenderer::CaretRect(std::ptrdiff_t Row, std::ptrdiff_t Pos) const {
  // As QTextEdit's cursor rectangle: a pixel wide, a line high, rounded as it rounds it.
  return QRectF(Margin + double(XInRow(Row, Pos)) / 64, RowTop(Row), 1, double(Pitch) / 64)
      .toRect();
}

QRect TRowRenderer::CharacterRect(std::ptrdiff_t Pos, const TBoundaries& Bounds) const {
  const std::ptrdiff_t Row = Layout.RowOf(Pos);
  const int X = Margin + int(XInRow(Row, Pos) / 64);
  const int Width =
      Pos < Layout.RowEnd(Row) ? Margin + int(XInRow(Row, Bounds.NextCluster(Pos)) / 64) - X : 1;
  // Right to left, the character's next edge lies to its left.
  return QRect(std::min(X, X + Width), int(std::lround(RowTop(Row))), std::max(1, std::abs(Width)),
               Height);
}

void TRowRenderer::PaintRows(QPainter& Painter, const QPalette& Colours,
                             std::pair<std::ptrdiff_t, std::ptrdiff_t> Shown,
                             std::ptrdiff_t SelStart, std::ptrdiff_t SelEnd,
                             const std::optional<TGap>& Gap) const {
  QTextCharFormat Selected;
  Selected.setBackground(Colours.brush(QPalette::Highlight));
  Selected.setForeground(Colours.brush(QPalette::HighlightedText));
  for (std::ptrdiff_t Row = Shown.first; Row < Shown.second; ++Row) {
    double Y = RowTop(Row);
    if (Gap && Row >= Gap->First && Row < Gap->First + Gap->Count) continue;
    // The rows after the gap move down by the rows that the other painter adds.
    if (Gap && Row > Gap->After) Y += double(Gap->Added * Pitch) / 64;
    const std::ptrdiff_t Start = Layout.RowStart(Row);
    const std::ptrdiff_t End = Layout.RowEnd(Row);
    const std::ptrdiff_t From = std::max(SelStart, Start);
    const std::ptrdiff_t To = std::min(SelEnd, End);
    const TLaidRow& Laid = LaidOut(Row);
    // The selection as the rich box gives it to its paragraph's layout, around the row: a row
    // that it covers whole is filled whole.
    QList<QTextLayout::FormatRange> Selections;
    if (From < To || (SelStart <= End && SelEnd > End && Layout.EndsInBreak(Row))) {
      const auto Chars = std::ptrdiff_t(Laid.Laid->text().size());
      const std::ptrdiff_t First = std::clamp<std::ptrdiff_t>(SelStart - Laid.From, -1, Chars + 1);
      // Past the row's end only where its line break is selected: Qt shows that as a room.
      const std::ptrdiff_t Past = std::clamp<std::ptrdiff_t>(
          SelEnd - Laid.From, -1,
          Layout.EndsInBreak(Row) ? Chars + 1 : SelectableEnd(Row, Laid) - Laid.From);
      if (First < Past) Selections.push_back({int(First), int(Past - First), Selected});
    }
    Painter.setPen(Colours.color(QPalette::Text));
    const QTextLine Line = Laid.TextLine();
    // The row's line alone: the clip leaves out the stretch's other lines, and the selection
    // stops at the text's edges, as the rich box clips it to its page.
    Laid.Laid->draw(&Painter, QPointF(Margin, Y - Line.y()), Selections,
                    QRectF(Margin, Y - Height, TextWidth() / 64.0, 3 * Height));
  }
}

void TRowRenderer::PaintDropPlace(QPainter& Painter, const QPalette& Colours,
                                  std::pair<std::ptrdiff_t, std::ptrdiff_t> Shown,
                                  std::ptrdiff_t Pos) const {
  const std::ptrdiff_t Row = Layout.RowOf(Pos);
  if (Row < Shown.first || Row >= Shown.second) return;
  const int X = std::min(Margin + int(XInRow(Row, Pos) / 64), View.viewport()->width() - 1);
  Painter.fillRect(QRect(X, int(std::lround(RowTop(Row))), 1, Height),
                   Colours.color(QPalette::Text));
}

std::ptrdiff_t TRowRenderer::SelectableEnd(std::ptrdiff_t Row, const TLaidRow& Laid) const {
  std::ptrdiff_t End = Layout.RowEnd(Row);
  // A row laid out alone is its layout's last line, which counts its trailing blanks as text; a
  // line of the rich box's paragraph hangs them past its edge, and paints no selection over them.
  if (Laid.Line + 1 < Laid.Laid->lineCount() || Row + 1 == Layout.RowCount() ||
      Laid.Laid->textOption().textDirection() != Qt::LeftToRight) {
    return End;
  }
  while (End > Layout.RowStart(Row) && QChar(Text.At(End - 1)).isSpace()) --End;
  return End;
}

void TRowRenderer::PaintCaret(QPainter& Painter, const QPalette& Colours, std::ptrdiff_t Row,
                              std::ptrdiff_t Pos) const {
  const TLaidRow& Laid = LaidOut(Row);
  const QTextLine Line = Laid.TextLine();
  const auto At = int(Pos - Laid.From);
  // Kept on the viewport where a row runs past its edge.
  const double Over = Margin + Line.cursorToX(At) - (View.viewport()->width() - 1);
  // As the rich box draws it: inverting what is under it, with a tick for the direction of the
  // text at it in a paragraph with text of both directions.
  Painter.setPen(Colours.color(QPalette::Text));
  Laid.Laid->drawCursor(&Painter, QPointF(Margin - std::max(0.0, Over), RowTop(Row) - Line.y()), At,
                        1);
}

}  // namespace Bincoder

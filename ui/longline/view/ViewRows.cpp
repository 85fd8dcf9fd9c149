// The long-line view's rows: the font's measures, the wrap, scrolling, the places of positions
// on screen and the painting of the rows on screen, by the rows that TLaidRows lays out.
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>

#include "ui/longline/Characters.h"
#include "ui/longline/LongLineView.h"
#include "ui/longline/view/ViewPreedit.h"

namespace Bincoder {

void TLongLineView::MeasureFont() {
  // Without kerning, as the window's rich box: then a digit string is as wide as its digits'
  // advances, and its rows follow by arithmetic.
  TextFont = font();
  TextFont.setKerning(false);
  Advances = TAdvances::Of(TextFont);
  Breaker = TRowBreaker(TextFont);
  // A line's height as QTextEdit's layout gives it: rows follow at that pitch, in 1/64 pixel.
  QTextLayout Probe(QStringLiteral("x"), TextFont);
  Probe.beginLayout();
  const QTextLine Line = Probe.createLine();
  Probe.endLayout();
  RowPitch = std::max<std::int64_t>(1, std::llround(Line.height() * 64));
  RowHeight = std::max(1, int(std::lround(Line.height())));
  LaidRows.SetFont(TextFont);
}

std::int32_t TLongLineView::TextWidth() const {
  return std::max(1, viewport()->width() - 2 * Margin) * 64;
}

void TLongLineView::Rewrap() {
  const std::ptrdiff_t TopPos = Layout.RowStart(FirstVisibleRow());
  Layout.Rebuild(TextWidth());
  LaidRows.Clear();
  const std::ptrdiff_t Top = Layout.RowOf(TopPos);
  UpdateScrollBar();
  verticalScrollBar()->setValue(int(std::min<std::int64_t>(Top * RowPitch / 64, INT_MAX)));
}

double TLongLineView::RowTop(std::ptrdiff_t Row) const {
  return Margin + double(Row) * double(RowPitch) / 64 - verticalScrollBar()->value();
}

std::ptrdiff_t TLongLineView::RowAtY(double Y) const {
  const double Offset = Y + verticalScrollBar()->value() - Margin;
  return std::clamp<std::ptrdiff_t>(std::ptrdiff_t(std::floor(Offset * 64 / double(RowPitch))), 0,
                                    Layout.RowCount() - 1);
}

std::ptrdiff_t TLongLineView::FirstVisibleRow() const {
  return RowAtY(0);
}

std::ptrdiff_t TLongLineView::VisibleRows() const {
  return std::max<std::ptrdiff_t>(1, std::int64_t(viewport()->height()) * 64 / RowPitch);
}

void TLongLineView::UpdateScrollBar() {
  QScrollBar* Bar = verticalScrollBar();
  // The document's height with its margins, as QTextEdit's range has it.
  const std::int64_t Height = 2 * Margin + (std::int64_t(Layout.RowCount()) * RowPitch + 63) / 64;
  Bar->setRange(0, int(std::clamp<std::int64_t>(Height - viewport()->height(), 0, INT_MAX)));
  Bar->setPageStep(viewport()->height());
  Bar->setSingleStep(20);
  if (!Layout.IsComplete() && !GrowTimer.isActive()) GrowTimer.start(0, this);
  // Shown or hidden now, as QTextEdit does it, not later: the rows are wrapped at the width left.
  if (isVisible() && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
      Bar->isVisibleTo(this) != (Bar->maximum() > 0)) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
}

void TLongLineView::GrowRows() {
  // Slices short enough that a key or a scroll waits for one at most unnoticed.
  QElapsedTimer Slice;
  Slice.start();
  while (!Layout.IsComplete() && Slice.elapsed() < 2) Layout.Grow(8);
  if (Layout.IsComplete()) GrowTimer.stop();
  UpdateScrollBar();
}

void TLongLineView::EnsureVisible(std::ptrdiff_t Pos) {
  EnsureRowVisible(Layout.RowOf(Pos));
}

void TLongLineView::EnsureRowVisible(std::ptrdiff_t Row) {
  // As QTextEdit keeps its cursor's rectangle in view.
  UpdateScrollBar();
  QScrollBar* Bar = verticalScrollBar();
  const QRect Rect = QRectF(0, RowTop(Row) + Bar->value(), 1, double(RowPitch) / 64).toRect();
  if (Rect.y() + Rect.height() > Bar->value() + viewport()->height()) {
    Bar->setValue(Rect.y() + Rect.height() - viewport()->height());
  } else if (Rect.top() < Bar->value()) {
    Bar->setValue(Rect.top());
  }
}

std::ptrdiff_t TLongLineView::CaretEnd(std::ptrdiff_t Row) const {
  // As QTextCursor's end of line: a row that wraps after a blank ends before it.
  const std::ptrdiff_t End = Layout.RowEnd(Row);
  if (End > Layout.RowStart(Row) && Row + 1 < Layout.RowCount() && !Layout.EndsInBreak(Row) &&
      QChar(Store.At(End - 1)).isSpace()) {
    return End - 1;
  }
  return End;
}

std::int64_t TLongLineView::XInRow(std::ptrdiff_t Row, std::ptrdiff_t Pos) const {
  const TLaidRow& Laid = LaidOut(Row);
  return std::llround(Laid.TextLine().cursorToX(int(Pos - Laid.From)) * 64);
}

std::ptrdiff_t TLongLineView::PositionInRow(std::ptrdiff_t Row, std::int64_t X) const {
  const TLaidRow& Laid = LaidOut(Row);
  const std::ptrdiff_t Pos = Laid.From + Laid.TextLine().xToCursor(double(X) / 64);
  // A layout's last line ends after its trailing blank; the rich box's line there ends before
  // it, where the paragraph goes on.
  return Laid.Line + 1 == Laid.Laid->lineCount() ? std::min(Pos, CaretEnd(Row)) : Pos;
}

TLongLineView::TPlace TLongLineView::PlaceAt(QPoint Point) const {
  // As QTextEdit hits: above the text is its start, from the last row's bottom down its end, and
  // the pixel row where a paragraph ends is that paragraph's end.
  const std::int64_t Offset = std::int64_t(Point.y()) + verticalScrollBar()->value() - Margin;
  if (Offset < 0) return {0, 0};
  const std::ptrdiff_t Row = RowAtY(Point.y());
  const std::int64_t Below = Offset * 64 - std::int64_t(Row) * RowPitch;
  if (Below >= RowPitch) return {Row, Store.Size()};
  if (Below == 0 && Row > 0 && Layout.EndsInBreak(Row - 1))
    return {Row - 1, Layout.RowEnd(Row - 1)};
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
  const double Top = RowTop(Row);
  if (Composed == nullptr) {
    // As QTextEdit's cursor rectangle: a pixel wide, a line high, rounded as it rounds it.
    return QRectF(Margin + double(XInRow(Row, Doc.Caret())) / 64, Top, 1, double(RowPitch) / 64)
        .toRect();
  }
  // The preedit's own cursor, on the composed row that holds it.
  return Composed->CursorRect(Margin, CursorWidth()).toRect();
}

void TLongLineView::paintEvent(QPaintEvent*) {
  QPainter Painter(viewport());
  Painter.setFont(TextFont);
  // Without the focus the selection takes the inactive colours, as in QTextEdit.
  QPalette Colours = palette();
  Colours.setCurrentColorGroup(Focused ? QPalette::Active : QPalette::Inactive);
  const std::ptrdiff_t SelStart = SelectionStart();
  const std::ptrdiff_t SelEnd = SelStart + SelectionLength();
  const int Width = viewport()->width();
  const std::ptrdiff_t Top = FirstVisibleRow();
  const std::ptrdiff_t Last = std::min(Layout.RowCount(), RowAtY(viewport()->height()) + 1);
  const std::ptrdiff_t CaretAt = CaretRow();
  const bool CaretOnScreen = CaretAt >= Top && CaretAt < Last;
  const std::unique_ptr<TComposed> Composed = CaretOnScreen ? Compose() : nullptr;
  QTextCharFormat Selected;
  Selected.setBackground(Colours.brush(QPalette::Highlight));
  Selected.setForeground(Colours.brush(QPalette::HighlightedText));
  for (std::ptrdiff_t Row = Top; Row < Last; ++Row) {
    double Y = RowTop(Row);
    if (Composed && Composed->Covers(Row)) continue;
    // The rows after the composed ones move down by the rows that the preedit adds.
    if (Composed && Row > CaretAt) Y += double(Composed->Added() * RowPitch) / 64;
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
          SelEnd - Laid.From, -1, Layout.EndsInBreak(Row) ? Chars + 1 : End - Laid.From);
      Selections.push_back({int(First), int(Past - First), Selected});
    }
    Painter.setPen(Colours.color(QPalette::Text));
    const QTextLine Line = Laid.TextLine();
    // The row's line alone: the clip leaves out the stretch's other lines, and the selection
    // stops at the text's edges, as the rich box clips it to its page.
    Laid.Laid->draw(&Painter, QPointF(Margin, Y - Line.y()), Selections,
                    QRectF(Margin, Y - RowHeight, TextWidth() / 64.0, 3 * RowHeight));
  }
  if (Composed) PaintComposed(Painter, Colours, *Composed, Focused && CaretShown);
  if (DropPos) {
    // Where a drop would put the text.
    const std::ptrdiff_t Row = Layout.RowOf(*DropPos);
    if (Row >= Top && Row < Last) {
      const int X = std::min(Margin + int(XInRow(Row, *DropPos) / 64), Width - 1);
      Painter.fillRect(QRect(X, int(std::lround(RowTop(Row))), 1, RowHeight),
                       Colours.color(QPalette::Text));
    }
  }
  if (!CaretOnScreen || !Focused || !CaretShown || Composed) return;
  const QRect Caret = CaretRect(nullptr);
  Painter.fillRect(QRect(std::min(Caret.left(), Width - 1), Caret.top(), 1, Caret.height()),
                   Colours.color(QPalette::Text));
}

void TLongLineView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  Rewrap();
}

void TLongLineView::scrollContentsBy(int, int) {
  viewport()->update();
}

QRect TLongLineView::CharacterRect(std::ptrdiff_t Pos) const {
  const std::ptrdiff_t Row = Layout.RowOf(Pos);
  const int X = Margin + int(XInRow(Row, Pos) / 64);
  const int Width =
      Pos < Layout.RowEnd(Row) ? Margin + int(XInRow(Row, Bounds.NextCluster(Pos)) / 64) - X : 1;
  // Right to left, the character's next edge lies to its left.
  return QRect(std::min(X, X + Width), int(std::lround(RowTop(Row))), std::max(1, std::abs(Width)),
               RowHeight);
}
}  // namespace Bincoder

// The long-line view's rows: the font's measures, the wrap, scrolling, the places of positions
// on screen and the painting of the rows on screen, by the rows that TLaidRows lays out.
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>

#include "ui/longline/LongLineView.h"

namespace Bincoder {

void TLongLineView::MeasureFont() {
  // Without kerning, as the window's rich box: then a digit string is as wide as its digits'
  // advances, and its rows follow by arithmetic.
  QFont TextFont = font();
  TextFont.setKerning(false);
  Advances = TAdvances::Of(TextFont);
  Breaker = TRowBreaker(TextFont);
  Renderer.SetFont(TextFont);
  LaidRows.SetFont(TextFont);
}

void TLongLineView::Rewrap() {
  const std::ptrdiff_t TopPos = Layout.RowStart(FirstVisibleRow());
  Layout.Rebuild(Renderer.TextWidth());
  LaidRows.Clear();
  const std::ptrdiff_t Top = Layout.RowOf(TopPos);
  UpdateScrollBar();
  verticalScrollBar()->setValue(
      int(std::min<std::int64_t>(Top * Renderer.RowPitch() / 64, INT_MAX)));
}

std::ptrdiff_t TLongLineView::FirstVisibleRow() const {
  return Renderer.RowAtY(0);
}

std::ptrdiff_t TLongLineView::VisibleRows() const {
  return Renderer.VisibleRows();
}

void TLongLineView::UpdateScrollBar() {
  QScrollBar* Bar = verticalScrollBar();
  // The document's height with its margins, as QTextEdit's range has it.
  const std::int64_t Height =
      2 * TRowRenderer::Margin + (std::int64_t(Layout.RowCount()) * Renderer.RowPitch() + 63) / 64;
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
  const QRect Rect =
      QRectF(0, Renderer.RowTop(Row) + Bar->value(), 1, double(Renderer.RowPitch()) / 64).toRect();
  if (Rect.y() + Rect.height() > Bar->value() + viewport()->height()) {
    Bar->setValue(Rect.y() + Rect.height() - viewport()->height());
  } else if (Rect.top() < Bar->value()) {
    Bar->setValue(Rect.top());
  }
}

void TLongLineView::paintEvent(QPaintEvent*) {
  QPainter Painter(viewport());
  Painter.setFont(Renderer.Font());
  // Without the focus the selection takes the inactive colours, as in QTextEdit.
  QPalette Colours = palette();
  Colours.setCurrentColorGroup(Focused ? QPalette::Active : QPalette::Inactive);
  const std::pair<std::ptrdiff_t, std::ptrdiff_t> Shown = Renderer.RowsOnScreen();
  const std::ptrdiff_t CaretAt = Commands.CaretRow();
  const bool CaretOnScreen = CaretAt >= Shown.first && CaretAt < Shown.second;
  const std::unique_ptr<TComposed> Composed = CaretOnScreen ? InputMethod.Compose() : nullptr;
  std::optional<TRowRenderer::TGap> Gap;
  // The composed rows stand for some of the rows, and push those after them down.
  if (Composed) Gap = {Composed->FirstRow, Composed->Replaced, CaretAt, Composed->Added()};
  Renderer.PaintRows(Painter, Colours, Shown, SelectionStart(),
                     SelectionStart() + SelectionLength(), Gap);
  if (Composed) InputMethod.Paint(Painter, Colours, *Composed, Focused && CaretShown);
  if (const std::optional<std::ptrdiff_t> DropPos = Transfers.DropPos()) {
    Renderer.PaintDropPlace(Painter, Colours, Shown, *DropPos);
  }
  if (!CaretOnScreen || !Focused || !CaretShown || Composed) return;
  Renderer.PaintCaret(Painter, Colours, Renderer.CaretRect(Commands.CaretRow(), Doc.Caret()));
}

void TLongLineView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  Rewrap();
}

void TLongLineView::scrollContentsBy(int, int) {
  viewport()->update();
}

void TLongLineView::inputMethodEvent(QInputMethodEvent* Event) {
  InputMethod.Take(*Event);
  // The preedit's cursor stays in view, on whichever of the composed rows it is.
  if (const std::unique_ptr<TComposed> Composed = InputMethod.Compose()) {
    EnsureRowVisible(Composed->FirstRow + std::ptrdiff_t(Composed->CursorRow()));
  }
  RestartBlink();
  viewport()->update();
  Event->accept();
}

QVariant TLongLineView::inputMethodQuery(Qt::InputMethodQuery Query) const {
  if (std::optional<QVariant> Answer = InputMethod.Answer(Query)) return *Answer;
  return QAbstractScrollArea::inputMethodQuery(Query);
}

}  // namespace Bincoder

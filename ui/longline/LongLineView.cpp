// The long-line view: its document, the changes and moves that it shows, and the scrolling.
#include "ui/longline/LongLineView.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "ui/longline/WaitCursor.h"
#include "ui/longline/view/ViewAccessible.h"

namespace Bincoder {

TLongLineView::TLongLineView(QWidget* Parent) : QAbstractScrollArea(Parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  static const bool Accessible = (TViewAccessible::Install(), true);
  Q_UNUSED(Accessible);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  MeasureFont();
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { LastInput.start(); });
  // Rows far ahead of those wrapped so far are shown at once at an estimated index.
  Layout.SetFarRows(true);
  // The wait cursor while rows far ahead of those wrapped so far are wrapped at once.
  Layout.SetBusy([Waiting = std::make_shared<std::optional<TWaitCursor>>()](bool On) {
    if (On) {
      Waiting->emplace(true);
    } else {
      Waiting->reset();
    }
  });
}

TLongLineView::~TLongLineView() = default;

TDocument TLongLineView::TakeDocument() {
  TDocument Taken = std::move(Doc);
  Doc = TDocument();
  Commands.ForgetClicks();
  Layout.Rebuild(Renderer.TextWidth());
  LaidRows.Forget(nullptr);
  UpdateScrollBar();
  viewport()->update();
  return Taken;
}

void TLongLineView::SetDocument(TDocument Document, std::ptrdiff_t TopPos) {
  Doc = std::move(Document);
  Commands.ForgetClicks();
  // Typing after the hand-over is a step of its own.
  Doc.Select(Doc.Anchor(), Doc.Caret());
  Commands.ForgetPlace();
  Layout.Rebuild(Renderer.TextWidth());
  LaidRows.Forget(nullptr);
  UpdateScrollBar();
  const std::ptrdiff_t Top = Layout.RowOf(std::clamp<std::ptrdiff_t>(TopPos, 0, Store.Size()));
  UpdateScrollBar();
  verticalScrollBar()->setValue(
      int(std::min<std::int64_t>(Top * Renderer.RowPitch() / 64, INT_MAX)));
  viewport()->update();
  emit TextChanged();
}

void TLongLineView::AfterChange(const TChange& Change, bool Edit, const QString& Removed) {
  if (Change.Whole) {
    Layout.Rebuild(Renderer.TextWidth());
  } else {
    Layout.Update(Change.Pos, Change.Removed, Change.Inserted);
  }
  LaidRows.Forget(&Change);
  Commands.Changed(Change);
  UpdateScrollBar();
  EnsureVisible(Doc.Caret());
  RestartBlink();
  viewport()->update();
  if (QAccessible::isActive()) {
    if (Change.Removed > 0) {
      QAccessibleTextRemoveEvent Event(this, int(Change.Pos), Removed);
      QAccessible::updateAccessibility(&Event);
    }
    if (Change.Inserted > 0) {
      QAccessibleTextInsertEvent Event(
          this, int(Change.Pos),
          Doc.TextAt(Change.Pos,
                     std::min<std::ptrdiff_t>(Change.Inserted, TViewAccessible::Window)));
      QAccessible::updateAccessibility(&Event);
    }
    TellCaret();
  }
  if (Edit) emit Edited();
  emit TextChanged();
}

void TLongLineView::AfterMove(bool Selects, bool Reveal) {
  if (Reveal) EnsureRowVisible(Commands.CaretRow());
  RestartBlink();
  viewport()->update();
  if (Selects) Transfers.OfferSelection();
  TellCaret();
}

void TLongLineView::ScrollPage(bool Down) {
  verticalScrollBar()->triggerAction(Down ? QAbstractSlider::SliderPageStepAdd
                                          : QAbstractSlider::SliderPageStepSub);
}

void TLongLineView::TellCaret() {
  if (!QAccessible::isActive()) return;
  QAccessibleTextCursorEvent Caret(this, int(Doc.Caret()));
  QAccessible::updateAccessibility(&Caret);
  QAccessibleTextSelectionEvent Selection(this, int(SelectionStart()),
                                          int(SelectionStart() + SelectionLength()));
  QAccessible::updateAccessibility(&Selection);
}

void TLongLineView::ReplaceAll(std::string Latin1) {
  AfterChange(Doc.ReplaceAll(PlainChunk(std::move(Latin1))), true, QString());
}

void TLongLineView::ReplaceAll(std::u16string Utf16) {
  AfterChange(Doc.ReplaceAll(PlainChunk(std::move(Utf16))), true, QString());
}

void TLongLineView::ReplaceAll(TDigitBits Digits) {
  AfterChange(Doc.ReplaceAll(std::move(Digits)), true, QString());
}

void TLongLineView::SetText(std::string Latin1) {
  AfterChange(Doc.SetText(PlainChunk(std::move(Latin1))), false, QString());
}

void TLongLineView::SetText(std::u16string Utf16) {
  AfterChange(Doc.SetText(PlainChunk(std::move(Utf16))), false, QString());
}

bool TLongLineView::Undo() {
  const QString Removed = TViewAccessible::Removing(Doc, Doc.UndoRange());
  const std::optional<TChange> Change = Doc.Undo();
  if (Change) AfterChange(*Change, false, Removed);
  return Change.has_value();
}

bool TLongLineView::Redo() {
  const QString Removed = TViewAccessible::Removing(Doc, Doc.RedoRange());
  const std::optional<TChange> Change = Doc.Redo();
  if (Change) AfterChange(*Change, false, Removed);
  return Change.has_value();
}

void TLongLineView::SetSelection(std::ptrdiff_t Start, std::ptrdiff_t Count) {
  Doc.Select(Start, Start + std::max<std::ptrdiff_t>(Count, 0));
  Commands.ForgetPlace();
  EnsureVisible(Doc.Anchor());
  EnsureVisible(Doc.Caret());
  viewport()->update();
  TellCaret();
}

void TLongLineView::SelectAll() {
  // A move of the user's, as in the rich box: the deletions after it may still join those before.
  Doc.Place(0, Store.Size());
  Commands.ForgetPlace();
  viewport()->update();
  Transfers.OfferSelection();
  TellCaret();
}

void TLongLineView::RestartBlink() {
  CaretShown = true;
  const int Flash = QApplication::cursorFlashTime();
  if (Focused && Flash > 0) {
    BlinkTimer.start(Flash / 2, this);
  } else {
    BlinkTimer.stop();
  }
}

TLongLineView::TDragOutcome TLongLineView::RunDrag(QDrag& Drag, Qt::DropActions Offered,
                                                   Qt::DropAction Default) {
  const Qt::DropAction Action = Drag.exec(Offered, Default);
  const QObject* Target = Drag.target();
  return {Action, Target == this || Target == viewport()};
}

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

void TLongLineView::Rewrap(std::optional<std::ptrdiff_t> TopPos) {
  if (!TopPos) TopPos = Layout.RowStart(FirstVisibleRow());
  Layout.Rebuild(Renderer.TextWidth());
  LaidRows.Clear();
  const std::ptrdiff_t Top = Layout.RowOf(std::clamp<std::ptrdiff_t>(*TopPos, 0, Store.Size()));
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
  // Where the wrap takes in rows shown at an estimated index, what is seen stays in place: the
  // caret's row where it is on screen, else the top row.
  const std::uint64_t Renumbers = Layout.Renumbers();
  const std::ptrdiff_t Top = FirstVisibleRow();
  const std::optional<std::ptrdiff_t> CaretAt = Layout.WrappedRowOf(Doc.Caret());
  const bool OnCaret = CaretAt && *CaretAt >= Top && *CaretAt <= Top + VisibleRows();
  const std::ptrdiff_t Anchor = OnCaret ? Doc.Caret() : Layout.RowStart(Top);
  const std::ptrdiff_t AnchorRow = OnCaret ? *CaretAt : Top;
  // Slices short enough that a key or a scroll waits for one at most unnoticed.
  QElapsedTimer Slice;
  Slice.start();
  while (!Layout.IsComplete() && Slice.elapsed() < 2) Layout.Grow(8);
  if (Layout.IsComplete()) GrowTimer.stop();
  UpdateScrollBar();
  if (Layout.Renumbers() != Renumbers) {
    // A row laid out may have other bounds now.
    LaidRows.Clear();
    const double Moved =
        double(Layout.RowOf(Anchor) - AnchorRow) * double(Renderer.RowPitch()) / 64;
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::lround(Moved)));
    viewport()->update();
  }
}

void TLongLineView::EnsureVisible(std::ptrdiff_t Pos) {
  EnsureRowVisible(Layout.RowOf(Pos));
}

void TLongLineView::EnsureRowVisible(std::ptrdiff_t Row) {
  if (!isVisible() && !HiddenScrollTop) HiddenScrollTop = FirstVisiblePosition();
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

}  // namespace Bincoder

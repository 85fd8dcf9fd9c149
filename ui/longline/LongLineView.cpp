#include "ui/longline/LongLineView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMenu>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

#include "ui/longline/WaitCursor.h"
#include "ui/longline/selection/CopiedText.h"
#include "ui/longline/selection/OfferedData.h"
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
void TLongLineView::changeEvent(QEvent* Event) {
  QAbstractScrollArea::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) {
    MeasureFont();
    Rewrap();
    viewport()->update();
  }
}

// --- The document ---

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

void TLongLineView::AfterMove(bool Selects) {
  EnsureRowVisible(Commands.CaretRow());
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

void TLongLineView::SetText(std::string Latin1) {
  AfterChange(Doc.SetText(PlainChunk(std::move(Latin1))), false, QString());
}

void TLongLineView::SetText(std::u16string Utf16) {
  AfterChange(Doc.SetText(PlainChunk(std::move(Utf16))), false, QString());
}

void TLongLineView::SetPlainText(const QString& Text) {
  SetText(Text.toStdU16String());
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

// --- Selection ---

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

void TLongLineView::mousePressEvent(QMouseEvent* Event) {
  const QPoint Point = Event->position().toPoint();
  // A click ends the composing, as in the rich box: the input method commits its text first.
  if (InputMethod.Composing()) QGuiApplication::inputMethod()->commit();
  if (Event->button() == Qt::MiddleButton) {
    QClipboard* Clipboard = QApplication::clipboard();
    if (!Clipboard->supportsSelection()) return;
    // The primary selection goes in where the click is, as the rich box does it.
    Commands.MoveCaretInRow(Renderer.PlaceAt(Point), false);
    Transfers.Paste(QClipboard::Selection);
    return;
  }
  if (Event->button() != Qt::LeftButton) return;
  // A third click soon after a double click, and near it, selects the whole line, that of the
  // caret as the rich box takes it; a click between them elsewhere does not stop the wait.
  const bool Third =
      TripleClickTime &&
      Event->timestamp() - *TripleClickTime <
          quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
      (Point - TripleClickPoint).manhattanLength() < QApplication::startDragDistance();
  Dragging = true;
  if (Third) TripleClickTime.reset();
  // Only Shift alone extends; with other keys held a click is a plain one.
  if (Commands.Press(Point, Third, Event->modifiers() == Qt::ShiftModifier)) {
    // A press in the selection may start a drag of it; a release without a move places the caret.
    Dragging = false;
    DragFrom = Point;
  }
}

void TLongLineView::mouseMoveEvent(QMouseEvent* Event) {
  if (DragFrom && (Event->buttons() & Qt::LeftButton) &&
      (Event->position().toPoint() - *DragFrom).manhattanLength() >=
          QApplication::startDragDistance()) {
    DragFrom.reset();
    Transfers.StartDrag();
    return;
  }
  if (!Dragging || !(Event->buttons() & Qt::LeftButton)) return;
  DragPoint = Event->position().toPoint();
  Commands.DragSelectTo(DragPoint);
  // Outside the rows the selection goes on growing, row by row, while the button is held.
  if (viewport()->rect().contains(DragPoint)) {
    DragTimer.stop();
  } else if (!DragTimer.isActive()) {
    DragTimer.start(50, this);
  }
}

void TLongLineView::mouseReleaseEvent(QMouseEvent* Event) {
  if (DragFrom) {
    DragFrom.reset();
    Commands.MoveCaretInRow(Renderer.PlaceAt(Event->position().toPoint()), false);
  }
  Dragging = false;
  DragTimer.stop();
}
void TLongLineView::contextMenuEvent(QContextMenuEvent* Event) {
  // The entries of QTextEdit's own menu, in its words and their translations, with their
  // shortcuts after a tab.
  const auto Entry = [](const char* Text,
                        QKeySequence::StandardKey Key = QKeySequence::UnknownKey) {
    const QString Words = QCoreApplication::translate("QWidgetTextControl", Text);
    const QKeySequence Keys(Key);
    return Keys.isEmpty() ? Words : Words + u'\t' + Keys.toString(QKeySequence::NativeText);
  };
  QMenu Menu(this);
  const bool Selected = SelectionLength() > 0;
  Menu.addAction(Entry("&Undo", QKeySequence::Undo), this, [this] { Undo(); })
      ->setEnabled(CanUndo());
  Menu.addAction(Entry("&Redo", QKeySequence::Redo), this, [this] { Redo(); })
      ->setEnabled(CanRedo());
  Menu.addSeparator();
  Menu.addAction(Entry("Cu&t", QKeySequence::Cut), this, &TLongLineView::Cut)->setEnabled(Selected);
  Menu.addAction(Entry("&Copy", QKeySequence::Copy), this, &TLongLineView::Copy)
      ->setEnabled(Selected);
  const QMimeData* Data = QApplication::clipboard()->mimeData();
  Menu.addAction(Entry("&Paste", QKeySequence::Paste), this, &TLongLineView::Paste)
      ->setEnabled(CarriesText(Data));
  Menu.addAction(Entry("Delete"), this,
                 [this] { Commands.ReplaceSelection(std::string(), TEditKind::Other); })
      ->setEnabled(Selected);
  Menu.addSeparator();
  Menu.addAction(Entry("Select All", QKeySequence::SelectAll), this, &TLongLineView::SelectAll)
      ->setEnabled(Store.Size() > 0);
  Menu.exec(Event->globalPos());
}

void TLongLineView::NoteInput(const QEvent& Event) {
  // A release or a double click follows a press; the wheel and the scroll bar move the bar.
  switch (Event.type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
      LastInput.start();
      break;
    default:
      break;
  }
}

bool TLongLineView::viewportEvent(QEvent* Event) {
  NoteInput(*Event);
  return QAbstractScrollArea::viewportEvent(Event);
}

void TLongLineView::focusInEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusInEvent(Event);
  Focused = true;
  RestartBlink();
  viewport()->update();
}

void TLongLineView::focusOutEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusOutEvent(Event);
  Focused = false;
  BlinkTimer.stop();
  viewport()->update();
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

void TLongLineView::timerEvent(QTimerEvent* Event) {
  if (Event->timerId() == BlinkTimer.timerId()) {
    CaretShown = !CaretShown;
    viewport()->update();
  } else if (Event->timerId() == GrowTimer.timerId()) {
    const qint64 Left = LastInput.isValid() ? InputPause - LastInput.elapsed() : 0;
    if (Left > 0) {
      GrowTimer.start(int(Left), this);
      GrowWaits = true;
      return;
    }
    if (std::exchange(GrowWaits, false)) GrowTimer.start(0, this);
    GrowRows();
  } else if (Event->timerId() == DragTimer.timerId()) {
    const int Step = DragPoint.y() < 0 ? -1 : (DragPoint.y() >= viewport()->height() ? 1 : 0);
    verticalScrollBar()->setValue(verticalScrollBar()->value() +
                                  Step * verticalScrollBar()->singleStep());
    Commands.DragSelectTo(DragPoint);
  } else {
    QAbstractScrollArea::timerEvent(Event);
  }
}
TLongLineView::TDragOutcome TLongLineView::RunDrag(QDrag& Drag, Qt::DropActions Offered,
                                                   Qt::DropAction Default) {
  const Qt::DropAction Action = Drag.exec(Offered, Default);
  const QObject* Target = Drag.target();
  return {Action, Target == this || Target == viewport()};
}

void TLongLineView::dragEnterEvent(QDragEnterEvent* Event) {
  Transfers.DragEnter(*Event);
}

void TLongLineView::dragMoveEvent(QDragMoveEvent* Event) {
  Transfers.DragMove(*Event);
}

void TLongLineView::dragLeaveEvent(QDragLeaveEvent*) {
  Transfers.DragLeave();
}

void TLongLineView::dropEvent(QDropEvent* Event) {
  Transfers.Drop(*Event);
}
}  // namespace Bincoder

// The long-line view's events: keys, the mouse, the focus, timers, drags, the input method and
// painting, each routed to the room that does it.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "ui/longline/LongLineView.h"
#include "ui/longline/selection/OfferedData.h"
#include "ui/longline/selection/PasteReader.h"
#include "ui/longline/view/KeyMap.h"

namespace Bincoder {

void TLongLineView::changeEvent(QEvent* Event) {
  QAbstractScrollArea::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) {
    MeasureFont();
    Rewrap();
    viewport()->update();
  }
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
  DragRan = false;
  if (Third) TripleClickTime.reset();
  // Only Shift alone extends; with other keys held a click is a plain one.
  if (Commands.Press(Point, Third, Event->modifiers() == Qt::ShiftModifier)) {
    // A press in the selection may start a drag of it; a release without a move places the caret.
    Dragging = false;
    DragFrom = Point;
  }
}

void TLongLineView::mouseMoveEvent(QMouseEvent* Event) {
  if (DragFrom) {
    // Past the drag distance, not at it, as in the rich box.
    if (!DragRan && (Event->buttons() & Qt::LeftButton) &&
        (Event->position().toPoint() - *DragFrom).manhattanLength() >
            QApplication::startDragDistance()) {
      DragRan = true;
      Transfers.StartDrag();
    }
    return;
  }
  if (!Dragging || !(Event->buttons() & Qt::LeftButton)) return;
  const QPoint Point = Event->position().toPoint();
  Commands.DragSelectTo(Point, false);
  // Outside the rows the selection goes on growing while the button is held, as in the rich box:
  // the first step after a tenth of a second.
  if (viewport()->rect().contains(Point)) {
    DragTimer.stop();
  } else if (!DragTimer.isActive()) {
    DragTimer.start(100, this);
  }
}

void TLongLineView::mouseReleaseEvent(QMouseEvent* Event) {
  // The release of a press in the selection places the caret where it is, as in the rich box,
  // also once a drag of the selection has run: the platform hands that release on after the drop.
  if (DragFrom) {
    DragFrom.reset();
    Commands.MoveCaretInRow(Renderer.PlaceAt(Event->position().toPoint()), false);
  }
  Dragging = false;
  // Let go while the rows scrolled by steps, the caret's row comes into view, as in the rich box.
  if (DragTimer.isActive()) {
    DragTimer.stop();
    EnsureRowVisible(Commands.CaretRow());
  }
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
  // Another program's clipboard is not asked what it holds: an owner that hangs would hang the
  // menu.
  const bool MayPaste = TPasteReader::Reads(QClipboard::Clipboard) ||
                        CarriesText(QApplication::clipboard()->mimeData());
  Menu.addAction(Entry("&Paste", QKeySequence::Paste), this, &TLongLineView::Paste)
      ->setEnabled(MayPaste);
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
    AutoScroll();
  } else {
    QAbstractScrollArea::timerEvent(Event);
  }
}

void TLongLineView::AutoScroll() {
  // As the rich box's: the selection first goes to where the pointer is, then the rows scroll by
  // a step, sooner the farther the pointer is past the edge.
  const QPoint Point = viewport()->mapFromGlobal(QCursor::pos());
  Commands.DragSelectTo(Point, false);
  const QRect Shown = viewport()->rect();
  if (Shown.contains(Point)) return DragTimer.stop();
  const int Beyond = std::max(Point.y() - Shown.top(), Shown.bottom() - Point.y()) - Shown.height();
  const int Aside = std::max(Point.x() - Shown.left(), Shown.right() - Point.x()) - Shown.width();
  const int Far = std::max({Beyond, Aside, 7});
  DragTimer.start(4900 / (Far * Far), this);
  if (Beyond > 0) {
    verticalScrollBar()->triggerAction(Point.y() < Shown.center().y()
                                           ? QAbstractSlider::SliderSingleStepSub
                                           : QAbstractSlider::SliderSingleStepAdd);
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
  Renderer.PaintCaret(Painter, Colours, CaretAt, Doc.Caret());
}

void TLongLineView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  // The size that a box shown in another's place takes on showing: the caret is brought into view
  // from where the view stood, as the rich box at this size would have done; else the top row
  // stays on top.
  const std::optional<std::ptrdiff_t> Top = std::exchange(HiddenScrollTop, std::nullopt);
  Rewrap(Top);
  if (Top) EnsureRowVisible(Commands.CaretRow());
  HiddenScrollTop.reset();
}

void TLongLineView::showEvent(QShowEvent* Event) {
  QAbstractScrollArea::showEvent(Event);
  // Shown at the size it scrolled at.
  HiddenScrollTop.reset();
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

bool TLongLineView::event(QEvent* Event) {
  NoteInput(*Event);
  // Editing keys belong to the box, not to shortcuts of the window around it.
  if (Event->type() == QEvent::ShortcutOverride && ClaimsKey(*static_cast<QKeyEvent*>(Event))) {
    Event->accept();
    return true;
  }
  return QAbstractScrollArea::event(Event);
}

void TLongLineView::keyPressEvent(QKeyEvent* Event) {
  if (const std::optional<TKeyCommand> Command = CommandOf(*Event)) {
    Perform(*Command);
  } else if (TypesText(*Event)) {
    Commands.ReplaceSelection(NarrowIfPossible(Event->text().toStdU16String()), TEditKind::Typing);
  } else {
    Event->ignore();
    return;
  }
  Event->accept();
}

void TLongLineView::Perform(TKeyCommand Command) {
  switch (Command.Action) {
    case TKeyAction::SelectAll:
      return SelectAll();
    case TKeyAction::Copy:
      return Copy();
    case TKeyAction::Cut:
      return Cut();
    case TKeyAction::Paste:
      return Paste();
    case TKeyAction::PasteSelection:
      return Transfers.Paste(QApplication::clipboard()->supportsSelection()
                                 ? QClipboard::Selection
                                 : QClipboard::Clipboard);
    case TKeyAction::Undo:
      Undo();
      return;
    case TKeyAction::Redo:
      Redo();
      return;
    default:
      return Commands.Perform(Command);
  }
}

void TLongLineView::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  // Its press may have been in the selection: no drag of it follows, but one of words.
  DragFrom.reset();
  Dragging = true;
  Commands.SelectWordAt(Event->position().toPoint());
  TripleClickTime = Event->timestamp();
  TripleClickPoint = Event->position().toPoint();
}

}  // namespace Bincoder

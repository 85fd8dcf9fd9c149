// The long-line view's keys and clicks, turned into the commands of its document.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "ui/longline/LongLineView.h"
#include "ui/longline/view/KeyMap.h"

namespace Bincoder {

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

// The long-line view's exchanges of text with other programs and with itself: the clipboard, the
// primary selection, and drag and drop.
#include "ui/longline/view/Transfers.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <algorithm>

#include "coding/Memory.h"
#include "ui/longline/WaitCursor.h"
#include "ui/longline/selection/CopiedText.h"
#include "ui/longline/selection/OfferedData.h"
#include "ui/longline/selection/PasteReader.h"
#include "ui/longline/selection/PlatformSelection.h"

namespace Bincoder {

void TTransfers::Copy() {
  if (Doc.SelectionLength() == 0) return;
  OfferCopy(CopySelection(), QClipboard::Clipboard);
}

void TTransfers::Cut() {
  if (Doc.SelectionLength() == 0) return;
  Copy();
  Commands.ReplaceSelection(std::string(), TEditKind::Other);
}

TCopiedText* TTransfers::CopySelection() const {
  return new TCopiedText(Doc.Store(), Doc.SelectionStart(), Doc.SelectionLength());
}

void TTransfers::Paste(QClipboard::Mode Mode) {
  // A paste is a step of its own even when it brings nothing, as in the window's rich box: what
  // is typed or deleted next joins nothing before it.
  Doc.Select(Doc.Anchor(), Doc.Caret());
  const QMimeData* Data = SelectionData(Mode);
  // Another program's text is read while the window goes on; this program's own is at hand.
  if (dynamic_cast<const TCopiedText*>(Data) == nullptr &&
      TPasteReader::Start(Owner, Mode, [this](TSelectionRead& Read) { PasteRead(Read); })) {
    return;
  }
  PasteFrom(Data);
}

void TTransfers::PasteRead(TSelectionRead& Read) {
  if (Read.Format != Utf8Format) return PasteFrom(MimeDataOf(Read).get());
  // Nothing to paste leaves the selection, as QTextEdit does.
  if (Read.Text.Size() == 0) return;
  const TWaitCursor Wait(std::ptrdiff_t(Read.Text.Size()) >= BigPaste);
  TPartedText Parts = Read.Text.TakeParts();
  if (Parts.Digits.empty()) {
    Commands.ReplaceSelection(std::move(Parts.Rest), TEditKind::Other);
  } else {
    Commands.ReplaceSelection(std::move(Parts));
  }
}

void TTransfers::PasteFrom(const QMimeData* Data) {
  if (!CarriesText(Data)) return;
  // The pasted copy, in UTF-16 at most: Linux would end the program, not refuse it, where it
  // does not fit.
  if (const auto* Own = dynamic_cast<const TCopiedText*>(Data)) {
    RequireMemory(std::uint64_t(Own->Size()) * sizeof(char16_t));
    const TWaitCursor Wait(Own->Size() >= BigPaste);
    Commands.ReplaceSelection(Own->Chunk(), TEditKind::Other);
    return;
  }
  QString Text = TextOf(*Data);
  if (Text.isEmpty()) return;
  RequireMemory(std::uint64_t(Text.size()) * sizeof(char16_t));
  const TWaitCursor Wait(Text.size() >= BigPaste);
  // Another program's text: a digit string fits in 8 bits and goes in as such, without the
  // UTF-16 copy that would be the largest part of a big paste.
  if (std::optional<std::string> Narrow = Narrowed(Utf16View(Text))) {
    Text = QString();
    Commands.ReplaceSelection(PlainChunk(std::move(*Narrow)), TEditKind::Other);
  } else {
    Commands.InsertText(Text);
  }
}

void TTransfers::OfferSelection() {
  QClipboard* Clipboard = QApplication::clipboard();
  if (Doc.SelectionLength() == 0 || !Clipboard->supportsSelection()) return;
  OfferCopy(CopySelection(), QClipboard::Selection);
}

void TTransfers::StartDrag() {
  const std::ptrdiff_t Start = Doc.SelectionStart();
  const std::ptrdiff_t Count = Doc.SelectionLength();
  auto* Drag = new QDrag(&Owner);
  Drag->setMimeData(CopySelection());
  // A move unless the user or the target asks for a copy, as in QTextEdit.
  const TDragOutcome Outcome = Host.RunDrag(*Drag, Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  // A target elsewhere that took the text as a move: it goes from here, as one step, unless
  // something changed the selection while the drag ran.
  if (Outcome.Action != Qt::MoveAction || Outcome.Within) return;
  if (Doc.SelectionStart() != Start || Doc.SelectionLength() != Count) return;
  Commands.ReplaceSelection(std::string(), TEditKind::Other);
}

void TTransfers::DragEnter(QDragEnterEvent& Event) {
  if (!CarriesText(Event.mimeData())) return;
  Event.acceptProposedAction();
}

void TTransfers::DragMove(QDragMoveEvent& Event) {
  if (!CarriesText(Event.mimeData())) {
    Event.ignore();
    return;
  }
  // Anywhere, the dragged selection too, with the action that the platform proposes, as the rich
  // box takes it: a move out of another program's box takes the text away there.
  Event.acceptProposedAction();
  DropAt = Renderer.PlaceAt(Event.position().toPoint()).Pos;
  Owner.viewport()->update();
}

void TTransfers::DragLeave() {
  DropAt.reset();
  Owner.viewport()->update();
}

void TTransfers::Drop(QDropEvent& Event) {
  DropAt.reset();
  Owner.viewport()->update();
  if (!CarriesText(Event.mimeData())) return;
  const std::ptrdiff_t Pos = Renderer.PlaceAt(Event.position().toPoint()).Pos;
  const std::ptrdiff_t Size = Doc.Size();
  // The view's own selection moves unless the user asked for a copy (Ctrl), as in the rich box.
  if (Event.source() == &Owner && Event.dropAction() == Qt::MoveAction) {
    MoveSelectionTo(Pos);
  } else {
    Doc.Select(Pos, Pos);
    PasteFrom(Event.mimeData());
  }
  // Typing just after the dropped text joins the drop's step, as in the rich box's document.
  if (Event.source() == &Owner || Doc.Size() != Size) Doc.JoinTypingAt(Doc.Caret());
  Event.acceptProposedAction();
  Owner.setFocus(Qt::MouseFocusReason);
}

void TTransfers::MoveSelectionTo(std::ptrdiff_t Pos) {
  const std::ptrdiff_t Start = Doc.SelectionStart();
  const std::ptrdiff_t End = Start + Doc.SelectionLength();
  const std::ptrdiff_t Dropped = Pos;
  // Dropped on itself, the text goes back where it was, as the rich box's removal before the
  // insertion puts it.
  if (Pos > Start && Pos < End) Pos = Start;
  // One replacement of the stretch from the selection to the drop place, so that Undo takes the
  // move back in one step; the text is put together before anything changes.
  const std::ptrdiff_t From = std::min(Start, Pos);
  const std::ptrdiff_t To = std::max(End, Pos);
  TTextStore Moved;
  const auto Append = [&](std::ptrdiff_t At, std::ptrdiff_t Count) {
    if (Count > 0) Moved.InsertChunk(Moved.Size(), Doc.Store().Extract(At, Count));
  };
  if (Pos <= Start) {
    Append(Start, End - Start);
    Append(Pos, Start - Pos);
  } else {
    Append(End, Pos - End);
    Append(Start, End - Start);
  }
  const std::ptrdiff_t NewStart = Pos <= Start ? Pos : Pos - (End - Start);
  Doc.Select(From, To);
  Commands.ReplaceSelection(Moved.Take(), TEditKind::Other);
  // As in the rich box, the caret goes after the text moved, nothing selected; undone, the move
  // leaves it at the drop place, or after the text where that was the text's own start.
  Doc.Select(NewStart + (End - Start), NewStart + (End - Start));
  Doc.SetStepCarets(Dropped == Start ? End : Dropped, NewStart + (End - Start));
  Owner.viewport()->update();
}
}  // namespace Bincoder

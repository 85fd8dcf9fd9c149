#pragma once

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <cstddef>
#include <optional>

#include "ui/longline/layout/RowRenderer.h"
#include "ui/longline/text/Document.h"
#include "ui/longline/view/EditCommands.h"

namespace Bincoder {

class TCopiedText;
struct TSelectionRead;

// A view's exchanges of text with other programs and with itself: the clipboard, the primary
// selection, and drag and drop, each an edit of the document through its commands.
class TTransfers {
 public:
  // What became of a drag of the selection: the target's action, and whether the target was the
  // view, which then moved the text itself.
  struct TDragOutcome {
    Qt::DropAction Action = Qt::IgnoreAction;
    bool Within = false;
  };
  // What the transfers ask of the view.
  class THost {
   public:
    // Runs the drag to its end, as the platform does it, with the actions offered to the target.
    virtual TDragOutcome RunDrag(QDrag& Drag, Qt::DropActions Offered, Qt::DropAction Default) = 0;

   protected:
    ~THost() = default;
  };

  TTransfers(TDocument& Doc, TEditCommands& Commands, const TRowRenderer& Renderer,
             QAbstractScrollArea& Owner, THost& Host)
      : Doc(Doc), Commands(Commands), Renderer(Renderer), Owner(Owner), Host(Host) {}

  // A paste of this many characters or more shows the wait cursor while it is taken in.
  static constexpr std::ptrdiff_t BigPaste = 1 << 20;

  void Copy();
  void Cut();
  // Replaces the selection by the clipboard's or the primary selection's text, as one step;
  // another program's is read straight from X where it can be.
  void Paste(QClipboard::Mode Mode);
  // The same with the text of Data, if it has any.
  void PasteFrom(const QMimeData* Data);
  // The same with what a reader of another program's selection read.
  void PasteRead(TSelectionRead& Read);
  // Offers the selection to other programs as the primary selection, where there is one.
  void OfferSelection();
  // Drags the selection out, and takes it away when a target elsewhere moved it.
  void StartDrag();

  void DragEnter(QDragEnterEvent& Event);
  void DragMove(QDragMoveEvent& Event);
  void DragLeave();
  void Drop(QDropEvent& Event);
  // Where text dragged over the view would drop.
  std::optional<std::ptrdiff_t> DropPos() const { return DropAt; }

 private:
  // The clipboard's payload for the selection, for the clipboard or a drag to take.
  TCopiedText* CopySelection() const;
  // Moves the selected text to Pos as one step; the caret goes after it.
  void MoveSelectionTo(std::ptrdiff_t Pos);

  TDocument& Doc;
  TEditCommands& Commands;
  const TRowRenderer& Renderer;
  QAbstractScrollArea& Owner;
  THost& Host;
  std::optional<std::ptrdiff_t> DropAt;
};

}  // namespace Bincoder

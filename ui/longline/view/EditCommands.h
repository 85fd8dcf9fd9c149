#pragma once

#include <QPoint>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "ui/longline/layout/LaidRows.h"
#include "ui/longline/layout/RowLayout.h"
#include "ui/longline/layout/RowRenderer.h"
#include "ui/longline/text/Boundaries.h"
#include "ui/longline/text/Document.h"
#include "ui/longline/view/KeyMap.h"

namespace Bincoder {

// What a key or a gesture of the mouse does to the document and its selection, by the rules of
// Qt's own text box: the moves of the caret, deletions, typing, and the selection of words and
// lines by the mouse. The view that shows the document is told of each change and each move.
class TEditCommands {
 public:
  // What the commands ask of the view.
  class THost {
   public:
    // Lays out what Change did, keeps the caret in view and tells the owner; Edit when it was not
    // an undo or a redo, Removed the text that went, for assistive technology.
    virtual void AfterChange(const TChange& Change, bool Edit, const QString& Removed) = 0;
    // Shows the caret where it moved: its row in view when Reveal, its blink restarted; the
    // selection offered to other programs when Selects.
    virtual void AfterMove(bool Selects, bool Reveal) = 0;
    // Scrolls a page down, or up, as the scroll bar's page step does.
    virtual void ScrollPage(bool Down) = 0;

   protected:
    ~THost() = default;
  };

  TEditCommands(TDocument& Doc, const TBoundaries& Bounds, const TRowLayout& Layout,
                const TLaidRows& LaidRows, const TRowRenderer& Renderer, THost& Host)
      : Doc(Doc),
        Bounds(Bounds),
        Layout(Layout),
        LaidRows(LaidRows),
        Renderer(Renderer),
        Host(Host) {}

  // Replaces the selection by Text as a step of the kind Kind.
  void ReplaceSelection(TTextChunk Text, TEditKind Kind);
  void ReplaceSelection(TPartedText Text);
  // Replaces the selection by Text as the user's paste does.
  void InsertText(const QString& Text);
  // What a key of the key map does to the text and the caret (the view does the clipboard's and
  // the history's keys).
  void Perform(TKeyCommand Command);

  // Moves the caret to Pos, the anchor with it unless KeepAnchor.
  void MoveCaret(std::ptrdiff_t Pos, bool KeepAnchor);
  // Moves the caret to a place of a row. A place where the row wraps is the next row's start,
  // as a QTextLayout's line has it: the rich box's caret has no side to keep.
  void MoveCaretInRow(TRowRenderer::TPlace Place, bool KeepAnchor);
  // The row that shows the caret.
  std::ptrdiff_t CaretRow() const { return Layout.RowOf(Doc.Caret()); }

  // A press of the left button at Point: a third click (Third), a Shift+click (Extends) or a
  // plain click. True when it was a plain press in the selection, which a move may turn into a
  // drag of it; then nothing moved.
  bool Press(QPoint Point, bool Third, bool Extends);
  // A double click at Point selects the word there.
  void SelectWordAt(QPoint Point);
  // Extends the selection to Point, as a drag or a Shift+click does: by whole words or lines from
  // those a double or a triple click selected. Reveal scrolls the caret into view; a drag does
  // not, as in the rich box, whose rows scroll by steps of their own while the mouse is outside.
  void DragSelectTo(QPoint Point, bool Reveal = true);

  // Keeps the clicked word and line over Change, and the caret's place in its row is forgotten.
  void Changed(const TChange& Change);
  // Forgets where Up and Down keep the caret: a move that is not theirs.
  void ForgetPlace();
  // Forgets the word and the line that a double or a triple click selected.
  void ForgetClicks();

 private:
  void DeleteTo(std::ptrdiff_t Pos, TEditKind Kind);
  // Ctrl+K: from the anchor to the line's end.
  void DeleteToLineEnd();
  void MoveByKey(TKeyCommand Command);
  // A third click's selection: the line at Pos with its break.
  void SelectLineAt(std::ptrdiff_t Pos);
  void ExtendTo(QPoint Point);

  TDocument& Doc;
  const TBoundaries& Bounds;
  const TRowLayout& Layout;
  const TLaidRows& LaidRows;
  const TRowRenderer& Renderer;
  THost& Host;
  // Where Up and Down keep the caret, across rows shorter than it.
  std::int64_t PreferredX = -1;
  // Moves show the caret's row (DragSelectTo).
  bool Reveals = true;
  // The word that a double click selected and the line that a triple click did (start and end),
  // kept through keys and edits until a plain click.
  std::optional<std::pair<std::ptrdiff_t, std::ptrdiff_t>> ClickedWord;
  std::optional<std::pair<std::ptrdiff_t, std::ptrdiff_t>> ClickedLine;
};

}  // namespace Bincoder

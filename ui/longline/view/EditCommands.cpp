// The long-line view's editing: its keys, deletions and the selection of words and lines by the
// mouse, all by the rules of Qt's own text box.
#include "ui/longline/view/EditCommands.h"

#include <algorithm>
#include <cstdlib>

#include "ui/longline/Characters.h"
#include "ui/longline/view/ViewAccessible.h"

namespace Bincoder {

void TEditCommands::ReplaceSelection(TTextChunk Text, TEditKind Kind) {
  const QString Removed =
      TViewAccessible::Removing(Doc, std::make_pair(Doc.SelectionStart(), Doc.SelectionLength()));
  if (const std::optional<TChange> Change = Doc.ReplaceSelection(std::move(Text), Kind)) {
    Host.AfterChange(*Change, true, Removed);
  }
}

void TEditCommands::ReplaceSelection(TPartedText Text) {
  const QString Removed =
      TViewAccessible::Removing(Doc, std::make_pair(Doc.SelectionStart(), Doc.SelectionLength()));
  if (const std::optional<TChange> Change = Doc.ReplaceSelection(std::move(Text))) {
    Host.AfterChange(*Change, true, Removed);
  }
}

void TEditCommands::InsertText(const QString& Text) {
  ReplaceSelection(PastedChunk(Text.toStdU16String()), TEditKind::Other);
}

void TEditCommands::Perform(TKeyCommand Command) {
  const std::ptrdiff_t Caret = Doc.Caret();
  switch (Command.Action) {
    case TKeyAction::NewLine:
      return ReplaceSelection(std::string("\n"), TEditKind::Other);
    case TKeyAction::LineSeparator:
      // A character of the paragraph to the rich box, so it joins the typing around it.
      return ReplaceSelection(std::u16string(1, LineSeparatorChar), TEditKind::Typing);
    case TKeyAction::Backspace:
      // One code point back, as the rich box's Backspace takes it, but a cluster on.
      return DeleteTo(Bounds.PreviousCodePoint(Caret), TEditKind::Deleting);
    case TKeyAction::Delete:
      return DeleteTo(Bounds.NextCluster(Caret), TEditKind::Deleting);
    case TKeyAction::DeleteStartOfWord:
      return DeleteTo(Bounds.PreviousWord(Caret), TEditKind::Other);
    case TKeyAction::DeleteEndOfWord:
      return DeleteTo(Bounds.NextWord(Caret), TEditKind::Other);
    case TKeyAction::DeleteEndOfLine:
      return DeleteToLineEnd();
    default:
      return MoveByKey(Command);
  }
}

// Deletes from the caret to Pos, or the selection when there is one.
void TEditCommands::DeleteTo(std::ptrdiff_t Pos, TEditKind Kind) {
  // Up and Down go on from the caret's x after a deleting key, even one that deletes nothing.
  PreferredX = -1;
  if (Doc.SelectionLength() > 0) {
    ReplaceSelection(std::string(), TEditKind::Other);
    return;
  }
  const std::ptrdiff_t Caret = Doc.Caret();
  if (Pos == Caret) return;
  Doc.Place(Pos, Caret);
  try {
    ReplaceSelection(std::string(), Kind);
  } catch (...) {
    // Memory ran out: the text is as it was, and so is the caret.
    Doc.Place(Caret, Caret);
    throw;
  }
}

void TEditCommands::DeleteToLineEnd() {
  // As the rich box takes Ctrl+K: the caret goes to the line's end with the anchor kept, or just
  // before it one step right (back, right to left), and what lies between goes; so over a
  // selection from the anchor on, not the selection.
  PreferredX = -1;
  const std::ptrdiff_t Caret = Doc.Caret();
  const std::ptrdiff_t Anchor = Doc.Anchor();
  const std::ptrdiff_t End = Bounds.LineAround(Caret).second;
  const bool Back = LaidRows.DirectionAt(Caret) == Qt::RightToLeft;
  const std::ptrdiff_t To =
      End != Caret + 1 ? End : (Back ? Bounds.PreviousCluster(Caret) : Bounds.NextCluster(Caret));
  if (To == Anchor) {
    // Nothing between: the caret only goes there.
    if (To != Caret) MoveCaret(To, false);
    return;
  }
  Doc.Place(Anchor, To);
  try {
    ReplaceSelection(std::string(), TEditKind::Other);
  } catch (...) {
    // Memory ran out: the text is as it was, and so is the selection.
    Doc.Place(Anchor, Caret);
    throw;
  }
}

namespace {

// Left and Right step in the text's order, as the rich box's default move style has them: in a
// paragraph that runs right to left, Left goes on and Right back, words as characters.
TKeyAction InParagraphOrder(TKeyAction Action, Qt::LayoutDirection Direction) {
  if (Direction != Qt::RightToLeft) return Action;
  switch (Action) {
    case TKeyAction::NextChar:
      return TKeyAction::PreviousChar;
    case TKeyAction::PreviousChar:
      return TKeyAction::NextChar;
    case TKeyAction::NextWord:
      return TKeyAction::PreviousWord;
    case TKeyAction::PreviousWord:
      return TKeyAction::NextWord;
    default:
      return Action;
  }
}

}  // namespace

void TEditCommands::MoveByKey(TKeyCommand Command) {
  switch (Command.Action) {
    case TKeyAction::NextChar:
    case TKeyAction::PreviousChar:
    case TKeyAction::NextWord:
    case TKeyAction::PreviousWord:
      // The paragraph of the caret decides; at a line break, the one that it ends.
      Command.Action = InParagraphOrder(Command.Action, LaidRows.DirectionAt(Doc.Caret()));
      break;
    default:
      break;
  }
  const bool Keep = Command.KeepAnchor;
  const std::ptrdiff_t Caret = Doc.Caret();
  const std::ptrdiff_t Row = CaretRow();
  const auto Vertical = [&](std::ptrdiff_t Rows, bool Page) {
    if (PreferredX < 0) PreferredX = Renderer.XInRow(Row, Caret);
    const std::int64_t X = PreferredX;
    const std::ptrdiff_t Last = Layout.RowCount() - 1;
    const std::ptrdiff_t Target = Row + Rows;
    if (!Page && (Target < 0 || Target > Last)) {
      // Past the first or the last row a line step stays, unless it selects: then it goes to
      // the text's edge, whose x the caret takes for the next line step, as the rich box's does.
      if (Keep) MoveCaret(Target < 0 ? 0 : Doc.Size(), Keep);
      return;
    }
    // A page goes on by rows as far as a line step more could go, then scrolls a page with the
    // caret; short of that it stops on the first or the last row, unscrolled.
    if (Page && Target - Rows / std::abs(Rows) >= 0 && Target + Rows / std::abs(Rows) <= Last) {
      Host.ScrollPage(Rows > 0);
    }
    const std::ptrdiff_t To = std::clamp<std::ptrdiff_t>(Target, 0, Last);
    if (To == Row) return;
    MoveCaretInRow({To, Renderer.PositionInRow(To, X)}, Keep);
    PreferredX = X;
  };
  const std::ptrdiff_t Page = Renderer.PageRows();
  const bool Collapses = !Keep && Doc.SelectionLength() > 0;
  switch (Command.Action) {
    case TKeyAction::NextChar:
      return MoveCaret(
          Collapses ? Doc.SelectionStart() + Doc.SelectionLength() : Bounds.NextCluster(Caret),
          Keep);
    case TKeyAction::PreviousChar:
      return MoveCaret(Collapses ? Doc.SelectionStart() : Bounds.PreviousCluster(Caret), Keep);
    case TKeyAction::NextWord:
      return MoveCaret(Bounds.NextWord(Caret), Keep);
    case TKeyAction::PreviousWord:
      return MoveCaret(Bounds.PreviousWord(Caret), Keep);
    case TKeyAction::StartOfLine:
      return MoveCaret(Layout.RowStart(Row), Keep);
    case TKeyAction::EndOfLine:
      // At the end of a row that wraps without a blank the caret is shown at the next row's
      // start, as QTextCursor's end of line leaves it.
      return MoveCaret(Renderer.CaretEnd(Row), Keep);
    case TKeyAction::StartOfDocument:
      return MoveCaret(0, Keep);
    case TKeyAction::EndOfDocument:
      return MoveCaret(Doc.Size(), Keep);
    case TKeyAction::NextLine:
      return Vertical(1, false);
    case TKeyAction::PreviousLine:
      return Vertical(-1, false);
    case TKeyAction::NextPage:
      return Vertical(Page, true);
    case TKeyAction::PreviousPage:
      return Vertical(-Page, true);
    default:
      return;
  }
}

void TEditCommands::MoveCaret(std::ptrdiff_t Pos, bool KeepAnchor) {
  Doc.Place(KeepAnchor ? Doc.Anchor() : Pos, Pos);
  // Up and Down set it again after the move; any other move starts from the caret's new place.
  PreferredX = -1;
  Host.AfterMove(KeepAnchor, Reveals);
}

void TEditCommands::MoveCaretInRow(TRowRenderer::TPlace Place, bool KeepAnchor) {
  MoveCaret(Place.Pos, KeepAnchor);
}

bool TEditCommands::Press(QPoint Point, bool Third, bool Extends) {
  PreferredX = -1;
  if (Third) {
    SelectLineAt(Doc.Caret());
    return false;
  }
  if (Extends) {
    DragSelectTo(Point);
    return false;
  }
  // As the rich box decides it: the place that the press puts the caret at is within the
  // selection, its edges too, and the press is on a glyph.
  const std::ptrdiff_t Pos = Renderer.PlaceAt(Point).Pos;
  if (Doc.SelectionLength() > 0 && Pos >= Doc.SelectionStart() &&
      Pos <= Doc.SelectionStart() + Doc.SelectionLength() && Renderer.OnText(Point)) {
    return true;
  }
  ForgetClicks();
  MoveCaretInRow(Renderer.PlaceAt(Point), false);
  return false;
}

void TEditCommands::ForgetPlace() {
  PreferredX = -1;
}

void TEditCommands::ForgetClicks() {
  ClickedWord.reset();
  ClickedLine.reset();
}

void TEditCommands::SelectWordAt(QPoint Point) {
  const auto [Start, End] = Bounds.WordAt(Renderer.PlaceAt(Point).Pos);
  Doc.Place(Start, Start);
  MoveCaret(End, true);
  ClickedWord.reset();
  if (Start < End) ClickedWord = std::make_pair(Start, End);
}

void TEditCommands::SelectLineAt(std::ptrdiff_t Pos) {
  // The line with its break, as the rich box's third click takes it.
  const auto [Start, End] = Bounds.LineAround(Pos);
  const std::ptrdiff_t Last = End < Doc.Size() ? End + 1 : End;
  Doc.Place(Start, Start);
  MoveCaret(Last, true);
  ClickedLine.reset();
  if (Start < Last) ClickedLine = std::make_pair(Start, Last);
}

void TEditCommands::DragSelectTo(QPoint Point, bool Reveal) {
  struct TRestore {
    bool& Flag;
    ~TRestore() { Flag = true; }
  } Restore{Reveals};
  Reveals = Reveal;
  ExtendTo(Point);
}

void TEditCommands::ExtendTo(QPoint Point) {
  const TRowRenderer::TPlace Place = Renderer.PlaceAt(Point);
  if (ClickedLine) {
    // After a triple click, by whole lines from the line first selected.
    const auto [First, Last] = *ClickedLine;
    const auto [Start, End] = Bounds.LineAround(Place.Pos);
    const bool Before = Place.Pos < First;
    const bool After = Place.Pos > Last;
    Doc.Place(Before ? Last : First, Before ? Last : First);
    return MoveCaret(Before ? Start : (After ? (End < Doc.Size() ? End + 1 : End) : Last), true);
  }
  if (!ClickedWord) return MoveCaretInRow(Place, true);
  // After a double click, by whole words from the word first selected.
  const auto [First, Last] = *ClickedWord;
  if (Place.Pos >= First && Place.Pos <= Last) {
    Doc.Place(First, First);
    return MoveCaret(Last, true);
  }
  // At a line's start the rich box finds no word to go to.
  if (Place.Pos == 0 || Doc.Store().At(Place.Pos - 1) == u'\n') return;
  const auto [Start, End] = Bounds.WordAt(Place.Pos);
  // Only within a row: a word wrapped over two rows is not reached by x.
  const std::ptrdiff_t Row = Layout.RowOf(Start);
  if (Start == End || Row != Layout.RowOf(End)) return;
  // Nothing beside the word, past a line's end; else the side of the word nearer to the pointer.
  const std::int64_t X = std::int64_t(Point.x() - TRowRenderer::Margin) * 64;
  const std::int64_t StartX = Renderer.XInRow(Row, Start);
  const std::int64_t EndX = Renderer.XInRow(Row, End);
  if (X < StartX || X > EndX) return;
  Doc.Place(Place.Pos < First ? Last : First, Place.Pos < First ? Last : First);
  MoveCaret(X - StartX < EndX - X ? Start : End, true);
}

namespace {

// A place moved over an edit as a QTextCursor moves: back to the edit's start when its
// characters go, on past text put in at it or before it.
std::ptrdiff_t Shifted(std::ptrdiff_t Pos, const TChange& Change) {
  if (Pos > Change.Pos) Pos = std::max(Change.Pos, Pos - Change.Removed);
  return Pos >= Change.Pos ? Pos + Change.Inserted : Pos;
}

}  // namespace

void TEditCommands::Changed(const TChange& Change) {
  for (auto* Kept : {&ClickedWord, &ClickedLine}) {
    if (!*Kept) continue;
    const std::ptrdiff_t Start = Shifted((*Kept)->first, Change);
    const std::ptrdiff_t End = Shifted((*Kept)->second, Change);
    // Once empty, or with the whole text gone, it is forgotten.
    if (Change.Whole || Start >= End) {
      Kept->reset();
    } else {
      **Kept = std::make_pair(Start, End);
    }
  }
  PreferredX = -1;
}

}  // namespace Bincoder

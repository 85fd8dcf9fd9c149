/*
 * Two editors stand in for one text box: a rich text box for ordinary text and a plain view for
 * text with a very long line. The history is a row of segments, rich and long by turns, with
 * Current marking the shown one. An edit, paste or replacement that needs the other editor opens a
 * new segment; undo and redo walk through the shown editor's own steps and cross into the
 * neighbouring segment at its ends. Moving is set during a switch, so that the signals the switch
 * itself causes are not taken for user edits.
 */
#include "ui/longline/BoxSwitch.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

namespace Bincoder {

namespace {

bool IsBreak(char16_t Char) {
  return Char == u'\n' || Char == u'\r' || Char == 0x2028 || Char == 0x2029;
}

// The lengths of the first and the last line of Text and of the longest one.
struct TLines {
  std::ptrdiff_t First = 0;
  std::ptrdiff_t Last = 0;
  std::ptrdiff_t Longest = 0;
  // False when the text is one line; First, Last and Longest then all hold its whole length.
  bool Broken = false;
};

// Counts one run of characters per line and closes it at each break, CR LF counting as one.
// "ab\r\ncde" gives First 2, Last 3 and Longest 3; a text that ends in a break has Last 0.
template <class TChar>
TLines LinesOf(std::basic_string_view<TChar> Text) {
  TLines Lines;
  std::ptrdiff_t Run = 0;
  for (std::size_t Index = 0; Index < Text.size(); ++Index) {
    // Goes through the unsigned type, or a negative char would be sign-extended: byte 0xE9 must
    // become 0x00E9, not 0xFFE9.
    const auto Char = char16_t(std::make_unsigned_t<TChar>(Text[Index]));
    if (!IsBreak(Char)) {
      ++Run;
      continue;
    }
    if (!Lines.Broken) Lines.First = Run;
    Lines.Broken = true;
    Lines.Longest = std::max(Lines.Longest, Run);
    Run = 0;
    if (Char == u'\r' && Index + 1 < Text.size() && Text[Index + 1] == TChar('\n')) ++Index;
  }
  if (!Lines.Broken) Lines.First = Run;
  Lines.Last = Run;
  Lines.Longest = std::max(Lines.Longest, Run);
  return Lines;
}

std::u16string Utf16Of(const QString& Text) {
  return std::u16string(reinterpret_cast<const char16_t*>(Text.utf16()), Text.size());
}

}  // namespace

std::ptrdiff_t LongestLineOf(std::u16string_view Text) {
  return LinesOf(Text).Longest;
}

TRichBox::TRichBox(QWidget* Parent) : QTextEdit(Parent) {}

// Works out the longest line the paste would leave before the document is touched. Past the limit
// it only emits LongPaste and inserts nothing, so the receiver must do the whole paste.
void TRichBox::insertFromMimeData(const QMimeData* Source) {
  if (Source != nullptr && Source->hasText()) {
    const QString Text = Source->text();
    const TLines Lines = LinesOf(std::u16string_view(
        reinterpret_cast<const char16_t*>(Text.utf16()), std::size_t(Text.size())));
    const QTextCursor Cursor = textCursor();
    const QTextBlock First = document()->findBlock(Cursor.selectionStart());
    const QTextBlock Last = document()->findBlock(Cursor.selectionEnd());
    const std::ptrdiff_t Before = Cursor.selectionStart() - First.position();
    // A block's length counts its closing separator, hence the less one.
    const std::ptrdiff_t After = Last.position() + Last.length() - 1 - Cursor.selectionEnd();
    // The first pasted line joins what stands before the selection, the last one what follows it.
    // With Before 4, After 3 and "ab\ncdef" pasted, the lines are 6 and 7 long, so Joined is 7;
    // "abc" without a break gives 4 + 3 + 3 = 10.
    const std::ptrdiff_t Joined =
        Lines.Broken ? std::max({Before + Lines.First, Lines.Longest, Lines.Last + After})
                     : Before + Lines.First + After;
    // Laying such a line out as rich text takes seconds, so it never gets here.
    if (Joined > LongLine) {
      emit LongPaste(Text);
      return;
    }
  }
  QTextEdit::insertFromMimeData(Source);
}

// The box must not undo by itself: its document knows nothing of the segments, so the keys become
// requests that TBoxSwitch answers.
void TRichBox::keyPressEvent(QKeyEvent* Event) {
  if (Event->matches(QKeySequence::Undo)) {
    emit UndoRequested();
  } else if (Event->matches(QKeySequence::Redo)) {
    emit RedoRequested();
  } else {
    QTextEdit::keyPressEvent(Event);
    return;
  }
  Event->accept();
}

void TRichBox::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu* Menu = createStandardContextMenu(Event->pos());
  for (QAction* Action : Menu->actions()) {
    if (Action->objectName() == QLatin1String("edit-undo")) {
      // The standard action is wired to the document's own undo; left connected, it would run
      // beside the request and undo twice.
      disconnect(Action, &QAction::triggered, nullptr, nullptr);
      connect(Action, &QAction::triggered, this, &TRichBox::UndoRequested);
    } else if (Action->objectName() == QLatin1String("edit-redo")) {
      disconnect(Action, &QAction::triggered, nullptr, nullptr);
      connect(Action, &QAction::triggered, this, &TRichBox::RedoRequested);
    }
  }
  Menu->exec(Event->globalPos());
  delete Menu;
}

TBoxSwitch::TBoxSwitch(TRichBox& Rich, TReplaceRich ReplaceRich)
    : QObject(&Rich), RichBox(Rich), ReplaceRich(std::move(ReplaceRich)) {
  // A sibling of the rich box, so that both share one coordinate system and geometry can be copied
  // between them.
  LongView = new TLongLineView(RichBox.parentWidget());
  LongView->setObjectName(RichBox.objectName() + QStringLiteral("Long"));
  LongView->hide();
  QWidget::setTabOrder(&RichBox, LongView);
  RichBox.LongLine = LongLine;

  connect(&RichBox, &TRichBox::LongPaste, this, &TBoxSwitch::LongPaste);
  connect(&RichBox, &TRichBox::UndoRequested, this, &TBoxSwitch::Undo);
  connect(&RichBox, &TRichBox::RedoRequested, this, &TBoxSwitch::Redo);
  connect(RichBox.document(), &QTextDocument::contentsChange, this, &TBoxSwitch::RichChanged);
  // A new undo command outside a switch is a fresh edit, which makes the segments above
  // unreachable. Undo and redo add no command and so keep them.
  connect(RichBox.document(), &QTextDocument::undoCommandAdded, this, [this] {
    if (!Moving) DropAbove();
  });
  connect(LongView, &TLongLineView::TextChanged, this, &TBoxSwitch::LongChanged);
  connect(LongView, &TLongLineView::HistoryBranched, this, [this] {
    if (!Moving) DropAbove();
  });
  connect(LongView, &TLongLineView::UndoPastFirst, this, &TBoxSwitch::Back);
  connect(LongView, &TLongLineView::RedoPastLast, this, &TBoxSwitch::Forward);
}

TBoxSwitch::~TBoxSwitch() = default;

bool TBoxSwitch::IsLong() const {
  return Segments[Current].Long;
}

QWidget& TBoxSwitch::Shown() {
  if (IsLong()) return *LongView;
  return RichBox;
}

void TBoxSwitch::Show(bool Long) {
  QWidget& From = Long ? static_cast<QWidget&>(RichBox) : *LongView;
  QWidget& To = Long ? static_cast<QWidget&>(*LongView) : RichBox;
  if (Long) {
    // The view takes the box's place and looks, so that the switch does not show.
    LongView->setGeometry(RichBox.geometry());
    LongView->setFont(RichBox.font());
    LongView->setPalette(RichBox.palette());
    LongView->setFrameStyle(RichBox.frameStyle());
  } else {
    RichBox.setGeometry(LongView->geometry());
  }
  // Read before From is hidden, since hiding a widget takes its focus away.
  const bool HadFocus = From.hasFocus();
  if (!From.isHidden()) To.show();
  if (HadFocus) To.setFocus();
  From.hide();
  emit Switched(Long);
}

void TBoxSwitch::DropAbove() {
  if (Current + 1 >= Segments.size()) return;
  Segments.resize(Current + 1);
  // Redo in the document now leads only into dropped segments.
  if (IsLong()) RichBox.document()->clearUndoRedoStacks(QTextDocument::RedoStack);
}

// Records what a later return needs: the long view's state is moved out into the segment, while
// the rich document stays in place and only its undo depth is noted.
void TBoxSwitch::Leave() {
  TSegment& Segment = Segments[Current];
  if (Segment.Long) {
    Segment.Stash = LongView->TakeState();
  } else {
    Segment.Exit = RichBox.document()->availableUndoSteps();
  }
}

// Leaves the current segment, lets Fill load the other editor, and only then drops the segments
// above and appends the new one. ByEdit says that the last step of the segment being left is the
// edit that forced the switch.
void TBoxSwitch::Open(bool Long, bool ByEdit, const std::function<void()>& Fill) {
  Moving = true;
  // Room for the new segment first: past Fill nothing may fail.
  if (Segments.size() == Segments.capacity()) Segments.reserve(2 * Segments.size());
  Leave();
  try {
    Fill();
  } catch (...) {
    // Nothing has moved yet but the view that was left: it takes its state back.
    Return();
    throw;
  }
  DropAbove();
  // A paste or replacement that goes to the long view leaves the document unedited, so its old
  // redo steps are still there and must go with the abandoned branch.
  if (!IsLong()) RichBox.document()->clearUndoRedoStacks(QTextDocument::RedoStack);
  Segments.push_back(TSegment{Long, ByEdit, 0, 0, std::nullopt});
  Current = Segments.size() - 1;
  // Taken after Fill, so the steps of the replacement lie at or below Base, and Undo leaves the
  // segment there instead of undoing them.
  if (!Long) Segments[Current].Base = RichBox.document()->availableUndoSteps();
  Show(Long);
  Moving = false;
}

void TBoxSwitch::Return() {
  TSegment& Segment = Segments[Current];
  if (Segment.Long) {
    LongView->RestoreState(std::move(*Segment.Stash));
    Segment.Stash.reset();
  } else {
    // The long-line view holds nothing while rich text is shown.
    LongView->TakeState();
  }
  Moving = false;
}

void TBoxSwitch::Back() {
  if (Current == 0) return;
  Moving = true;
  // Belongs to the segment being left, so it is read before Current moves.
  const bool ByEdit = Segments[Current].ByEdit;
  Leave();
  --Current;
  TSegment& Segment = Segments[Current];
  if (Segment.Long) {
    LongView->RestoreState(std::move(*Segment.Stash));
    Segment.Stash.reset();
    if (ByEdit) {
      try {
        LongView->Undo();
      } catch (...) {
        // The undo changed nothing: go back to the segment that was shown.
        Segment.Stash = LongView->TakeState();
        ++Current;
        Return();
        throw;
      }
    }
  } else {
    QTextDocument& Document = *RichBox.document();
    // The document may still hold steps of a later rich segment. With Exit 5 and a depth of 8, it
    // undoes until the depth is 5 or less.
    while (Document.availableUndoSteps() > Segment.Exit && Document.isUndoAvailable()) {
      RichBox.undo();
    }
    // One undo takes back both the switch and the edit behind it; otherwise the too long line
    // would be shown as rich text.
    if (ByEdit) RichBox.undo();
  }
  Show(Segment.Long);
  Moving = false;
}

void TBoxSwitch::Forward() {
  if (Current + 1 >= Segments.size()) return;
  Moving = true;
  Leave();
  ++Current;
  TSegment& Segment = Segments[Current];
  if (Segment.Long) {
    LongView->RestoreState(std::move(*Segment.Stash));
    Segment.Stash.reset();
  } else {
    QTextDocument& Document = *RichBox.document();
    // Brings back the replacement that opened this segment, which Back may have undone on its way
    // to an earlier one.
    while (Document.availableUndoSteps() < Segment.Base && Document.isRedoAvailable()) {
      RichBox.redo();
    }
  }
  Show(Segment.Long);
  Moving = false;
}

void TBoxSwitch::Undo() {
  if (IsLong()) {
    LongView->Undo();
  } else if (Current > 0 && RichBox.document()->availableUndoSteps() <= Segments[Current].Base) {
    Back();
  } else {
    RichBox.undo();
  }
}

void TBoxSwitch::Redo() {
  if (IsLong()) {
    LongView->Redo();
  } else if (Current + 1 < Segments.size() &&
             RichBox.document()->availableUndoSteps() >= Segments[Current].Exit) {
    Forward();
  } else {
    RichBox.redo();
  }
}

void TBoxSwitch::RichChanged(int From, int, int Added) {
  if (Moving || IsLong() || RichCheckQueued) return;
  const QTextDocument& Document = *RichBox.document();
  // Visits just the blocks that the change touched; the less one again leaves out the separator.
  for (QTextBlock Block = Document.findBlock(From);
       Block.isValid() && Block.position() <= From + Added; Block = Block.next()) {
    if (Block.length() - 1 > LongLine) {
      // Not inside the document's own change: switch once the edit is over.
      RichCheckQueued = true;
      QTimer::singleShot(0, this, &TBoxSwitch::CheckRich);
      return;
    }
  }
}

void TBoxSwitch::CheckRich() {
  RichCheckQueued = false;
  if (IsLong()) return;
  // Redoing the edit that Back took away makes the line too long again. The segment it led to
  // still exists, so it is entered with its history rather than opened anew.
  if (Current + 1 < Segments.size() && Segments[Current + 1].ByEdit) {
    Forward();
    return;
  }
  QString Raw = RichBox.document()->toRawText();
  const int Caret = RichBox.textCursor().position();
  Open(true, true, [&] {
    // The frame marks in the raw text become breaks one for one, so Caret still points to the same
    // place.
    LongView->SetPlainText(Raw.replace(QChar(0xFDD0), u'\n').replace(QChar(0xFDD1), u'\n'));
    LongView->SetSelection(Caret, 0);
  });
}

void TBoxSwitch::LongChanged() {
  if (Moving || !IsLong() || LongView->Length() >= ShortText) return;
  QTimer::singleShot(0, this, [this] {
    // Tested again because the state may have changed since: two quick edits queue two calls, and
    // once the first has switched, the second must do nothing.
    if (Moving || !IsLong() || LongView->Length() >= ShortText) return;
    if (Current + 1 < Segments.size() && Segments[Current + 1].ByEdit) {
      Forward();
      return;
    }
    const QString Text = QString::fromStdU16String(LongView->Utf16TextCrLf());
    const std::ptrdiff_t Caret = LongView->CaretPosition();
    Open(false, true, [&] {
      ReplaceRich(RichBox, Text);
      QTextCursor Cursor = RichBox.textCursor();
      Cursor.setPosition(int(Caret));
      RichBox.setTextCursor(Cursor);
    });
  });
}

void TBoxSwitch::LongPaste(const QString& Pasted) {
  QString Raw = RichBox.document()->toRawText();
  Raw.replace(QChar(0xFDD0), u'\n').replace(QChar(0xFDD1), u'\n');
  const QTextCursor Cursor = RichBox.textCursor();
  std::u16string Piece = Utf16Of(Pasted);
  // Done before Caret is computed, since it can change the length. A selection from 3 to 5 and a
  // piece of 10 units after this put the caret at 13.
  NormaliseBreaks(Piece);
  std::u16string Text = Utf16Of(Raw.left(Cursor.selectionStart()));
  const std::ptrdiff_t Caret = std::ptrdiff_t(Text.size() + Piece.size());
  Text += Piece;
  Piece = std::u16string();
  Text += Utf16Of(Raw.mid(Cursor.selectionEnd()));
  Raw = QString();
  // ByEdit is false because the document never received the paste, so Back has no edit to undo
  // there.
  Open(true, false, [&] {
    LongView->SetText(std::move(Text));
    LongView->SetSelection(Caret, 0);
  });
}

void TBoxSwitch::Replace(std::u16string Text) {
  const bool NeedsLong = LinesOf(std::u16string_view(Text)).Longest > LongLine;
  if (IsLong()) {
    // An equal text returns early and adds no undo step.
    if (LongView->Equals(std::u16string_view(Text))) return;
    if (NeedsLong) {
      LongView->ReplaceAll(std::move(Text));
    } else {
      Open(false, false, [&] { ReplaceRich(RichBox, QString::fromStdU16String(Text)); });
    }
  } else if (NeedsLong) {
    Open(true, false, [&] { LongView->SetText(std::move(Text)); });
  } else {
    ReplaceRich(RichBox, QString::fromStdU16String(Text));
  }
}

void TBoxSwitch::ReplaceAscii(std::string Text) {
  const bool NeedsLong = LinesOf(std::string_view(Text)).Longest > LongLine;
  if (IsLong()) {
    if (LongView->Equals(std::string_view(Text))) return;
    if (NeedsLong) {
      LongView->ReplaceAll(std::move(Text));
    } else {
      // Latin-1 turns each byte into one UTF-16 unit, which is exact for ASCII.
      Open(false, false, [&] { ReplaceRich(RichBox, QString::fromLatin1(Text)); });
    }
  } else if (NeedsLong) {
    Open(true, false, [&] { LongView->SetText(std::move(Text)); });
  } else {
    ReplaceRich(RichBox, QString::fromLatin1(Text));
  }
}

void TBoxSwitch::Select(std::ptrdiff_t Start, std::ptrdiff_t Length) {
  if (IsLong()) {
    LongView->SetSelection(Start, Length);
    return;
  }
  QTextCursor Cursor(RichBox.document());
  Cursor.setPosition(int(Start));
  // The anchor stays at Start and the caret ends behind the selection: Start 7 and Length 1 select
  // the character between positions 7 and 8.
  Cursor.setPosition(int(Start + Length), QTextCursor::KeepAnchor);
  RichBox.setTextCursor(Cursor);
  RichBox.ensureCursorVisible();
}

}  // namespace Bincoder

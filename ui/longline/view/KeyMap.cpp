/*
 * Decides what a key press means to the long-line view: an editing command, text to type, or a key
 * that a shortcut of the window may have. The functions keep no state and read only the event and
 * two constant tables. ClaimsKey is asked first, while Qt still offers the key to shortcuts. When
 * the press itself arrives, CommandOf is tried before TypesText, so a key with a binding does not
 * type its text.
 */
#include "ui/longline/view/KeyMap.h"

#include <QKeySequence>
#include <algorithm>
#include <iterator>

namespace Bincoder {

namespace {

// A row that names only an action leaves KeepAnchor false, a plain move or edit; the Select rows
// pass true for the same action.
struct TBinding {
  QKeySequence::StandardKey Key;
  TKeyCommand Command;
};

// In the order that the rich box tries them, for a key that two bindings share.
constexpr TBinding Bindings[] = {
    {QKeySequence::SelectAll, {TKeyAction::SelectAll}},
    {QKeySequence::Copy, {TKeyAction::Copy}},
    {QKeySequence::MoveToNextChar, {TKeyAction::NextChar}},
    {QKeySequence::SelectNextChar, {TKeyAction::NextChar, true}},
    {QKeySequence::MoveToPreviousChar, {TKeyAction::PreviousChar}},
    {QKeySequence::SelectPreviousChar, {TKeyAction::PreviousChar, true}},
    {QKeySequence::MoveToNextWord, {TKeyAction::NextWord}},
    {QKeySequence::SelectNextWord, {TKeyAction::NextWord, true}},
    {QKeySequence::MoveToPreviousWord, {TKeyAction::PreviousWord}},
    {QKeySequence::SelectPreviousWord, {TKeyAction::PreviousWord, true}},
    {QKeySequence::MoveToStartOfLine, {TKeyAction::StartOfLine}},
    {QKeySequence::SelectStartOfLine, {TKeyAction::StartOfLine, true}},
    {QKeySequence::MoveToEndOfLine, {TKeyAction::EndOfLine}},
    {QKeySequence::SelectEndOfLine, {TKeyAction::EndOfLine, true}},
    {QKeySequence::MoveToStartOfDocument, {TKeyAction::StartOfDocument}},
    {QKeySequence::SelectStartOfDocument, {TKeyAction::StartOfDocument, true}},
    {QKeySequence::MoveToEndOfDocument, {TKeyAction::EndOfDocument}},
    {QKeySequence::SelectEndOfDocument, {TKeyAction::EndOfDocument, true}},
    {QKeySequence::MoveToNextLine, {TKeyAction::NextLine}},
    {QKeySequence::SelectNextLine, {TKeyAction::NextLine, true}},
    {QKeySequence::MoveToPreviousLine, {TKeyAction::PreviousLine}},
    {QKeySequence::SelectPreviousLine, {TKeyAction::PreviousLine, true}},
    {QKeySequence::MoveToNextPage, {TKeyAction::NextPage}},
    {QKeySequence::SelectNextPage, {TKeyAction::NextPage, true}},
    {QKeySequence::MoveToPreviousPage, {TKeyAction::PreviousPage}},
    {QKeySequence::SelectPreviousPage, {TKeyAction::PreviousPage, true}},
    {QKeySequence::InsertParagraphSeparator, {TKeyAction::NewLine}},
    {QKeySequence::InsertLineSeparator, {TKeyAction::LineSeparator}},
    {QKeySequence::Undo, {TKeyAction::Undo}},
    {QKeySequence::Redo, {TKeyAction::Redo}},
    {QKeySequence::Cut, {TKeyAction::Cut}},
    {QKeySequence::Paste, {TKeyAction::Paste}},
    {QKeySequence::Delete, {TKeyAction::Delete}},
    {QKeySequence::DeleteEndOfWord, {TKeyAction::DeleteEndOfWord}},
    {QKeySequence::DeleteStartOfWord, {TKeyAction::DeleteStartOfWord}},
    {QKeySequence::DeleteEndOfLine, {TKeyAction::DeleteEndOfLine}},
};

// Where the rich box takes Backspace: after the moves, before the other edits.
constexpr std::size_t BackspaceAt = 26;
// BackspaceAt is an index into the table, so a row added or removed above this one shifts it; the
// build then stops until the number follows.
static_assert(Bindings[BackspaceAt].Key == QKeySequence::InsertParagraphSeparator);

// Ctrl+Backspace fails here and goes on to the later rows, where DeleteStartOfWord can match it.
bool IsBackspace(const QKeyEvent& Event) {
  // With Shift or without, as the rich box takes it; any other modifier is not Backspace.
  return Event.key() == Qt::Key_Backspace && !(Event.modifiers() & ~Qt::ShiftModifier);
}

}  // namespace

// The first row that matches wins. Where the platform binds Ctrl+Shift+Right to SelectNextWord,
// the answer is NextWord with KeepAnchor true.
std::optional<TKeyCommand> CommandOf(const QKeyEvent& Event) {
  for (std::size_t Index = 0; Index < std::size(Bindings); ++Index) {
    // Tested inside the loop, not ahead of it, so that rows 0 to 25 have their chance at the key
    // first.
    if (Index == BackspaceAt && IsBackspace(Event)) return TKeyCommand{TKeyAction::Backspace};
    if (!Event.matches(Bindings[Index].Key)) continue;
    // Reached only where the platform binds Ctrl+Shift+Insert to Paste; the other Paste keys keep
    // the row's own command.
    if (Bindings[Index].Key == QKeySequence::Paste && Event.key() == Qt::Key_Insert &&
        Event.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
      return TKeyCommand{TKeyAction::PasteSelection};
    }
    return Bindings[Index].Command;
  }
  // No binding: the caller goes on to ask TypesText.
  return std::nullopt;
}

bool TypesText(const QKeyEvent& Event) {
  const QString Text = Event.text();
  // Keys such as a bare Shift carry no text, and front() needs at least one character.
  if (Text.isEmpty()) return false;
  const QChar First = Text.front();
  // Joiners and marks of direction are typed with Ctrl+Shift on some systems.
  if (First.category() == QChar::Other_Format) return true;
  const Qt::KeyboardModifiers Modifiers = Event.modifiers();
  // Compared for equality, so Ctrl+Alt, as AltGr arrives on some systems, is not refused and its
  // characters are typed.
  if (Modifiers == Qt::ControlModifier || Modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
    return false;
  }
  // Half of a surrogate pair is not printable alone: U+1F600 comes as D83D DE00 and passes only by
  // the last test. Control characters, such as Escape's U+001B, fail all three.
  return First.isPrint() || First.category() == QChar::Other_PrivateUse ||
         (First.isHighSurrogate() && Text.size() > 1 && Text.at(1).isLowSurrogate());
}

// The keys that Qt's own text box takes before the window's shortcuts: plain and shifted keys of
// text and the editing keys, and these bindings. Any other, the page keys, Ctrl+Backspace or
// Shift+Insert among them, a shortcut of the window takes first, in both boxes.
constexpr QKeySequence::StandardKey ClaimedBindings[] = {
    QKeySequence::Copy,
    QKeySequence::Paste,
    QKeySequence::Cut,
    QKeySequence::Redo,
    QKeySequence::Undo,
    QKeySequence::MoveToNextWord,
    QKeySequence::MoveToPreviousWord,
    QKeySequence::MoveToStartOfDocument,
    QKeySequence::MoveToEndOfDocument,
    QKeySequence::SelectNextWord,
    QKeySequence::SelectPreviousWord,
    QKeySequence::SelectStartOfLine,
    QKeySequence::SelectEndOfLine,
    QKeySequence::SelectStartOfBlock,
    QKeySequence::SelectEndOfBlock,
    QKeySequence::SelectStartOfDocument,
    QKeySequence::SelectEndOfDocument,
    QKeySequence::SelectAll,
};

bool ClaimsKey(const QKeyEvent& Event) {
  const Qt::KeyboardModifiers Modifiers = Event.modifiers();
  // Each path of the switch returns, so a plain or shifted key never reaches the table below.
  if (Modifiers == Qt::NoModifier || Modifiers == Qt::ShiftModifier ||
      Modifiers == Qt::KeypadModifier) {
    switch (Event.key()) {
      // These keys have codes above Key_Escape, so the range test of the default case would miss
      // them.
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Delete:
      case Qt::Key_Home:
      case Qt::Key_End:
      case Qt::Key_Backspace:
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Tab:
        return true;
      default:
        // Below Key_Escape (0x01000000) a key's code is that of its character, as 0x41 for A;
        // function and page keys lie above it.
        return Event.key() < Qt::Key_Escape;
    }
  }
  // Only whether some binding matches counts here, so the order of this table is free, unlike that
  // of Bindings.
  return std::any_of(std::begin(ClaimedBindings), std::end(ClaimedBindings),
                     [&](QKeySequence::StandardKey Key) { return Event.matches(Key); });
}

}  // namespace Bincoder

#pragma once

#include <QKeyEvent>
#include <optional>

namespace Bincoder {

// What a key does in the long-line view: the editing keys of Qt's own text box, found by Qt's
// key bindings (QKeySequence::StandardKey) of the platform.
enum class TKeyAction {
  SelectAll,
  Copy,
  NextChar,
  PreviousChar,
  NextWord,
  PreviousWord,
  StartOfLine,
  EndOfLine,
  StartOfDocument,
  EndOfDocument,
  NextLine,
  PreviousLine,
  NextPage,
  PreviousPage,
  Backspace,
  NewLine,
  // Shift+Return: U+2028, a break between rows inside the paragraph.
  LineSeparator,
  Undo,
  Redo,
  Cut,
  Paste,
  // Ctrl+Shift+Insert, the paste of the primary selection where there is one.
  PasteSelection,
  Delete,
  DeleteEndOfWord,
  DeleteStartOfWord,
  DeleteEndOfLine,
};

struct TKeyCommand {
  TKeyAction Action;
  // A move that takes the selection along.
  bool KeepAnchor = false;
};

// The command of a key press, if it is one of the box's keys.
std::optional<TKeyCommand> CommandOf(const QKeyEvent& Event);
// True when the key press types its text, as the rich box takes it: printable characters,
// surrogate pairs, private use and format characters (joiners, marks of direction, the soft
// hyphen); not with Ctrl, save format characters.
bool TypesText(const QKeyEvent& Event);
// True when the key belongs to the box rather than to a shortcut of the window around it.
bool ClaimsKey(const QKeyEvent& Event);

}  // namespace Bincoder

#pragma once

#include <QObject>
#include <QTextEdit>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/longline/Characters.h"
#include "ui/longline/LongLineView.h"
#include "ui/longline/selection/SelectionRead.h"

namespace Bincoder {

class TBox;

// The rich text box of the main window. Its undo, redo and context menu go to the box's one
// history, a paste that would make a line too long for rich text goes to the long-line view
// without being laid out, and a paste or a drop without text (see CarriesText) changes nothing.
class TRichBox : public QTextEdit {
  Q_OBJECT

 public:
  explicit TRichBox(QWidget* Parent = nullptr);

 protected:
  bool canInsertFromMimeData(const QMimeData* Source) const override;
  void insertFromMimeData(const QMimeData* Source) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void inputMethodEvent(QInputMethodEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;

 private:
  // Pastes Mode's selection: another program's read while the window goes on (PasteReader),
  // this program's own through Qt.
  void PasteFrom(QClipboard::Mode Mode);
  // Pastes what a reader read: a text too long for a line of rich text goes on to the long-line
  // view as it came, digits one bit each, never whole in a QString.
  void PasteRead(TSelectionRead& Read);
  // The longest line that Lines, pasted over the selection, would make with the text around it.
  std::ptrdiff_t JoinedLine(const TLines& Lines) const;

  friend class TBox;
  TBox* Owner = nullptr;
};

// The long-line view in the box, with the undo and redo of the box's one history.
class TLongBox : public TLongLineView {
  Q_OBJECT

 public:
  TLongBox(TBox& Owner, QWidget* Parent);

  bool Undo() override;
  bool Redo() override;
  bool CanUndo() const override;
  bool CanRedo() const override;

 private:
  TBox& Owner;
};

// The box of the main window. It shows its text in the rich text box while the lines are ordinary
// and in the long-line view, in the same place, while one is too long for rich text; whoever uses
// it reads and replaces the whole text and sets the selection, and needs not know which view
// shows. The edit history runs across both views: each stretch of it in one view is a segment,
// undo at a segment's first state goes on at the last state of the one before, and redo at a
// segment's last state at the first of the next.
class TBox : public QObject {
  Q_OBJECT

 public:
  // A line longer than this goes to the long-line view; the text goes back to rich text when it
  // is shorter than ShortText, or when an action gives one without a line past LongLine.
  static constexpr std::ptrdiff_t LongLine = 20000;
  static constexpr std::ptrdiff_t ShortText = 5000;

  explicit TBox(TRichBox& Rich);
  ~TBox() override;

  // The whole text, each line break as CR LF: 8-bit when every character is ASCII (a digit
  // string is), else UTF-16.
  TTextChunk Text() const;
  // The same text as Windows-1251 bytes, characters that the code page lacks dropped; the
  // long-line view's is read from its own memory, a few thousand characters at a time, without a
  // UTF-16 copy of the whole.
  std::string Cp1251Text() const;
  // The same text as stretches of the view's own memory, without a copy, where it is 8-bit (or
  // digits held as bits) and one line, as a digit string in the long-line view is; nothing
  // otherwise. The stretches hold until the text changes.
  std::optional<std::vector<TDigitRun>> DigitRuns() const;
  // Replaces the whole text (CR LF breaks) as one undo step, in the view that its longest line
  // needs; the caret goes to the start. A text equal to the box's changes nothing.
  void Replace(TTextChunk Text);
  // The same for a digit string held as bits, which the long-line view keeps so.
  void Replace(TDigitBits Digits);
  // Selects Length characters from Start and scrolls them into view; positions as QTextCursor's
  // (a line break is one). Typing after it is an undo step of its own.
  void Select(std::ptrdiff_t Start, std::ptrdiff_t Length);
  // The selection's start and length.
  std::pair<std::ptrdiff_t, std::ptrdiff_t> Selection() const;

  // Whether Ctrl+Z and Ctrl+Shift+Z would do something, and doing it.
  bool CanUndo() const;
  bool CanRedo() const;
  void Undo();
  void Redo();

  // For checks of what the user sees: the widget that shows the text, and which one it is.
  QWidget& Shown();
  bool IsLong() const;
  TLongLineView& Long() { return *LongView; }
  // True while a switch that an edit asked for waits for the event loop.
  bool SwitchPending() const { return RichCheckQueued || LongCheckQueued; }

 private:
  friend class TRichBox;

  struct TSegment {
    bool Long = false;
    // Entered because an edit in the segment before made a line too long or the text short; that
    // edit is undone together with the switch back.
    bool ByEdit = false;
    // Rich segments: the document's undo steps at the segment's first state and at its last,
    // the one it was left from for the next segment.
    int Base = 0;
    int Exit = 0;
    // Long segments while another shows: the document, and the first character on screen.
    std::optional<TDocument> Stash;
    std::ptrdiff_t TopPos = 0;
    // Entered by an action or a paste: where the caret goes in the segment before when that is
    // undone, after the text it restores and nothing selected, as the rich box's undo leaves it.
    std::optional<std::ptrdiff_t> CaretBack;
  };

  // Opens a segment after the current one, dropping those above it; Fill puts the text in the
  // view that is to show. Either happens whole or, when memory runs out, changes nothing.
  void Open(bool Long, bool ByEdit, const std::function<void()>& Fill);
  void Leave();
  void Enter(std::size_t Index);
  void Show(bool Long);
  void Back();
  void Forward();
  void DropAbove();
  // Typing after an undo, a redo or a replacement is a step of its own in the rich document.
  void Seal();
  void ReplaceRich(const QString& Text);
  // Shows New in the long-line view in place of the rich box's text.
  void OpenLong(TDocument New);
  void RichChanged(int From, int Removed, int Added);
  void LongChanged();
  void CheckRich();
  void CheckLong();
  void LongPaste(std::u16string Text);
  void LongPaste(TPartedText Pasted);
  // Shows New, the text with a paste, in a long segment of its own, the caret at Caret; undone,
  // the caret goes back to Replaced, the end of what the paste replaced.
  void OpenPasted(TDocument New, std::ptrdiff_t Caret, std::ptrdiff_t Replaced);
  bool RichAtBase() const;
  bool RichAtExit() const;

  TRichBox& RichBox;
  TLongBox* LongView = nullptr;
  std::vector<TSegment> Segments = std::vector<TSegment>(1);
  std::size_t Current = 0;
  // Set while the box itself moves the views, whose changes then need no check.
  bool Moving = false;
  bool RichCheckQueued = false;
  bool LongCheckQueued = false;
  // Set while the rich box types a key's text, and for a switch that such a key asked for.
  bool Typing = false;
  bool SwitchByTyping = false;
};

}  // namespace Bincoder

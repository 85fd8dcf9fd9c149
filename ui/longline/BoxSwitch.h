#pragma once

#include <QTextEdit>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/longline/LongLineView.h"

namespace Bincoder {

// The rich text box, with its paste and its undo and redo handed to the box switch: a paste that
// would make a line too long for rich text goes to the long-line view without being laid out.
class TRichBox : public QTextEdit {
  Q_OBJECT

 public:
  explicit TRichBox(QWidget* Parent = nullptr);

  // Pastes longer than this in one line are offered to LongPaste instead.
  std::ptrdiff_t LongLine = 20000;

 signals:
  void LongPaste(const QString& Text);
  void UndoRequested();
  void RedoRequested();

 protected:
  void insertFromMimeData(const QMimeData* Source) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
};

// Shows the box's text in the rich text box while its lines are ordinary and in the long-line view
// in the same place while one is too long for rich text. The undo history runs across the
// switches: each stretch of history in one view is a segment, and undo at a segment's start goes on
// in the segment before.
class TBoxSwitch : public QObject {
  Q_OBJECT

 public:
  // A line longer than this goes to the long-line view; the text goes back to rich text when it
  // is shorter than ShortText, or when an action gives one without a line past LongLine.
  static constexpr std::ptrdiff_t LongLine = 20000;
  static constexpr std::ptrdiff_t ShortText = 5000;

  // Replaces the rich box's whole text as one undo step (Text with CR LF breaks).
  using TReplaceRich = std::function<void(QTextEdit& Rich, const QString& Text)>;

  TBoxSwitch(TRichBox& Rich, TReplaceRich ReplaceRich);
  ~TBoxSwitch() override;

  bool IsLong() const;
  TRichBox& Rich() { return RichBox; }
  TLongLineView& Long() { return *LongView; }
  // The widget that shows the text now.
  QWidget& Shown();

  // Replace the whole text (CR LF breaks) as one undo step, in the view that its longest line
  // needs. A text equal to the current one changes nothing.
  void Replace(std::u16string Text);
  // The same for a text of ASCII characters, as a digit string: kept as 8 bits.
  void ReplaceAscii(std::string Text);
  // Selects in the view shown and scrolls the selection into view; positions as QTextCursor's.
  void Select(std::ptrdiff_t Start, std::ptrdiff_t Length);

  void Undo();
  void Redo();

 signals:
  void Switched(bool Long);

 private:
  struct TSegment {
    bool Long = false;
    // Entered because an edit in the segment before made a line too long or the text short; that
    // edit is undone together with the switch back.
    bool ByEdit = false;
    // Rich segments: the document's undo steps at the segment's start and where it was left.
    int Base = 0;
    int Exit = 0;
    std::optional<TLongLineView::TState> Stash;
  };

  void Open(bool Long, bool ByEdit, const std::function<void()>& Fill);
  void Leave();
  // Undoes Leave after a failed move, the segment left still current.
  void Return();
  void Show(bool Long);
  void Back();
  void Forward();
  void DropAbove();
  void RichChanged(int From, int Removed, int Added);
  void LongChanged();
  void LongPaste(const QString& Text);
  void CheckRich();

  TRichBox& RichBox;
  TLongLineView* LongView = nullptr;
  TReplaceRich ReplaceRich;
  std::vector<TSegment> Segments{TSegment{}};
  std::size_t Current = 0;
  // Set while the switch itself moves the views, whose changes then need no check.
  bool Moving = false;
  bool RichCheckQueued = false;
};

// The length of the longest line of Text, whatever its breaks.
std::ptrdiff_t LongestLineOf(std::u16string_view Text);

}  // namespace Bincoder

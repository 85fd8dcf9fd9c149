#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <optional>
#include <string>
#include <vector>

#include "ui/longline/RowLayout.h"
#include "ui/longline/TextStore.h"

class QMenu;

namespace Bincoder {

// A plain text editor for texts of any size, lines of a hundred million characters included. The
// text lives in one compact buffer, rows come from adding cached advances, and only the rows on
// screen are drawn. Positions count UTF-16 code units with a line break as one, as QTextCursor
// does. Tab is left to move the focus on.
class TLongLineView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TLongLineView(QWidget* Parent = nullptr);
  ~TLongLineView() override;

  // The whole text; a line break reads as CR LF.
  std::u16string Utf16TextCrLf() const;
  // The same as bytes when every character is ASCII (a digit string is), else nothing.
  std::optional<std::string> AsciiTextCrLf() const;
  // The whole text with "\n" between lines, as QTextEdit::toPlainText gives it.
  QString PlainText() const;
  std::ptrdiff_t Length() const { return Store.Size(); }
  // True when the text read with CR LF breaks would equal Text.
  bool Equals(std::string_view Text) const;
  bool Equals(std::u16string_view Text) const;
  // The length of the longest line, line breaks not counted.
  std::ptrdiff_t LongestLine() const;

  // Replace the whole text as one step that Undo takes back. Any line break (CR LF, CR, LF,
  // U+2028, U+2029) becomes one; the 8-bit form is Latin-1 and is kept without a copy.
  void ReplaceAll(std::string Latin1);
  void ReplaceAll(std::u16string Utf16);
  void ReplaceAll(const QString& Text);
  // Replace the whole text and forget the undo history, as QTextEdit::setPlainText does.
  void SetPlainText(const QString& Text);
  void SetText(std::string Latin1);
  void SetText(std::u16string Utf16);

  // Selects Length characters from Start (clamped to the text) and scrolls the selection into
  // view; the caret goes to its end.
  void SetSelection(std::ptrdiff_t Start, std::ptrdiff_t Length);
  std::ptrdiff_t SelectionStart() const { return std::min(Caret, Anchor); }
  std::ptrdiff_t SelectionLength() const { return std::max(Caret, Anchor) - SelectionStart(); }
  std::ptrdiff_t CaretPosition() const { return Caret; }
  QString SelectedText() const;
  // Replaces the selection as the user's paste does.
  void InsertText(const QString& Text);

  // The text with its history and selection, for an owner that keeps several in turn.
  struct TState;
  // Hands the state out and leaves the view empty.
  TState TakeState();
  void RestoreState(TState State);

  bool IsUndoAvailable() const { return !UndoSteps.empty(); }
  bool IsRedoAvailable() const { return !RedoSteps.empty(); }
  void ClearHistory();

  // The first row on screen, and the rows that fit, for checks of what the user sees.
  std::ptrdiff_t FirstVisibleRow() const;
  std::ptrdiff_t VisibleRows() const;
  std::ptrdiff_t RowOf(std::ptrdiff_t Pos) const { return Layout.RowOf(Pos); }
  std::ptrdiff_t RowCount() const { return Layout.RowCount(); }

 public slots:
  void Undo();
  void Redo();
  void Copy();
  void Cut();
  void Paste();
  void SelectAll();

 signals:
  void TextChanged();
  void SelectionChanged();
  void UndoAvailable(bool Available);
  void RedoAvailable(bool Available);
  // Undo with no step of its own left, and Redo likewise: the owner may hold older or newer steps
  // of another editor.
  void UndoPastFirst();
  void RedoPastLast();
  // A new step joined the history, and every step that Redo had is gone.
  void HistoryBranched();

 protected:
  bool event(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void timerEvent(QTimerEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void inputMethodEvent(QInputMethodEvent* Event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;
  void scrollContentsBy(int Dx, int Dy) override;

 private:
  // One step of the history: put Text back at Pos in place of Length characters.
  struct TStep {
    std::ptrdiff_t Pos = 0;
    std::ptrdiff_t Length = 0;
    TTextChunk Text;
  };

  void TakeText(TTextChunk Text, bool KeepHistory);
  // Strong guarantee for the text: when an allocation fails, the text and Text are as they were.
  TTextChunk ReplaceRange(std::ptrdiff_t Pos, std::ptrdiff_t Count, TTextChunk&& Text);
  void ReplaceSelection(TTextChunk Text, bool Typing);
  void ApplyStep(std::vector<TStep>& From, std::vector<TStep>& To);
  void PushStep(TStep Step);
  void DeleteBackward();
  void DeleteForward();

  void MoveCaret(std::ptrdiff_t Pos, bool KeepAnchor);
  bool MoveByKey(QKeyEvent* Event);
  std::ptrdiff_t ClusterBefore(std::ptrdiff_t Pos) const;
  std::ptrdiff_t ClusterAfter(std::ptrdiff_t Pos) const;
  std::ptrdiff_t WordBefore(std::ptrdiff_t Pos) const;
  std::ptrdiff_t WordAfter(std::ptrdiff_t Pos) const;

  void MeasureFont();
  void Rewrap();
  void UpdateScrollBar();
  void EnsureVisible(std::ptrdiff_t Pos);
  void RestartBlink();
  void AfterChange();

  // Horizontal place of Pos in its row, from the text's left edge, in 1/64 pixel.
  std::int64_t XOf(std::ptrdiff_t Pos) const;
  std::ptrdiff_t PositionInRow(std::ptrdiff_t Row, std::int64_t X) const;
  std::ptrdiff_t PositionAt(QPoint Point) const;
  std::int32_t TextWidth() const;
  QString RowText(std::ptrdiff_t From, std::ptrdiff_t To) const;

  TTextStore Store;
  TAdvances Advances;
  TRowLayout Layout{Store, Advances};
  QFont TextFont;
  int RowHeight = 1;
  int Ascent = 0;

  std::ptrdiff_t Caret = 0;
  std::ptrdiff_t Anchor = 0;
  // Where Up and Down keep the caret, across rows shorter than it.
  std::int64_t PreferredX = -1;

  std::vector<TStep> UndoSteps;
  std::vector<TStep> RedoSteps;
  // The last step is typing that the next typed character may join.
  bool TypingOpen = false;

  QBasicTimer BlinkTimer;
  QBasicTimer DragTimer;
  bool CaretShown = true;
  bool Dragging = false;
  QPoint DragPoint;
};

struct TLongLineView::TState {
  TTextStore Store;
  std::vector<TStep> UndoSteps;
  std::vector<TStep> RedoSteps;
  std::ptrdiff_t Caret = 0;
  std::ptrdiff_t Anchor = 0;
  std::ptrdiff_t TopPos = 0;
};

}  // namespace Bincoder

#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QDrag>
#include <QElapsedTimer>
#include <QFont>
#include <QMimeData>
#include <QTextLayout>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "ui/longline/layout/LaidRows.h"
#include "ui/longline/layout/RowLayout.h"
#include "ui/longline/layout/RowRenderer.h"
#include "ui/longline/text/Boundaries.h"
#include "ui/longline/text/Document.h"
#include "ui/longline/text/TextStore.h"
#include "ui/longline/view/EditCommands.h"
#include "ui/longline/view/InputMethod.h"
#include "ui/longline/view/Transfers.h"

namespace Bincoder {

// A plain text editor for texts of any size, lines of a hundred million characters included. It
// shows a document (TDocument: the text in one compact buffer, its history and selection); rows
// come from adding cached advances, and only the rows on screen are drawn. Positions count UTF-16
// code units with a line break as one, as QTextCursor does. Tab is left to move the focus on.
class TLongLineView : public QAbstractScrollArea,
                      private TEditCommands::THost,
                      private TTransfers::THost {
  Q_OBJECT

 public:
  explicit TLongLineView(QWidget* Parent = nullptr);
  ~TLongLineView() override;

  const TDocument& Document() const { return Doc; }
  // Hands the document out, the view left with an empty one; and takes one in, shown from the
  // row of TopPos (as FirstVisiblePosition gave it).
  TDocument TakeDocument();
  void SetDocument(TDocument Document, std::ptrdiff_t TopPos = 0);
  // Typing at the caret next joins the typing that gave the document's text, as one undo step
  // (TDocument::ContinueTyping).
  void ContinueTyping() { Doc.ContinueTyping(); }
  // The first character on screen.
  std::ptrdiff_t FirstVisiblePosition() const { return Layout.RowStart(FirstVisibleRow()); }

  // Shorthands for the document's text and selection.
  std::u16string Utf16TextCrLf() const { return Doc.Utf16TextCrLf(); }
  std::optional<std::string> AsciiTextCrLf() const { return Doc.AsciiTextCrLf(); }
  QString PlainText() const { return Doc.PlainText(); }
  QString SelectedText() const { return Doc.TextAt(SelectionStart(), SelectionLength()); }
  std::ptrdiff_t Length() const { return Doc.Size(); }
  std::ptrdiff_t SelectionStart() const { return Doc.SelectionStart(); }
  std::ptrdiff_t SelectionLength() const { return Doc.SelectionLength(); }
  std::ptrdiff_t CaretPosition() const { return Doc.Caret(); }

  // Replace the whole text as one step that Undo takes back. Any line break (CR LF, CR, LF,
  // U+2028, U+2029) becomes one; the 8-bit form is Latin-1 and is kept without a copy.
  void ReplaceAll(std::string Latin1);
  void ReplaceAll(std::u16string Utf16);
  void ReplaceAll(TDigitBits Digits);
  // Replace the whole text and forget the undo history, as QTextEdit::setPlainText does.
  void SetText(std::string Latin1);
  void SetText(std::u16string Utf16);
  void SetPlainText(const QString& Text) { SetText(Text.toStdU16String()); }

  // Selects Length characters from Start (clamped to the text) and scrolls the selection into
  // view; the caret goes to its end.
  void SetSelection(std::ptrdiff_t Start, std::ptrdiff_t Length);
  // Replaces the selection as the user's paste does.
  void InsertText(const QString& Text) { Commands.InsertText(Text); }
  // A paste of this many characters or more shows the wait cursor while it is taken in.
  static constexpr std::ptrdiff_t BigPaste = TTransfers::BigPaste;
  // The rows of a text not wrapped to its end are wrapped in the background, but not until the
  // user has left the view alone this many milliseconds: the repaint after a key, a click or a
  // scroll step, and the next of them, never wait behind a slice of that wrap.
  static constexpr int InputPause = 100;

  // Undo and redo of the view's own document, true when they did something. An owner that keeps
  // a longer history overrides them and the two that the context menu asks.
  virtual bool Undo();
  virtual bool Redo();
  virtual bool CanUndo() const { return Doc.CanUndo(); }
  virtual bool CanRedo() const { return Doc.CanRedo(); }

  // The first row on screen, and the rows that fit, for checks of what the user sees.
  std::ptrdiff_t FirstVisibleRow() const;
  std::ptrdiff_t VisibleRows() const;
  std::ptrdiff_t RowOf(std::ptrdiff_t Pos) const { return Layout.RowOf(Pos); }
  std::ptrdiff_t RowCount() const { return Layout.RowCount(); }
  // The positions that Row shows, from its start to past its line break if it ends in one.
  std::pair<std::ptrdiff_t, std::ptrdiff_t> RowSpan(std::ptrdiff_t Row) const {
    return {Layout.RowStart(Row), Layout.RowEnd(Row) + (Layout.EndsInBreak(Row) ? 1 : 0)};
  }
  // The place of the character at Pos on the viewport, a row high; one pixel wide at a row's end.
  QRect CharacterRect(std::ptrdiff_t Pos) const { return Renderer.CharacterRect(Pos, Bounds); }
  // The position that a click at Point of the viewport puts the caret at.
  std::ptrdiff_t PositionAt(QPoint Point) const { return Renderer.PlaceAt(Point).Pos; }
  // Where the caret stops in the text: clusters, words, lines.
  const TBoundaries& Boundaries() const { return Bounds; }

 public slots:
  void Copy() { Transfers.Copy(); }
  void Cut() { Transfers.Cut(); }
  void Paste() { Transfers.Paste(QClipboard::Clipboard); }
  void SelectAll();

 signals:
  // The text changed by an edit, an undo or a redo of the view's document.
  void TextChanged();
  // An edit (not an undo or a redo) changed the text: Redo has nothing left.
  void Edited();

 protected:
  bool event(QEvent* Event) override;
  bool viewportEvent(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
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
  void dragEnterEvent(QDragEnterEvent* Event) override { Transfers.DragEnter(*Event); }
  void dragMoveEvent(QDragMoveEvent* Event) override { Transfers.DragMove(*Event); }
  void dragLeaveEvent(QDragLeaveEvent*) override { Transfers.DragLeave(); }
  void dropEvent(QDropEvent* Event) override { Transfers.Drop(*Event); }
  void inputMethodEvent(QInputMethodEvent* Event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;
  void scrollContentsBy(int Dx, int Dy) override;

  using TDragOutcome = TTransfers::TDragOutcome;
  // Runs the drag to its end, as the platform does it, with the actions offered to the target.
  TDragOutcome RunDrag(QDrag& Drag, Qt::DropActions Offered, Qt::DropAction Default) override;

 private:
  void AfterChange(const TChange& Change, bool Edit, const QString& Removed) override;
  void AfterMove(bool Selects, bool Reveal) override;
  void ScrollPage(bool Down) override;
  // Tells assistive technology where the caret and the selection are, when it listens.
  void TellCaret();

  // What a key of the key map does: the view's own keys, the clipboard's and the history's; the
  // commands the rest.
  void Perform(TKeyCommand Command);

  void MeasureFont();
  // Wraps the rows again at the viewport's width, the row of TopPos (else the top row's start) at
  // the top.
  void Rewrap(std::optional<std::ptrdiff_t> TopPos = std::nullopt);
  // The scroll bar in pixels, as QTextEdit's: its range from the rows, steps as its own.
  void UpdateScrollBar();
  // Wraps more rows of a text not wrapped to its end, a slice at a time.
  void GrowRows();
  void EnsureVisible(std::ptrdiff_t Pos);
  void EnsureRowVisible(std::ptrdiff_t Row);
  // The first character on screen before the view first scrolled while hidden: its viewport may
  // not have its size yet, so the scroll to the caret is made again from there once it has.
  std::optional<std::ptrdiff_t> HiddenScrollTop;
  void RestartBlink();
  // A step of the selection's growth while a mouse button held outside the rows.
  void AutoScroll();

  TDocument Doc;
  // The document's text, which stays the same object when another document is taken in.
  const TTextStore& Store = Doc.Store();
  TAdvances Advances;
  TRowBreaker Breaker;
  TRowLayout Layout{Store, Advances, Breaker};
  TBoundaries Bounds{Store};
  TLaidRows LaidRows{Store, Layout};
  TRowRenderer Renderer{Store, Layout, LaidRows, *this};
  TEditCommands Commands{Doc, Bounds, Layout, LaidRows, Renderer, *this};
  TInputMethod InputMethod{Doc, Layout, Renderer, Commands, *this};
  TTransfers Transfers{Doc, Commands, Renderer, *this, *this};
  QBasicTimer GrowTimer;
  QElapsedTimer LastInput;
  bool GrowWaits = false;
  // Notes the time of the user's input, the keys, the mouse and the scroll bar.
  void NoteInput(const QEvent& Event);

  QBasicTimer BlinkTimer;
  QBasicTimer DragTimer;
  bool CaretShown = true;
  // Drawn as focused: from the focus events, since a popup such as the context menu takes the
  // keys without taking the focus widget, and the view then shows as QTextEdit does unfocused.
  bool Focused = false;
  bool Dragging = false;
  // A press in the selection that a move of the mouse turns into a drag of it, until its
  // release; whether the drag ran.
  std::optional<QPoint> DragFrom;
  bool DragRan = false;
  // Where and when the last double click was, for a third click that selects the line.
  QPoint TripleClickPoint;
  std::optional<quint64> TripleClickTime;
};

}  // namespace Bincoder

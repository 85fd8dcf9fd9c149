/*
 * Presents the long-line view to screen readers and the like through Qt's text and editable text
 * interfaces. Nothing is cached: each call asks the view afresh and turns its positions into the
 * int offsets that Qt uses. The calls for text before, at and after an offset share Around to find
 * their stretch, then read it by text(Start, End). Edits come down to replaceText, which selects
 * the range and inserts over it.
 */
#include "ui/longline/view/ViewAccessible.h"

#include <algorithm>

#include "ui/longline/Characters.h"
#include "ui/longline/LongLineView.h"

namespace Bincoder {

namespace {

// Qt calls this with an object's class name and takes null as a refusal. The string is the class's
// qualified name from its meta-object, so it must change along with the class or its namespace.
QAccessibleInterface* MakeAccessible(const QString& ClassName, QObject* Object) {
  if (ClassName != QLatin1String("Bincoder::TLongLineView")) return nullptr;
  auto* View = qobject_cast<TLongLineView*>(Object);
  return View != nullptr ? new TViewAccessible(View) : nullptr;
}

}  // namespace

TViewAccessible::TViewAccessible(TLongLineView* View)
    : QAccessibleWidget(View, QAccessible::EditableText) {}

// Qt keeps the interface it has made for an object, so this belongs before the first query about a
// view.
void TViewAccessible::Install() {
  QAccessible::installFactory(MakeAccessible);
}

QString TViewAccessible::Removing(const TDocument& Doc,
                                  std::optional<std::pair<std::ptrdiff_t, std::ptrdiff_t>> Range) {
  // What goes, read only while one listens and only a window of it.
  if (!Range || !QAccessible::isActive()) return QString();
  // Second is a length, not an end: 10000 characters from 500 give the 4096 from 500. Doc must
  // still hold them, so the call comes before the removal.
  return Doc.TextAt(Range->first, std::min<std::ptrdiff_t>(Range->second, Window));
}

// The constructor takes only a TLongLineView, so the cast holds for as long as the widget exists.
TLongLineView& TViewAccessible::View() const {
  return *static_cast<TLongLineView*>(widget());
}

// Each base sits at its own address within the object, so the pointer must be cast to the
// interface asked for before it becomes void*.
void* TViewAccessible::interface_cast(QAccessible::InterfaceType Type) {
  if (Type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (Type == QAccessible::EditableTextInterface) {
    return static_cast<QAccessibleEditableTextInterface*>(this);
  }
  return QAccessibleWidget::interface_cast(Type);
}

QString TViewAccessible::text(QAccessible::Text Type) const {
  // The value of a text of a billion characters would be a copy of all of them: only a short
  // text gives its value, a longer one is read through the text interface.
  if (Type == QAccessible::Value) {
    // The limit is inclusive: 4096 characters give their value, 4097 an empty string.
    return View().Length() <= Window ? View().PlainText() : QString();
  }
  return QAccessibleWidget::text(Type);
}

QAccessible::State TViewAccessible::state() const {
  QAccessible::State State = QAccessibleWidget::state();
  State.editable = true;
  State.multiLine = true;
  State.selectableText = true;
  return State;
}

void TViewAccessible::selection(int Index, int* Start, int* End) const {
  *Start = *End = 0;
  // The view has one selection, number 0; any other index, or no selection, leaves both ends at 0.
  if (Index != 0 || View().SelectionLength() == 0) return;
  *Start = int(View().SelectionStart());
  *End = int(View().SelectionStart() + View().SelectionLength());
}

int TViewAccessible::selectionCount() const {
  return View().SelectionLength() > 0 ? 1 : 0;
}

// With only one selection to hold, adding one replaces the one there.
void TViewAccessible::addSelection(int Start, int End) {
  setSelection(0, Start, End);
}

// Drops the selection at the caret; the text stays.
void TViewAccessible::removeSelection(int Index) {
  if (Index == 0) View().SetSelection(View().CaretPosition(), 0);
}

// The ends may come in either order, and SetSelection takes a length: 9 and 4 select 5 characters
// from 4.
void TViewAccessible::setSelection(int Index, int Start, int End) {
  if (Index == 0) View().SetSelection(std::min(Start, End), std::abs(End - Start));
}

int TViewAccessible::cursorPosition() const {
  return int(View().CaretPosition());
}

void TViewAccessible::setCursorPosition(int Position) {
  View().SetSelection(Position, 0);
}

// End is clamped to From rather than to 0, so a reversed range is empty. In a text of 10, 8 to 20
// gives the last two characters and 6 to 2 none.
QString TViewAccessible::text(int Start, int End) const {
  const std::ptrdiff_t From = std::clamp<std::ptrdiff_t>(Start, 0, View().Length());
  const std::ptrdiff_t To = std::clamp<std::ptrdiff_t>(End, From, View().Length());
  return View().Document().TextAt(From, To - From);
}

// The stretch runs from first up to, not including, second; an offset outside the text counts as
// its nearest end.
std::pair<int, int> TViewAccessible::Around(int Offset,
                                            QAccessible::TextBoundaryType Boundary) const {
  const TLongLineView& Shown = View();
  const std::ptrdiff_t Size = Shown.Length();
  const std::ptrdiff_t Pos = std::clamp<std::ptrdiff_t>(Offset, 0, Size);
  std::ptrdiff_t Start = Pos;
  std::ptrdiff_t End = Pos;
  switch (Boundary) {
    case QAccessible::CharBoundary:
      End = Shown.Boundaries().NextCluster(Pos);
      break;
    case QAccessible::WordBoundary:
      std::tie(Start, End) = Shown.Boundaries().WordAt(Pos);
      break;
    // A line here is a row as the view shows it; the default case takes the line of the text,
    // however many rows it fills.
    case QAccessible::LineBoundary:
      std::tie(Start, End) = Shown.RowSpan(Shown.RowOf(Pos));
      break;
    default:
      std::tie(Start, End) = Shown.Boundaries().LineAround(Pos);
      // Takes in the break after the line, so that the stretch ends where the next line starts;
      // the last line has none.
      if (End < Size) ++End;
      break;
  }
  // However long the stretch, an answer gives the window of it around the offset.
  Start = std::max(Start, Pos - Window / 2);
  // For offset 10000 in a line from 0 to 50000, Start becomes 7952 and End 12048.
  End = std::min(End, Start + Window);
  return {int(Start), int(End)};
}

QString TViewAccessible::textAtOffset(int Offset, QAccessible::TextBoundaryType Boundary,
                                      int* Start, int* End) const {
  std::tie(*Start, *End) = Around(Offset, Boundary);
  return text(*Start, *End);
}

QString TViewAccessible::textBeforeOffset(int Offset, QAccessible::TextBoundaryType Boundary,
                                          int* Start, int* End) const {
  const int Here = Around(Offset, Boundary).first;
  if (Here <= 0) {
    *Start = *End = 0;
    return {};
  }
  // The stretch before is the one that holds the character just ahead of Here. In a long line its
  // window can reach past Here: with Here at 7952 it is 5903 to 9999, and the cut below ends it at
  // 7952.
  std::tie(*Start, *End) = Around(Here - 1, Boundary);
  *End = std::min(*End, Here);
  return text(*Start, *End);
}

QString TViewAccessible::textAfterOffset(int Offset, QAccessible::TextBoundaryType Boundary,
                                         int* Start, int* End) const {
  const int Next = Around(Offset, Boundary).second;
  // Nothing follows: the empty answer lies at the end of the text.
  if (Next >= characterCount()) {
    *Start = *End = characterCount();
    return {};
  }
  std::tie(*Start, *End) = Around(Next, Boundary);
  return text(*Start, *End);
}

int TViewAccessible::characterCount() const {
  return int(View().Length());
}

QRect TViewAccessible::characterRect(int Offset) const {
  const QRect Local = View().CharacterRect(std::clamp<std::ptrdiff_t>(Offset, 0, View().Length()));
  // Accessibility works in screen coordinates, so the corner is mapped from the viewport;
  // offsetAtPoint maps the other way.
  return QRect(View().viewport()->mapToGlobal(Local.topLeft()), Local.size());
}

int TViewAccessible::offsetAtPoint(const QPoint& Point) const {
  return int(View().PositionAt(View().viewport()->mapFromGlobal(Point)));
}

// Works through the selection, so the user's own selection gives way to the substring.
void TViewAccessible::scrollToSubstring(int Start, int End) {
  View().SetSelection(Start, End - Start);
}

QString TViewAccessible::attributes(int Offset, int* Start, int* End) const {
  // Plain text: one run without attributes.
  *Start = 0;
  *End = characterCount();
  Q_UNUSED(Offset);
  return {};
}

void TViewAccessible::deleteText(int Start, int End) {
  replaceText(Start, End, QString());
}

// An empty range at Offset, so nothing is replaced.
void TViewAccessible::insertText(int Offset, const QString& Text) {
  replaceText(Offset, Offset, Text);
}

// The selection must come first, as InsertText puts the text in its place: 3 to 5 selects two
// characters from 3. Start must not be past End, since the difference is passed on as a length.
void TViewAccessible::replaceText(int Start, int End, const QString& Text) {
  View().SetSelection(Start, End - Start);
  View().InsertText(Text);
}

}  // namespace Bincoder

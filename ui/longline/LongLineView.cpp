#include "ui/longline/LongLineView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "coding/Memory.h"
#include "ui/longline/Characters.h"
#include "ui/longline/CopiedText.h"
#include "ui/longline/PlatformSelection.h"
#include "ui/longline/ViewAccessible.h"
#include "ui/longline/WaitCursor.h"

namespace Bincoder {

namespace {

// The same margin as QTextDocument's, so that the text stays in place when the box changes view.
constexpr int Margin = 4;

}  // namespace

TLongLineView::TLongLineView(QWidget* Parent) : QAbstractScrollArea(Parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  static const bool Accessible = (TViewAccessible::Install(), true);
  Q_UNUSED(Accessible);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  MeasureFont();
}

TLongLineView::~TLongLineView() = default;

void TLongLineView::MeasureFont() {
  // Kerning would move glyphs away from the sums of advances that place the caret.
  TextFont = font();
  TextFont.setKerning(false);
  const QFontMetricsF Metrics(TextFont);
  Advances = TAdvances([Metrics](char32_t CodePoint) {
    const QString Char = QString::fromUcs4(&CodePoint, 1);
    return std::int32_t(std::lround(Metrics.horizontalAdvance(Char) * 64));
  });
  const QFontMetrics IntMetrics(TextFont);
  RowHeight = std::max(1, IntMetrics.lineSpacing());
  Ascent = IntMetrics.ascent();
}

std::int32_t TLongLineView::TextWidth() const {
  return std::max(1, viewport()->width() - 2 * Margin) * 64;
}

void TLongLineView::Rewrap() {
  const std::ptrdiff_t TopPos = Layout.RowStart(FirstVisibleRow());
  Layout.Rebuild(TextWidth());
  UpdateScrollBar();
  verticalScrollBar()->setValue(int(Layout.RowOf(TopPos)));
}

std::ptrdiff_t TLongLineView::FirstVisibleRow() const {
  return std::min<std::ptrdiff_t>(verticalScrollBar()->value(), Layout.RowCount() - 1);
}

std::ptrdiff_t TLongLineView::VisibleRows() const {
  return std::max(1, (viewport()->height() - Margin) / RowHeight);
}

void TLongLineView::UpdateScrollBar() {
  QScrollBar* Bar = verticalScrollBar();
  const auto Rows = VisibleRows();
  Bar->setRange(0, int(std::max<std::ptrdiff_t>(0, Layout.RowCount() - Rows)));
  Bar->setPageStep(int(Rows));
  Bar->setSingleStep(1);
}

void TLongLineView::EnsureVisible(std::ptrdiff_t Pos) {
  EnsureRowVisible(Layout.RowOf(Pos));
}

void TLongLineView::EnsureRowVisible(std::ptrdiff_t Row) {
  const std::ptrdiff_t Top = FirstVisibleRow();
  if (Row < Top) {
    verticalScrollBar()->setValue(int(Row));
  } else if (Row >= Top + VisibleRows()) {
    verticalScrollBar()->setValue(int(Row - VisibleRows() + 1));
  }
}

namespace {

// Count characters of Text from From as drawn: tabs as the four blanks that rows are wrapped with.
QString DrawnText(const TTextStore& Text, std::ptrdiff_t From, std::ptrdiff_t To) {
  const std::u16string Chars = Text.ExtractUtf16(From, To - From);
  QString Drawn(reinterpret_cast<const QChar*>(Chars.data()), qsizetype(Chars.size()));
  if (Drawn.contains(u'\t')) Drawn.replace(u'\t', QStringLiteral("    "));
  return Drawn;
}

// The width of the characters of Text from From to To, in 1/64 pixel.
std::int64_t WidthOf(const TTextStore& Text, const TAdvances& Advances, std::ptrdiff_t From,
                     std::ptrdiff_t To) {
  std::int64_t X = 0;
  for (std::ptrdiff_t Index = From; Index < To; ++Index) {
    const char16_t Char = Text.At(Index);
    if (IsHighSurrogate(Char) && Index + 1 < Text.Size() && IsLowSurrogate(Text.At(Index + 1))) {
      X += Advances.Of(CodePointOf(Char, Text.At(Index + 1)));
      ++Index;
    } else {
      X += Advances.Of(Char);
    }
  }
  return X;
}

}  // namespace

// The caret's row with the preedit inserted at the caret, wrapped on its own; the rows of the
// rest of the text stay as they are, so that composing costs the same whatever the text's size.
struct TLongLineView::TComposed {
  TComposed(const TTextStore& Store, const TAdvances& Advances, std::ptrdiff_t From,
            std::ptrdiff_t Caret, std::ptrdiff_t To, const QString& Preedit, std::int32_t Width)
      : Advances(Advances), PreeditStart(Caret - From) {
    Text.InsertChunk(0, Store.Extract(From, To - From));
    Text.Insert(PreeditStart, Utf16View(Preedit));
    Rows.Rebuild(Width);
  }

  std::int64_t XOf(std::ptrdiff_t Row, std::ptrdiff_t Pos) const {
    return WidthOf(Text, Advances, Rows.RowStart(Row), Pos);
  }

  TTextStore Text;
  const TAdvances& Advances;
  TRowLayout Rows{Text, Advances};
  // Where the preedit starts in Text.
  std::ptrdiff_t PreeditStart;
};

std::int64_t TLongLineView::XInRow(std::ptrdiff_t Row, std::ptrdiff_t Pos) const {
  return WidthOf(Store, Advances, Layout.RowStart(Row), Pos);
}

std::ptrdiff_t TLongLineView::PositionInRow(std::ptrdiff_t Row, std::int64_t X) const {
  const std::ptrdiff_t End = Layout.RowEnd(Row);
  std::int64_t Used = 0;
  std::ptrdiff_t Index = Layout.RowStart(Row);
  while (Index < End) {
    const char16_t Char = Store.At(Index);
    std::ptrdiff_t Step = 1;
    std::int32_t Advance = 0;
    if (IsHighSurrogate(Char) && Index + 1 < End && IsLowSurrogate(Store.At(Index + 1))) {
      Advance = Advances.Of(CodePointOf(Char, Store.At(Index + 1)));
      Step = 2;
    } else {
      Advance = Advances.Of(Char);
    }
    if (X < Used + Advance / 2) return Index;
    Used += Advance;
    Index += Step;
  }
  return End;
}

TLongLineView::TPlace TLongLineView::PlaceAt(QPoint Point) const {
  const std::ptrdiff_t Offset = Point.y() < Margin ? -1 : (Point.y() - Margin) / RowHeight;
  const std::ptrdiff_t Row =
      std::clamp<std::ptrdiff_t>(FirstVisibleRow() + Offset, 0, Layout.RowCount() - 1);
  return {Row, PositionInRow(Row, std::int64_t(Point.x() - Margin) * 64)};
}

std::ptrdiff_t TLongLineView::CaretRow() const {
  const std::ptrdiff_t Caret = Doc.Caret();
  const std::ptrdiff_t Row = Layout.RowOf(Caret);
  // A place where a row wraps is both the end of one row and the start of the next.
  if (CaretAtRowEnd && Row > 0 && Layout.RowStart(Row) == Caret &&
      Layout.RowEnd(Row - 1) == Caret) {
    return Row - 1;
  }
  return Row;
}

std::unique_ptr<TLongLineView::TComposed> TLongLineView::Compose() const {
  if (Preedit.Text.isEmpty()) return nullptr;
  const std::ptrdiff_t Row = CaretRow();
  return std::make_unique<TComposed>(Store, Advances, Layout.RowStart(Row), Doc.Caret(),
                                     Layout.RowEnd(Row), Preedit.Text, TextWidth());
}

QRect TLongLineView::CaretRect(const TComposed* Composed) const {
  const std::ptrdiff_t Row = CaretRow();
  const int Y = Margin + int(Row - FirstVisibleRow()) * RowHeight;
  if (Composed == nullptr) {
    return QRect(Margin + int(XInRow(Row, Doc.Caret()) / 64), Y, 1, RowHeight);
  }
  // The preedit's own cursor, on the row of the composed ones that holds it.
  const std::ptrdiff_t Pos = Composed->PreeditStart + Preedit.Cursor;
  const std::ptrdiff_t Local = Composed->Rows.RowOf(Pos);
  return QRect(Margin + int(Composed->XOf(Local, Pos) / 64), Y + int(Local) * RowHeight, 1,
               RowHeight);
}

void TLongLineView::PaintComposed(QPainter& Painter, const QPalette& Colours,
                                  const TComposed& Composed, int Y) const {
  const TRowLayout& Rows = Composed.Rows;
  for (std::ptrdiff_t Row = 0; Row < Rows.RowCount(); ++Row, Y += RowHeight) {
    const std::ptrdiff_t Start = Rows.RowStart(Row);
    const std::ptrdiff_t End = Rows.RowEnd(Row);
    const QString Text = DrawnText(Composed.Text, Start, End);
    // The stretch of the row from the preedit's From to its To, on screen.
    const auto Band = [&](std::ptrdiff_t From, std::ptrdiff_t To) {
      From = std::clamp(Composed.PreeditStart + From, Start, End);
      To = std::clamp(Composed.PreeditStart + To, From, End);
      const int X1 = Margin + int(Composed.XOf(Row, From) / 64);
      return QRect(X1, Y, Margin + int(Composed.XOf(Row, To) / 64) - X1, RowHeight);
    };
    for (const QTextLayout::FormatRange& Range : Preedit.Formats) {
      const QBrush Background = Range.format.background();
      const QRect Area = Band(Range.start, Range.start + Range.length);
      if (Background.style() != Qt::NoBrush && !Area.isEmpty()) {
        Painter.fillRect(Area, Background);
      }
    }
    Painter.setPen(Colours.color(QPalette::Text));
    Painter.drawText(Margin, Y + Ascent, Text);
    const QFontMetrics Metrics(TextFont);
    for (const QTextLayout::FormatRange& Range : Preedit.Formats) {
      const QRect Area = Band(Range.start, Range.start + Range.length);
      if (Area.isEmpty()) continue;
      const QTextCharFormat& Format = Range.format;
      QColor Ink = Colours.color(QPalette::Text);
      if (Format.foreground().style() != Qt::NoBrush) {
        Ink = Format.foreground().color();
        Painter.save();
        Painter.setClipRect(Area);
        Painter.setPen(Ink);
        Painter.drawText(Margin, Y + Ascent, Text);
        Painter.restore();
      }
      const QTextCharFormat::UnderlineStyle Style = Format.underlineStyle();
      if (Style == QTextCharFormat::NoUnderline) continue;
      // Waves are drawn as dots: an underline that is not a plain line all the same.
      static constexpr std::pair<QTextCharFormat::UnderlineStyle, Qt::PenStyle> Pens[] = {
          {QTextCharFormat::DashUnderline, Qt::DashLine},
          {QTextCharFormat::DotLine, Qt::DotLine},
          {QTextCharFormat::DashDotLine, Qt::DashDotLine},
          {QTextCharFormat::DashDotDotLine, Qt::DashDotDotLine},
          {QTextCharFormat::WaveUnderline, Qt::DotLine},
          {QTextCharFormat::SpellCheckUnderline, Qt::DotLine},
      };
      Qt::PenStyle Pen = Qt::SolidLine;
      for (const auto& [From, To] : Pens) {
        if (From == Style) Pen = To;
      }
      const QColor Line = Format.underlineColor().isValid() ? Format.underlineColor() : Ink;
      const int Thick = std::max(1, Metrics.lineWidth());
      // Below the baseline at least by a pixel, as the rich box draws it.
      const int LineY = Y + Ascent + std::max(1, Metrics.underlinePos());
      if (Pen == Qt::SolidLine) {
        Painter.fillRect(QRect(Area.left(), LineY, Area.width(), Thick), Line);
      } else {
        Painter.save();
        Painter.setPen(QPen(Line, Thick, Pen));
        Painter.drawLine(Area.left(), LineY, Area.right(), LineY);
        Painter.restore();
      }
    }
  }
}

void TLongLineView::paintEvent(QPaintEvent*) {
  QPainter Painter(viewport());
  Painter.setFont(TextFont);
  // Without the focus the selection takes the inactive colours, as in QTextEdit.
  QPalette Colours = palette();
  Colours.setCurrentColorGroup(hasFocus() ? QPalette::Active : QPalette::Inactive);
  const std::ptrdiff_t SelStart = SelectionStart();
  const std::ptrdiff_t SelEnd = SelStart + SelectionLength();
  const int Width = viewport()->width();
  const std::ptrdiff_t Top = FirstVisibleRow();
  const std::ptrdiff_t Last = std::min(Layout.RowCount(), Top + VisibleRows() + 1);
  const std::ptrdiff_t CaretAt = CaretRow();
  const bool CaretOnScreen = CaretAt >= Top && CaretAt < Last;
  const std::unique_ptr<TComposed> Composed = CaretOnScreen ? Compose() : nullptr;
  // The rows after the caret's move down by the rows that the preedit adds.
  const int Added = Composed ? int(Composed->Rows.RowCount() - 1) * RowHeight : 0;
  for (std::ptrdiff_t Row = Top; Row < Last; ++Row) {
    const int Y = Margin + int(Row - Top) * RowHeight + (Row > CaretAt ? Added : 0);
    if (Composed && Row == CaretAt) {
      PaintComposed(Painter, Colours, *Composed, Y);
      continue;
    }
    const std::ptrdiff_t Start = Layout.RowStart(Row);
    const std::ptrdiff_t End = Layout.RowEnd(Row);
    const QString Text = DrawnText(Store, Start, End);
    Painter.setPen(Colours.color(QPalette::Text));
    Painter.drawText(Margin, Y + Ascent, Text);
    const std::ptrdiff_t From = std::max(SelStart, Start);
    const std::ptrdiff_t To = std::min(SelEnd, End);
    // A selected line break shows as a little room after the row's text.
    const bool BreakSelected = SelStart <= End && SelEnd > End && Layout.EndsInBreak(Row);
    if (From < To || BreakSelected) {
      const int X1 = Margin + int(XInRow(Row, From) / 64);
      const int X2 = Margin + int(XInRow(Row, To) / 64) + (BreakSelected ? RowHeight / 3 : 0);
      const QRect Band(X1, Y, std::max(1, std::min(X2, Width) - X1), RowHeight);
      Painter.fillRect(Band, Colours.color(QPalette::Highlight));
      Painter.save();
      Painter.setClipRect(Band);
      Painter.setPen(Colours.color(QPalette::HighlightedText));
      Painter.drawText(Margin, Y + Ascent, Text);
      Painter.restore();
    }
  }
  if (DropPos) {
    // Where a drop would put the text.
    const std::ptrdiff_t Row = Layout.RowOf(*DropPos);
    if (Row >= Top && Row < Last) {
      const int X = std::min(Margin + int(XInRow(Row, *DropPos) / 64), Width - 1);
      Painter.fillRect(QRect(X, Margin + int(Row - Top) * RowHeight, 1, RowHeight),
                       Colours.color(QPalette::Text));
    }
  }
  if (!CaretOnScreen || !hasFocus() || !CaretShown || (Composed && !Preedit.CursorShown)) return;
  const QRect Caret = CaretRect(Composed.get());
  const QColor Colour = Composed && Preedit.CursorColour.isValid() ? Preedit.CursorColour
                                                                   : Colours.color(QPalette::Text);
  Painter.fillRect(QRect(std::min(Caret.left(), Width - 1), Caret.top(), 1, RowHeight), Colour);
}

void TLongLineView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  Rewrap();
}

void TLongLineView::scrollContentsBy(int, int) {
  viewport()->update();
}

void TLongLineView::changeEvent(QEvent* Event) {
  QAbstractScrollArea::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) {
    MeasureFont();
    Rewrap();
    viewport()->update();
  }
}

// --- The document ---

TDocument TLongLineView::TakeDocument() {
  TDocument Taken = std::move(Doc);
  Doc = TDocument();
  Layout.Rebuild(TextWidth());
  UpdateScrollBar();
  viewport()->update();
  return Taken;
}

void TLongLineView::SetDocument(TDocument Document, std::ptrdiff_t TopPos) {
  Doc = std::move(Document);
  // Typing after the hand-over is a step of its own.
  Doc.Select(Doc.Anchor(), Doc.Caret());
  PreferredX = -1;
  CaretAtRowEnd = false;
  Layout.Rebuild(TextWidth());
  UpdateScrollBar();
  verticalScrollBar()->setValue(
      int(Layout.RowOf(std::clamp<std::ptrdiff_t>(TopPos, 0, Store.Size()))));
  viewport()->update();
  emit TextChanged();
}

void TLongLineView::AfterChange(const TChange& Change, bool Edit, const QString& Removed) {
  if (Change.Whole) {
    Layout.Rebuild(TextWidth());
  } else {
    Layout.Update(Change.Pos, Change.Removed, Change.Inserted);
  }
  UpdateScrollBar();
  CaretAtRowEnd = false;
  EnsureVisible(Doc.Caret());
  PreferredX = -1;
  RestartBlink();
  viewport()->update();
  if (QAccessible::isActive()) {
    if (Change.Removed > 0) {
      QAccessibleTextRemoveEvent Event(this, int(Change.Pos), Removed);
      QAccessible::updateAccessibility(&Event);
    }
    if (Change.Inserted > 0) {
      QAccessibleTextInsertEvent Event(
          this, int(Change.Pos),
          Doc.TextAt(Change.Pos,
                     std::min<std::ptrdiff_t>(Change.Inserted, TViewAccessible::Window)));
      QAccessible::updateAccessibility(&Event);
    }
    TellCaret();
  }
  if (Edit) emit Edited();
  emit TextChanged();
}

void TLongLineView::TellCaret() {
  if (!QAccessible::isActive()) return;
  QAccessibleTextCursorEvent Caret(this, int(Doc.Caret()));
  QAccessible::updateAccessibility(&Caret);
  QAccessibleTextSelectionEvent Selection(this, int(SelectionStart()),
                                          int(SelectionStart() + SelectionLength()));
  QAccessible::updateAccessibility(&Selection);
}

QRect TLongLineView::CharacterRect(std::ptrdiff_t Pos) const {
  const std::ptrdiff_t Row = Layout.RowOf(Pos);
  const int X = Margin + int(XInRow(Row, Pos) / 64);
  const int Width =
      Pos < Layout.RowEnd(Row) ? Margin + int(XInRow(Row, Bounds.NextCluster(Pos)) / 64) - X : 1;
  return QRect(X, Margin + int(Row - FirstVisibleRow()) * RowHeight, std::max(1, Width), RowHeight);
}

void TLongLineView::ReplaceAll(std::string Latin1) {
  AfterChange(Doc.ReplaceAll(PlainChunk(std::move(Latin1))), true);
}

void TLongLineView::ReplaceAll(std::u16string Utf16) {
  AfterChange(Doc.ReplaceAll(PlainChunk(std::move(Utf16))), true);
}

void TLongLineView::SetText(std::string Latin1) {
  AfterChange(Doc.SetText(PlainChunk(std::move(Latin1))), false);
}

void TLongLineView::SetText(std::u16string Utf16) {
  AfterChange(Doc.SetText(PlainChunk(std::move(Utf16))), false);
}

void TLongLineView::SetPlainText(const QString& Text) {
  SetText(Text.toStdU16String());
}

QString TLongLineView::ToBeRemoved(
    std::optional<std::pair<std::ptrdiff_t, std::ptrdiff_t>> Range) const {
  // What goes, for assistive technology, read only while one listens and only a window of it.
  if (!Range || !QAccessible::isActive()) return QString();
  return Doc.TextAt(Range->first, std::min<std::ptrdiff_t>(Range->second, TViewAccessible::Window));
}

void TLongLineView::ReplaceSelection(TTextChunk Text, TEditKind Kind) {
  const QString Removed = ToBeRemoved(std::make_pair(SelectionStart(), SelectionLength()));
  if (const std::optional<TChange> Change = Doc.ReplaceSelection(std::move(Text), Kind)) {
    AfterChange(*Change, true, Removed);
  }
}

bool TLongLineView::Undo() {
  const QString Removed = ToBeRemoved(Doc.UndoRange());
  const std::optional<TChange> Change = Doc.Undo();
  if (Change) AfterChange(*Change, false, Removed);
  return Change.has_value();
}

bool TLongLineView::Redo() {
  const QString Removed = ToBeRemoved(Doc.RedoRange());
  const std::optional<TChange> Change = Doc.Redo();
  if (Change) AfterChange(*Change, false, Removed);
  return Change.has_value();
}

void TLongLineView::InsertText(const QString& Text) {
  ReplaceSelection(PlainChunk(Text.toStdU16String()), TEditKind::Other);
}

// --- Selection and clipboard ---

void TLongLineView::SetSelection(std::ptrdiff_t Start, std::ptrdiff_t Count) {
  Doc.Select(Start, Start + std::max<std::ptrdiff_t>(Count, 0));
  PreferredX = -1;
  CaretAtRowEnd = false;
  EnsureVisible(Doc.Anchor());
  EnsureVisible(Doc.Caret());
  viewport()->update();
  TellCaret();
}

void TLongLineView::SelectAll() {
  Doc.Select(0, Store.Size());
  CaretAtRowEnd = false;
  viewport()->update();
  OfferSelection();
  TellCaret();
}

void TLongLineView::Copy() {
  if (SelectionLength() == 0) return;
  OfferCopy(CopySelection(), QClipboard::Clipboard);
}

void TLongLineView::Cut() {
  if (SelectionLength() == 0) return;
  Copy();
  ReplaceSelection(std::string(), TEditKind::Other);
}

TCopiedText* TLongLineView::CopySelection() const {
  return new TCopiedText(Store, SelectionStart(), SelectionLength());
}

void TLongLineView::Paste() {
  PasteFromClipboard(QClipboard::Clipboard);
}

void TLongLineView::PasteFromClipboard(QClipboard::Mode Mode) {
  const QMimeData* Data = SelectionData(Mode);
  if (dynamic_cast<const TCopiedText*>(Data) == nullptr) {
    if (std::optional<std::string> Utf8 = ReadOtherSelection(Mode)) {
      const TWaitCursor Wait(std::ptrdiff_t(Utf8->size()) >= BigPaste);
      // ASCII, as digits are, is its own 8-bit text.
      if (std::all_of(Utf8->begin(), Utf8->end(),
                      [](char Byte) { return static_cast<unsigned char>(Byte) < 0x80; })) {
        ReplaceSelection(PlainChunk(std::move(*Utf8)), TEditKind::Other);
      } else {
        InsertText(QString::fromUtf8(Utf8->data(), qsizetype(Utf8->size())));
      }
      return;
    }
  }
  PasteFrom(Data);
}

void TLongLineView::PasteFrom(const QMimeData* Data) {
  if (!CarriesText(Data)) return;
  // The pasted copy, in UTF-16 at most: Linux would end the program, not refuse it, where it
  // does not fit.
  if (const auto* Own = dynamic_cast<const TCopiedText*>(Data)) {
    RequireMemory(std::uint64_t(Own->Size()) * sizeof(char16_t));
    const TWaitCursor Wait(Own->Size() >= BigPaste);
    ReplaceSelection(Own->Chunk(), TEditKind::Other);
    return;
  }
  QString Text = TextOf(*Data);
  RequireMemory(std::uint64_t(Text.size()) * sizeof(char16_t));
  const TWaitCursor Wait(Text.size() >= BigPaste);
  // Another program's text: a digit string fits in 8 bits and goes in as such, without the
  // UTF-16 copy that would be the largest part of a big paste.
  if (std::optional<std::string> Narrow = Narrowed(Utf16View(Text))) {
    Text = QString();
    ReplaceSelection(PlainChunk(std::move(*Narrow)), TEditKind::Other);
  } else {
    InsertText(Text);
  }
}

void TLongLineView::OfferSelection() {
  QClipboard* Clipboard = QApplication::clipboard();
  if (SelectionLength() == 0 || !Clipboard->supportsSelection()) return;
  OfferCopy(CopySelection(), QClipboard::Selection);
}

void TLongLineView::MoveCaretInRow(TPlace Place, bool KeepAnchor) {
  // The end of a wrapped row keeps the caret on that row, as the rich box does.
  MoveCaret(Place.Pos, KeepAnchor, Place.Pos == Layout.RowEnd(Place.Row));
}

void TLongLineView::MoveCaret(std::ptrdiff_t Pos, bool KeepAnchor, bool AtRowEnd) {
  Doc.Place(KeepAnchor ? Doc.Anchor() : Pos, Pos);
  CaretAtRowEnd = AtRowEnd;
  // Up and Down set it again after the move; any other move starts from the caret's new place.
  PreferredX = -1;
  EnsureRowVisible(CaretRow());
  RestartBlink();
  viewport()->update();
  if (KeepAnchor) OfferSelection();
  TellCaret();
}

void TLongLineView::mousePressEvent(QMouseEvent* Event) {
  const QPoint Point = Event->position().toPoint();
  // A click ends the composing, as in the rich box: the input method commits its text first.
  if (!Preedit.Text.isEmpty()) QGuiApplication::inputMethod()->commit();
  if (Event->button() == Qt::MiddleButton) {
    QClipboard* Clipboard = QApplication::clipboard();
    if (!Clipboard->supportsSelection()) return;
    // The primary selection goes in where the click is, as the rich box does it.
    MoveCaretInRow(PlaceAt(Point), false);
    PasteFromClipboard(QClipboard::Selection);
    return;
  }
  if (Event->button() != Qt::LeftButton) return;
  // A third click soon after a double click, and near it, selects the whole line.
  const bool Third =
      TripleClickTime &&
      Event->timestamp() - *TripleClickTime <
          quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
      (Point - TripleClickPoint).manhattanLength() < QApplication::startDragDistance();
  TripleClickTime.reset();
  if (Third) return SelectLineAt(PlaceAt(Point).Pos);
  const std::ptrdiff_t Pos = PlaceAt(Point).Pos;
  if (!Event->modifiers().testFlag(Qt::ShiftModifier) && SelectionLength() > 0 &&
      Pos > SelectionStart() && Pos < SelectionStart() + SelectionLength()) {
    // A press in the selection may start a drag of it; a release without a move places the caret.
    DragFrom = Point;
    return;
  }
  Dragging = true;
  PreferredX = -1;
  MoveCaretInRow(PlaceAt(Point), Event->modifiers().testFlag(Qt::ShiftModifier));
}

void TLongLineView::mouseMoveEvent(QMouseEvent* Event) {
  if (DragFrom && (Event->buttons() & Qt::LeftButton) &&
      (Event->position().toPoint() - *DragFrom).manhattanLength() >=
          QApplication::startDragDistance()) {
    DragFrom.reset();
    StartDrag();
    return;
  }
  if (!Dragging || !(Event->buttons() & Qt::LeftButton)) return;
  DragPoint = Event->position().toPoint();
  DragSelectTo(PlaceAt(DragPoint));
  // Outside the rows the selection goes on growing, row by row, while the button is held.
  if (viewport()->rect().contains(DragPoint)) {
    DragTimer.stop();
  } else if (!DragTimer.isActive()) {
    DragTimer.start(50, this);
  }
}

void TLongLineView::mouseReleaseEvent(QMouseEvent* Event) {
  if (DragFrom) {
    DragFrom.reset();
    MoveCaretInRow(PlaceAt(Event->position().toPoint()), false);
  }
  Dragging = false;
  ClickedWord.reset();
  DragTimer.stop();
}

void TLongLineView::StartDrag() {
  const std::ptrdiff_t Start = SelectionStart();
  const std::ptrdiff_t Count = SelectionLength();
  auto* Drag = new QDrag(this);
  Drag->setMimeData(CopySelection());
  // A move unless the user or the target asks for a copy, as in QTextEdit.
  const TDragOutcome Outcome = RunDrag(*Drag, Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  // A target elsewhere that took the text as a move: it goes from here, as one step, unless
  // something changed the selection while the drag ran.
  if (Outcome.Action != Qt::MoveAction || Outcome.Within) return;
  if (SelectionStart() != Start || SelectionLength() != Count) return;
  ReplaceSelection(std::string(), TEditKind::Other);
}

TLongLineView::TDragOutcome TLongLineView::RunDrag(QDrag& Drag, Qt::DropActions Offered,
                                                   Qt::DropAction Default) {
  const Qt::DropAction Action = Drag.exec(Offered, Default);
  const QObject* Target = Drag.target();
  return {Action, Target == this || Target == viewport()};
}

void TLongLineView::dragEnterEvent(QDragEnterEvent* Event) {
  if (!CarriesText(Event->mimeData())) return;
  Event->acceptProposedAction();
}

void TLongLineView::dragMoveEvent(QDragMoveEvent* Event) {
  if (!CarriesText(Event->mimeData())) {
    Event->ignore();
    return;
  }
  const std::ptrdiff_t Pos = PlaceAt(Event->position().toPoint()).Pos;
  const bool Moves = MovesWithin(*Event);
  if (Moves && Pos >= SelectionStart() && Pos <= SelectionStart() + SelectionLength()) {
    Event->ignore();
  } else {
    Event->setDropAction(Moves ? Qt::MoveAction : Qt::CopyAction);
    Event->accept();
  }
  DropPos = Pos;
  viewport()->update();
}

// A drag of the view's own selection moves it, unless Ctrl asks for a copy, as in QTextEdit.
bool TLongLineView::MovesWithin(const QDropEvent& Event) const {
  return Event.source() == this && !(Event.modifiers() & Qt::ControlModifier);
}

void TLongLineView::dragLeaveEvent(QDragLeaveEvent*) {
  DropPos.reset();
  viewport()->update();
}

void TLongLineView::dropEvent(QDropEvent* Event) {
  DropPos.reset();
  viewport()->update();
  if (!CarriesText(Event->mimeData())) return;
  const std::ptrdiff_t Pos = PlaceAt(Event->position().toPoint()).Pos;
  const std::ptrdiff_t Start = SelectionStart();
  const std::ptrdiff_t End = Start + SelectionLength();
  if (MovesWithin(*Event)) {
    if (Pos >= Start && Pos <= End) return;
    MoveSelectionTo(Pos);
    Event->setDropAction(Qt::MoveAction);
  } else {
    Doc.Select(Pos, Pos);
    PasteFrom(Event->mimeData());
    Event->setDropAction(Qt::CopyAction);
  }
  Event->accept();
  setFocus(Qt::MouseFocusReason);
}

void TLongLineView::MoveSelectionTo(std::ptrdiff_t Pos) {
  const std::ptrdiff_t Start = SelectionStart();
  const std::ptrdiff_t End = Start + SelectionLength();
  // One replacement of the stretch from the selection to the drop place, so that Undo takes the
  // move back in one step; the text is put together before anything changes.
  const std::ptrdiff_t From = std::min(Start, Pos);
  const std::ptrdiff_t To = std::max(End, Pos);
  TTextStore Moved;
  const auto Append = [&](std::ptrdiff_t At, std::ptrdiff_t Count) {
    Moved.InsertChunk(Moved.Size(), Store.Extract(At, Count));
  };
  if (Pos < Start) {
    Append(Start, End - Start);
    Append(Pos, Start - Pos);
  } else {
    Append(End, Pos - End);
    Append(Start, End - Start);
  }
  const std::ptrdiff_t NewStart = Pos < Start ? Pos : Pos - (End - Start);
  Doc.Select(From, To);
  ReplaceSelection(Moved.Take(), TEditKind::Other);
  // As in the rich box, the caret goes after the text moved, nothing selected.
  Doc.Select(NewStart + (End - Start), NewStart + (End - Start));
  viewport()->update();
}

void TLongLineView::contextMenuEvent(QContextMenuEvent* Event) {
  // The entries of QTextEdit's own menu, in its words and their translations, with their
  // shortcuts after a tab.
  const auto Entry = [](const char* Text,
                        QKeySequence::StandardKey Key = QKeySequence::UnknownKey) {
    const QString Words = QCoreApplication::translate("QWidgetTextControl", Text);
    const QKeySequence Keys(Key);
    return Keys.isEmpty() ? Words : Words + u'\t' + Keys.toString(QKeySequence::NativeText);
  };
  QMenu Menu(this);
  const bool Selected = SelectionLength() > 0;
  Menu.addAction(Entry("&Undo", QKeySequence::Undo), this, [this] { Undo(); })
      ->setEnabled(CanUndo());
  Menu.addAction(Entry("&Redo", QKeySequence::Redo), this, [this] { Redo(); })
      ->setEnabled(CanRedo());
  Menu.addSeparator();
  Menu.addAction(Entry("Cu&t", QKeySequence::Cut), this, &TLongLineView::Cut)->setEnabled(Selected);
  Menu.addAction(Entry("&Copy", QKeySequence::Copy), this, &TLongLineView::Copy)
      ->setEnabled(Selected);
  const QMimeData* Data = QApplication::clipboard()->mimeData();
  Menu.addAction(Entry("&Paste", QKeySequence::Paste), this, &TLongLineView::Paste)
      ->setEnabled(CarriesText(Data));
  Menu.addAction(Entry("Delete"), this,
                 [this] { ReplaceSelection(std::string(), TEditKind::Other); })
      ->setEnabled(Selected);
  Menu.addSeparator();
  Menu.addAction(Entry("Select All", QKeySequence::SelectAll), this, &TLongLineView::SelectAll)
      ->setEnabled(Store.Size() > 0);
  Menu.exec(Event->globalPos());
}

void TLongLineView::focusInEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusInEvent(Event);
  RestartBlink();
  viewport()->update();
}

void TLongLineView::focusOutEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusOutEvent(Event);
  BlinkTimer.stop();
  viewport()->update();
}

void TLongLineView::RestartBlink() {
  CaretShown = true;
  const int Flash = QApplication::cursorFlashTime();
  if (hasFocus() && Flash > 0) {
    BlinkTimer.start(Flash / 2, this);
  } else {
    BlinkTimer.stop();
  }
}

void TLongLineView::timerEvent(QTimerEvent* Event) {
  if (Event->timerId() == BlinkTimer.timerId()) {
    CaretShown = !CaretShown;
    viewport()->update();
  } else if (Event->timerId() == DragTimer.timerId()) {
    const int Step = DragPoint.y() < 0 ? -1 : (DragPoint.y() >= viewport()->height() ? 1 : 0);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + Step);
    DragSelectTo(PlaceAt(DragPoint));
  } else {
    QAbstractScrollArea::timerEvent(Event);
  }
}

void TLongLineView::inputMethodEvent(QInputMethodEvent* Event) {
  const QString& Commit = Event->commitString();
  const bool Replaces = Event->replacementLength() > 0 || Event->replacementStart() != 0;
  // Input of any kind takes the place of the selection, and a commit goes in as typing, one
  // step with that removal and with typing just before it.
  if (!Commit.isEmpty() || Replaces || Event->preeditString() != Preedit.Text) {
    if (SelectionLength() > 0) ReplaceSelection(std::string(), TEditKind::Typing);
    if (Replaces) {
      const std::ptrdiff_t From =
          std::clamp<std::ptrdiff_t>(Doc.Caret() + Event->replacementStart(), 0, Store.Size());
      Doc.Select(From, std::min<std::ptrdiff_t>(From + Event->replacementLength(), Store.Size()));
    }
    if (!Commit.isEmpty() || Replaces) {
      ReplaceSelection(NarrowIfPossible(Commit.toStdU16String()), TEditKind::Typing);
    }
  }
  Preedit = TPreedit();
  Preedit.Text = Event->preeditString();
  Preedit.Cursor = int(Preedit.Text.size());
  for (const QInputMethodEvent::Attribute& Attribute : Event->attributes()) {
    if (Attribute.type == QInputMethodEvent::Cursor) {
      Preedit.Cursor = std::clamp(Attribute.start, 0, int(Preedit.Text.size()));
      // A cursor of no length is hidden; its value, if a colour, is the cursor's.
      Preedit.CursorShown = Attribute.length != 0;
      if (Attribute.value.typeId() == QMetaType::QColor) {
        Preedit.CursorColour = Attribute.value.value<QColor>();
      }
    } else if (Attribute.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat Format = qvariant_cast<QTextFormat>(Attribute.value).toCharFormat();
      if (Format.isValid()) Preedit.Formats.push_back({Attribute.start, Attribute.length, Format});
    }
  }
  // The preedit's cursor stays in view, on whichever of the composed rows it is.
  if (const std::unique_ptr<TComposed> Composed = Compose()) {
    EnsureRowVisible(CaretRow() + Composed->Rows.RowOf(Composed->PreeditStart + Preedit.Cursor));
  }
  RestartBlink();
  viewport()->update();
  Event->accept();
}

QVariant TLongLineView::inputMethodQuery(Qt::InputMethodQuery Query) const {
  // The text around the caret that an input method may read: a window, never the whole text.
  constexpr std::ptrdiff_t Around = 512;
  const std::ptrdiff_t Caret = Doc.Caret();
  const std::ptrdiff_t From = std::max<std::ptrdiff_t>(0, Caret - Around);
  switch (Query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImHints:
      return int(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
      // On the viewport, as QTextEdit answers it.
      return CaretRect(Compose().get());
    case Qt::ImFont:
      return TextFont;
    case Qt::ImSurroundingText:
      return Doc.TextAt(From, std::min(Caret + Around, Store.Size()) - From);
    case Qt::ImCursorPosition:
      return int(Caret - From);
    case Qt::ImAnchorPosition:
      return int(std::clamp(Doc.Anchor(), From, Caret + Around) - From);
    case Qt::ImCurrentSelection:
      return SelectionLength() <= Around ? SelectedText() : QString();
    case Qt::ImAbsolutePosition:
      return qlonglong(Caret);
    default:
      return QAbstractScrollArea::inputMethodQuery(Query);
  }
}

}  // namespace Bincoder

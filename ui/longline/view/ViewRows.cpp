// The long-line view's rows: the font's measures, the wrap, scrolling, the places of positions
// on screen and the painting of the rows on screen.
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>

#include "ui/longline/Characters.h"
#include "ui/longline/LongLineView.h"
#include "ui/longline/view/ViewPreedit.h"

namespace Bincoder {

void TLongLineView::MeasureFont() {
  // Without kerning, as the window's rich box: then a digit string is as wide as its digits'
  // advances, and its rows follow by arithmetic.
  TextFont = font();
  TextFont.setKerning(false);
  Advances = TAdvances::Of(TextFont);
  Breaker = TRowBreaker(TextFont);
  // A line's height as QTextEdit's layout gives it: rows follow at that pitch, in 1/64 pixel.
  QTextLayout Probe(QStringLiteral("x"), TextFont);
  Probe.beginLayout();
  const QTextLine Line = Probe.createLine();
  Probe.endLayout();
  RowPitch = std::max<std::int64_t>(1, std::llround(Line.height() * 64));
  RowHeight = std::max(1, int(std::lround(Line.height())));
  RowLayouts.clear();
  Stretches = 0;
}

std::int32_t TLongLineView::TextWidth() const {
  return std::max(1, viewport()->width() - 2 * Margin) * 64;
}

void TLongLineView::Rewrap() {
  const std::ptrdiff_t TopPos = Layout.RowStart(FirstVisibleRow());
  Layout.Rebuild(TextWidth());
  RowLayouts.clear();
  Stretches = 0;
  const std::ptrdiff_t Top = Layout.RowOf(TopPos);
  UpdateScrollBar();
  verticalScrollBar()->setValue(int(std::min<std::int64_t>(Top * RowPitch / 64, INT_MAX)));
}

double TLongLineView::RowTop(std::ptrdiff_t Row) const {
  return Margin + double(Row) * double(RowPitch) / 64 - verticalScrollBar()->value();
}

std::ptrdiff_t TLongLineView::RowAtY(double Y) const {
  const double Offset = Y + verticalScrollBar()->value() - Margin;
  return std::clamp<std::ptrdiff_t>(std::ptrdiff_t(std::floor(Offset * 64 / double(RowPitch))), 0,
                                    Layout.RowCount() - 1);
}

std::ptrdiff_t TLongLineView::FirstVisibleRow() const {
  return RowAtY(0);
}

std::ptrdiff_t TLongLineView::VisibleRows() const {
  return std::max<std::ptrdiff_t>(1, std::int64_t(viewport()->height()) * 64 / RowPitch);
}

void TLongLineView::UpdateScrollBar() {
  QScrollBar* Bar = verticalScrollBar();
  // The document's height with its margins, as QTextEdit's range has it.
  const std::int64_t Height = 2 * Margin + (std::int64_t(Layout.RowCount()) * RowPitch + 63) / 64;
  Bar->setRange(0, int(std::clamp<std::int64_t>(Height - viewport()->height(), 0, INT_MAX)));
  Bar->setPageStep(viewport()->height());
  Bar->setSingleStep(20);
  if (!Layout.IsComplete() && !GrowTimer.isActive()) GrowTimer.start(0, this);
  // Shown or hidden now, as QTextEdit does it, not later: the rows are wrapped at the width left.
  if (isVisible() && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
      Bar->isVisibleTo(this) != (Bar->maximum() > 0)) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
}

void TLongLineView::GrowRows() {
  // Where the wrap takes in rows shown at an estimated index, what is seen stays in place: the
  // caret's row where it is on screen, else the top row.
  const std::uint64_t Renumbers = Layout.Renumbers();
  const std::ptrdiff_t Top = FirstVisibleRow();
  const std::optional<std::ptrdiff_t> CaretAt = Layout.WrappedRowOf(Doc.Caret());
  const bool OnCaret = CaretAt && *CaretAt >= Top && *CaretAt <= Top + VisibleRows();
  const std::ptrdiff_t Anchor = OnCaret ? Doc.Caret() : Layout.RowStart(Top);
  const std::ptrdiff_t AnchorRow = OnCaret ? *CaretAt : Top;
  // Slices short enough that a key or a scroll waits for one at most unnoticed.
  QElapsedTimer Slice;
  Slice.start();
  while (!Layout.IsComplete() && Slice.elapsed() < 2) Layout.Grow(8);
  if (Layout.IsComplete()) GrowTimer.stop();
  UpdateScrollBar();
  if (Layout.Renumbers() != Renumbers) {
    // A row laid out may have other bounds now.
    RowLayouts.clear();
    Stretches = 0;
    const double Moved = double(Layout.RowOf(Anchor) - AnchorRow) * double(RowPitch) / 64;
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::lround(Moved)));
    viewport()->update();
  }
}

void TLongLineView::EnsureVisible(std::ptrdiff_t Pos) {
  EnsureRowVisible(Layout.RowOf(Pos));
}

void TLongLineView::EnsureRowVisible(std::ptrdiff_t Row) {
  // As QTextEdit keeps its cursor's rectangle in view.
  UpdateScrollBar();
  QScrollBar* Bar = verticalScrollBar();
  const QRect Rect = QRectF(0, RowTop(Row) + Bar->value(), 1, double(RowPitch) / 64).toRect();
  if (Rect.y() + Rect.height() > Bar->value() + viewport()->height()) {
    Bar->setValue(Rect.y() + Rect.height() - viewport()->height());
  } else if (Rect.top() < Bar->value()) {
    Bar->setValue(Rect.top());
  }
}

namespace {

// Characters of the paragraph on each side of the rows laid out together that the bidi algorithm
// is given, and more up to a strong character: it resolves neutrals, numbers and brackets by the
// strong characters around them. Never more than the most, so that rows stay cheap.
constexpr std::ptrdiff_t Context = 256;
constexpr std::ptrdiff_t MostContext = 2048;
// The rows laid out together: about a screen of prose, and rows enough for a narrow box.
constexpr std::ptrdiff_t StretchChars = 2048;
constexpr std::ptrdiff_t StretchRows = 96;
// A stretch's lines stand this far apart, so that drawing one of them draws no other on screen.
constexpr qreal LineSpacing = 1 << 14;
// Layouts kept at once, each of a stretch of a few thousand characters.
constexpr int MostStretches = 48;
// Characters read at once in a search over the text.
constexpr std::ptrdiff_t SearchChunk = 4096;

QString ToQString(const std::u16string& Chars) {
  return QString(reinterpret_cast<const QChar*>(Chars.data()), qsizetype(Chars.size()));
}

// A QTextEdit paragraph's options in Direction: aligned to its leading edge, the right one when
// it runs right to left.
QTextOption ParagraphOptions(Qt::LayoutDirection Direction) {
  QTextOption Option = TRowBreaker::Options();
  Option.setTextDirection(Direction);
  Option.setAlignment(Direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  return Option;
}

// The code point at Index of Chars; Index steps onto the second half of a surrogate pair.
char32_t CodePointAt(std::u16string_view Chars, std::size_t& Index) {
  if (IsHighSurrogate(Chars[Index]) && Index + 1 < Chars.size() &&
      IsLowSurrogate(Chars[Index + 1])) {
    ++Index;
    return CodePointOf(Chars[Index - 1], Chars[Index]);
  }
  return Chars[Index];
}

// The direction that the strong character at Index of Chars gives, or nothing; Index steps over
// a surrogate pair.
std::optional<Qt::LayoutDirection> StrongAt(std::u16string_view Chars, std::size_t& Index) {
  const QChar::Direction Direction = QChar::direction(CodePointAt(Chars, Index));
  if (Direction == QChar::DirL) return Qt::LeftToRight;
  if (Direction == QChar::DirR || Direction == QChar::DirAL) return Qt::RightToLeft;
  return std::nullopt;
}

// The first place from From to To of Text that Find finds in a piece of it, or To. Each piece
// reads a character more, so that a surrogate pair at its end is read whole.
template <class TFind>
std::ptrdiff_t FindInText(const TTextStore& Text, std::ptrdiff_t From, std::ptrdiff_t To,
                          TFind&& Find) {
  for (std::ptrdiff_t Pos = From; Pos < To; Pos += SearchChunk) {
    const std::u16string Chars = Text.ExtractUtf16(Pos, std::min(SearchChunk + 1, To - Pos));
    const std::optional<std::size_t> Found = Find(std::u16string_view(Chars));
    if (Found && std::ptrdiff_t(*Found) < std::min(SearchChunk, To - Pos)) return Pos + *Found;
  }
  return To;
}

// The start of the paragraph at Pos of Text: after the line break before it, or 0.
std::ptrdiff_t FindBreakBefore(const TTextStore& Text, std::ptrdiff_t Pos) {
  while (Pos > 0) {
    const std::ptrdiff_t From = std::max<std::ptrdiff_t>(0, Pos - SearchChunk);
    const std::u16string Chars = Text.ExtractUtf16(From, Pos - From);
    if (const std::size_t Found = Chars.rfind(u'\n'); Found != Chars.npos) {
      return From + std::ptrdiff_t(Found) + 1;
    }
    Pos = From;
  }
  return 0;
}

// Whether every character of Chars resolves to the level of a left-to-right paragraph whatever
// surrounds it: no right-to-left letter, Arabic number, embedding or isolate.
bool OnlyLeftToRight(std::u16string_view Chars) {
  for (std::size_t Index = 0; Index < Chars.size(); ++Index) {
    switch (QChar::direction(CodePointAt(Chars, Index))) {
      case QChar::DirL:
      case QChar::DirEN:
      case QChar::DirES:
      case QChar::DirET:
      case QChar::DirCS:
      case QChar::DirNSM:
      case QChar::DirBN:
      case QChar::DirB:
      case QChar::DirS:
      case QChar::DirWS:
      case QChar::DirON:
        continue;
      default:
        return false;
    }
  }
  return true;
}

// The first strong character of Chars, or nothing.
std::optional<std::size_t> FirstStrong(std::u16string_view Chars) {
  for (std::size_t Index = 0; Index < Chars.size(); ++Index) {
    const std::size_t At = Index;
    if (StrongAt(Chars, Index)) return At;
  }
  return std::nullopt;
}

}  // namespace

Qt::LayoutDirection TLongLineView::DirectionAt(std::ptrdiff_t Pos) const {
  // Latin-1 has no right-to-left character.
  if (Store.IsNarrow()) return Qt::LeftToRight;
  // The first strong character of the paragraph decides, however far it is. The paragraphs asked
  // about lately are kept, each found once: a long line is read at most once, not at each row.
  const std::ptrdiff_t Breaks = Store.Counts()[u'\n'];
  if (Breaks != ParagraphBreaks) {
    // An edit that was not told: nothing kept is known to hold.
    Paragraphs.fill(std::nullopt);
    ParagraphBreaks = Breaks;
  }
  const auto Kept = std::find_if(Paragraphs.begin(), Paragraphs.end(), [&](const auto& Paragraph) {
    return Paragraph && Paragraph->Start <= Pos && Pos <= Paragraph->End;
  });
  // The one found, or a new one, goes first; the one asked about longest ago goes.
  std::rotate(Paragraphs.begin(), Kept == Paragraphs.end() ? Paragraphs.end() - 1 : Kept,
              Kept == Paragraphs.end() ? Paragraphs.end() : Kept + 1);
  std::optional<TParagraph>& Paragraph = Paragraphs.front();
  if (Kept == Paragraphs.end()) {
    Paragraph = TParagraph{};
    if (Breaks > 0) {
      Paragraph->Start = FindBreakBefore(Store, Pos);
      Paragraph->End = FindInText(Store, Pos, Store.Size(), [](std::u16string_view Chars) {
        const std::size_t Found = Chars.find(u'\n');
        return Found == Chars.npos ? std::nullopt : std::optional(Found);
      });
    } else {
      Paragraph->End = Store.Size();
    }
  }
  if (!Paragraph->Strong) {
    Paragraph->Strong = FindInText(Store, Paragraph->Start, Paragraph->End, FirstStrong);
    Paragraph->Direction = Qt::LeftToRight;
    if (*Paragraph->Strong < Paragraph->End) {
      const std::u16string Char = Store.ExtractUtf16(
          *Paragraph->Strong, std::min<std::ptrdiff_t>(2, Store.Size() - *Paragraph->Strong));
      std::size_t Index = 0;
      Paragraph->Direction = StrongAt(Char, Index).value_or(Qt::LeftToRight);
    }
  }
  return Paragraph->Direction;
}

void TLongLineView::ForgetLaidRows(const TChange* Change) const {
  RowLayouts.clear();
  Stretches = 0;
  const std::ptrdiff_t Breaks = Store.Counts()[u'\n'];
  for (std::optional<TParagraph>& Paragraph : Paragraphs) {
    if (!Paragraph) continue;
    if (Change == nullptr || Change->Whole) {
      Paragraph.reset();
      continue;
    }
    const std::ptrdiff_t Delta = Change->Inserted - Change->Removed;
    if (Change->Pos > Paragraph->End) {
      // After the paragraph's line break: it stays where it was.
    } else if (Change->Pos + Change->Removed < Paragraph->Start) {
      // Before the line break ahead of it: it moves.
      Paragraph->Start += Delta;
      Paragraph->End += Delta;
      if (Paragraph->Strong) *Paragraph->Strong += Delta;
    } else if (Change->Pos >= Paragraph->Start && Change->Pos + Change->Removed <= Paragraph->End &&
               Breaks == ParagraphBreaks) {
      // Within it, taking and bringing no line break: it only grows or shrinks.
      Paragraph->End += Delta;
      if (Paragraph->Strong && Change->Pos <= *Paragraph->Strong) Paragraph->Strong.reset();
    } else {
      Paragraph.reset();
    }
  }
  ParagraphBreaks = Breaks;
}

const TLongLineView::TLaidRow& TLongLineView::LaidOut(std::ptrdiff_t Row) const {
  const std::ptrdiff_t Start = Layout.RowStart(Row);
  if (const auto Found = RowLayouts.find(Start); Found != RowLayouts.end()) return Found->second;
  // A bounded cache: the rows on screen and those the caret and the pointer visit.
  if (RowLayouts.size() > 512 || Stretches >= MostStretches) {
    RowLayouts.clear();
    Stretches = 0;
  }
  ++Stretches;
  // Latin-1 has no right-to-left character: every level is the paragraph's, row by row.
  if (Store.IsNarrow() || !LayOutStretch(Row)) LayOutAlone(Row);
  return RowLayouts.at(Start);
}

bool TLongLineView::LayOutStretch(std::ptrdiff_t Row) const {
  const std::ptrdiff_t Start = Layout.RowStart(Row);
  // Whole rows before, as many as the context needs, so that the lines break where the rows do.
  std::ptrdiff_t First = Row;
  bool Strong = false;
  while (First > 0 && !Layout.EndsInBreak(First - 1) && Row - First < StretchRows / 2) {
    const std::ptrdiff_t Before = Start - Layout.RowStart(First);
    if (Before >= MostContext || (Before >= Context && Strong)) break;
    --First;
    const std::u16string Chars =
        Store.ExtractUtf16(Layout.RowStart(First), Layout.RowEnd(First) - Layout.RowStart(First));
    Strong = Strong || FirstStrong(Chars).has_value();
  }
  // The rows after it up to a screen's worth, in the same paragraph.
  std::ptrdiff_t Last = Row;
  while (!Layout.EndsInBreak(Last) && Layout.RowEnd(Last) < Store.Size() &&
         Last - First < StretchRows && Layout.RowEnd(Last + 1) - Start < StretchChars) {
    ++Last;
  }
  const std::ptrdiff_t From = Layout.RowStart(First);
  const std::ptrdiff_t End = Layout.RowEnd(Last);
  std::u16string Chars = Store.ExtractUtf16(From, End - From);
  if (!Layout.EndsInBreak(Last)) {
    // The paragraph after the rows, up to a strong character past the context.
    std::u16string After = Store.ExtractUtf16(End, std::min(MostContext, Store.Size() - End));
    After.resize(std::min(After.size(), After.find(u'\n')));
    std::size_t Cut = After.size();
    for (std::size_t Index = 0; Index < After.size(); ++Index) {
      if (StrongAt(After, Index) && Index + 1 >= std::size_t(Context)) {
        Cut = Index + 1;
        break;
      }
    }
    Chars.append(After, 0, Cut);
  }
  const Qt::LayoutDirection Direction = DirectionAt(Start);
  // Where nothing around the rows runs right to left, each row's levels are the paragraph's on
  // its own, and a row laid out alone is cheaper than the stretch at every edit.
  if (Direction == Qt::LeftToRight && OnlyLeftToRight(Chars)) {
    for (std::ptrdiff_t Next = Row; Next <= Last; ++Next) {
      if (!RowLayouts.contains(Layout.RowStart(Next))) LayOutAlone(Next);
    }
    return true;
  }
  auto Laid = std::make_shared<QTextLayout>(ToQString(Chars), TextFont);
  Laid->setTextOption(ParagraphOptions(Direction));
  // Its rows are drawn one by one: the glyphs are kept between them.
  Laid->setCacheEnabled(true);
  // The rows before Row serve as rows too when the stretch starts its paragraph.
  const bool Whole = First == 0 || Layout.EndsInBreak(First - 1);
  bool Found = false;
  Laid->beginLayout();
  for (std::ptrdiff_t Next = First; Next <= Last; ++Next) {
    QTextLine Line = Laid->createLine();
    Line.setLineWidth(TextWidth() / 64.0);
    Line.setPosition(QPointF(0, double(Next - First) * LineSpacing));
    // A line that is not the row ends the stretch: its breaks went another way.
    if (From + Line.textStart() != Layout.RowStart(Next) ||
        From + Line.textStart() + Line.textLength() != Layout.RowEnd(Next)) {
      break;
    }
    if (Next >= Row || Whole) {
      RowLayouts[Layout.RowStart(Next)] = TLaidRow{Laid, int(Next - First), From};
      Found = Found || Next == Row;
    }
  }
  // A line after them where the paragraph goes on, so that only its last row is a layout's last
  // line, as in the rich box: a click past the end of another row stops before its trailing blank.
  if (QTextLine After = Laid->createLine(); After.isValid()) {
    After.setLineWidth(TextWidth() / 64.0);
    After.setPosition(QPointF(0, double(Last + 1 - First) * LineSpacing));
  }
  Laid->endLayout();
  return Found;
}

void TLongLineView::LayOutAlone(std::ptrdiff_t Row) const {
  const std::ptrdiff_t Start = Layout.RowStart(Row);
  const std::ptrdiff_t End = Layout.RowEnd(Row);
  const std::u16string Chars = Store.ExtractUtf16(Start, End - Start);
  auto Laid = std::make_shared<QTextLayout>(ToQString(Chars), TextFont);
  QTextOption Option = ParagraphOptions(DirectionAt(Start));
  Laid->setTextOption(Option);
  Laid->beginLayout();
  QTextLine Line = Laid->createLine();
  Line.setLineWidth(TextWidth() / 64.0);
  if (std::size_t(Line.textLength()) < Chars.size()) {
    // Not one line after all: the whole row on it, past the edge.
    Option.setWrapMode(QTextOption::NoWrap);
    Laid->endLayout();
    Laid->setTextOption(Option);
    Laid->beginLayout();
    Line = Laid->createLine();
    Line.setLineWidth(TextWidth() / 64.0);
  }
  Laid->endLayout();
  RowLayouts[Start] = TLaidRow{std::move(Laid), 0, Start};
}

std::ptrdiff_t TLongLineView::CaretEnd(std::ptrdiff_t Row) const {
  // As QTextCursor's end of line: a row that wraps after a blank ends before it.
  const std::ptrdiff_t End = Layout.RowEnd(Row);
  if (End > Layout.RowStart(Row) && Row + 1 < Layout.RowCount() && !Layout.EndsInBreak(Row) &&
      QChar(Store.At(End - 1)).isSpace()) {
    return End - 1;
  }
  return End;
}

std::int64_t TLongLineView::XInRow(std::ptrdiff_t Row, std::ptrdiff_t Pos) const {
  const TLaidRow& Laid = LaidOut(Row);
  return std::llround(Laid.TextLine().cursorToX(int(Pos - Laid.From)) * 64);
}

std::ptrdiff_t TLongLineView::PositionInRow(std::ptrdiff_t Row, std::int64_t X) const {
  const TLaidRow& Laid = LaidOut(Row);
  const std::ptrdiff_t Pos = Laid.From + Laid.TextLine().xToCursor(double(X) / 64);
  // A layout's last line ends after its trailing blank; the rich box's line there ends before
  // it, where the paragraph goes on.
  return Laid.Line + 1 == Laid.Laid->lineCount() ? std::min(Pos, CaretEnd(Row)) : Pos;
}

TLongLineView::TPlace TLongLineView::PlaceAt(QPoint Point) const {
  // As QTextEdit hits: above the text is its start, from the last row's bottom down its end, and
  // the pixel row where a paragraph ends is that paragraph's end.
  const std::int64_t Offset = std::int64_t(Point.y()) + verticalScrollBar()->value() - Margin;
  if (Offset < 0) return {0, 0};
  const std::ptrdiff_t Row = RowAtY(Point.y());
  const std::int64_t Below = Offset * 64 - std::int64_t(Row) * RowPitch;
  if (Below >= RowPitch) return {Row, Store.Size()};
  if (Below == 0 && Row > 0 && Layout.EndsInBreak(Row - 1))
    return {Row - 1, Layout.RowEnd(Row - 1)};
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

QRect TLongLineView::CaretRect(const TComposed* Composed) const {
  const std::ptrdiff_t Row = CaretRow();
  const double Top = RowTop(Row);
  if (Composed == nullptr) {
    // As QTextEdit's cursor rectangle: a pixel wide, a line high, rounded as it rounds it.
    return QRectF(Margin + double(XInRow(Row, Doc.Caret())) / 64, Top, 1, double(RowPitch) / 64)
        .toRect();
  }
  // The preedit's own cursor, on the composed row that holds it.
  return Composed->CursorRect(Margin, CursorWidth()).toRect();
}

void TLongLineView::paintEvent(QPaintEvent*) {
  QPainter Painter(viewport());
  Painter.setFont(TextFont);
  // Without the focus the selection takes the inactive colours, as in QTextEdit.
  QPalette Colours = palette();
  Colours.setCurrentColorGroup(Focused ? QPalette::Active : QPalette::Inactive);
  const std::ptrdiff_t SelStart = SelectionStart();
  const std::ptrdiff_t SelEnd = SelStart + SelectionLength();
  const int Width = viewport()->width();
  const std::ptrdiff_t Top = FirstVisibleRow();
  const std::ptrdiff_t Last = std::min(Layout.RowCount(), RowAtY(viewport()->height()) + 1);
  const std::ptrdiff_t CaretAt = CaretRow();
  const bool CaretOnScreen = CaretAt >= Top && CaretAt < Last;
  const std::unique_ptr<TComposed> Composed = CaretOnScreen ? Compose() : nullptr;
  QTextCharFormat Selected;
  Selected.setBackground(Colours.brush(QPalette::Highlight));
  Selected.setForeground(Colours.brush(QPalette::HighlightedText));
  for (std::ptrdiff_t Row = Top; Row < Last; ++Row) {
    double Y = RowTop(Row);
    if (Composed && Composed->Covers(Row)) continue;
    // The rows after the composed ones move down by the rows that the preedit adds.
    if (Composed && Row > CaretAt) Y += double(Composed->Added() * RowPitch) / 64;
    const std::ptrdiff_t Start = Layout.RowStart(Row);
    const std::ptrdiff_t End = Layout.RowEnd(Row);
    const std::ptrdiff_t From = std::max(SelStart, Start);
    const std::ptrdiff_t To = std::min(SelEnd, End);
    const TLaidRow& Laid = LaidOut(Row);
    // The selection as the rich box gives it to its paragraph's layout, around the row: a row
    // that it covers whole is filled whole.
    QList<QTextLayout::FormatRange> Selections;
    if (From < To || (SelStart <= End && SelEnd > End && Layout.EndsInBreak(Row))) {
      const auto Chars = std::ptrdiff_t(Laid.Laid->text().size());
      const std::ptrdiff_t First = std::clamp<std::ptrdiff_t>(SelStart - Laid.From, -1, Chars + 1);
      // Past the row's end only where its line break is selected: Qt shows that as a room.
      const std::ptrdiff_t Past = std::clamp<std::ptrdiff_t>(
          SelEnd - Laid.From, -1, Layout.EndsInBreak(Row) ? Chars + 1 : End - Laid.From);
      Selections.push_back({int(First), int(Past - First), Selected});
    }
    Painter.setPen(Colours.color(QPalette::Text));
    const QTextLine Line = Laid.TextLine();
    // The row's line alone: the clip leaves out the stretch's other lines, and the selection
    // stops at the text's edges, as the rich box clips it to its page.
    Laid.Laid->draw(&Painter, QPointF(Margin, Y - Line.y()), Selections,
                    QRectF(Margin, Y - RowHeight, TextWidth() / 64.0, 3 * RowHeight));
  }
  if (Composed) PaintComposed(Painter, Colours, *Composed, Focused && CaretShown);
  if (DropPos) {
    // Where a drop would put the text.
    const std::ptrdiff_t Row = Layout.RowOf(*DropPos);
    if (Row >= Top && Row < Last) {
      const int X = std::min(Margin + int(XInRow(Row, *DropPos) / 64), Width - 1);
      Painter.fillRect(QRect(X, int(std::lround(RowTop(Row))), 1, RowHeight),
                       Colours.color(QPalette::Text));
    }
  }
  if (!CaretOnScreen || !Focused || !CaretShown || Composed) return;
  const QRect Caret = CaretRect(nullptr);
  Painter.fillRect(QRect(std::min(Caret.left(), Width - 1), Caret.top(), 1, Caret.height()),
                   Colours.color(QPalette::Text));
}

void TLongLineView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  Rewrap();
}

void TLongLineView::scrollContentsBy(int, int) {
  viewport()->update();
}

QRect TLongLineView::CharacterRect(std::ptrdiff_t Pos) const {
  const std::ptrdiff_t Row = Layout.RowOf(Pos);
  const int X = Margin + int(XInRow(Row, Pos) / 64);
  const int Width =
      Pos < Layout.RowEnd(Row) ? Margin + int(XInRow(Row, Bounds.NextCluster(Pos)) / 64) - X : 1;
  // Right to left, the character's next edge lies to its left.
  return QRect(std::min(X, X + Width), int(std::lround(RowTop(Row))), std::max(1, std::abs(Width)),
               RowHeight);
}
}  // namespace Bincoder

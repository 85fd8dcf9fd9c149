// The long-line view's input method: the preedit shown at the caret, its commits, and what the
// input method may ask of the text.
#include "ui/longline/view/InputMethod.h"

#include <QInputMethodEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace Bincoder {

std::size_t TComposed::CursorRow() const {
  const auto After = std::upper_bound(Starts.begin(), Starts.begin() + Rows.size(), Cursor);
  return std::size_t(std::max<std::ptrdiff_t>(1, After - Starts.begin()) - 1);
}

QRectF TComposed::CursorRect(double Left, int Width) const {
  const std::size_t Row = CursorRow();
  const double X = Rows[Row]->lineAt(0).cursorToX(Cursor - Starts[Row]);
  return {Left + X, Top + double(Row) * Pitch, double(Width), Pitch};
}

std::unique_ptr<TComposed> TInputMethod::Compose() const {
  if (Preedit.Text.isEmpty()) return nullptr;
  auto Composed = std::make_unique<TComposed>();
  // The preedit may move the breaks of its paragraph's rows around it, as it moves those of the
  // rich box's paragraph: from the row before the caret's, where a word that it lengthens may
  // go back to, down to the bottom of the view.
  const std::ptrdiff_t CaretAt = Commands.CaretRow();
  const std::ptrdiff_t Row =
      CaretAt > 0 && !Layout.EndsInBreak(CaretAt - 1) ? CaretAt - 1 : CaretAt;
  Composed->FirstRow = Row;
  Composed->Top = Renderer.RowTop(Row);
  Composed->Pitch = double(Renderer.RowPitch()) / 64;
  const std::ptrdiff_t Bottom = std::max(CaretAt, Renderer.BottomRow());
  std::ptrdiff_t Last = Row;
  while (Last < Bottom && Last + 1 < Layout.RowCount() && !Layout.EndsInBreak(Last)) ++Last;
  const std::ptrdiff_t From = Layout.RowStart(Row);
  TTextStore Text;
  Text.InsertChunk(0, Doc.Store().Extract(From, Layout.RowEnd(Last) - From));
  const auto PreeditStart = int(Doc.Caret() - From);
  const auto PreeditEnd = PreeditStart + int(Preedit.Text.size());
  Text.Insert(PreeditStart, Utf16View(Preedit.Text));
  Composed->Cursor = PreeditStart + Preedit.Cursor;

  // A breaker of its own: what one keeps is for one text.
  const TRowBreaker Breaker(Renderer.Font());
  std::vector<int>& Starts = Composed->Starts;
  Starts.push_back(0);
  Composed->Replaced = Last - Row + 1;
  bool Back = false;
  std::ptrdiff_t Old = Row + 1;
  for (auto Next = Breaker.NextRowStart(Text, 0, Renderer.TextWidth()); Next;
       Next = Breaker.NextRowStart(Text, *Next, Renderer.TextWidth())) {
    Starts.push_back(int(*Next));
    // Back on a break of the view's: the rows from there are the view's own. A cursor at the
    // preedit's end shows on the row after it when it wraps there, which is then composed too.
    if (*Next <= PreeditEnd) continue;
    const std::ptrdiff_t At = From + *Next - Preedit.Text.size();
    while (Old <= Last && Layout.RowStart(Old) < At) ++Old;
    if (Old <= Last && Layout.RowStart(Old) == At) {
      Composed->Replaced = Old - Row;
      Back = true;
      break;
    }
  }
  if (!Back) Starts.push_back(int(Text.Size()));

  const std::u16string Chars = Text.ExtractUtf16(0, Starts.back());
  const QStringView All(Chars.data(), qsizetype(Chars.size()));
  // Laid out as the view lays out its rows, in the paragraph's direction from its text without
  // the preedit, as the rich box's.
  QTextOption Option = Renderer.LaidOut(Row).Laid->textOption();
  Option.setWrapMode(TRowBreaker::Options().wrapMode());
  // The input method's formats sorted by their start, where two overlap the later winning, and
  // the rest of the preedit in a format of no properties: as the rich box does it, which shapes
  // the preedit apart from the text around it.
  QList<QTextLayout::FormatRange> Formats = Preedit.Formats;
  std::stable_sort(Formats.begin(), Formats.end(),
                   [](const auto& One, const auto& Other) { return One.start < Other.start; });
  for (int Index = 0, Covered = 0; Index <= Formats.size(); ++Index) {
    const int To = Index < Formats.size() ? Formats[Index].start : int(Preedit.Text.size());
    if (To > Covered) Formats.insert(Index++, {Covered, To - Covered, QTextCharFormat()});
    if (Index < Formats.size()) Covered = Formats[Index].start + Formats[Index].length;
  }
  for (std::size_t Index = 0; Index + 1 < Starts.size(); ++Index) {
    const int Start = Starts[Index];
    const int End = Starts[Index + 1];
    auto Laid =
        std::make_unique<QTextLayout>(All.mid(Start, End - Start).toString(), Renderer.Font());
    Laid->setTextOption(Option);
    QList<QTextLayout::FormatRange> InRow;
    for (const QTextLayout::FormatRange& Range : Formats) {
      const int First = std::max(Start, PreeditStart + Range.start);
      const int Past = std::min(End, PreeditStart + Range.start + Range.length);
      if (First < Past) InRow.push_back({First - Start, Past - First, Range.format});
    }
    Laid->setFormats(InRow);
    Laid->beginLayout();
    Laid->createLine().setLineWidth(Renderer.TextWidth() / 64.0);
    Laid->endLayout();
    Composed->Rows.push_back(std::move(Laid));
  }
  return Composed;
}

void TInputMethod::Paint(QPainter& Painter, const QPalette& Colours, const TComposed& Composed,
                         bool WithCursor) const {
  Painter.setPen(Colours.color(QPalette::Text));
  for (std::size_t Row = 0; Row < Composed.Rows.size(); ++Row) {
    Composed.Rows[Row]->draw(
        &Painter, QPointF(TRowRenderer::Margin, Composed.Top + double(Row) * Composed.Pitch));
  }
  if (!WithCursor || !Preedit.CursorShown) return;
  const std::size_t Row = Composed.CursorRow();
  Composed.Rows[Row]->drawCursor(
      &Painter, QPointF(TRowRenderer::Margin, Composed.Top + double(Row) * Composed.Pitch),
      Composed.Cursor - Composed.Starts[Row], CursorWidth());
}

int TInputMethod::CursorWidth() const {
  // As QTextEdit's cursor is wide.
  return std::max(1, Owner.style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, &Owner));
}

void TInputMethod::Take(const QInputMethodEvent& Event) {
  const QString& Commit = Event.commitString();
  const bool Replaces = Event.replacementLength() > 0 || Event.replacementStart() != 0;
  // Input of any kind takes the place of the selection. An event that edits is a step of its
  // own, as the rich box's document holds it apart in an edit block: a commit joins no typing
  // before it, nor the typing that gave the text in another box; typing after it joins it.
  if (!Commit.isEmpty() || Replaces || Event.preeditString() != Preedit.Text) {
    if (!Commit.isEmpty() || Replaces) Doc.Select(Doc.Anchor(), Doc.Caret());
    if (Doc.SelectionLength() > 0) Commands.ReplaceSelection(std::string(), TEditKind::Typing);
    if (Replaces) {
      const std::ptrdiff_t From =
          std::clamp<std::ptrdiff_t>(Doc.Caret() + Event.replacementStart(), 0, Doc.Size());
      Doc.Select(From, std::min<std::ptrdiff_t>(From + Event.replacementLength(), Doc.Size()));
    }
    if (!Commit.isEmpty() || Replaces) {
      Commands.ReplaceSelection(NarrowIfPossible(Commit.toStdU16String()), TEditKind::Typing);
    }
  }
  Preedit = TPreedit();
  Preedit.Text = Event.preeditString();
  Preedit.Cursor = int(Preedit.Text.size());
  for (const QInputMethodEvent::Attribute& Attribute : Event.attributes()) {
    if (Attribute.type == QInputMethodEvent::Cursor) {
      Preedit.Cursor = std::clamp(Attribute.start, 0, int(Preedit.Text.size()));
      // A cursor of no length is hidden. A colour it comes with goes unused, as in the rich
      // box, whose cursor inverts what it covers.
      Preedit.CursorShown = Attribute.length != 0;
    } else if (Attribute.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat Format = qvariant_cast<QTextFormat>(Attribute.value).toCharFormat();
      if (Format.isValid()) Preedit.Formats.push_back({Attribute.start, Attribute.length, Format});
    }
  }
}

std::optional<QVariant> TInputMethod::Answer(Qt::InputMethodQuery Query) const {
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
      return Renderer.Font();
    case Qt::ImSurroundingText:
      return Doc.TextAt(From, std::min(Caret + Around, Doc.Size()) - From);
    case Qt::ImCursorPosition:
      return int(Caret - From);
    case Qt::ImAnchorPosition:
      return int(std::clamp(Doc.Anchor(), From, Caret + Around) - From);
    case Qt::ImCurrentSelection:
      return Doc.SelectionLength() <= Around
                 ? Doc.TextAt(Doc.SelectionStart(), Doc.SelectionLength())
                 : QString();
    case Qt::ImAbsolutePosition:
      return qlonglong(Caret);
    default:
      return std::nullopt;
  }
}
QRect TInputMethod::CaretRect(const TComposed* Composed) const {
  if (Composed == nullptr) return Renderer.CaretRect(Commands.CaretRow(), Doc.Caret());
  // The preedit's own cursor, on the composed row that holds it.
  return Composed->CursorRect(TRowRenderer::Margin, CursorWidth()).toRect();
}

}  // namespace Bincoder

// The long-line view's input method: the preedit shown at the caret, its commits, and what the
// input method may ask of the text.
#include "ui/longline/ViewPreedit.h"

#include <QInputMethodEvent>
#include <QPainter>
#include <algorithm>

namespace Bincoder {

std::unique_ptr<TLongLineView::TComposed> TLongLineView::Compose() const {
  if (Preedit.Text.isEmpty()) return nullptr;
  const std::ptrdiff_t Row = CaretRow();
  return std::make_unique<TComposed>(Store, Advances, Breaker, Layout.RowStart(Row), Doc.Caret(),
                                     Layout.RowEnd(Row), Preedit.Text, TextWidth());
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

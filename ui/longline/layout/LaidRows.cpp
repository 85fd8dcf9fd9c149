// The rows of the long-line view laid out by Qt in stretches of their paragraph, and the
// directions of the paragraphs.
#include "ui/longline/layout/LaidRows.h"

#include <algorithm>

#include "ui/longline/Characters.h"

namespace Bincoder {

void TLaidRows::SetFont(const QFont& Chosen) {
  Font = Chosen;
  Clear();
}

void TLaidRows::Clear() const {
  Rows.clear();
  Stretches = 0;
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

Qt::LayoutDirection TLaidRows::DirectionAt(std::ptrdiff_t Pos) const {
  // Latin-1 has no right-to-left character.
  if (Text.IsNarrow()) return Qt::LeftToRight;
  // The first strong character of the paragraph decides, however far it is. The paragraphs asked
  // about lately are kept, each found once: a long line is read at most once, not at each row.
  const std::ptrdiff_t Breaks = Text.Counts()[u'\n'];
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
      Paragraph->Start = FindBreakBefore(Text, Pos);
      Paragraph->End = FindInText(Text, Pos, Text.Size(), [](std::u16string_view Chars) {
        const std::size_t Found = Chars.find(u'\n');
        return Found == Chars.npos ? std::nullopt : std::optional(Found);
      });
    } else {
      Paragraph->End = Text.Size();
    }
  }
  if (!Paragraph->Strong) {
    Paragraph->Strong = FindInText(Text, Paragraph->Start, Paragraph->End, FirstStrong);
    Paragraph->Direction = Qt::LeftToRight;
    if (*Paragraph->Strong < Paragraph->End) {
      const std::u16string Char = Text.ExtractUtf16(
          *Paragraph->Strong, std::min<std::ptrdiff_t>(2, Text.Size() - *Paragraph->Strong));
      std::size_t Index = 0;
      Paragraph->Direction = StrongAt(Char, Index).value_or(Qt::LeftToRight);
    }
  }
  return Paragraph->Direction;
}

void TLaidRows::Forget(const TChange* Change) const {
  Clear();
  const std::ptrdiff_t Breaks = Text.Counts()[u'\n'];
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

const TLaidRow& TLaidRows::At(std::ptrdiff_t Row, std::int32_t Width) const {
  const std::ptrdiff_t Start = Layout.RowStart(Row);
  if (const auto Found = Rows.find(Start); Found != Rows.end()) return Found->second;
  // A bounded cache: the rows on screen and those the caret and the pointer visit.
  if (Rows.size() > 512 || Stretches >= MostStretches) {
    Rows.clear();
    Stretches = 0;
  }
  ++Stretches;
  // Latin-1 has no right-to-left character: every level is the paragraph's, row by row.
  if (Text.IsNarrow() || !LayOutStretch(Row, Width)) LayOutAlone(Row, Width);
  return Rows.at(Start);
}

bool TLaidRows::LayOutStretch(std::ptrdiff_t Row, std::int32_t Width) const {
  const std::ptrdiff_t Start = Layout.RowStart(Row);
  // Whole rows before, as many as the context needs, so that the lines break where the rows do.
  std::ptrdiff_t First = Row;
  bool Strong = false;
  while (First > 0 && !Layout.EndsInBreak(First - 1) && Row - First < StretchRows / 2) {
    const std::ptrdiff_t Before = Start - Layout.RowStart(First);
    if (Before >= MostContext || (Before >= Context && Strong)) break;
    --First;
    const std::u16string Chars =
        Text.ExtractUtf16(Layout.RowStart(First), Layout.RowEnd(First) - Layout.RowStart(First));
    Strong = Strong || FirstStrong(Chars).has_value();
  }
  // The rows after it up to a screen's worth, in the same paragraph.
  std::ptrdiff_t Last = Row;
  while (!Layout.EndsInBreak(Last) && Layout.RowEnd(Last) < Text.Size() &&
         Last - First < StretchRows && Layout.RowEnd(Last + 1) - Start < StretchChars) {
    ++Last;
  }
  const std::ptrdiff_t From = Layout.RowStart(First);
  const std::ptrdiff_t End = Layout.RowEnd(Last);
  std::u16string Chars = Text.ExtractUtf16(From, End - From);
  if (!Layout.EndsInBreak(Last)) {
    // The paragraph after the rows, up to a strong character past the context.
    std::u16string After = Text.ExtractUtf16(End, std::min(MostContext, Text.Size() - End));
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
      if (!Rows.contains(Layout.RowStart(Next))) LayOutAlone(Next, Width);
    }
    return true;
  }
  auto Laid = std::make_shared<QTextLayout>(ToQString(Chars), Font);
  Laid->setTextOption(ParagraphOptions(Direction));
  // Its rows are drawn one by one: the glyphs are kept between them.
  Laid->setCacheEnabled(true);
  // The rows before Row serve as rows too when the stretch starts its paragraph.
  const bool Whole = First == 0 || Layout.EndsInBreak(First - 1);
  bool Found = false;
  Laid->beginLayout();
  for (std::ptrdiff_t Next = First; Next <= Last; ++Next) {
    QTextLine Line = Laid->createLine();
    Line.setLineWidth(Width / 64.0);
    Line.setPosition(QPointF(0, double(Next - First) * LineSpacing));
    // A line that is not the row ends the stretch: its breaks went another way.
    if (From + Line.textStart() != Layout.RowStart(Next) ||
        From + Line.textStart() + Line.textLength() != Layout.RowEnd(Next)) {
      break;
    }
    if (Next >= Row || Whole) {
      Rows[Layout.RowStart(Next)] = TLaidRow{Laid, int(Next - First), From};
      Found = Found || Next == Row;
    }
  }
  // A line after them where the paragraph goes on, so that only its last row is a layout's last
  // line, as in the rich box: a click past the end of another row stops before its trailing blank.
  if (QTextLine After = Laid->createLine(); After.isValid()) {
    After.setLineWidth(Width / 64.0);
    After.setPosition(QPointF(0, double(Last + 1 - First) * LineSpacing));
  }
  Laid->endLayout();
  return Found;
}

void TLaidRows::LayOutAlone(std::ptrdiff_t Row, std::int32_t Width) const {
  const std::ptrdiff_t Start = Layout.RowStart(Row);
  const std::ptrdiff_t End = Layout.RowEnd(Row);
  const std::u16string Chars = Text.ExtractUtf16(Start, End - Start);
  auto Laid = std::make_shared<QTextLayout>(ToQString(Chars), Font);
  QTextOption Option = ParagraphOptions(DirectionAt(Start));
  Laid->setTextOption(Option);
  Laid->beginLayout();
  QTextLine Line = Laid->createLine();
  Line.setLineWidth(Width / 64.0);
  if (std::size_t(Line.textLength()) < Chars.size()) {
    // Not one line after all: the whole row on it, past the edge.
    Option.setWrapMode(QTextOption::NoWrap);
    Laid->endLayout();
    Laid->setTextOption(Option);
    Laid->beginLayout();
    Line = Laid->createLine();
    Line.setLineWidth(Width / 64.0);
  }
  Laid->endLayout();
  Rows[Start] = TLaidRow{std::move(Laid), 0, Start};
}

}  // namespace Bincoder

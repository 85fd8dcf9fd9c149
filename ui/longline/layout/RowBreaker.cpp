#include "ui/longline/layout/RowBreaker.h"

#include <QTextLayout>
#include <algorithm>

namespace Bincoder {

namespace {

// Characters laid out at once from a row's start: a few rows of prose at the widths of a screen.
constexpr std::ptrdiff_t Window = 2048;
// Rows that end this near a cut that is not a paragraph's end are laid out again from their
// start: the characters after the cut may move the break.
constexpr std::ptrdiff_t Lookahead = 32;

}  // namespace

TRowBreaker::TRowBreaker(QFont Font) : TextFont(std::move(Font)) {}

QTextOption TRowBreaker::Options() {
  QTextOption Option;
  Option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return Option;
}

std::optional<std::ptrdiff_t> TRowBreaker::NextRowStart(const TTextStore& Text,
                                                        std::ptrdiff_t Start,
                                                        std::int32_t Width) const {
  if (KnownText == &Text && KnownWidth == Width && !Known.empty()) {
    const auto Found = std::lower_bound(Known.begin(), Known.end() - 1, Start);
    if (Found != Known.end() - 1 && *Found == Start) {
      if (Found + 1 != Known.end() - 1 || KnownEnd) return *(Found + 1);
      return std::nullopt;
    }
  }
  if (FollowOffered(Text, Start, Width)) return NextRowStart(Text, Start, Width);
  const std::ptrdiff_t Size = Text.Size();
  for (std::ptrdiff_t Length = Window;; Length *= 2) {
    const std::u16string Chars = Text.ExtractUtf16(Start, std::min(Length, Size - Start));
    const std::size_t Break = Chars.find(u'\n');
    const bool EndsParagraph = Break != std::u16string::npos || Start + Length >= Size;
    const auto Count = qsizetype(Break == std::u16string::npos ? Chars.size() : Break);
    LaidOutChars += Count;
    QTextLayout Layout(QString(reinterpret_cast<const QChar*>(Chars.data()), Count), TextFont);
    Layout.setTextOption(Options());
    Layout.setCacheEnabled(false);
    Layout.beginLayout();
    Known.assign(1, Start);
    const qreal LineWidth = Width / 64.0;
    for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
      Line.setLineWidth(LineWidth);
      const std::ptrdiff_t End = Line.textStart() + Line.textLength();
      if (!EndsParagraph && End > Count - Lookahead) break;
      Known.push_back(Start + End);
    }
    Layout.endLayout();
    KnownText = &Text;
    KnownWidth = Width;
    if (EndsParagraph) {
      // The paragraph's last row ends after its line break, or ends the text.
      if (Known.size() == 1) Known.push_back(Start + Count);
      KnownEnd = Break != std::u16string::npos;
      if (KnownEnd) Known.back() = Start + Count + 1;
    } else {
      KnownEnd = true;
    }
    if (Known.size() > 1) return NextRowStart(Text, Start, Width);
  }
}

bool TRowBreaker::TRowChain::Leads(std::ptrdiff_t Pos) const {
  const auto Found = std::lower_bound(Starts.begin(), Starts.end(), Pos);
  if (Found == Starts.end() || *Found != Pos) return false;
  // The last start of a chain that does not end the text has no known row after it.
  return Found + 1 != Starts.end() || Ends;
}

void TRowBreaker::Offer(const TTextStore& Text, std::int32_t Width,
                        std::vector<TRowChain> Chains) const {
  Offered = std::move(Chains);
  OfferedText = &Text;
  OfferedWidth = Width;
}

bool TRowBreaker::FollowOffered(const TTextStore& Text, std::ptrdiff_t Start,
                                std::int32_t Width) const {
  if (OfferedText != &Text || OfferedWidth != Width) return false;
  // Chains overlap a little where one ends and the next begins: either may hold Start.
  auto Chain = std::upper_bound(
      Offered.begin(), Offered.end(), Start,
      [](std::ptrdiff_t Pos, const TRowChain& Item) { return Pos < Item.Starts.front(); });
  for (int Tries = 0; Tries < 2 && Chain != Offered.begin(); ++Tries) {
    --Chain;
    if (!Chain->Leads(Start)) continue;
    const std::vector<std::ptrdiff_t>& Starts = Chain->Starts;
    Known.assign(std::lower_bound(Starts.begin(), Starts.end(), Start), Starts.end());
    KnownEnd = !Chain->Ends;
    if (Chain->Ends) Known.push_back(Text.Size());
    KnownText = &Text;
    KnownWidth = Width;
    return true;
  }
  return false;
}

}  // namespace Bincoder

#pragma once

#include <QFont>
#include <QTextOption>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/longline/text/TextStore.h"

namespace Bincoder {

// Where Qt's layout ends the rows of a text at a width, as a QTextEdit with that font wraps them:
// its line-break rules, shaping, tab stops and hanging blanks. A stretch of the text after a row's
// start is laid out with QTextLayout, never the whole text, and the rows found there are kept for
// the next questions, which mostly come in order.
class TRowBreaker {
 public:
  explicit TRowBreaker(QFont Font = QFont());

  const QFont& Font() const { return TextFont; }
  // The options of a QTextEdit's document: wrapping at words or anywhere, its tab stops.
  static QTextOption Options();

  // The start of the row after the one at Start (a row start of Text, wrapped at Width in 1/64
  // pixel), or nothing when that row ends the text. A row that ends in a line break ends after it.
  std::optional<std::ptrdiff_t> NextRowStart(const TTextStore& Text, std::ptrdiff_t Start,
                                             std::int32_t Width) const;
  // The characters this breaker laid out itself so far.
  std::ptrdiff_t LaidOut() const { return LaidOutChars; }
  // Forgets the rows kept and offered: the text changed.
  void Forget() const {
    Known.clear();
    Offered.clear();
  }

  // Row starts of Text at Width found on their own from a start of their own (a place where a
  // row may start), in order; Ends when the last of them starts the text's last row.
  struct TRowChain {
    std::vector<std::ptrdiff_t> Starts;
    bool Ends = false;
    // True when Pos is one of the starts and the row after it is known.
    bool Leads(std::ptrdiff_t Pos) const;
  };
  // Chains found elsewhere, ordered by their first start. A chain is followed from a row start
  // of the text that is one of its starts: a row depends only on where it starts, so from there
  // on its rows are the text's. Until then, and where no chain meets the rows, they are laid out.
  void Offer(const TTextStore& Text, std::int32_t Width, std::vector<TRowChain> Chains) const;

 private:
  // Takes the rows of an offered chain that holds Start as Known.
  bool FollowOffered(const TTextStore& Text, std::ptrdiff_t Start, std::int32_t Width) const;

  QFont TextFont;
  // Row starts found by the last layout, in order, for the text and width it was made for.
  mutable std::vector<std::ptrdiff_t> Known;
  // Whether the last of Known starts a row, or only ends the text's last row.
  mutable bool KnownEnd = false;
  mutable std::int32_t KnownWidth = 0;
  mutable const TTextStore* KnownText = nullptr;
  mutable std::ptrdiff_t LaidOutChars = 0;
  mutable std::vector<TRowChain> Offered;
  mutable std::int32_t OfferedWidth = 0;
  mutable const TTextStore* OfferedText = nullptr;
};

}  // namespace Bincoder

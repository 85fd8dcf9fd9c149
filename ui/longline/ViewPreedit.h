#pragma once

#include "ui/longline/LongLineView.h"
#include "ui/longline/ViewRows.h"

namespace Bincoder {

// The caret's row with the preedit inserted at the caret, wrapped on its own; the rows of the
// rest of the text stay as they are, so that composing costs the same whatever the text's size.
struct TLongLineView::TComposed {
  TComposed(const TTextStore& Store, const TAdvances& Advances, const TRowBreaker& Breaker,
            std::ptrdiff_t From, std::ptrdiff_t Caret, std::ptrdiff_t To, const QString& Preedit,
            std::int32_t Width)
      : Advances(Advances), Breaker(Breaker.Font()), PreeditStart(Caret - From) {
    Text.InsertChunk(0, Store.Extract(From, To - From));
    Text.Insert(PreeditStart, Utf16View(Preedit));
    Rows.Rebuild(Width);
  }

  std::int64_t XOf(std::ptrdiff_t Row, std::ptrdiff_t Pos) const {
    return WidthOf(Text, Advances, Rows.RowStart(Row), Pos);
  }

  TTextStore Text;
  const TAdvances& Advances;
  TRowBreaker Breaker;
  TRowLayout Rows{Text, Advances, Breaker};
  // Where the preedit starts in Text.
  std::ptrdiff_t PreeditStart;
};

}  // namespace Bincoder

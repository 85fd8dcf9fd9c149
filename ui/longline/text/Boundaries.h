#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "ui/longline/text/TextStore.h"

namespace Bincoder {

// Where the caret stops in a text store, by the rules of Qt's own text box (QTextCursor's
// characters, words and lines), found by Qt's text engine over a window of the text around the
// place and never over the whole text. A line break is a stop of its own, as a block's end is.
class TBoundaries {
 public:
  explicit TBoundaries(const TTextStore& Store) : Store(Store) {}

  // A grapheme cluster on, or back.
  std::ptrdiff_t NextCluster(std::ptrdiff_t Pos) const;
  std::ptrdiff_t PreviousCluster(std::ptrdiff_t Pos) const;
  // One code point back, as Backspace deletes.
  std::ptrdiff_t PreviousCodePoint(std::ptrdiff_t Pos) const;
  // Word steps, as Ctrl+Right and Ctrl+Left.
  std::ptrdiff_t NextWord(std::ptrdiff_t Pos) const;
  std::ptrdiff_t PreviousWord(std::ptrdiff_t Pos) const;
  // The word that a double click at Pos selects: its start and end.
  std::pair<std::ptrdiff_t, std::ptrdiff_t> WordAt(std::ptrdiff_t Pos) const;
  // The line around Pos, from the break before it to the break after it.
  std::pair<std::ptrdiff_t, std::ptrdiff_t> LineAround(std::ptrdiff_t Pos) const;
  // The first place from Pos on, and less than Reach after it, where the line-breaking rules let
  // a row start (after a line break among them), or nothing when there is none so near.
  std::optional<std::ptrdiff_t> RowStartFrom(std::ptrdiff_t Pos, std::ptrdiff_t Reach) const;

 private:
  enum class TOp { NextCluster, PreviousCluster, NextWord, PreviousWord, WordStart, WordEnd };
  // Op at Pos on a window of the line around it, widened until the answer is off its edges.
  std::ptrdiff_t InWindow(std::ptrdiff_t Pos, TOp Op) const;
  // The end of the run of ASCII letters and digits from Pos on, or its start back from Pos.
  std::ptrdiff_t AlnumEnd(std::ptrdiff_t Pos) const;
  std::ptrdiff_t AlnumStart(std::ptrdiff_t Pos) const;
  // True when the text is nothing but ASCII letters and digits, as a digit string is: one word.
  bool AllAlnum() const;

  const TTextStore& Store;
};

}  // namespace Bincoder

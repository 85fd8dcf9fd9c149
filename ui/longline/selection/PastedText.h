#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "coding/DigitBits.h"
#include "ui/longline/text/TextStore.h"

namespace Bincoder {

// Another program's text as it comes, in parts of any size, so that no copy of the whole is ever
// made. While it is all digits they are held one bit each, in blocks that grow with the text; from
// its first other byte on, the bytes are kept as they come. Every block and every growth of the
// bytes is asked of the memory check first, so that a text too large for the memory left is
// known before it takes that memory.
class TPastedText {
 public:
  // Takes the next bytes. False where they do not fit in the memory left (or an allocation
  // fails): the text then stays as it was before them.
  bool Append(std::string_view Bytes);
  // Drops a last NUL byte, which some owners end a text with and which is no part of it.
  void DropEndingNul();

  // All bytes taken, digits included.
  std::size_t Size() const { return Digits + Rest.size(); }
  // The digits that lead the text.
  std::size_t DigitCount() const { return Digits; }
  // The bytes after them, from the first that is neither "0" nor "1".
  const std::string& Others() const { return Rest; }

  // The leading digits in blocks of exact size, and the bytes after them, leaving the text
  // empty. The last block is made exact by a copy of it, at most a block's size.
  std::vector<TDigitBits> TakeDigits();
  std::string TakeOthers();
  // The whole text as bytes, digits expanded; for small texts and other formats than UTF-8.
  std::string Bytes() const;
  // The UTF-8 text as the store takes it, leaving this one empty: the digits as their blocks
  // where there are at least TTextStore::PackedDigits of them, else expanded into the rest; the
  // rest 8-bit where it is ASCII, else UTF-16 (where the memory check allows that copy, else
  // std::bad_alloc, this text as it was), its line breaks single "\n".
  TPartedText TakeParts();

  // The first block's digits; each next block holds twice as many, up to LargestBlock.
  static constexpr std::size_t FirstBlock = std::size_t(1) << 16;
  static constexpr std::size_t LargestBlock = std::size_t(1) << 27;

 private:
  // Packs the digits that lead Bytes into the blocks and gives how many it took.
  std::size_t PackLeadingDigits(std::string_view Bytes);
  bool NewBlock();

  std::vector<TDigitBits> Blocks;
  // Digits in all blocks, and in the last one.
  std::size_t Digits = 0;
  std::size_t InLast = 0;
  // Set once a block could not be had.
  bool OutOfRoom = false;
  std::string Rest;
};

}  // namespace Bincoder

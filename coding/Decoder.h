#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codetable/CodeTable.h"

namespace Bincoder {

// The position of the first character that is neither "0" nor "1", or nothing when every
// character is a digit (an empty text included).
std::optional<std::size_t> FindWrongDigit(std::string_view Text);
std::optional<std::size_t> FindWrongDigit(std::u16string_view Text);

// Decodes a digit string in one pass that holds the current node of the tree between digits, and
// between calls, so that a code may run across the pieces of a stream. Every leaf reached, the
// leaf of "*" included, emits its symbol and the walk starts again at the root. With no tree, or a
// tree whose root is a leaf, nothing is emitted.
class TDecoder {
 public:
  explicit TDecoder(const TCodeTable& Table);

  // Appends the symbols of the codes that Digits completes to Text. Digits must hold only "0" and
  // "1" (see FindWrongDigit); any other byte is taken as "0".
  void DecodeAppend(std::string_view Digits, std::string& Text);

  // Back to the root, dropping the digits of an unfinished code.
  void Reset() { Depth = 0; }

 private:
  void DecodeTail(std::string_view Digits, std::string& Text);

  // The tree is a left spine of inner nodes: RightLeaves[d] is the Right leaf of the spine node at
  // depth d (the code of d "1"s and a "0"), DeepestLeaf the Left leaf of the last spine node.
  std::vector<std::uint8_t> RightLeaves;
  std::uint8_t DeepestLeaf = 0;
  // The current node: the spine node at this depth.
  std::uint32_t Depth = 0;
};

// The text of a digit string: every complete code gives its symbol, and the digits of an
// unfinished last code are dropped. Digits must hold only "0" and "1".
std::string DecodeDigits(const TCodeTable& Table, std::string_view Digits);

// The same text by a walk of the tree nodes, digit by digit: the definition, and the benchmarks'
// baseline.
std::string DecodeDigitsLiteral(const TCodeTable& Table, std::string_view Digits);

}  // namespace Bincoder

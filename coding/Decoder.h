#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codetable/CodeTable.h"
#include "coding/DigitBits.h"
#include "coding/Machine.h"

namespace Bincoder {

struct TSpine;

// The position of the first character that is neither "0" nor "1", or nothing when every
// character is a digit (an empty text included).
std::optional<std::size_t> FindWrongDigit(std::string_view Text,
                                          TVectorWidth Width = TMachine().Width);
std::optional<std::size_t> FindWrongDigit(std::u16string_view Text);

// Where a digit string of Pieces even shares is cut for decoding at once: right after the first
// "0" from the last digit of each share on, so that every piece but the first starts at the
// root. A share with no "0" there joins the piece in front of it. Ascending, each inside
// (0, Digits.size()).
std::vector<std::size_t> DigitCuts(std::string_view Digits, std::size_t Pieces);
std::vector<std::size_t> DigitCuts(const TBitSpan& Digits, std::size_t Pieces);

// Decodes a digit string in one pass that holds the current node of the tree between digits, and
// between calls, so that a code may run across the pieces of a stream. Every leaf reached, the
// leaf of "*" included, emits its symbol and the walk starts again at the root. With no tree, or a
// tree whose root is a leaf, nothing is emitted. Strings of Machine.ParallelDigits characters or
// more are cut by DigitCuts into Machine.Threads pieces decoded at once; the text is the same.
class TDecoder {
 public:
  explicit TDecoder(const TCodeTable& Table);

  // Appends the symbols of the codes that Digits completes to Text. Digits must hold only "0" and
  // "1" (see FindWrongDigit); any other byte is taken as "0".
  void DecodeAppend(std::string_view Digits, std::string& Text,
                    const TMachine& Machine = TMachine());
  // The same for digits held one bit each, which are never wrong: each 64 of them are one word.
  void DecodeAppend(const TBitSpan& Digits, std::string& Text,
                    const TMachine& Machine = TMachine());

  // Checks and decodes in one pass: appends the symbols of the codes that the digits in front of
  // the first character other than "0" and "1" complete, and returns that character's position,
  // or Digits.size() when every character is a digit. The walk stops in front of that character.
  std::size_t DecodeValid(std::string_view Digits, std::string& Text,
                          const TMachine& Machine = TMachine());

  // Back to the root, dropping the digits of an unfinished code.
  void Reset() { Depth = 0; }
  // Every "0" ends a code, so the node a walk is at is told by the "1"s since the last "0" (the
  // deepest leaf takes as many as the spine is long). Lets a stream cut anywhere start a decoder
  // where the one of the piece in front would have ended.
  std::uint32_t OpenOnes() const { return Depth; }
  void SetOpenOnes(std::uint64_t Ones) {
    Depth = RightLeaves.empty() ? 0 : static_cast<std::uint32_t>(Ones % RightLeaves.size());
  }

  // The number of pieces the last call was cut into.
  std::size_t PiecesUsed() const { return LastPieces; }

 private:
  template <class TDigits>
  std::size_t Decode(const TDigits& Digits, std::string& Text, const TMachine& Machine, bool Check);
  // The tree as the kernels walk it.
  TSpine SpineOf() const;
  // One thread's walk over Digits, the "1"s since the last code carried in Ones, handing the
  // symbols to Sink a few thousand at a time. Stops early, where it is, once Abandoned says so.
  template <class TDigits>
  std::size_t DecodePiece(const TDigits& Digits, bool Check, std::uint32_t& Ones,
                          const std::function<void(std::string_view)>& Sink, TVectorWidth Width,
                          const std::function<bool()>* Abandoned) const;

  // The tree is a left spine of inner nodes: RightLeaves[d] is the Right leaf of the spine node at
  // depth d (the code of d "1"s and a "0"), DeepestLeaf the Left leaf of the last spine node.
  std::vector<std::uint8_t> RightLeaves;
  std::uint8_t DeepestLeaf = 0;
  // The symbols of eight digits at a time, when the spine is longer than eight.
  std::shared_ptr<const std::vector<std::uint64_t>> Emit;
  // RightLeaves one place on, for a spine longer than a block (see TSpine).
  std::vector<std::uint8_t> Gaps;
  // The current node: the spine node at this depth.
  std::uint32_t Depth = 0;
  std::size_t LastPieces = 0;
  // The symbols of each piece after the first, kept for the next call.
  std::vector<std::string> Texts;
};

// The text of a digit string: every complete code gives its symbol, and the digits of an
// unfinished last code are dropped. Digits must hold only "0" and "1".
std::string DecodeDigits(const TCodeTable& Table, std::string_view Digits);

// Checks Digits and decodes it in one pass: the position of the first character that is neither
// "0" nor "1", with Text left as it was; or nothing, with the text that DecodeDigits gives
// appended to Text.
std::optional<std::size_t> CheckAndDecode(const TCodeTable& Table, std::string_view Digits,
                                          std::string& Text, const TMachine& Machine = TMachine());

// The same text by a walk of the tree nodes, digit by digit: the definition, and the benchmarks'
// baseline.
std::string DecodeDigitsLiteral(const TCodeTable& Table, std::string_view Digits);

}  // namespace Bincoder

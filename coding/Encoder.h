#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codetable/CodeTable.h"
#include "coding/DigitBits.h"
#include "coding/Machine.h"

namespace Bincoder {

// The state of one symbol's search: set afresh before each symbol.
struct TSymbolSearch {
  bool Found = false;
  std::string CurrentCode;
};

// Pre-order search of the tree below Node for Symbol, inner nodes compared too; the first match
// decides. Depth counts the steps from the root to Node, Rights the Right steps among them. On a
// match, CurrentCode becomes Depth digits "1", the last of them "0" when Rights is exactly 1.
void FindSymbol(const TCodeNode* Node, std::uint8_t Symbol, std::int32_t Depth, std::int32_t Rights,
                TSymbolSearch& Search);

// The code of one symbol by a search from the root: empty for a symbol without a code, and for
// "*", which the root matches.
std::string FindCode(const TCodeTable& Table, std::uint8_t Symbol);

// Encodes from the 256 codes that FindSymbol gives, searched once per byte value. Texts of
// Machine.ParallelText bytes or more are cut into Machine.Threads pieces encoded at once; the
// digits are the same.
class TEncoder {
 public:
  explicit TEncoder(const TCodeTable& Table);

  std::string_view Code(std::uint8_t Symbol) const {
    return {Slots.data() + Symbol * SlotSize, Lengths[Symbol]};
  }
  // The number of digits that Text encodes to.
  std::size_t EncodedLength(std::string_view Text) const;
  // Appends the digit string of Text to Digits.
  void EncodeAppend(std::string_view Text, std::string& Digits,
                    const TMachine& Machine = TMachine()) const;

  // How far past the last digit EncodeTo may write.
  static constexpr std::size_t Slack = 128;
  // Writes the digit string of Text at Out, which must have room for EncodedLength(Text) + Slack
  // characters, and returns the end of the digits.
  char* EncodeTo(std::string_view Text, char* Out, const TMachine& Machine = TMachine()) const;
  // What EncodeTo works out first: where the digits of each of Text's pieces begin, and at the
  // back their length, EncodedLength(Text). A caller that needs the length before it encodes
  // hands the plan back with the same Text and Machine, and nothing is counted twice.
  std::vector<std::size_t> Plan(std::string_view Text, const TMachine& Machine = TMachine()) const;
  char* EncodeTo(std::string_view Text, char* Out, const std::vector<std::size_t>& Plan,
                 const TMachine& Machine = TMachine()) const;
  // The same digits one bit each, from the plan of Text as above.
  TDigitBits EncodeBits(std::string_view Text, const std::vector<std::size_t>& Plan,
                        const TMachine& Machine = TMachine()) const;
  // The length of the longest code: a bound on the digits of one symbol.
  std::size_t LongestCode() const { return Longest; }

 private:
  // Where the digits of each piece of Text begin, and at the back where they end.
  std::vector<std::size_t> PieceStarts(std::string_view Text, std::size_t Pieces) const;
  char* EncodePieces(std::string_view Text, const std::vector<std::size_t>& Starts, char* Out,
                     TVectorWidth Width) const;

  std::size_t SlotSize = 0;
  std::size_t Longest = 0;
  std::array<std::uint32_t, 256> Lengths{};
  std::vector<char> Slots;
  // Each code as bits, in BitSlotWords words per symbol.
  std::size_t BitSlotWords = 0;
  std::vector<std::uint64_t> BitSlots;
};

// The digit string of Text: the codes of its bytes in order, bytes without a code dropped.
std::string EncodeText(const TEncoder& Encoder, std::string_view Text);

// The same digits by one tree search per byte: the definition, and the benchmarks' baseline.
std::string EncodeTextLiteral(const TCodeTable& Table, std::string_view Text);

// The encoder of the program-wide table.
const TEncoder& ProgramEncoder();

}  // namespace Bincoder

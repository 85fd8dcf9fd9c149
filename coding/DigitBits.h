#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Bincoder {

// Digits one bit each, read where they are: digit I is bit (Offset + I) % 64 of
// Words[(Offset + I) / 64], set for "1".
struct TBitSpan {
  const std::uint64_t* Words = nullptr;
  std::size_t Offset = 0;
  std::size_t Size = 0;
};

// A stretch of a digit string: bytes "0" and "1" (not yet checked) or bits.
using TDigitRun = std::variant<std::string_view, TBitSpan>;

// A digit string one bit each, an eighth of its bytes: digit I is bit I % 64 of word I / 64, set
// for "1". The bits past the last digit are clear.
class TDigitBits {
 public:
  TDigitBits() = default;
  // Size digits "0"; the room of a large string is prepared as a large buffer's is.
  explicit TDigitBits(std::size_t Size);
  // Room for Size digits with the words left as they come, for a writer that sets every one.
  static TDigitBits Uncleared(std::size_t Size);

  std::size_t Size() const { return Length; }
  const std::uint64_t* Words() const { return Data.get(); }
  std::uint64_t* Words() { return Data.get(); }
  TBitSpan Span(std::size_t Pos, std::size_t Count) const { return {Data.get(), Pos, Count}; }
  TBitSpan Span() const { return {Data.get(), 0, Length}; }

 private:
  std::unique_ptr<std::uint64_t[]> Data;
  std::size_t Length = 0;
};

// The words that Size digits take.
constexpr std::size_t WordsFor(std::size_t Size) {
  return (Size + 63) / 64;
}

// The digit at Pos, "0" or "1".
inline char DigitAt(const TBitSpan& Bits, std::size_t Pos) {
  const std::size_t Bit = Bits.Offset + Pos;
  return char('0' + (Bits.Words[Bit / 64] >> (Bit % 64) & 1));
}

// Writes the Bits.Size digits as "0" and "1" at Out.
void ExpandDigits(const TBitSpan& Bits, char* Out);
// The number of "1" among them.
std::size_t OnesOf(const TBitSpan& Bits);
// The 64 digits from Pos as one word, digit Pos in bit 0; Pos + 64 must not pass Bits.Size.
inline std::uint64_t WordAt(const TBitSpan& Bits, std::size_t Pos) {
  const std::size_t Bit = Bits.Offset + Pos;
  const std::size_t Shift = Bit % 64;
  const std::uint64_t Low = Bits.Words[Bit / 64] >> Shift;
  if (Shift == 0) return Low;
  return Low | Bits.Words[Bit / 64 + 1] << (64 - Shift);
}

// Digits as bits; nothing when a character is neither "0" nor "1".
std::optional<TDigitBits> PackDigits(std::string_view Digits);
// The digits as characters.
std::string ExpandDigits(const TBitSpan& Bits);

}  // namespace Bincoder

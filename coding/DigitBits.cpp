#include "coding/DigitBits.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "coding/LargeBuffer.h"

namespace Bincoder {

namespace {

// The eight digits of each byte value, lowest bit first, as the eight bytes of a word.
constexpr std::array<std::uint64_t, 256> ByteDigits = [] {
  std::array<std::uint64_t, 256> Table{};
  for (unsigned Byte = 0; Byte < 256; ++Byte) {
    std::uint64_t Digits = 0;
    for (unsigned Bit = 0; Bit < 8; ++Bit) {
      Digits |= std::uint64_t('0' + (Byte >> Bit & 1)) << (8 * Bit);
    }
    Table[Byte] = Digits;
  }
  return Table;
}();

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "ByteDigits puts digit 0 in byte 0");

}  // namespace

TDigitBits::TDigitBits(std::size_t Size) : TDigitBits(Uncleared(Size)) {
  std::memset(Data.get(), 0, WordsFor(Size) * sizeof(std::uint64_t));
}

TDigitBits TDigitBits::Uncleared(std::size_t Size) {
  TDigitBits Bits;
  const std::size_t Words = WordsFor(Size);
  // Not value-initialised: the first touch of a large room is its cost, and it is prepared.
  Bits.Data.reset(new std::uint64_t[std::max<std::size_t>(Words, 1)]);
  PrepareLargeRoom(Bits.Data.get(), Words * sizeof(std::uint64_t));
  Bits.Length = Size;
  return Bits;
}

void ExpandDigits(const TBitSpan& Bits, char* Out) {
  if (Bits.Size == 0) return;
  std::size_t Pos = 0;
  // One by one up to a whole byte of the words, then a byte at a time.
  for (; Pos < Bits.Size && (Bits.Offset + Pos) % 8 != 0; ++Pos) *Out++ = DigitAt(Bits, Pos);
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Bits.Words) + (Bits.Offset + Pos) / 8;
  for (; Pos + 8 <= Bits.Size; Pos += 8) {
    std::memcpy(Out, &ByteDigits[*Bytes++], 8);
    Out += 8;
  }
  for (; Pos < Bits.Size; ++Pos) *Out++ = DigitAt(Bits, Pos);
}

std::string ExpandDigits(const TBitSpan& Bits) {
  std::string Text;
  ReserveLarge(Text, Bits.Size);
  Text.resize(Bits.Size);
  ExpandDigits(Bits, Text.data());
  return Text;
}

namespace {

// The ones of a word without the processor's own count, which the baseline x86-64 lacks; a loop
// of it becomes vector code.
inline std::uint64_t OnesIn(std::uint64_t Word) {
  Word -= (Word >> 1) & 0x5555555555555555u;
  Word = (Word & 0x3333333333333333u) + ((Word >> 2) & 0x3333333333333333u);
  Word = (Word + (Word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return (Word * 0x0101010101010101u) >> 56;
}

}  // namespace

std::size_t OnesOf(const TBitSpan& Bits) {
  if (Bits.Size == 0) return 0;
  const std::size_t First = Bits.Offset / 64;
  const std::size_t Last = (Bits.Offset + Bits.Size - 1) / 64;
  const std::uint64_t Head = ~std::uint64_t{0} << (Bits.Offset % 64);
  const std::uint64_t Tail = ~std::uint64_t{0} >> (63 - (Bits.Offset + Bits.Size - 1) % 64);
  if (First == Last) return std::size_t(OnesIn(Bits.Words[First] & Head & Tail));
  std::uint64_t Ones = OnesIn(Bits.Words[First] & Head) + OnesIn(Bits.Words[Last] & Tail);
  for (std::size_t Word = First + 1; Word < Last; ++Word) Ones += OnesIn(Bits.Words[Word]);
  return std::size_t(Ones);
}

std::optional<TDigitBits> PackDigits(std::string_view Digits) {
  TDigitBits Bits = TDigitBits::Uncleared(Digits.size());
  std::uint64_t* Words = Bits.Words();
  if (Digits.size() % 64 != 0) Words[Digits.size() / 64] = 0;
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Digits.data());
  const std::size_t Whole = Digits.size() / 64;
  // Branch-free over each word's 64 bytes, so that the compiler makes vector code of it; a
  // byte other than "0" and "1" leaves a bit in Other.
  unsigned char Other = 0;
  for (std::size_t Word = 0; Word < Whole; ++Word) {
    std::uint64_t Mask = 0;
    for (std::size_t Bit = 0; Bit < 64; ++Bit) {
      const unsigned char Byte = Bytes[Word * 64 + Bit];
      Other |= (Byte ^ '0') & 0xFE;
      Mask |= std::uint64_t(Byte & 1) << Bit;
    }
    Words[Word] = Mask;
    if (Other != 0) return std::nullopt;
  }
  for (std::size_t Pos = Whole * 64; Pos < Digits.size(); ++Pos) {
    const unsigned char Byte = Bytes[Pos];
    if ((Byte ^ '0') & 0xFE) return std::nullopt;
    Words[Pos / 64] |= std::uint64_t(Byte & 1) << (Pos % 64);
  }
  return Bits;
}

}  // namespace Bincoder

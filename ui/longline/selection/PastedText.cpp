#include "ui/longline/selection/PastedText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QString>
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "coding/LargeBuffer.h"
#include "coding/Memory.h"

namespace Bincoder {

namespace {

// The 64 digits from From as one word, digit 0 in bit 0; false where a byte is neither "0" nor
// "1". With SSE2 a digit's bit is the low bit of its byte, moved up to where a byte mask takes it.
bool PackWord(const unsigned char* From, std::uint64_t& Word) {
#if defined(__SSE2__)
  const __m128i High = _mm_set1_epi8(char(0xFE));
  const __m128i Zero = _mm_set1_epi8('0');
  std::uint64_t Bits = 0;
  int Digits = 0xFFFF;
  for (int Part = 0; Part < 4; ++Part) {
    const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + 16 * Part));
    Digits &= _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(Bytes, High), Zero));
    Bits |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_slli_epi64(Bytes, 7)))) << (16 * Part);
  }
  Word = Bits;
  return Digits == 0xFFFF;
#else
  std::uint64_t Mask = 0;
  unsigned char Other = 0;
  for (std::size_t Bit = 0; Bit < 64; ++Bit) {
    Other |= (From[Bit] ^ '0') & 0xFE;
    Mask |= std::uint64_t(From[Bit] & 1) << Bit;
  }
  Word = Mask;
  return Other == 0;
#endif
}

}  // namespace

bool TPastedText::NewBlock() {
  const std::size_t Size =
      std::min(LargestBlock, FirstBlock << std::min<std::size_t>(Blocks.size(), 20));
  if (!MemoryFits(WordsFor(Size) * sizeof(std::uint64_t))) return false;
  try {
    Blocks.reserve(Blocks.size() + 1);
    Blocks.push_back(TDigitBits::Uncleared(Size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  InLast = 0;
  return true;
}

std::size_t TPastedText::PackLeadingDigits(std::string_view Bytes) {
  const auto* In = reinterpret_cast<const unsigned char*>(Bytes.data());
  std::size_t Pos = 0;
  while (Pos < Bytes.size()) {
    if ((Blocks.empty() || InLast == Blocks.back().Size()) && !NewBlock()) {
      OutOfRoom = true;
      return Pos;
    }
    std::uint64_t* Words = Blocks.back().Words();
    const std::size_t Take = std::min(Blocks.back().Size() - InLast, Bytes.size() - Pos);
    const unsigned char* From = In + Pos;
    std::size_t Done = 0;
    // One digit; false for any other byte. A word is cleared as its first digit comes, so the
    // bits past the last digit stay clear.
    const auto PutOne = [&](unsigned char Byte) {
      if (((Byte ^ '0') & 0xFE) != 0) return false;
      if (InLast % 64 == 0) Words[InLast / 64] = 0;
      Words[InLast / 64] |= std::uint64_t(Byte & 1) << (InLast % 64);
      ++InLast;
      ++Done;
      return true;
    };
    while (Done < Take && InLast % 64 != 0) {
      if (!PutOne(From[Done])) break;
    }
    // Then a word at a time.
    while (InLast % 64 == 0 && Done + 64 <= Take && PackWord(From + Done, Words[InLast / 64])) {
      InLast += 64;
      Done += 64;
    }
    while (Done < Take) {
      if (!PutOne(From[Done])) break;
    }
    Digits += Done;
    Pos += Done;
    if (Done < Take) break;
  }
  return Pos;
}

bool TPastedText::Append(std::string_view Bytes) {
  if (Rest.empty()) {
    Bytes.remove_prefix(PackLeadingDigits(Bytes));
    if (OutOfRoom) return false;
    if (Bytes.empty()) return true;
  }
  if (Rest.size() + Bytes.size() > Rest.capacity()) {
    // Half as much again: the old room is held while the new one fills.
    const std::size_t Room =
        std::max(Rest.capacity() + Rest.capacity() / 2, Rest.size() + Bytes.size());
    if (!MemoryFits(Room)) return false;
    try {
      ReserveLarge(Rest, Room);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  Rest.append(Bytes);
  return true;
}

void TPastedText::DropEndingNul() {
  if (!Rest.empty() && Rest.back() == '\0') Rest.pop_back();
}

std::vector<TDigitBits> TPastedText::TakeDigits() {
  if (!Blocks.empty() && InLast < Blocks.back().Size()) {
    if (InLast == 0) {
      Blocks.pop_back();
    } else {
      TDigitBits Exact = TDigitBits::Uncleared(InLast);
      std::memcpy(Exact.Words(), Blocks.back().Words(), WordsFor(InLast) * sizeof(std::uint64_t));
      Blocks.back() = std::move(Exact);
    }
  }
  Digits = InLast = 0;
  return std::exchange(Blocks, {});
}

std::string TPastedText::TakeOthers() {
  return std::move(Rest);
}

std::string TPastedText::Bytes() const {
  std::string All;
  All.reserve(Size());
  for (std::size_t Index = 0; Index < Blocks.size(); ++Index) {
    const std::size_t Count = Index + 1 == Blocks.size() ? InLast : Blocks[Index].Size();
    All += ExpandDigits(Blocks[Index].Span(0, Count));
  }
  All += Rest;
  return All;
}

TPartedText TPastedText::TakeParts() {
  const bool Ascii = std::all_of(Rest.begin(), Rest.end(),
                                 [](char Byte) { return static_cast<unsigned char>(Byte) < 0x80; });
  // The UTF-16 copy, and Qt's on the way to it.
  if (!Ascii) RequireMemory(std::uint64_t(Rest.size()) * 2 * sizeof(char16_t));
  TPartedText Parts;
  if (Digits < std::size_t(TTextStore::PackedDigits)) {
    Rest = Bytes();
    Blocks.clear();
    Digits = InLast = 0;
  } else {
    Parts.Digits = TakeDigits();
  }
  if (Ascii) {
    Parts.Rest = PlainChunk(TakeOthers());
  } else {
    const QString Wide = QString::fromUtf8(Rest.data(), qsizetype(Rest.size()));
    Rest = std::string();
    Parts.Rest = PlainChunk(Wide.toStdU16String());
  }
  return Parts;
}

}  // namespace Bincoder

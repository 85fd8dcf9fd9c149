// The Cyrillic letters of UTF-8 to Windows-1251 32 bytes at a time, built with AVX2 and
// chosen at run time where the processor has it (the byte shuffle is SSSE3, which all such
// processors have).

#include "coding/Cp1251Vector.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstdint>

namespace Bincoder {

namespace {

// For each mask of eight positions, the positions that are set, in order: the shuffle that packs
// their bytes to the front.
constexpr auto PackShuffles = [] {
  std::array<std::array<std::uint8_t, 8>, 256> Table{};
  for (unsigned Mask = 0; Mask < 256; ++Mask) {
    unsigned Count = 0;
    for (unsigned Position = 0; Position < 8; ++Position) {
      if ((Mask >> Position) & 1u) Table[Mask][Count++] = static_cast<std::uint8_t>(Position);
    }
    for (; Count < 8; ++Count) Table[Mask][Count] = 0x80;
  }
  return Table;
}();

// The bytes from 0x80 up to Bound (at most 0xFF), compared as signed.
__m256i Below(__m256i Bytes, unsigned char Bound) {
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(Bound)), Bytes);
}

__m256i Equals(__m256i Bytes, unsigned char Value) {
  return _mm256_cmpeq_epi8(Bytes, _mm256_set1_epi8(static_cast<char>(Value)));
}

}  // namespace

std::size_t ConvertCyrillicAvx2(const unsigned char* Text, std::size_t Size, char*& Out) {
  char* At = Out;
  std::size_t Index = 0;
  // Each of the 32 bytes is told by itself and the two after it.
  for (; Index + CyrillicWideReach <= Size; Index += CyrillicWideWindow) {
    const auto Load = [&](std::size_t Offset) {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Text + Index + Offset));
    };
    const __m256i Bytes = Load(0), Next = Load(1), Last = Load(2);
    const __m256i Ascii = _mm256_cmpgt_epi8(Bytes, _mm256_set1_epi8(-1));
    const __m256i Continuation = Below(Bytes, 0xC0);
    // A lead of U+0400..U+047F, 0xD0 or 0xD1, and the character's place in that block.
    const __m256i D1 = Equals(Bytes, 0xD1);
    const __m256i Lead =
        _mm256_and_si256(_mm256_or_si256(Equals(Bytes, 0xD0), D1), Below(Next, 0xC0));
    const __m256i Place = _mm256_or_si256(_mm256_and_si256(D1, _mm256_set1_epi8(0x40)),
                                          _mm256_and_si256(Next, _mm256_set1_epi8(0x3F)));
    // А to я (places 0x10..0x4F) are the bytes 0xC0 to 0xFF in order; Ё and ё (0x01, 0x51) and
    // № are the other characters of everyday Russian text.
    const __m256i Letter =
        _mm256_and_si256(Lead, Below(_mm256_add_epi8(Place, _mm256_set1_epi8(0x70)), 0xC0));
    const __m256i Yo =
        _mm256_and_si256(Lead, _mm256_or_si256(Equals(Place, 0x01), Equals(Place, 0x51)));
    const __m256i Numero = _mm256_and_si256(
        _mm256_and_si256(Equals(Bytes, 0xE2), Equals(Next, 0x84)), Equals(Last, 0x96));
    const __m256i Giving =
        _mm256_or_si256(_mm256_or_si256(Ascii, Letter), _mm256_or_si256(Yo, Numero));
    // Any other byte, a continuation aside, is for the byte-wise path.
    if (~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(Giving, Continuation))) != 0)
      break;
    const __m256i YoByte = _mm256_or_si256(_mm256_set1_epi8(static_cast<char>(0xA8)),
                                           _mm256_and_si256(Place, _mm256_set1_epi8(0x10)));
    __m256i Values = _mm256_blendv_epi8(_mm256_set1_epi8(static_cast<char>(0xB9)), YoByte, Yo);
    Values = _mm256_blendv_epi8(
        Values, _mm256_add_epi8(Place, _mm256_set1_epi8(static_cast<char>(0xB0))), Letter);
    Values = _mm256_blendv_epi8(Values, Bytes, Ascii);
    const auto Mask = static_cast<unsigned>(_mm256_movemask_epi8(Giving));
    const __m128i Halves[2] = {_mm256_castsi256_si128(Values), _mm256_extracti128_si256(Values, 1)};
    for (unsigned Quarter = 0; Quarter < 4; ++Quarter) {
      const unsigned Eight = (Mask >> (8 * Quarter)) & 0xFFu;
      __m128i Shuffle =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(PackShuffles[Eight].data()));
      if (Quarter % 2 != 0) Shuffle = _mm_add_epi8(Shuffle, _mm_set1_epi8(8));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(At),
                       _mm_shuffle_epi8(Halves[Quarter / 2], Shuffle));
      At += _mm_popcnt_u32(Eight);
    }
  }
  Out = At;
  return Index;
}

}  // namespace Bincoder

#endif

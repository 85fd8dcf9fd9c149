// The Cyrillic letters of UTF-8 to Windows-1251 sixteen bytes at a time, built with AVX2 and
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

__m128i Between(__m128i Bytes, unsigned char Low, unsigned char High) {
  return _mm_and_si128(
      _mm_cmpeq_epi8(_mm_max_epu8(Bytes, _mm_set1_epi8(static_cast<char>(Low))), Bytes),
      _mm_cmpeq_epi8(_mm_min_epu8(Bytes, _mm_set1_epi8(static_cast<char>(High))), Bytes));
}

__m128i Equals(__m128i Bytes, unsigned char Value) {
  return _mm_cmpeq_epi8(Bytes, _mm_set1_epi8(static_cast<char>(Value)));
}

}  // namespace

std::size_t ConvertCyrillicAvx2(const unsigned char* Text, std::size_t Size, char*& Out) {
  char* At = Out;
  std::size_t Index = 0;
  for (; Index + CyrillicWindowReach <= Size; Index += CyrillicWindow) {
    const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + Index));
    const __m128i Next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + Index + 1));
    const __m128i Ascii = _mm_cmpgt_epi8(Bytes, _mm_set1_epi8(-1));
    const __m128i Continuation = Between(Bytes, 0x80, 0xBF);
    // А to п (U+0410..U+043F) and р to я (U+0440..U+044F): the bytes 0xC0 to 0xFF in order.
    const __m128i LeadD0 = _mm_and_si128(Equals(Bytes, 0xD0), Between(Next, 0x90, 0xBF));
    const __m128i LeadD1 = _mm_and_si128(Equals(Bytes, 0xD1), Between(Next, 0x80, 0x8F));
    const __m128i Leads = _mm_or_si128(LeadD0, LeadD1);
    const __m128i Giving = _mm_or_si128(Ascii, Leads);
    // Any other byte, a continuation aside, is for the byte-wise path.
    if (_mm_movemask_epi8(_mm_or_si128(Giving, Continuation)) != 0xFFFF) break;
    const __m128i Letters =
        _mm_add_epi8(Next, _mm_or_si128(_mm_and_si128(LeadD0, _mm_set1_epi8(0x30)),
                                        _mm_and_si128(LeadD1, _mm_set1_epi8(0x70))));
    const __m128i Values =
        _mm_or_si128(_mm_and_si128(Ascii, Bytes), _mm_andnot_si128(Ascii, Letters));
    const auto Mask = static_cast<unsigned>(_mm_movemask_epi8(Giving));
    const unsigned LowHalf = Mask & 0xFFu, HighHalf = Mask >> 8;
    __m128i Shuffle =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(PackShuffles[LowHalf].data()));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(At), _mm_shuffle_epi8(Values, Shuffle));
    At += _mm_popcnt_u32(LowHalf);
    Shuffle = _mm_add_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(PackShuffles[HighHalf].data())),
        _mm_set1_epi8(8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(At), _mm_shuffle_epi8(Values, Shuffle));
    At += _mm_popcnt_u32(HighHalf);
  }
  Out = At;
  return Index;
}

}  // namespace Bincoder

#endif

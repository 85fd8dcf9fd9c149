#pragma once

// The coder's inner loops, built once per vector width. Private to coding/.

#include <cstddef>
#include <cstdint>

#include "coding/Machine.h"

namespace Bincoder {

// Digits are looked at in blocks of this many.
inline constexpr std::size_t DigitBlock = 64;
// Codes are copied in whole blocks of this many digits.
inline constexpr std::size_t CodeBlock = 64;

// The encoder's codes, each in a slot of SlotSize bytes, a multiple of CodeBlock.
struct TCodeBook {
  const char* Slots;
  std::size_t SlotSize;
  const std::uint32_t* Lengths;
};

// The decoder's tree as a spine (see TDecoder), with Emit[m]: the symbols that the 8 digits of
// mask m (bit i set for a "1") complete when the walk enters them at the root, in order; and,
// for a spine longer than a block, Gaps[g] = Right[g - 1]: the symbol of a code that ends g
// digits after the "0" in front of it, for g up to DigitBlock (Gaps[0] is any symbol).
struct TSpine {
  const std::uint8_t* Right;
  std::uint32_t Length;
  std::uint8_t Deepest;
  const std::uint64_t* Emit;
  const std::uint8_t* Gaps;
};

struct TKernels {
  // Writes the codes of Size bytes at Out and returns the end; may write up to 2 * CodeBlock bytes
  // past it.
  char* (*Encode)(const TCodeBook& Book, const unsigned char* Text, std::size_t Size, char* Out);
  // The number of whole blocks, of Blocks at Text, in front of the first that holds a character
  // other than "0" and "1".
  std::size_t (*DigitBlocks)(const char* Text, std::size_t Blocks);
  // Decodes up to Blocks whole blocks at Digits, carrying Ones, the "1"s since the last code, in
  // and out. With Check it stops in front of the first block holding a non-digit; otherwise any
  // byte other than "1" reads as "0". Each block writes at most DigitBlock symbols at Out, and up
  // to DigitBlock bytes past them. Returns the blocks done.
  std::size_t (*Decode)(const TSpine& Spine, const char* Digits, std::size_t Blocks, bool Check,
                        std::uint32_t& Ones, char*& Out);
  // The same for Blocks masks of digits held as bits (bit i set for a "1"), none of them wrong.
  void (*DecodeMasks)(const TSpine& Spine, const std::uint64_t* Masks, std::size_t Blocks,
                      std::uint32_t& Ones, char*& Out);
};

extern const TKernels Sse2Kernels;
#if defined(__x86_64__)
extern const TKernels Avx2Kernels;
#endif

inline const TKernels& KernelsOf(TVectorWidth Width) {
#if defined(__x86_64__)
  if (Width == TVectorWidth::Avx2) return Avx2Kernels;
#endif
  (void)Width;
  return Sse2Kernels;
}

}  // namespace Bincoder

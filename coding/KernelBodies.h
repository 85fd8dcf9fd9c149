#pragma once

// The kernels as templates over V, with V::TVector a GNU vector of signed bytes, V::Bits the
// top bit of each of its lanes, V::Any whether a lane is not zero and V::Trailing the trailing
// zero bits of a 64-bit mask, 64 for none set. Included by one file per width, built with that
// width's flags; so it calls no inline function of a shared header, whose single kept copy could
// carry instructions of the other width.

#include <cstring>

#include "coding/Kernels.h"

namespace Bincoder {
namespace {

template <typename V>
struct TBlock {
  using TVector = typename V::TVector;
  static constexpr std::size_t Width = sizeof(TVector);
  static constexpr std::size_t Parts = 64 / Width;

  static TVector Load(const char* In) {
    TVector Value;
    std::memcpy(&Value, In, Width);
    return Value;
  }
  static void Copy64(char* Out, const char* In) {
    for (std::size_t Part = 0; Part < Parts; ++Part) {
      const TVector Value = Load(In + Part * Width);
      std::memcpy(Out + Part * Width, &Value, Width);
    }
  }
  static void Fill64(char* Out, char Byte) {
    const TVector Value = TVector{} + static_cast<signed char>(Byte);
    for (std::size_t Part = 0; Part < Parts; ++Part) std::memcpy(Out + Part * Width, &Value, Width);
  }
  // Bit i of the result set where In[i] is "1"; Bad gets a lane other than zero where a byte is
  // neither "0" nor "1", which differ from each other only in the lowest bit.
  static std::uint64_t OnesOf(const char* In, TVector& Bad) {
    std::uint64_t Ones = 0;
    for (std::size_t Part = 0; Part < Parts; ++Part) {
      const TVector Chunk = Load(In + Part * Width);
      Ones |= std::uint64_t{V::Bits(Chunk == '1')} << (Part * Width);
      Bad |= (Chunk & static_cast<signed char>(0xFE)) ^ '0';
    }
    return Ones;
  }
  static bool Any(TVector Value) { return V::Any(Value); }
  // The trailing zero bits of Mask, 64 for none set.
  static std::uint32_t Trailing(std::uint64_t Mask) { return V::Trailing(Mask); }
};

// Calls Step with the mask of "1"s of each block in turn, and with Check stops in front of the
// first block that holds a non-digit. Returns the blocks done.
template <typename V, typename TStep>
std::size_t EachBlock(const char* Digits, std::size_t Blocks, bool Check, TStep&& Step) {
  for (std::size_t Block = 0; Block < Blocks; ++Block) {
    typename V::TVector Bad{};
    const std::uint64_t Ones = V::OnesOf(Digits + Block * DigitBlock, Bad);
    if (Check && V::Any(Bad)) return Block;
    Step(Ones);
  }
  return Blocks;
}

template <typename V>
char* EncodeKernel(const TCodeBook& Book, const unsigned char* Text, std::size_t Size, char* Out) {
  const char* Base = Book.Slots;
  const std::uint32_t* Lengths = Book.Lengths;
  const std::size_t SlotSize = Book.SlotSize;
  const unsigned char* End = Text + Size;
  // Whole slots of one or two blocks are copied without a branch: most codes are short, but
  // which one comes next is not foreseeable.
  if (SlotSize == CodeBlock) {
    for (; Text != End; ++Text) {
      V::Copy64(Out, Base + *Text * CodeBlock);
      Out += Lengths[*Text];
    }
  } else if (SlotSize == 2 * CodeBlock) {
    for (; Text != End; ++Text) {
      const char* Slot = Base + *Text * 2 * CodeBlock;
      V::Copy64(Out, Slot);
      V::Copy64(Out + CodeBlock, Slot + CodeBlock);
      Out += Lengths[*Text];
    }
  } else {
    for (; Text != End; ++Text) {
      const char* Slot = Base + *Text * SlotSize;
      const std::uint32_t Length = Lengths[*Text];
      for (std::size_t Done = 0; Done < Length; Done += CodeBlock) {
        V::Copy64(Out + Done, Slot + Done);
      }
      Out += Length;
    }
  }
  return Out;
}

template <typename V>
std::size_t DigitBlocksKernel(const char* Text, std::size_t Blocks) {
  return EachBlock<V>(Text, Blocks, true, [](std::uint64_t) {});
}

// A run of "1"s: every SpineLength of them in a row is the deepest leaf.
inline void AddOnes(const TSpine& Spine, std::uint32_t Run, std::uint32_t& Ones, char*& Out) {
  Ones += Run;
  if (Ones >= Spine.Length) {
    const std::uint32_t Deepest = Ones / Spine.Length;
    std::memset(Out, Spine.Deepest, Deepest);
    Out += Deepest;
    Ones %= Spine.Length;
  }
}

// The walk from "0" to "0" over the low Width bits of Zeros.
inline void DecodeSparse(const TSpine& Spine, std::uint64_t Zeros, std::uint32_t Width,
                         std::uint32_t& Ones, char*& Out) {
  std::uint32_t Next = 0;
  while (Zeros != 0) {
    const auto Zero = static_cast<std::uint32_t>(__builtin_ctzll(Zeros));
    AddOnes(Spine, Zero - Next, Ones, Out);
    *Out++ = static_cast<char>(Spine.Right[Ones]);
    Ones = 0;
    Next = Zero + 1;
    Zeros &= Zeros - 1;
  }
  AddOnes(Spine, Width - Next, Ones, Out);
}

// Eight digits at once by Emit: its first symbol takes the carried "1"s into account, and the
// "1"s after its last "0" are carried on. Needs Ones + 8 < Spine.Length, so that no deepest leaf
// falls inside.
inline void DecodeByte(const TSpine& Spine, std::uint32_t Mask, std::uint32_t& Ones, char*& Out) {
  std::memcpy(Out, &Spine.Emit[Mask], sizeof(std::uint64_t));
  const std::uint32_t Zeros = ~Mask & 0xFFu;
  Out[0] = static_cast<char>(
      Spine.Right[Ones + static_cast<std::uint32_t>(__builtin_ctz(Zeros | 0x100u))]);
  const auto Count = static_cast<std::uint32_t>(__builtin_popcount(Zeros));
  Out += Count;
  // The "1"s above the highest "0".
  const auto Above = static_cast<std::uint32_t>(__builtin_clz(Zeros | 1u)) - 24;
  Ones = Count != 0 ? Above : Ones + 8;
}

// At this many codes a block, eight table steps cost less than one step per code.
constexpr int DenseCodes = 16;

// The codes a block of a spine longer than the block writes without a branch: most blocks of
// everyday digits hold fewer, and a branch on how many a block holds is not foreseeable.
constexpr std::uint32_t BranchFreeCodes = 6;

// A block of a spine longer than the block, with Ones below Spine.Length: only the run into the
// first "0", or a block of "1"s, can reach the deepest leaf, and at most once. The first
// BranchFreeCodes codes are written whatever the block holds; a place past the last code gets a
// byte that the next code or the caller writes over.
template <typename V>
__attribute__((always_inline)) inline void DecodeRanks(const TSpine& Spine, std::uint64_t Zeros,
                                                       std::uint32_t& Ones, char*& Out) {
  const std::uint8_t* const Gaps = Spine.Gaps;
  const std::uint32_t Length = Spine.Length;
  const auto Count = static_cast<std::uint32_t>(__builtin_popcountll(Zeros));
  // The "1"s above the highest "0".
  const std::uint32_t Above = Count != 0 ? static_cast<std::uint32_t>(__builtin_clzll(Zeros)) : 0;
  std::uint32_t Zero = V::Trailing(Zeros);
  // Below Length + 64, and below Length once the deepest leaf is taken off.
  std::uint32_t Run = Ones + Zero;
  const std::uint32_t Deep = Run >= Length ? 1 : 0;
  Out[0] = static_cast<char>(Spine.Deepest);
  Out += Deep;
  Run -= Deep * Length;
  const std::uint32_t Carried = Run;
  Zeros &= Zeros - 1;
  Out[0] = static_cast<char>(Spine.Right[Run]);
  // Past the last "0" the gap is 64 or 0, both inside Gaps.
  for (std::uint32_t Code = 1; Code < BranchFreeCodes; ++Code) {
    const std::uint32_t Before = Zero;
    Zero = V::Trailing(Zeros);
    Zeros &= Zeros - 1;
    Out[Code] = static_cast<char>(Gaps[Zero - Before]);
  }
  for (std::uint32_t Code = BranchFreeCodes; Zeros != 0; ++Code) {
    const std::uint32_t Before = Zero;
    Zero = V::Trailing(Zeros);
    Zeros &= Zeros - 1;
    Out[Code] = static_cast<char>(Gaps[Zero - Before]);
  }
  Out += Count;
  Ones = Count != 0 ? Above : Carried;
}

// A block that DecodeRanks does not take: one of sixteen codes or more, or of a spine no longer
// than the block. Kept out of the loop, which it would crowd.
template <typename V>
__attribute__((noinline)) void DecodeOther(const TSpine& Spine, std::uint64_t Mask,
                                           std::uint32_t& Carry, char*& Next) {
  const std::uint64_t Zeros = ~Mask;
  if (Mask == 0) {
    // Sixty-four "0"s: the first ends the carried code, each other is the most frequent symbol.
    V::Fill64(Next, static_cast<char>(Spine.Right[0]));
    Next[0] = static_cast<char>(Spine.Right[Carry]);
    Next += DigitBlock;
    Carry = 0;
  } else if (Spine.Emit != nullptr && __builtin_popcountll(Zeros) >= DenseCodes) {
    for (std::uint32_t Shift = 0; Shift < DigitBlock; Shift += 8) {
      const auto Byte = static_cast<std::uint32_t>(Mask >> Shift) & 0xFFu;
      if (Carry + 8 < Spine.Length) {
        DecodeByte(Spine, Byte, Carry, Next);
      } else {
        DecodeSparse(Spine, ~Byte & 0xFFu, 8, Carry, Next);
      }
    }
  } else {
    DecodeSparse(Spine, Zeros, DigitBlock, Carry, Next);
  }
}

// The blocks one after the other, the carried "1"s and the output kept in registers. MaskOf
// gives a block's mask of "1"s, or with Check nothing for a block that holds a non-digit, in
// front of which the walk stops.
template <typename V, bool Check, typename TMaskOf>
std::size_t DecodeBlocks(const TSpine& Spine, std::size_t Blocks, std::uint32_t& Ones, char*& Out,
                         TMaskOf&& MaskOf) {
  std::uint32_t Carry = Ones;
  char* Next = Out;
  const bool Long = Spine.Length > DigitBlock;
  std::size_t Block = 0;
  for (; Block < Blocks; ++Block) {
    bool Bad = false;
    const std::uint64_t Mask = MaskOf(Block, Bad);
    if (Check && Bad) break;
    if (Long && __builtin_popcountll(~Mask) < DenseCodes) {
      DecodeRanks<V>(Spine, ~Mask, Carry, Next);
    } else {
      DecodeOther<V>(Spine, Mask, Carry, Next);
    }
  }
  Ones = Carry;
  Out = Next;
  return Block;
}

template <typename V, bool Check>
std::size_t DecodeChars(const TSpine& Spine, const char* Digits, std::size_t Blocks,
                        std::uint32_t& Ones, char*& Out) {
  return DecodeBlocks<V, Check>(Spine, Blocks, Ones, Out, [Digits](std::size_t Block, bool& Bad) {
    typename V::TVector Other{};
    const std::uint64_t Mask = V::OnesOf(Digits + Block * DigitBlock, Other);
    if constexpr (Check) Bad = V::Any(Other);
    return Mask;
  });
}

template <typename V>
std::size_t DecodeKernel(const TSpine& Shared, const char* Digits, std::size_t Blocks, bool Check,
                         std::uint32_t& Ones, char*& Out) {
  // A copy of its own, which the byte stores cannot alias: read once, not after every store.
  const TSpine Spine = Shared;
  return Check ? DecodeChars<V, true>(Spine, Digits, Blocks, Ones, Out)
               : DecodeChars<V, false>(Spine, Digits, Blocks, Ones, Out);
}

// Digits held one bit each are a block's mask as they are.
template <typename V>
void DecodeMasksKernel(const TSpine& Shared, const std::uint64_t* Masks, std::size_t Blocks,
                       std::uint32_t& Ones, char*& Out) {
  const TSpine Spine = Shared;
  DecodeBlocks<V, false>(Spine, Blocks, Ones, Out,
                         [Masks](std::size_t Block, bool&) { return Masks[Block]; });
}

template <typename V>
constexpr TKernels KernelsFor() {
  return {&EncodeKernel<TBlock<V>>, &DigitBlocksKernel<TBlock<V>>, &DecodeKernel<TBlock<V>>,
          &DecodeMasksKernel<TBlock<V>>};
}

}  // namespace
}  // namespace Bincoder

#include "coding/Decoder.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Bincoder {

namespace {

constexpr std::size_t Block = 64;

bool IsDigit(char16_t Character) {
  return Character == u'0' || Character == u'1';
}

#if defined(__SSE2__)
// Bit i set where Digits[i] is "1", for 64 digits.
std::uint64_t OnesMask(const char* Digits) {
  const __m128i One = _mm_set1_epi8('1');
  std::uint64_t Mask = 0;
  for (int Part = 0; Part < 4; ++Part) {
    const __m128i Chunk = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(Digits + static_cast<std::ptrdiff_t>(16 * Part)));
    const auto Bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Chunk, One)));
    Mask |= std::uint64_t{Bits} << (16 * Part);
  }
  return Mask;
}

// Whether all 64 bytes are "0" or "1": clearing the low bit leaves "0" alone.
bool AllDigits(const char* Text) {
  const __m128i Low = _mm_set1_epi8(static_cast<char>(0xFE));
  const __m128i Zero = _mm_set1_epi8('0');
  __m128i Differ = _mm_setzero_si128();
  for (int Part = 0; Part < 4; ++Part) {
    const __m128i Chunk = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(Text + static_cast<std::ptrdiff_t>(16 * Part)));
    Differ = _mm_or_si128(Differ, _mm_xor_si128(_mm_and_si128(Chunk, Low), Zero));
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(Differ, _mm_setzero_si128())) == 0xFFFF;
}
#else
std::uint64_t OnesMask(const char* Digits) {
  std::uint64_t Mask = 0;
  for (std::size_t I = 0; I < Block; ++I) Mask |= std::uint64_t{Digits[I] == '1'} << I;
  return Mask;
}

bool AllDigits(const char* Text) {
  unsigned char Differ = 0;
  for (std::size_t I = 0; I < Block; ++I)
    Differ |= (static_cast<unsigned char>(Text[I]) & 0xFE) ^ '0';
  return Differ == 0;
}
#endif

// A leaf by its byte, and the leaf of "*" by its missing children.
bool IsLeaf(const TCodeNode* Node) {
  return Node->Symbol != InnerMark || Node->Left == nullptr;
}

}  // namespace

std::optional<std::size_t> FindWrongDigit(std::string_view Text) {
  std::size_t Position = 0;
  while (Position + Block <= Text.size() && AllDigits(Text.data() + Position)) Position += Block;
  for (; Position < Text.size(); ++Position) {
    if (!IsDigit(static_cast<unsigned char>(Text[Position]))) return Position;
  }
  return std::nullopt;
}

std::optional<std::size_t> FindWrongDigit(std::u16string_view Text) {
  for (std::size_t Position = 0; Position < Text.size(); ++Position) {
    if (!IsDigit(Text[Position])) return Position;
  }
  return std::nullopt;
}

TDecoder::TDecoder(const TCodeTable& Table) {
  const TCodeNode* Node = Table.CodeTree();
  if (Node == nullptr || IsLeaf(Node)) return;
  // Every Right child of the spine is a leaf; the walk ends at the deepest Left leaf.
  for (; !IsLeaf(Node); Node = Node->Left) RightLeaves.push_back(Node->Right->Symbol);
  DeepestLeaf = Node->Symbol;
}

// With the tree as a spine, a walk from the root is a count of "1"s: a "0" after d of them emits
// RightLeaves[d], and the last spine node's "1" emits DeepestLeaf. Each 64 digits become a mask,
// and the walk jumps from "0" to "0".
void TDecoder::DecodeAppend(std::string_view Digits, std::string& Text) {
  if (RightLeaves.empty()) return;
  const auto SpineLength = static_cast<std::uint32_t>(RightLeaves.size());
  const std::uint8_t* Right = RightLeaves.data();
  // One block emits at most one symbol per digit.
  char Buffer[16 * 1024];
  std::size_t Count = 0;
  std::uint32_t Ones = Depth;
  auto AddOnes = [&](std::uint32_t Run) {
    Ones += Run;
    if (Ones >= SpineLength) {
      const std::uint32_t Deepest = Ones / SpineLength;
      std::memset(Buffer + Count, DeepestLeaf, Deepest);
      Count += Deepest;
      Ones %= SpineLength;
    }
  };

  std::size_t Position = 0;
  for (; Position + Block <= Digits.size(); Position += Block) {
    std::uint64_t Zeros = ~OnesMask(Digits.data() + Position);
    std::uint32_t Next = 0;
    while (Zeros != 0) {
      const auto Zero = static_cast<std::uint32_t>(std::countr_zero(Zeros));
      AddOnes(Zero - Next);
      Buffer[Count++] = static_cast<char>(Right[Ones]);
      Ones = 0;
      Next = Zero + 1;
      Zeros &= Zeros - 1;
    }
    AddOnes(static_cast<std::uint32_t>(Block) - Next);
    if (Count > sizeof Buffer - Block) {
      Text.append(Buffer, Count);
      Count = 0;
    }
  }
  Text.append(Buffer, Count);
  Depth = Ones;
  DecodeTail(Digits.substr(Position), Text);
}

void TDecoder::DecodeTail(std::string_view Digits, std::string& Text) {
  const auto SpineLength = static_cast<std::uint32_t>(RightLeaves.size());
  for (char Digit : Digits) {
    if (Digit == '1') {
      if (++Depth < SpineLength) continue;
      Text += static_cast<char>(DeepestLeaf);
    } else {
      Text += static_cast<char>(RightLeaves[Depth]);
    }
    Depth = 0;
  }
}

std::string DecodeDigits(const TCodeTable& Table, std::string_view Digits) {
  TDecoder Decoder(Table);
  std::string Text;
  Decoder.DecodeAppend(Digits, Text);
  return Text;
}

std::string DecodeDigitsLiteral(const TCodeTable& Table, std::string_view Digits) {
  const TCodeNode* Root = Table.CodeTree();
  std::string Text;
  // A root that is a leaf would emit without consuming a digit, for ever.
  if (Root == nullptr || IsLeaf(Root)) return Text;
  const TCodeNode* Node = Root;
  for (char Digit : Digits) {
    Node = Digit == '1' ? Node->Left : Node->Right;
    if (IsLeaf(Node)) {
      Text += static_cast<char>(Node->Symbol);
      Node = Root;
    }
  }
  return Text;
}

}  // namespace Bincoder

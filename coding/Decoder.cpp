#include "coding/Decoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

#include "coding/Kernels.h"
#include "coding/LargeBuffer.h"

namespace Bincoder {

namespace {

bool IsDigit(char16_t Character) {
  return Character == u'0' || Character == u'1';
}

// A leaf by its byte, and the leaf of "*" by its missing children.
bool IsLeaf(const TCodeNode* Node) {
  return Node->Symbol != InnerMark || Node->Left == nullptr;
}

}  // namespace

std::optional<std::size_t> FindWrongDigit(std::string_view Text, TVectorWidth Width) {
  std::size_t Position =
      KernelsOf(Width).DigitBlocks(Text.data(), Text.size() / DigitBlock) * DigitBlock;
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

std::vector<std::size_t> DigitCuts(std::string_view Digits, std::size_t Pieces) {
  std::vector<std::size_t> Cuts;
  const std::size_t Size = Digits.size();
  auto Share = [&](std::size_t Index) {
    return Size / Pieces * Index + Size % Pieces * Index / Pieces;
  };
  for (std::size_t Index = 1; Index < Pieces; ++Index) {
    // A "0" that ends the share itself cuts exactly at the share's end.
    const std::size_t From = std::max(Share(Index), Cuts.empty() ? 1 : Cuts.back() + 1) - 1;
    const std::size_t To = Share(Index + 1);
    if (From >= To) continue;
    const void* Zero = std::memchr(Digits.data() + From, '0', To - From);
    if (Zero == nullptr) continue;
    const std::size_t Cut =
        static_cast<std::size_t>(static_cast<const char*>(Zero) - Digits.data()) + 1;
    if (Cut < Size) Cuts.push_back(Cut);
  }
  return Cuts;
}

TDecoder::TDecoder(const TCodeTable& Table) {
  const TCodeNode* Node = Table.CodeTree();
  if (Node == nullptr || IsLeaf(Node)) return;
  // Every Right child of the spine is a leaf; the walk ends at the deepest Left leaf.
  for (; !IsLeaf(Node); Node = Node->Left) RightLeaves.push_back(Node->Right->Symbol);
  DeepestLeaf = Node->Symbol;
  if (RightLeaves.size() <= 8) return;
  Emit.resize(256);
  for (std::uint32_t Mask = 0; Mask < 256; ++Mask) {
    std::uint64_t Symbols = 0;
    std::uint32_t Count = 0;
    std::uint32_t Ones = 0;
    for (std::uint32_t Bit = 0; Bit < 8; ++Bit) {
      if ((Mask >> Bit & 1) != 0) {
        ++Ones;
        continue;
      }
      Symbols |= std::uint64_t{RightLeaves[Ones]} << (8 * Count++);
      Ones = 0;
    }
    Emit[Mask] = Symbols;
  }
}

// With the tree as a spine, a walk from the root is a count of "1"s: a "0" after d of them emits
// RightLeaves[d], and the last spine node's "1" emits DeepestLeaf. The kernels turn each 64
// digits into a mask; the digits after the last whole block, or from the block that holds a wrong
// character, are walked one by one.
std::size_t TDecoder::DecodePiece(std::string_view Digits, bool Check, std::uint32_t& Ones,
                                  const std::function<void(std::string_view)>& Sink,
                                  TVectorWidth Width) const {
  const TKernels& Kernels = KernelsOf(Width);
  const TSpine Spine{RightLeaves.data(), static_cast<std::uint32_t>(RightLeaves.size()),
                     DeepestLeaf, Emit.empty() ? nullptr : Emit.data()};
  constexpr std::size_t ChunkBlocks = 256;
  char Buffer[(ChunkBlocks + 1) * DigitBlock];
  const std::size_t Blocks = Digits.size() / DigitBlock;
  std::size_t Block = 0;
  while (Block < Blocks) {
    const std::size_t Want = std::min(ChunkBlocks, Blocks - Block);
    char* Out = Buffer;
    const std::size_t Done =
        Kernels.Decode(Spine, Digits.data() + Block * DigitBlock, Want, Check, Ones, Out);
    Sink({Buffer, static_cast<std::size_t>(Out - Buffer)});
    Block += Done;
    if (Done < Want) break;
  }
  // Less than a block, so the buffer holds all it gives.
  char* Out = Buffer;
  std::size_t Position = Block * DigitBlock;
  const std::size_t End = std::min(Digits.size(), Position + DigitBlock);
  for (; Position < End; ++Position) {
    const char Digit = Digits[Position];
    if (Digit == '1') {
      if (++Ones < Spine.Length) continue;
      *Out++ = static_cast<char>(DeepestLeaf);
    } else {
      if (Check && Digit != '0') break;
      *Out++ = static_cast<char>(RightLeaves[Ones]);
    }
    Ones = 0;
  }
  Sink({Buffer, static_cast<std::size_t>(Out - Buffer)});
  return Position;
}

std::size_t TDecoder::Decode(std::string_view Digits, std::string& Text, const TMachine& Machine,
                             bool Check) {
  if (RightLeaves.empty()) {
    return Check ? FindWrongDigit(Digits, Machine.Width).value_or(Digits.size()) : Digits.size();
  }
  std::vector<std::size_t> Starts{0};
  if (Machine.Threads >= 2 && Digits.size() >= Machine.ParallelDigits &&
      RightLeaves.size() >= DigitBlock) {
    Starts = DigitCuts(Digits, Machine.Threads);
    Starts.insert(Starts.begin(), 0);
  }
  Starts.push_back(Digits.size());
  const std::size_t Pieces = Starts.size() - 1;
  if (Pieces == 1) {
    return DecodePiece(
        Digits, Check, Depth, [&](std::string_view Symbols) { Text += Symbols; }, Machine.Width);
  }

  // Every piece after the first starts right after a "0", at the root. Two passes run over all
  // pieces at once: the first checks and counts each piece's symbols, up to the first piece that
  // holds a wrong character, so that the second writes each piece's symbols straight into their
  // place in Text. Memory the process has not touched yet costs more than reading the digits
  // twice.
  std::vector<std::size_t> Stops(Pieces);
  std::vector<std::uint64_t> Counts(Pieces, 0);
  std::atomic<std::size_t> FirstWrong{Pieces};
  auto Part = [&](std::size_t Index) {
    return Digits.substr(Starts[Index], Starts[Index + 1] - Starts[Index]);
  };
  RunPieces(Pieces, [&](std::size_t Index) {
    std::uint32_t Ones = Index == 0 ? Depth : 0;
    // A piece behind a wrong character is of no use.
    auto Abandoned = [&] { return FirstWrong.load(std::memory_order_relaxed) < Index; };
    Stops[Index] = CountPiece(Part(Index), Check, Ones, Counts[Index], Machine.Width, Abandoned);
    if (Stops[Index] == Part(Index).size()) return;
    std::size_t Seen = FirstWrong.load();
    while (Index < Seen && !FirstWrong.compare_exchange_weak(Seen, Index)) {
    }
  });
  const std::size_t Last = std::min(FirstWrong.load(), Pieces - 1);
  std::vector<std::size_t> Offsets(Last + 2, Text.size());
  for (std::size_t Index = 0; Index <= Last; ++Index) {
    Offsets[Index + 1] = Offsets[Index] + Counts[Index];
  }
  ReserveLarge(Text, Offsets.back());
  Text.resize(Offsets.back());
  std::vector<std::uint32_t> Carries(Last + 1, 0);
  Carries[0] = Depth;
  RunPieces(Last + 1, [&](std::size_t Index) {
    char* Out = Text.data() + Offsets[Index];
    char* const End = Text.data() + Offsets[Index + 1];
    auto Sink = [&](std::string_view Symbols) {
      // A count that fell short would let one piece write over the next.
      if (Symbols.size() > static_cast<std::size_t>(End - Out)) {
        throw std::logic_error("decoded more symbols than counted");
      }
      std::memcpy(Out, Symbols.data(), Symbols.size());
      Out += Symbols.size();
    };
    DecodePiece(Part(Index).substr(0, Stops[Index]), false, Carries[Index], Sink, Machine.Width);
  });
  Depth = Carries[Last];
  return Starts[Last] + Stops[Last];
}

std::size_t TDecoder::CountPiece(std::string_view Digits, bool Check, std::uint32_t& Ones,
                                 std::uint64_t& Symbols, TVectorWidth Width,
                                 const std::function<bool()>& Abandoned) const {
  const auto Length = static_cast<std::uint32_t>(RightLeaves.size());
  constexpr std::size_t ChunkBlocks = 4096;
  const std::size_t Blocks = Digits.size() / DigitBlock;
  std::size_t Block = 0;
  while (Block < Blocks) {
    if (Abandoned()) return Block * DigitBlock;
    const std::size_t Want = std::min(ChunkBlocks, Blocks - Block);
    const std::size_t Done = KernelsOf(Width).Count(Digits.data() + Block * DigitBlock, Want, Check,
                                                    Length, Ones, Symbols);
    Block += Done;
    if (Done < Want) break;
  }
  std::size_t Position = Block * DigitBlock;
  const std::size_t End = std::min(Digits.size(), Position + DigitBlock);
  for (; Position < End; ++Position) {
    const char Digit = Digits[Position];
    if (Digit == '1') {
      if (++Ones < Length) continue;
    } else if (Check && Digit != '0') {
      break;
    }
    ++Symbols;
    Ones = 0;
  }
  return Position;
}

void TDecoder::DecodeAppend(std::string_view Digits, std::string& Text, const TMachine& Machine) {
  Decode(Digits, Text, Machine, false);
}

std::size_t TDecoder::DecodeValid(std::string_view Digits, std::string& Text,
                                  const TMachine& Machine) {
  return Decode(Digits, Text, Machine, true);
}

std::string DecodeDigits(const TCodeTable& Table, std::string_view Digits) {
  TDecoder Decoder(Table);
  std::string Text;
  Decoder.DecodeAppend(Digits, Text);
  return Text;
}

std::optional<std::size_t> CheckAndDecode(const TCodeTable& Table, std::string_view Digits,
                                          std::string& Text, const TMachine& Machine) {
  TDecoder Decoder(Table);
  const std::size_t Start = Text.size();
  const std::size_t Position = Decoder.DecodeValid(Digits, Text, Machine);
  if (Position == Digits.size()) return std::nullopt;
  Text.resize(Start);
  return Position;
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

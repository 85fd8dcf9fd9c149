#include "coding/Decoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>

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

// The Emit table of a spine. Building it costs more than decoding a short string, and a program
// decodes with one table again and again, so the last one built is kept.
std::shared_ptr<const std::vector<std::uint64_t>> EmitTable(
    const std::vector<std::uint8_t>& RightLeaves) {
  static std::mutex Lock;
  static std::vector<std::uint8_t> LastSpine;
  static std::shared_ptr<const std::vector<std::uint64_t>> Last;
  {
    const std::lock_guard Guard(Lock);
    if (Last != nullptr && LastSpine == RightLeaves) return Last;
  }
  auto Table = std::make_shared<std::vector<std::uint64_t>>(256);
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
    (*Table)[Mask] = Symbols;
  }
  const std::lock_guard Guard(Lock);
  LastSpine = RightLeaves;
  Last = std::move(Table);
  return Last;
}

// A digit one at a time, as the walk takes those after the last whole block.
inline void WalkDigit(const TSpine& Spine, bool One, std::uint32_t& Ones, char*& Out) {
  if (One) {
    if (++Ones < Spine.Length) return;
    *Out++ = static_cast<char>(Spine.Deepest);
  } else {
    *Out++ = static_cast<char>(Spine.Right[Ones]);
  }
  Ones = 0;
}

std::size_t SizeOf(std::string_view Digits) {
  return Digits.size();
}
std::size_t SizeOf(const TBitSpan& Digits) {
  return Digits.Size;
}
std::string_view PartOf(std::string_view Digits, std::size_t From, std::size_t Count) {
  return Digits.substr(From, Count);
}
TBitSpan PartOf(const TBitSpan& Digits, std::size_t From, std::size_t Count) {
  return {Digits.Words, Digits.Offset + From, Count};
}
// Where the first "0" of Digits from From to To is, or To.
std::size_t FirstZero(std::string_view Digits, std::size_t From, std::size_t To) {
  const void* Zero = std::memchr(Digits.data() + From, '0', To - From);
  return Zero == nullptr ? To : std::size_t(static_cast<const char*>(Zero) - Digits.data());
}
std::size_t FirstZero(const TBitSpan& Digits, std::size_t From, std::size_t To) {
  for (; From < To && (Digits.Offset + From) % 64 != 0; ++From) {
    if (DigitAt(Digits, From) == '0') return From;
  }
  for (; From < To; From += 64) {
    const std::uint64_t Zeros = ~Digits.Words[(Digits.Offset + From) / 64];
    if (Zeros != 0) return std::min(To, From + std::size_t(__builtin_ctzll(Zeros)));
  }
  return To;
}

char DigitOf(std::string_view Digits, std::size_t Pos) {
  return Digits[Pos];
}
char DigitOf(const TBitSpan& Digits, std::size_t Pos) {
  return DigitAt(Digits, Pos);
}

// The blocks a piece's walk hands to the kernels at once.
constexpr std::size_t ChunkBlocks = 256;

// Decodes Want blocks from Block on (Want up to ChunkBlocks) and gives the blocks done.
std::size_t DecodeChunk(const TKernels& Kernels, const TSpine& Spine, std::string_view Digits,
                        std::size_t Block, std::size_t Want, bool Check, std::uint32_t& Ones,
                        char*& Out) {
  return Kernels.Decode(Spine, Digits.data() + Block * DigitBlock, Want, Check, Ones, Out);
}
// Each block's mask is a word of the bits, shifted where the digits do not start a word.
std::size_t DecodeChunk(const TKernels& Kernels, const TSpine& Spine, const TBitSpan& Digits,
                        std::size_t Block, std::size_t Want, bool, std::uint32_t& Ones,
                        char*& Out) {
  const std::uint64_t* Masks = Digits.Words + Digits.Offset / 64 + Block;
  std::uint64_t Shifted[ChunkBlocks];
  if (Digits.Offset % 64 != 0) {
    for (std::size_t Index = 0; Index < Want; ++Index) {
      Shifted[Index] = WordAt(Digits, (Block + Index) * DigitBlock);
    }
    Masks = Shifted;
  }
  Kernels.DecodeMasks(Spine, Masks, Want, Ones, Out);
  return Want;
}

template <class TDigits>
std::vector<std::size_t> CutsOf(const TDigits& Digits, std::size_t Pieces) {
  std::vector<std::size_t> Cuts;
  const std::size_t Size = SizeOf(Digits);
  auto Share = [&](std::size_t Index) {
    return Size / Pieces * Index + Size % Pieces * Index / Pieces;
  };
  for (std::size_t Index = 1; Index < Pieces; ++Index) {
    // A "0" that ends the share itself cuts exactly at the share's end.
    const std::size_t From = std::max(Share(Index), Cuts.empty() ? 1 : Cuts.back() + 1) - 1;
    const std::size_t To = Share(Index + 1);
    if (From >= To) continue;
    const std::size_t Zero = FirstZero(Digits, From, To);
    if (Zero == To) continue;
    if (Zero + 1 < Size) Cuts.push_back(Zero + 1);
  }
  return Cuts;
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
  return CutsOf(Digits, Pieces);
}

std::vector<std::size_t> DigitCuts(const TBitSpan& Digits, std::size_t Pieces) {
  return CutsOf(Digits, Pieces);
}

TDecoder::TDecoder(const TCodeTable& Table) {
  const TCodeNode* Node = Table.CodeTree();
  if (Node == nullptr || IsLeaf(Node)) return;
  // Every Right child of the spine is a leaf; the walk ends at the deepest Left leaf.
  for (; !IsLeaf(Node); Node = Node->Left) RightLeaves.push_back(Node->Right->Symbol);
  DeepestLeaf = Node->Symbol;
  if (RightLeaves.size() > DigitBlock) {
    Gaps.assign(DigitBlock + 1, RightLeaves[0]);
    std::copy_n(RightLeaves.begin(), DigitBlock, Gaps.begin() + 1);
  }
  if (RightLeaves.size() <= 8) return;
  Emit = EmitTable(RightLeaves);
}

TSpine TDecoder::SpineOf() const {
  return {RightLeaves.data(), static_cast<std::uint32_t>(RightLeaves.size()), DeepestLeaf,
          Emit == nullptr ? nullptr : Emit->data(), Gaps.data()};
}

// With the tree as a spine, a walk from the root is a count of "1"s: a "0" after d of them emits
// RightLeaves[d], and the last spine node's "1" emits DeepestLeaf. The kernels turn each 64
// digits into a mask; the digits after the last whole block, or from the block that holds a wrong
// character, are walked one by one.
template <class TDigits>
std::size_t TDecoder::DecodePiece(const TDigits& Digits, bool Check, std::uint32_t& Ones,
                                  const std::function<void(std::string_view)>& Sink,
                                  TVectorWidth Width,
                                  const std::function<bool()>* Abandoned) const {
  const TKernels& Kernels = KernelsOf(Width);
  const TSpine Spine = SpineOf();
  char Buffer[(ChunkBlocks + 1) * DigitBlock];
  const std::size_t Blocks = SizeOf(Digits) / DigitBlock;
  std::size_t Block = 0;
  while (Block < Blocks) {
    if (Abandoned != nullptr && (*Abandoned)()) return Block * DigitBlock;
    const std::size_t Want = std::min(ChunkBlocks, Blocks - Block);
    char* Out = Buffer;
    const std::size_t Done = DecodeChunk(Kernels, Spine, Digits, Block, Want, Check, Ones, Out);
    Sink({Buffer, static_cast<std::size_t>(Out - Buffer)});
    Block += Done;
    if (Done < Want) break;
  }
  // Less than a block, so the buffer holds all it gives.
  char* Out = Buffer;
  std::size_t Position = Block * DigitBlock;
  const std::size_t End = std::min(SizeOf(Digits), Position + DigitBlock);
  for (; Position < End; ++Position) {
    const char Digit = DigitOf(Digits, Position);
    if (Check && Digit != '0' && Digit != '1') break;
    WalkDigit(Spine, Digit == '1', Ones, Out);
  }
  Sink({Buffer, static_cast<std::size_t>(Out - Buffer)});
  return Position;
}

template <class TDigits>
std::size_t TDecoder::Decode(const TDigits& Digits, std::string& Text, const TMachine& Machine,
                             bool Check) {
  if (RightLeaves.empty()) {
    LastPieces = 1;
    if constexpr (std::is_same_v<TDigits, std::string_view>) {
      if (Check) return FindWrongDigit(Digits, Machine.Width).value_or(Digits.size());
    }
    return SizeOf(Digits);
  }
  std::vector<std::size_t> Starts{0};
  if (RightLeaves.size() >= DigitBlock) {
    const std::size_t Wanted = PiecesFor(Machine, SizeOf(Digits), Machine.ParallelDigits);
    if (Wanted > 1) {
      Starts = DigitCuts(Digits, Wanted);
      Starts.insert(Starts.begin(), 0);
    }
  }
  Starts.push_back(SizeOf(Digits));
  const std::size_t Pieces = Starts.size() - 1;
  LastPieces = Pieces;
  auto Append = [](std::string& To) { return [&To](std::string_view Symbols) { To += Symbols; }; };
  if (Pieces == 1) return DecodePiece(Digits, Check, Depth, Append(Text), Machine.Width, nullptr);

  // Every piece after the first starts right after a "0", at the root. All are checked and
  // decoded at once in one pass, the first into Text and each other into a text of its own,
  // joined behind it up to the first piece that holds a wrong character. Symbols are far fewer
  // than digits, so joining them costs little beside a second pass over the digits.
  Texts.resize(Pieces);
  std::vector<std::size_t> Stops(Pieces);
  std::vector<std::uint32_t> Carries(Pieces, 0);
  Carries[0] = Depth;
  std::atomic<std::size_t> FirstWrong{Pieces};
  RunPieces(Pieces, [&](std::size_t Index) {
    const TDigits Part = PartOf(Digits, Starts[Index], Starts[Index + 1] - Starts[Index]);
    std::string& Out = Index == 0 ? Text : Texts[Index];
    if (Index != 0) Out.clear();
    // A piece behind a wrong character is of no use.
    const std::function<bool()> Abandoned = [&] {
      return FirstWrong.load(std::memory_order_relaxed) < Index;
    };
    Stops[Index] = DecodePiece(Part, Check, Carries[Index], Append(Out), Machine.Width, &Abandoned);
    if (Stops[Index] == SizeOf(Part)) return;
    std::size_t Seen = FirstWrong.load();
    while (Index < Seen && !FirstWrong.compare_exchange_weak(Seen, Index)) {
    }
  });
  const std::size_t Last = std::min(FirstWrong.load(), Pieces - 1);
  std::size_t Size = Text.size();
  for (std::size_t Index = 1; Index <= Last; ++Index) Size += Texts[Index].size();
  ReserveLarge(Text, Size);
  for (std::size_t Index = 1; Index <= Last; ++Index) Text += Texts[Index];
  Depth = Carries[Last];
  return Starts[Last] + Stops[Last];
}

void TDecoder::DecodeAppend(std::string_view Digits, std::string& Text, const TMachine& Machine) {
  Decode(Digits, Text, Machine, false);
}

void TDecoder::DecodeAppend(const TBitSpan& Digits, std::string& Text, const TMachine& Machine) {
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

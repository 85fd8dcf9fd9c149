/*
 * Turns text into digit strings, as characters "0" and "1" or one bit each, by table lookup. The
 * constructor searches the code tree once for each byte value and keeps every code's length,
 * characters and bits, so encoding no longer walks the tree. A long text is cut into pieces: a
 * first pass sums code lengths to find where each piece's digits start, and a second lets the
 * pieces write into one output at once. A plan therefore fits only the text it was made for.
 */
#include "coding/Encoder.h"

#include <algorithm>
#include <cstring>

#include "coding/Kernels.h"
#include "coding/LargeBuffer.h"

namespace Bincoder {

namespace {

// A kernel copies at most two blocks from a code's start.
static_assert(TEncoder::Slack == 2 * CodeBlock);

std::size_t PieceCount(std::size_t Size, const TMachine& Machine) {
  if (Machine.Threads < 2 || Size < Machine.ParallelText) return 1;
  return std::min(Machine.Threads, Size);
}

// Each piece ends where the next begins, and the cuts depend only on the size and the count, so
// planning and encoding find the same ones. Ten bytes in 3 pieces are cut at 3 and 6.
std::string_view Piece(std::string_view Text, std::size_t Index, std::size_t Pieces) {
  const std::size_t Start = Text.size() * Index / Pieces;
  return Text.substr(Start, Text.size() * (Index + 1) / Pieces - Start);
}

const unsigned char* BytesOf(std::string_view Text) {
  return reinterpret_cast<const unsigned char*>(Text.data());
}

}  // namespace

// Goes depth first, Left before Right, and stops at the first match. The code is built from two
// counts, not from the path: Depth "1"s, the last made "0" after one Right step. This holds while
// a Right step can only be the last one. Left, Left, Right gives Depth 3 and Rights 1, so "110".
void FindSymbol(const TCodeNode* Node, std::uint8_t Symbol, std::int32_t Depth, std::int32_t Rights,
                TSymbolSearch& Search) {
  if (Node == nullptr || Search.Found) return;
  if (Node->Symbol == Symbol) {
    Search.CurrentCode.assign(static_cast<std::size_t>(Depth), '1');
    if (Rights == 1) Search.CurrentCode.back() = '0';
    Search.Found = true;
    return;
  }
  FindSymbol(Node->Left, Symbol, Depth + 1, Rights, Search);
  FindSymbol(Node->Right, Symbol, Depth + 1, Rights + 1, Search);
}

// A symbol that the tree does not hold gets an empty code.
std::string FindCode(const TCodeTable& Table, std::uint8_t Symbol) {
  TSymbolSearch Search;
  FindSymbol(Table.CodeTree(), Symbol, 0, 0, Search);
  return std::move(Search.CurrentCode);
}

TEncoder::TEncoder(const TCodeTable& Table) {
  std::array<std::string, 256> Codes;
  for (std::size_t Symbol = 0; Symbol < Codes.size(); ++Symbol) {
    Codes[Symbol] = FindCode(Table, static_cast<std::uint8_t>(Symbol));
    Lengths[Symbol] = static_cast<std::uint32_t>(Codes[Symbol].size());
    Longest = std::max(Longest, Codes[Symbol].size());
  }
  // Rounded up to whole blocks, and at least one, so that copying a code in whole blocks up to its
  // length stays inside its slot.
  SlotSize = std::max<std::size_t>(1, (Longest + CodeBlock - 1) / CodeBlock) * CodeBlock;
  Slots.assign(SlotSize * Codes.size(), '\0');
  BitSlotWords = std::max<std::size_t>(1, WordsFor(Longest));
  BitSlots.assign(BitSlotWords * Codes.size(), 0);
  for (std::size_t Symbol = 0; Symbol < Codes.size(); ++Symbol) {
    std::memcpy(Slots.data() + Symbol * SlotSize, Codes[Symbol].data(), Codes[Symbol].size());
    for (std::size_t Digit = 0; Digit < Codes[Symbol].size(); ++Digit) {
      if (Codes[Symbol][Digit] == '1') {
        // Digit 0 goes to bit 0, the order of TDigitBits. Bits above the code's end stay clear, as
        // TBitWriter::Put requires.
        BitSlots[Symbol * BitSlotWords + Digit / 64] |= std::uint64_t{1} << (Digit % 64);
      }
    }
  }
}

std::size_t TEncoder::EncodedLength(std::string_view Text) const {
  // Four sums, so that the additions do not wait for one another.
  std::size_t Sums[4] = {};
  std::size_t Index = 0;
  const unsigned char* Bytes = BytesOf(Text);
  for (; Index + 4 <= Text.size(); Index += 4) {
    for (std::size_t Lane = 0; Lane < 4; ++Lane) Sums[Lane] += Lengths[Bytes[Index + Lane]];
  }
  for (; Index < Text.size(); ++Index) Sums[0] += Lengths[Bytes[Index]];
  return Sums[0] + Sums[1] + Sums[2] + Sums[3];
}

std::vector<std::size_t> TEncoder::PieceStarts(std::string_view Text, std::size_t Pieces) const {
  std::vector<std::size_t> Starts(Pieces + 1, 0);
  if (Pieces == 1) {
    Starts[1] = EncodedLength(Text);
    return Starts;
  }
  // Each piece's length goes one place on, in an element no other piece writes; the running sum
  // then turns lengths into starts. Lengths 5, 7 and 4 give 0, 5, 12, 16, the last being the
  // total.
  RunPieces(Pieces, [&](std::size_t Index) {
    Starts[Index + 1] = EncodedLength(Piece(Text, Index, Pieces));
  });
  for (std::size_t Index = 1; Index <= Pieces; ++Index) Starts[Index] += Starts[Index - 1];
  return Starts;
}

// Every piece but the last ends where the next one's digits begin, so its last codes, those that
// whole blocks would carry past that point, are copied digit by digit.
char* TEncoder::EncodePieces(std::string_view Text, const std::vector<std::size_t>& Starts,
                             char* Out, TVectorWidth Width) const {
  const TKernels& Kernels = KernelsOf(Width);
  const TCodeBook Book{Slots.data(), SlotSize, Lengths.data()};
  const std::size_t Pieces = Starts.size() - 1;
  if (Pieces == 1) return Kernels.Encode(Book, BytesOf(Text), Text.size(), Out);
  RunPieces(Pieces, [&](std::size_t Index) {
    const std::string_view Part = Piece(Text, Index, Pieces);
    char* At = Out + Starts[Index];
    std::size_t Fast = Part.size();
    if (Index + 1 < Pieces) {
      // Steps back over whole codes until at least Slack digits lie behind Fast. A piece with
      // fewer digits than that ends with Fast at 0 and is copied entirely by exact lengths.
      for (std::size_t Behind = 0; Fast > 0 && Behind < Slack;) {
        Behind += Lengths[static_cast<unsigned char>(Part[--Fast])];
      }
    }
    At = Kernels.Encode(Book, BytesOf(Part), Fast, At);
    for (const unsigned char Byte : Part.substr(Fast)) {
      std::memcpy(At, Slots.data() + Byte * SlotSize, Lengths[Byte]);
      At += Lengths[Byte];
    }
  });
  return Out + Starts.back();
}

void TEncoder::EncodeAppend(std::string_view Text, std::string& Digits,
                            const TMachine& Machine) const {
  const std::vector<std::size_t> Starts = Plan(Text, Machine);
  const std::size_t Start = Digits.size();
  // The last piece has no such exact tail, so its block copies may run past the final digit; Slack
  // gives them room, and the last resize cuts it off.
  ReserveLarge(Digits, Start + Starts.back() + Slack);
  Digits.resize(Start + Starts.back() + Slack);
  EncodePieces(Text, Starts, Digits.data() + Start, Machine.Width);
  Digits.resize(Start + Starts.back());
}

char* TEncoder::EncodeTo(std::string_view Text, char* Out, const TMachine& Machine) const {
  // One piece needs no plan: its digits start at Out.
  if (PieceCount(Text.size(), Machine) == 1) {
    const TCodeBook Book{Slots.data(), SlotSize, Lengths.data()};
    return KernelsOf(Machine.Width).Encode(Book, BytesOf(Text), Text.size(), Out);
  }
  return EncodePieces(Text, Plan(Text, Machine), Out, Machine.Width);
}

std::vector<std::size_t> TEncoder::Plan(std::string_view Text, const TMachine& Machine) const {
  return PieceStarts(Text, PieceCount(Text.size(), Machine));
}

// The number of pieces comes from the size of Plan, not from Machine, of which only Width is used.
char* TEncoder::EncodeTo(std::string_view Text, char* Out, const std::vector<std::size_t>& Plan,
                         const TMachine& Machine) const {
  return EncodePieces(Text, Plan, Out, Machine.Width);
}

namespace {

// Puts codes one after another into words from a bit on. The first and the last word a piece
// writes may hold digits of the pieces beside it: those two go to Edges, to be joined in after.
class TBitWriter {
 public:
  TBitWriter(std::uint64_t* Words, std::size_t Start)
      : Words(Words), Word(Start / 64), Fill(unsigned(Start % 64)), Shared(Fill != 0) {
    // Both edges start at the first word, so a piece that never fills it reports an empty first
    // edge and leaves all its digits to the second.
    Edges[0].Word = Edges[1].Word = Word;
  }
  // N from 1 to 64 digits, none set in Bits above them.
  void Put(std::uint64_t Bits, unsigned N) {
    Acc |= Bits << Fill;
    Fill += N;
    if (Fill < 64) return;
    // A piece that starts inside a word must not store it, since the piece in front may own its
    // low bits.
    if (Shared) {
      Edges[0].Bits = Acc;
      Shared = false;
    } else {
      Words[Word] = Acc;
    }
    ++Word;
    Fill -= 64;
    // Keeps the digits that did not fit. With Fill 60 and N 10, four complete the word and Bits >>
    // 4 leaves six. Fill 0 is apart because N may be 64, and a shift by 64 is undefined.
    Acc = Fill == 0 ? 0 : Bits >> (N - Fill);
  }
  struct TEdge {
    std::size_t Word = 0;
    std::uint64_t Bits = 0;
  };
  const TEdge* Finish() {
    Edges[1] = {Word, Acc};
    return Edges;
  }

 private:
  std::uint64_t* Words;
  std::size_t Word;
  unsigned Fill;
  bool Shared;
  std::uint64_t Acc = 0;
  TEdge Edges[2];
};

}  // namespace

TDigitBits TEncoder::EncodeBits(std::string_view Text, const std::vector<std::size_t>& Plan,
                                const TMachine& Machine) const {
  (void)Machine;
  const std::size_t Pieces = Plan.size() - 1;
  TDigitBits Bits = TDigitBits::Uncleared(Plan.back());
  std::uint64_t* Words = Bits.Words();
  // Every word is set by one piece but those the pieces share, which are joined in after.
  for (const std::size_t Start : Plan) {
    // The edges are joined in with OR, so their words must start at zero. A start at the very end
    // may lie past the last word: 128 digits take words 0 and 1, but 128 / 64 is 2.
    if (Start / 64 < WordsFor(Plan.back())) Words[Start / 64] = 0;
  }
  std::vector<std::array<std::pair<std::size_t, std::uint64_t>, 2>> Edges(Pieces);
  const auto Encode = [&](std::size_t Index) {
    const std::string_view Part = Piece(Text, Index, Pieces);
    TBitWriter Writer(Words, Plan[Index]);
    if (BitSlotWords == 1) {
      for (const unsigned char Byte : Part) {
        if (Lengths[Byte] != 0) Writer.Put(BitSlots[Byte], Lengths[Byte]);
      }
    } else {
      for (const unsigned char Byte : Part) {
        const std::uint64_t* Code = BitSlots.data() + Byte * BitSlotWords;
        // A code longer than a word goes in parts, lowest digits first: 70 digits are put as 64
        // and then 6.
        for (std::uint32_t Left = Lengths[Byte]; Left > 0; ++Code) {
          const unsigned N = std::min<std::uint32_t>(Left, 64);
          Writer.Put(*Code, N);
          Left -= N;
        }
      }
    }
    const auto* Edge = Writer.Finish();
    Edges[Index] = {{{Edge[0].Word, Edge[0].Bits}, {Edge[1].Word, Edge[1].Bits}}};
  };
  if (Pieces == 1) {
    Encode(0);
  } else {
    RunPieces(Pieces, Encode);
  }
  for (const auto& Pair : Edges) {
    for (const auto& [Word, Set] : Pair) {
      // An edge without digits may name the word past the end, so it must not be touched.
      if (Set != 0) Words[Word] |= Set;
    }
  }
  return Bits;
}

std::string EncodeText(const TEncoder& Encoder, std::string_view Text) {
  std::string Digits;
  Encoder.EncodeAppend(Text, Digits);
  return Digits;
}

// Searches the tree anew for each byte, using none of TEncoder's tables.
std::string EncodeTextLiteral(const TCodeTable& Table, std::string_view Text) {
  std::string Digits;
  for (unsigned char Byte : Text) {
    TSymbolSearch Search;
    FindSymbol(Table.CodeTree(), Byte, 0, 0, Search);
    Digits += Search.CurrentCode;
  }
  return Digits;
}

const TEncoder& ProgramEncoder() {
  // Built on the first call, once even if several threads arrive together.
  static const TEncoder Encoder(ProgramCodeTable());
  return Encoder;
}

}  // namespace Bincoder

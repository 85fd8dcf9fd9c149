#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "coding/DigitBits.h"

namespace Bincoder {

// A piece of text in the width of the store it came from.
using TTextChunk = std::variant<std::string, std::u16string>;

std::ptrdiff_t ChunkSize(const TTextChunk& Chunk);

// What a text store's memory is made of: 8-bit or UTF-16 characters, or a digit string one bit
// each, which reads as "0" and "1" in 8 bits.
using TTextBuffer = std::variant<std::string, std::u16string, TDigitBits>;

std::ptrdiff_t BufferSize(const TTextBuffer& Buffer);

// A text in the parts it came in: digit strings held as bits, then a text whose line breaks are
// already single "\n".
struct TPartedText {
  std::vector<TDigitBits> Digits;
  TTextChunk Rest;
};

// Digits are read out of bits this many at a time.
constexpr std::ptrdiff_t ExpandedBlock = 4096;

// Calls Run with Count characters from Offset of Buffer as a std::string_view or a
// std::u16string_view; digits held as bits come expanded, ExpandedBlock at a time, into views
// that last only for the call.
template <class TRun>
void ForEachRunOf(const TTextBuffer& Buffer, std::ptrdiff_t Offset, std::ptrdiff_t Count,
                  TRun&& Run) {
  if (const auto* Bits = std::get_if<TDigitBits>(&Buffer)) {
    char Block[ExpandedBlock];
    for (std::ptrdiff_t Done = 0; Done < Count;) {
      const std::ptrdiff_t Take = std::min(ExpandedBlock, Count - Done);
      ExpandDigits(Bits->Span(std::size_t(Offset + Done), std::size_t(Take)), Block);
      Run(std::string_view(Block, std::size_t(Take)));
      Done += Take;
    }
  } else if (const auto* Narrow = std::get_if<std::string>(&Buffer)) {
    Run(std::string_view(Narrow->data() + Offset, std::size_t(Count)));
  } else {
    Run(std::u16string_view(std::get<std::u16string>(Buffer).data() + Offset, std::size_t(Count)));
  }
}

// A stretch of a text store's memory: Length characters from Offset of Buffer. The buffer is never
// changed where a stretch points into it, so a stretch stays as it is whatever the store does next.
struct TSharedRun {
  std::shared_ptr<const TTextBuffer> Buffer;
  std::ptrdiff_t Offset = 0;
  std::ptrdiff_t Length = 0;
  // The place of its first character in the order that characters came into the store.
  std::ptrdiff_t Serial = 0;
};

// The text of the view, one UTF-16 code unit per position, a line break held as one "\n". It is a
// table of pieces of buffers that are only ever added to: the text that was handed in, each large
// insertion, and buffers that collect what is typed, each 8-bit (Latin-1) or UTF-16 on its own. So
// an edit costs the same whatever the size of the text, a letter beyond Latin-1 in a digit string
// widens nothing, and a copy shares the memory instead of copying it. A long digit string is held
// one bit a digit, an eighth of its bytes, and reads as 8-bit text.
class TTextStore {
 public:
  TTextStore() = default;
  // Takes the text as it is: line breaks must already be single "\n". Text is left as it was
  // when memory runs out. Its characters come in from FirstSerial on.
  explicit TTextStore(TTextChunk&& Text, std::ptrdiff_t FirstSerial = 0);
  explicit TTextStore(TDigitBits&& Digits, std::ptrdiff_t FirstSerial = 0);

  // A digit string of this many characters or more that comes in whole is held as bits.
  static constexpr std::ptrdiff_t PackedDigits = 1 << 16;

  std::ptrdiff_t Size() const { return Length; }
  // True when every piece is 8-bit or bits, as a digit string's are.
  bool IsNarrow() const { return WidePieces == 0; }
  char16_t At(std::ptrdiff_t Pos) const;

  // Insertions leave the store, and the text handed in, as they were when memory runs out
  // (std::bad_alloc). Erase allocates
  // nothing right after an insertion; else it may take room for two pieces, before it changes
  // anything.
  void InsertChunk(std::ptrdiff_t Pos, TTextChunk&& Text);
  void Insert(std::ptrdiff_t Pos, std::u16string_view Text);
  // Digits as bits become a piece of their own, without a copy.
  void InsertDigits(std::ptrdiff_t Pos, TDigitBits&& Digits);
  void Erase(std::ptrdiff_t Pos, std::ptrdiff_t Count);
  // Puts stretches that Share gave back at Pos as the pieces they were, each character with its
  // place in the order of coming in, as Qt's document gives an undone edit its very characters
  // again. Leaves the store as it was when memory runs out.
  void InsertShared(std::ptrdiff_t Pos, const std::vector<TSharedRun>& Runs);
  // A copy of Count characters from Pos: 8-bit when each of them comes from an 8-bit piece.
  TTextChunk Extract(std::ptrdiff_t Pos, std::ptrdiff_t Count) const;
  std::u16string ExtractUtf16(std::ptrdiff_t Pos, std::ptrdiff_t Count) const;
  // The whole text, leaving the store empty; the text handed in comes back without a copy when
  // nothing was inserted into it.
  TTextChunk Take();
  // Count characters from Pos as stretches of the store's own memory, without a copy.
  std::vector<TSharedRun> Share(std::ptrdiff_t Pos, std::ptrdiff_t Count) const;
  // The whole text as stretches of the store's memory, 8-bit characters or bits, for a decoder
  // to read where they are; nothing when a piece is UTF-16.
  std::optional<std::vector<TDigitRun>> DigitRuns() const;

  // The place in the order of coming in that the next character takes. It only grows: Qt's
  // document keeps every character that it was given in one buffer, for as long as it lives.
  std::ptrdiff_t NextSerial() const { return SerialsTaken; }
  // The characters that come in next take places from Serial on, if that is further.
  void SkipSerialsTo(std::ptrdiff_t Serial) { SerialsTaken = std::max(SerialsTaken, Serial); }

  // How many characters of each value below 256 the text holds; index 256 counts all others.
  const std::array<std::ptrdiff_t, 257>& Counts() const { return ValueCounts; }
  // How many U+2028 it holds, each a break of its own in the text read back.
  std::ptrdiff_t LineSeparators() const { return SeparatorCount; }

  // Reading at a position in the text's width: char while IsNarrow, else char16_t. It reads on
  // in the piece of the read before while it can, as loops over the text mostly go, without
  // looking for the piece again: a re-wrap reads every character of the rows it wraps.
  template <class TChar>
  class TReader {
   public:
    explicit TReader(const TTextStore& Store) : Store(Store) {}
    // A copy finds its piece afresh: what it read last may be in the other's window.
    TReader(const TReader& Other) : Store(Other.Store) {}
    std::ptrdiff_t Size() const { return Store.Size(); }
    TChar At(std::ptrdiff_t Pos) const {
      if (std::size_t(Pos - From) >= std::size_t(Count)) Find(Pos);
      if (Narrow != nullptr) return TChar(static_cast<unsigned char>(Narrow[Pos - From]));
      return TChar(Wide[Pos - From]);
    }

   private:
    void Find(std::ptrdiff_t Pos) const {
      const std::size_t Index = Store.PieceAt(Pos);
      const TPiece& Piece = Store.Pieces[Index];
      From = Store.Starts[Index];
      Count = Piece.Length;
      Narrow = nullptr;
      Wide = nullptr;
      if (const auto* Chars = std::get_if<std::string>(Piece.Buffer.get())) {
        Narrow = Chars->data() + Piece.Offset;
      } else if (const auto* Bits = std::get_if<TDigitBits>(Piece.Buffer.get())) {
        // Digits are read as characters from a window of them around Pos, which reads on and
        // back as loops go.
        const std::ptrdiff_t Into = (Pos - From) / Window * Window;
        From += Into;
        Count = std::min(Window, Piece.Length - Into);
        ExpandDigits(Bits->Span(std::size_t(Piece.Offset + Into), std::size_t(Count)),
                     Expanded.data());
        Narrow = Expanded.data();
      } else {
        Wide = std::get<std::u16string>(*Piece.Buffer).data() + Piece.Offset;
      }
    }

    static constexpr std::ptrdiff_t Window = 256;

    const TTextStore& Store;
    // The piece last read: Count characters from From, 8-bit or UTF-16.
    mutable std::ptrdiff_t From = 0;
    mutable std::ptrdiff_t Count = 0;
    mutable const char* Narrow = nullptr;
    mutable const char16_t* Wide = nullptr;
    mutable std::array<char, Window> Expanded;
  };

  // Runs Visit with a reader in the text's width, so that loops over the text compile per width.
  template <class TVisit>
  decltype(auto) Visit(TVisit&& Visit) const {
    if (IsNarrow()) return std::forward<TVisit>(Visit)(TReader<char>(*this));
    return std::forward<TVisit>(Visit)(TReader<char16_t>(*this));
  }

  // Calls Run with each stretch of Count characters from Pos, as a std::string_view or a
  // std::u16string_view.
  template <class TRun>
  void ForEachRun(std::ptrdiff_t Pos, std::ptrdiff_t Count, TRun&& Run) const {
    if (Count <= 0) return;
    for (std::size_t Index = PieceAt(Pos); Count > 0; ++Index) {
      const TPiece& Piece = Pieces[Index];
      const std::ptrdiff_t From = Pos - Starts[Index];
      const std::ptrdiff_t Take = std::min(Count, Piece.Length - From);
      ForEachRunOf(*Piece.Buffer, Piece.Offset + From, Take, Run);
      Pos += Take;
      Count -= Take;
    }
  }

 private:
  struct TPiece {
    std::shared_ptr<TTextBuffer> Buffer;
    std::ptrdiff_t Offset = 0;
    std::ptrdiff_t Length = 0;
    std::ptrdiff_t Serial = 0;
  };

  static bool IsWide(const TPiece& Piece) {
    return std::holds_alternative<std::u16string>(*Piece.Buffer);
  }
  // The piece that holds Pos (Pos below Size).
  std::size_t PieceAt(std::ptrdiff_t Pos) const;
  // Splits the piece that holds Pos so that a piece starts there; gives that piece's index.
  std::size_t SplitAt(std::ptrdiff_t Pos);
  void Reindex(std::size_t From);
  void Clear();
  template <class TChar>
  void Count(std::basic_string_view<TChar> Text, std::ptrdiff_t Sign);
  void Count(const TTextBuffer& Buffer, std::ptrdiff_t Offset, std::ptrdiff_t Size,
             std::ptrdiff_t Sign);
  // Takes a buffer that nothing holds yet as the whole text.
  void Start(std::shared_ptr<TTextBuffer> Buffer);

  std::vector<TPiece> Pieces;
  // Where each piece starts in the text.
  std::vector<std::ptrdiff_t> Starts;
  // The buffers that typing goes on filling, one per width.
  std::shared_ptr<TTextBuffer> NarrowTyped;
  std::shared_ptr<TTextBuffer> WideTyped;
  std::ptrdiff_t Length = 0;
  // How many characters came into the store so far, the serial of the next.
  std::ptrdiff_t SerialsTaken = 0;
  std::ptrdiff_t WidePieces = 0;
  std::array<std::ptrdiff_t, 257> ValueCounts{};
  std::ptrdiff_t SeparatorCount = 0;
  // The piece that the last read found: reads mostly go on from there.
  mutable std::size_t LastPiece = 0;
};

// The number of "1" in the DigitCountBlock bytes from Block when each of them is "0" or "1", else
// nothing.
constexpr std::size_t DigitCountBlock = 4096;
std::optional<std::size_t> OnesInDigitBlock(const char* Block);

// Turns every line break of Text (CR LF, CR, LF, U+2028, U+2029) into one "\n", in place.
void NormaliseBreaks(std::string& Text);
void NormaliseBreaks(std::u16string& Text);

// True when every character of Text is below 256.
bool FitsLatin1(std::u16string_view Text);
// Text in 8 bits when every character is below 256, else nothing.
std::optional<std::string> Narrowed(std::u16string_view Text);
// Text as one 8-bit chunk when every character is below 256, else as UTF-16.
TTextChunk NarrowIfPossible(std::u16string Text);
// Utf8 in UTF-16 as QString::fromUtf8 gives it (each ill-formed sequence a U+FFFD, a leading
// byte order mark dropped). A long text is decoded in pieces on every core; Pieces asks for that
// many, or fewer where no cut in front of an ASCII byte is near.
std::u16string Utf16OfUtf8(std::string_view Utf8);
std::u16string Utf16OfUtf8(std::string_view Utf8, std::size_t Pieces);

// A text as the store takes it: every line break one "\n", and 8-bit where it fits.
TTextChunk PlainChunk(std::string Latin1);
TTextChunk PlainChunk(std::u16string Utf16);
// A pasted text as the store takes it: the same, but a U+2028 stays, as the rich box keeps it.
TTextChunk PastedChunk(std::u16string Utf16);

}  // namespace Bincoder

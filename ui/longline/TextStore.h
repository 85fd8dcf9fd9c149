#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace Bincoder {

// A text in one gap buffer: [0, GapStart) text, [GapStart, GapEnd) free, [GapEnd, size) text.
// Typing at one place moves nothing but the gap; a text handed in as a string becomes the
// storage without a copy.
template <class TChar>
class TGapBuffer {
 public:
  using TString = std::basic_string<TChar>;

  TGapBuffer() = default;
  // The string's spare capacity becomes the gap, so that room reserved by whoever made the text
  // saves a copy at the first insertion.
  explicit TGapBuffer(TString Text) : Store(std::move(Text)), GapStart(Store.size()) {
    Store.resize(Store.capacity());
    GapEnd = std::ptrdiff_t(Store.size());
  }

  std::ptrdiff_t Size() const { return std::ptrdiff_t(Store.size()) - (GapEnd - GapStart); }
  TChar At(std::ptrdiff_t Pos) const {
    return Store[Pos < GapStart ? Pos : Pos + GapEnd - GapStart];
  }

  void Insert(std::ptrdiff_t Pos, std::basic_string_view<TChar> Text);
  void Erase(std::ptrdiff_t Pos, std::ptrdiff_t Count);
  TString Extract(std::ptrdiff_t Pos, std::ptrdiff_t Count) const;
  // The longest run of text from Pos that lies in one piece of memory, at most Count long.
  std::basic_string_view<TChar> Run(std::ptrdiff_t Pos, std::ptrdiff_t Count) const {
    if (Pos < GapStart) return {Store.data() + Pos, std::size_t(std::min(Count, GapStart - Pos))};
    return {Store.data() + Pos + (GapEnd - GapStart), std::size_t(Count)};
  }
  // The whole text, leaving the buffer empty.
  TString Take();

 private:
  void MoveGap(std::ptrdiff_t Pos);

  TString Store;
  std::ptrdiff_t GapStart = 0;
  std::ptrdiff_t GapEnd = 0;
};

// A piece of text in the width of the store it came from.
using TTextChunk = std::variant<std::string, std::u16string>;

std::ptrdiff_t ChunkSize(const TTextChunk& Chunk);

// The text of the view, one UTF-16 code unit per position, a line break held as one "\n". It is
// 8-bit (Latin-1) while every character fits in a byte, as a digit string does, and turns into
// UTF-16 at the first character that does not.
class TTextStore {
 public:
  TTextStore() = default;
  // Takes the text as it is: line breaks must already be single "\n".
  explicit TTextStore(TTextChunk Text);

  std::ptrdiff_t Size() const { return Length; }
  bool IsNarrow() const { return std::holds_alternative<TGapBuffer<char>>(Buffer); }
  char16_t At(std::ptrdiff_t Pos) const;

  // Insertions leave the store as it was when memory runs out (std::bad_alloc); Erase allocates
  // nothing.
  void InsertChunk(std::ptrdiff_t Pos, const TTextChunk& Text);
  void Insert(std::ptrdiff_t Pos, std::u16string_view Text);
  void Erase(std::ptrdiff_t Pos, std::ptrdiff_t Count);
  TTextChunk Extract(std::ptrdiff_t Pos, std::ptrdiff_t Count) const;
  std::u16string ExtractUtf16(std::ptrdiff_t Pos, std::ptrdiff_t Count) const;
  // The whole text, leaving the store empty.
  TTextChunk Take();

  // How many characters of each value below 256 the text holds; index 256 counts all others.
  const std::array<std::ptrdiff_t, 257>& Counts() const { return ValueCounts; }

  // Runs Visit with the buffer in its own width, so that loops over the text compile per width.
  template <class TVisit>
  decltype(auto) Visit(TVisit&& Visit) const {
    return std::visit(std::forward<TVisit>(Visit), Buffer);
  }

 private:
  void Widen();
  template <class TChar>
  void Count(std::basic_string_view<TChar> Text, std::ptrdiff_t Sign);

  std::variant<TGapBuffer<char>, TGapBuffer<char16_t>> Buffer;
  std::ptrdiff_t Length = 0;
  std::array<std::ptrdiff_t, 257> ValueCounts{};
};

// Turns every line break of Text (CR LF, CR, LF, U+2028, U+2029) into one "\n", in place.
void NormaliseBreaks(std::string& Text);
void NormaliseBreaks(std::u16string& Text);

// Text as one 8-bit chunk when every character is below 256, else as UTF-16.
TTextChunk NarrowIfPossible(std::u16string Text);

// A text as the store takes it: every line break one "\n", and 8-bit where it fits.
TTextChunk PlainChunk(std::string Latin1);
TTextChunk PlainChunk(std::u16string Utf16);

}  // namespace Bincoder

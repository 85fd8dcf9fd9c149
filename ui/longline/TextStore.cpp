/*
 * Keeps an editable text in a gap buffer of 8-bit or UTF-16 characters; an 8-bit store widens when
 * an insertion brings a character above 255. TTextStore chooses the width through a variant and
 * TGapBuffer moves the characters. Beside the buffer stand Length and a count per character value,
 * and whatever changes the text must keep all three in step. The free functions prepare a text for
 * the store, which does not convert line breaks itself.
 */
#include "ui/longline/TextStore.h"

#include <algorithm>
#include <cstring>

#include "ui/longline/Characters.h"

namespace Bincoder {

namespace {

template <class TChar>
unsigned ValueOf(TChar Char) {
  // A plain char may be signed, so byte 0xE9 must pass through unsigned char to give 233 rather
  // than a huge number that would index far outside the count tables.
  if constexpr (sizeof(TChar) == 1) {
    return static_cast<unsigned char>(Char);
  } else {
    return static_cast<unsigned>(Char);
  }
}

template <class TString>
void NormaliseBreaksOf(TString& Text) {
  using TChar = typename TString::value_type;
  // Out never overtakes In, since each step reads one or two characters and writes one. So
  // "a\r\nb" becomes "a\nb" in the same storage, and the leftover end is cut off.
  auto Out = Text.begin();
  for (auto In = Text.begin(); In != Text.end(); ++In) {
    const unsigned Value = ValueOf(*In);
    if (Value == '\r') {
      if (In + 1 != Text.end() && *(In + 1) == TChar('\n')) ++In;
      *Out++ = TChar('\n');
    } else if (Value > 0xFF && IsLineBreak(char16_t(Value))) {
      *Out++ = TChar('\n');
    } else {
      *Out++ = *In;
    }
  }
  Text.erase(Out, Text.end());
}

}  // namespace

// Shifts only the characters between the old and the new place of the gap. With a gap of [5, 8)
// and Pos 3, the characters at 3 and 4 go to 6 and 7, and the gap becomes [3, 6). Source and
// target may overlap, hence memmove.
template <class TChar>
void TGapBuffer<TChar>::MoveGap(std::ptrdiff_t Pos) {
  if (Pos < GapStart) {
    const std::ptrdiff_t Count = GapStart - Pos;
    std::memmove(Store.data() + GapEnd - Count, Store.data() + Pos, Count * sizeof(TChar));
    GapStart -= Count;
    GapEnd -= Count;
  } else if (Pos > GapStart) {
    const std::ptrdiff_t Count = Pos - GapStart;
    std::memmove(Store.data() + GapStart, Store.data() + GapEnd, Count * sizeof(TChar));
    GapStart += Count;
    GapEnd += Count;
  }
}

// Pos counts text positions, without the gap. Text must not point into Store, because growing may
// reallocate it.
template <class TChar>
void TGapBuffer<TChar>::Insert(std::ptrdiff_t Pos, std::basic_string_view<TChar> Text) {
  const auto Count = std::ptrdiff_t(Text.size());
  if (GapEnd - GapStart < Count) {
    // Grow by a share of the size, so that a long run of typing reallocates rarely.
    const std::ptrdiff_t Tail = std::ptrdiff_t(Store.size()) - GapEnd;
    // A text of 640,000 characters gets 10,000 places beyond Count, one of 1,000 gets 4,096.
    const std::ptrdiff_t NewGap = Count + std::max<std::ptrdiff_t>(4096, Size() / 64);
    const std::ptrdiff_t NewSize = GapStart + NewGap + Tail;
    // After the resize the tail still lies at its old offset and has to move to the new end.
    // GapEnd changes only after this step, which may throw, so a failure leaves the buffer
    // consistent.
    Store.resize(NewSize);
    std::memmove(Store.data() + NewSize - Tail, Store.data() + GapEnd, Tail * sizeof(TChar));
    GapEnd = NewSize - Tail;
  }
  MoveGap(Pos);
  std::memcpy(Store.data() + GapStart, Text.data(), Count * sizeof(TChar));
  GapStart += Count;
}

template <class TChar>
void TGapBuffer<TChar>::Erase(std::ptrdiff_t Pos, std::ptrdiff_t Count) {
  // With the gap ending just before the first doomed character, widening it over Count characters
  // removes them without touching memory. Pos + Count must not exceed Size().
  MoveGap(Pos);
  GapEnd += Count;
}

template <class TChar>
typename TGapBuffer<TChar>::TString TGapBuffer<TChar>::Extract(std::ptrdiff_t Pos,
                                                               std::ptrdiff_t Count) const {
  TString Text;
  Text.reserve(Count);
  // A stretch may lie on both sides of the gap. With a gap of [5, 9), Pos 2 and Count 6, three
  // characters come from offset 2 and three from offset 9.
  const std::ptrdiff_t End = Pos + Count;
  if (Pos < GapStart) Text.append(Store.data() + Pos, std::min(End, GapStart) - Pos);
  if (End > GapStart) {
    const std::ptrdiff_t From = std::max(Pos, GapStart);
    Text.append(Store.data() + From + (GapEnd - GapStart), End - From);
  }
  return Text;
}

template <class TChar>
typename TGapBuffer<TChar>::TString TGapBuffer<TChar>::Take() {
  // With the gap at the very end, cutting it off leaves the plain text, which is then moved out. A
  // moved-from string has no specified content, so it is cleared to match the zeroed gap.
  MoveGap(Size());
  Store.resize(GapStart);
  TString Text = std::move(Store);
  Store.clear();
  GapStart = GapEnd = 0;
  return Text;
}

// The member templates are defined in this source file, so other units can link only against the
// widths instantiated here.
template class TGapBuffer<char>;
template class TGapBuffer<char16_t>;

std::ptrdiff_t ChunkSize(const TTextChunk& Chunk) {
  return std::visit([](const auto& Text) { return std::ptrdiff_t(Text.size()); }, Chunk);
}

TTextStore::TTextStore(TTextChunk Text) {
  std::visit(
      [this](auto& Chars) {
        using TChar = typename std::decay_t<decltype(Chars)>::value_type;
        // Measuring and counting come first, because the move into the buffer takes the characters
        // away from Chars.
        Length = std::ptrdiff_t(Chars.size());
        Count(std::basic_string_view<TChar>(Chars), 1);
        Buffer = TGapBuffer<TChar>(std::move(Chars));
      },
      Text);
}

template <class TChar>
void TTextStore::Count(std::basic_string_view<TChar> Text, std::ptrdiff_t Sign) {
  if constexpr (sizeof(TChar) == 1) {
    // Four tables side by side keep the counting of a long text off one chain of increments.
    std::array<std::array<std::ptrdiff_t, 256>, 4> Partial{};
    std::size_t Index = 0;
    for (; Index + 4 <= Text.size(); Index += 4) {
      for (int Lane = 0; Lane < 4; ++Lane) ++Partial[Lane][ValueOf(Text[Index + Lane])];
    }
    for (; Index < Text.size(); ++Index) ++Partial[0][ValueOf(Text[Index])];
    for (unsigned Value = 0; Value < 256; ++Value) {
      ValueCounts[Value] +=
          Sign * (Partial[0][Value] + Partial[1][Value] + Partial[2][Value] + Partial[3][Value]);
    }
  } else {
    // Values from 256 up share the last slot, so the table stays small for UTF-16.
    for (const TChar Char : Text) ValueCounts[std::min(ValueOf(Char), 256u)] += Sign;
  }
}

char16_t TTextStore::At(std::ptrdiff_t Pos) const {
  return std::visit([Pos](const auto& Gap) { return char16_t(ValueOf(Gap.At(Pos))); }, Buffer);
}

void TTextStore::Widen() {
  // The wide copy is made before the narrow text goes, so that running out of memory here
  // leaves the store as it was.
  const TGapBuffer<char>& Narrow = std::get<TGapBuffer<char>>(Buffer);
  std::u16string Wide(std::size_t(Narrow.Size()), u'\0');
  auto Out = Wide.begin();
  // At most two passes: the run before the gap, then the one after it. Length and ValueCounts stay
  // valid, as the characters keep their values.
  for (std::ptrdiff_t Done = 0; Done < Narrow.Size();) {
    const std::string_view Run = Narrow.Run(Done, Narrow.Size() - Done);
    Out = std::transform(Run.begin(), Run.end(), Out,
                         [](char Char) { return char16_t(static_cast<unsigned char>(Char)); });
    Done += std::ptrdiff_t(Run.size());
  }
  Buffer = TGapBuffer<char16_t>(std::move(Wide));
}

void TTextStore::Insert(std::ptrdiff_t Pos, std::u16string_view Text) {
  if (IsNarrow()) {
    // Text that fits in bytes keeps a narrow store narrow, even though it arrives as UTF-16.
    const bool Fits =
        std::all_of(Text.begin(), Text.end(), [](char16_t Char) { return Char < 256; });
    if (Fits) {
      std::string Narrow(Text.begin(), Text.end());
      InsertChunk(Pos, TTextChunk(std::move(Narrow)));
      return;
    }
    Widen();
  }
  // Counts and Length follow the insertion, so they do not change if it throws.
  std::get<TGapBuffer<char16_t>>(Buffer).Insert(Pos, Text);
  Count(Text, 1);
  Length += std::ptrdiff_t(Text.size());
}

void TTextStore::InsertChunk(std::ptrdiff_t Pos, const TTextChunk& Text) {
  if (const auto* Wide = std::get_if<std::u16string>(&Text)) {
    Insert(Pos, std::u16string_view(*Wide));
    return;
  }
  const std::string& Narrow = std::get<std::string>(Text);
  if (IsNarrow()) {
    std::get<TGapBuffer<char>>(Buffer).Insert(Pos, Narrow);
    Count(std::string_view(Narrow), 1);
    Length += std::ptrdiff_t(Narrow.size());
  } else {
    const std::u16string Wide(Narrow.begin(), Narrow.end());
    Insert(Pos, std::u16string_view(Wide));
  }
}

void TTextStore::Erase(std::ptrdiff_t Pos, std::ptrdiff_t Count) {
  if (Count <= 0) return;
  // Removing everything also returns the store to 8-bit. A partial removal keeps the width, even
  // if the last wide character goes.
  if (Pos == 0 && Count == Length) {
    Take();
    return;
  }
  std::visit(
      [&](auto& Gap) {
        // The counts must be taken down before the gap swallows these characters, since afterwards
        // the same positions name others.
        for (std::ptrdiff_t Index = Pos; Index < Pos + Count; ++Index) {
          ValueCounts[std::min(ValueOf(Gap.At(Index)), 256u)] -= 1;
        }
        Gap.Erase(Pos, Count);
      },
      Buffer);
  Length -= Count;
}

TTextChunk TTextStore::Extract(std::ptrdiff_t Pos, std::ptrdiff_t Count) const {
  return std::visit([&](const auto& Gap) { return TTextChunk(Gap.Extract(Pos, Count)); }, Buffer);
}

std::u16string TTextStore::ExtractUtf16(std::ptrdiff_t Pos, std::ptrdiff_t Count) const {
  return std::visit(
      [&](const auto& Gap) {
        std::u16string Text(Count, u'\0');
        for (std::ptrdiff_t Index = 0; Index < Count; ++Index) {
          Text[Index] = char16_t(ValueOf(Gap.At(Pos + Index)));
        }
        return Text;
      },
      Buffer);
}

TTextChunk TTextStore::Take() {
  TTextChunk Text = std::visit([](auto& Gap) { return TTextChunk(Gap.Take()); }, Buffer);
  Buffer = TGapBuffer<char>();
  Length = 0;
  ValueCounts.fill(0);
  return Text;
}

void NormaliseBreaks(std::string& Text) {
  // Among 8-bit texts only those with a CR need rewriting; a lone LF is already in its final form.
  if (Text.find('\r') == std::string::npos) return;
  NormaliseBreaksOf(Text);
}

void NormaliseBreaks(std::u16string& Text) {
  NormaliseBreaksOf(Text);
}

TTextChunk PlainChunk(std::string Latin1) {
  NormaliseBreaks(Latin1);
  return Latin1;
}

TTextChunk PlainChunk(std::u16string Utf16) {
  // Breaks go first: U+2028 does not fit in a byte, but the "\n" that replaces it does, so the
  // text may still become 8-bit.
  NormaliseBreaks(Utf16);
  return NarrowIfPossible(std::move(Utf16));
}

TTextChunk NarrowIfPossible(std::u16string Text) {
  // An empty text passes this test and comes back as an 8-bit chunk.
  if (std::all_of(Text.begin(), Text.end(), [](char16_t Char) { return Char < 256; })) {
    std::string Narrow(Text.size(), '\0');
    std::transform(Text.begin(), Text.end(), Narrow.begin(),
                   [](char16_t Char) { return static_cast<char>(Char); });
    return Narrow;
  }
  return Text;
}

}  // namespace Bincoder

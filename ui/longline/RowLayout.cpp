#include "ui/longline/RowLayout.h"

#include <algorithm>

namespace Bincoder {

namespace {

bool IsHighSurrogate(char16_t Char) {
  return Char >= 0xD800 && Char < 0xDC00;
}
bool IsLowSurrogate(char16_t Char) {
  return Char >= 0xDC00 && Char < 0xE000;
}

}  // namespace

TAdvances::TAdvances() : TAdvances([](char32_t) { return 64; }) {}

TAdvances::TAdvances(TMeasure Measure) : Measure(std::move(Measure)) {
  for (unsigned Value = 0; Value < 256; ++Value) Latin1[Value] = this->Measure(Value);
  // A tab is drawn as four blanks: the box has no tab stops.
  Latin1['\t'] = 4 * Latin1[' '];
  Latin1['\n'] = 0;
  for (unsigned Index = 0; Index < Cyrillic.size(); ++Index) {
    Cyrillic[Index] = this->Measure(0x400 + Index);
  }
}

std::int32_t TAdvances::Of(char32_t CodePoint) const {
  if (CodePoint < 256) return Latin1[CodePoint];
  if (CodePoint >= 0x400 && CodePoint < 0x460) return Cyrillic[CodePoint - 0x400];
  const auto Found = Others.find(CodePoint);
  if (Found != Others.end()) return Found->second;
  return Others.emplace(CodePoint, Measure(CodePoint)).first->second;
}

std::optional<std::int32_t> TRowLayout::UniformAdvance() const {
  const auto& Counts = Text.Counts();
  if (Counts[256] > 0) return std::nullopt;
  std::optional<std::int32_t> Advance;
  for (unsigned Value = 0; Value < 256; ++Value) {
    if (Counts[Value] == 0) continue;
    if (Value == '\n' || IsBlank(char16_t(Value))) return std::nullopt;
    if (Advance && *Advance != Advances.OfByte(Value)) return std::nullopt;
    Advance = Advances.OfByte(Value);
  }
  if (Advance && *Advance <= 0) return std::nullopt;
  return Advance;
}

std::optional<std::ptrdiff_t> TRowLayout::NextRowStart(std::ptrdiff_t Start) const {
  return Text.Visit([&](const auto& Gap) -> std::optional<std::ptrdiff_t> {
    using TChar = std::decay_t<decltype(Gap.At(0))>;
    const std::ptrdiff_t Size = Gap.Size();
    std::int64_t Used = 0;
    std::ptrdiff_t LastBlank = -1;
    std::ptrdiff_t Pos = Start;
    while (Pos < Size) {
      const char16_t Char = char16_t(static_cast<std::make_unsigned_t<TChar>>(Gap.At(Pos)));
      if (Char == u'\n') return Pos + 1;
      std::int32_t Advance = 0;
      std::ptrdiff_t Step = 1;
      if constexpr (sizeof(TChar) == 1) {
        Advance = Advances.OfByte(static_cast<unsigned char>(Char));
      } else if (IsHighSurrogate(Char) && Pos + 1 < Size && IsLowSurrogate(Gap.At(Pos + 1))) {
        Advance = Advances.Of(0x10000 + ((char32_t(Char) - 0xD800) << 10) +
                              (char32_t(Gap.At(Pos + 1)) - 0xDC00));
        Step = 2;
      } else {
        Advance = Advances.Of(Char);
      }
      if (Used + Advance > Width && Pos > Start) {
        if (IsBlank(Char)) {
          // Blanks hang past the edge, a break after them included.
          while (Pos < Size && IsBlank(char16_t(Gap.At(Pos)))) ++Pos;
          if (Pos == Size) return std::nullopt;
          return Gap.At(Pos) == TChar('\n') ? Pos + 1 : Pos;
        }
        return LastBlank >= 0 ? LastBlank + 1 : Pos;
      }
      if (IsBlank(Char)) LastBlank = Pos;
      Used += Advance;
      Pos += Step;
    }
    return std::nullopt;
  });
}

void TRowLayout::RebuildTable() {
  Starts.assign(1, 0);
  for (auto Next = NextRowStart(0); Next; Next = NextRowStart(*Next)) Starts.push_back(*Next);
}

void TRowLayout::Rebuild(std::int32_t NewWidth) {
  Width = std::max<std::int32_t>(NewWidth, 1);
  if (const auto Advance = UniformAdvance()) {
    PerRow = std::max<std::ptrdiff_t>(1, Width / *Advance);
    Starts.assign(1, 0);
    Starts.shrink_to_fit();
    return;
  }
  PerRow = 0;
  RebuildTable();
}

void TRowLayout::Update(std::ptrdiff_t Pos, std::ptrdiff_t Removed, std::ptrdiff_t Inserted) {
  if (IsUniform() || UniformAdvance()) {
    Rebuild(Width);
    return;
  }
  // Starts still holds the rows of the old text. The row before the edit may take up words that
  // now fit, so the re-wrap begins there.
  const std::ptrdiff_t EditRow =
      std::upper_bound(Starts.begin(), Starts.end(), Pos) - Starts.begin() - 1;
  const std::ptrdiff_t FirstRow = std::max<std::ptrdiff_t>(0, EditRow - 1);
  const std::ptrdiff_t Delta = Inserted - Removed;
  const std::ptrdiff_t OldEditEnd = Pos + Removed;

  std::vector<std::ptrdiff_t> NewStarts;
  std::ptrdiff_t Old = FirstRow + 1;
  std::ptrdiff_t Start = Starts[FirstRow];
  for (;;) {
    const auto Next = NextRowStart(Start);
    if (!Next) {
      Starts.resize(FirstRow + 1);
      Starts.insert(Starts.end(), NewStarts.begin(), NewStarts.end());
      return;
    }
    // The text after the edit is the old one moved by Delta, and a row depends only on where it
    // starts: once a new row starts where an old one now does, the rest are the old rows.
    while (Old < std::ptrdiff_t(Starts.size()) &&
           (Starts[Old] < OldEditEnd || Starts[Old] + Delta < *Next)) {
      ++Old;
    }
    if (Old < std::ptrdiff_t(Starts.size()) && Starts[Old] + Delta == *Next) {
      for (std::ptrdiff_t Row = Old; Row < std::ptrdiff_t(Starts.size()); ++Row) {
        Starts[Row] += Delta;
      }
      Starts.erase(Starts.begin() + FirstRow + 1, Starts.begin() + Old);
      Starts.insert(Starts.begin() + FirstRow + 1, NewStarts.begin(), NewStarts.end());
      return;
    }
    NewStarts.push_back(*Next);
    Start = *Next;
  }
}

std::ptrdiff_t TRowLayout::RowCount() const {
  if (!IsUniform()) return std::ptrdiff_t(Starts.size());
  return std::max<std::ptrdiff_t>(1, (Text.Size() + PerRow - 1) / PerRow);
}

std::ptrdiff_t TRowLayout::RowStart(std::ptrdiff_t Row) const {
  return IsUniform() ? Row * PerRow : Starts[Row];
}

std::ptrdiff_t TRowLayout::RowEnd(std::ptrdiff_t Row) const {
  if (Row + 1 >= RowCount()) return Text.Size();
  const std::ptrdiff_t Next = RowStart(Row + 1);
  return Text.At(Next - 1) == u'\n' ? Next - 1 : Next;
}

std::ptrdiff_t TRowLayout::RowOf(std::ptrdiff_t Pos) const {
  if (IsUniform()) return std::min(Pos / PerRow, RowCount() - 1);
  return std::upper_bound(Starts.begin(), Starts.end(), Pos) - Starts.begin() - 1;
}

}  // namespace Bincoder

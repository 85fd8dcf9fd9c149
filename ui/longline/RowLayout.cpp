#include "ui/longline/RowLayout.h"

#include <algorithm>

namespace Bincoder {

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

std::ptrdiff_t TRowLayout::NaturalLength(std::int32_t Advance) const {
  return std::max<std::ptrdiff_t>(1, Width / Advance);
}

std::optional<std::ptrdiff_t> TRowLayout::NextRowStart(std::ptrdiff_t Start) const {
  return WrapRow(Start).Next;
}

TRowLayout::TWrapped TRowLayout::WrapRow(std::ptrdiff_t Start) const {
  return Text.Visit([&](const auto& Gap) -> TWrapped {
    using TChar = std::decay_t<decltype(Gap.At(0))>;
    const std::ptrdiff_t Size = Gap.Size();
    std::int64_t Used = 0;
    std::ptrdiff_t LastBlank = -1;
    std::ptrdiff_t Pos = Start;
    // The one advance of every character so far, or -1 once they differ.
    std::int32_t Same = 0;
    while (Pos < Size) {
      const char16_t Char = char16_t(static_cast<std::make_unsigned_t<TChar>>(Gap.At(Pos)));
      if (Char == u'\n') return {Pos + 1, 0};
      std::int32_t Advance = 0;
      std::ptrdiff_t Step = 1;
      if constexpr (sizeof(TChar) == 1) {
        Advance = Advances.OfByte(static_cast<unsigned char>(Char));
      } else if (IsHighSurrogate(Char) && Pos + 1 < Size && IsLowSurrogate(Gap.At(Pos + 1))) {
        Advance = Advances.Of(CodePointOf(Char, char16_t(Gap.At(Pos + 1))));
        Step = 2;
        Same = -1;
      } else {
        Advance = Advances.Of(Char);
      }
      if (Used + Advance > Width && Pos > Start) {
        if (IsBlank(Char)) {
          // Blanks hang past the edge, a break after them included.
          while (Pos < Size && IsBlank(char16_t(Gap.At(Pos)))) ++Pos;
          if (Pos == Size) return {std::nullopt, 0};
          return {Gap.At(Pos) == TChar('\n') ? Pos + 1 : Pos, 0};
        }
        if (LastBlank >= 0) return {LastBlank + 1, 0};
        const bool Pure = Same > 0 && Pos - Start == NaturalLength(Same);
        return {Pos, Pure ? Same : 0};
      }
      if (IsBlank(Char)) LastBlank = Pos;
      if (Same == 0) {
        Same = Advance > 0 ? Advance : -1;
      } else if (Same != Advance) {
        Same = -1;
      }
      Used += Advance;
      Pos += Step;
    }
    return {std::nullopt, 0};
  });
}

void TRowLayout::AppendRun(std::vector<TRun>& Runs, TRun Run) {
  if (!Runs.empty()) {
    TRun& Last = Runs.back();
    if (Run.Advance != 0 && Last.Advance == Run.Advance && Last.Step == Run.Step &&
        Last.Start + Last.Count * Last.Step == Run.Start) {
      Last.Count += Run.Count;
      return;
    }
    Run.FirstRow = Last.FirstRow + Last.Count;
  } else {
    Run.FirstRow = 0;
  }
  Runs.push_back(Run);
}

void TRowLayout::AppendRow(std::vector<TRun>& Runs, std::ptrdiff_t Start, const TWrapped& Wrapped) {
  AppendRun(Runs, {Start, 1, Wrapped.Next ? *Wrapped.Next - Start : 1, 0, Wrapped.PureAdvance});
}

std::size_t TRowLayout::RunAt(const std::vector<TRun>& Runs, std::ptrdiff_t Pos) {
  const auto After =
      std::upper_bound(Runs.begin(), Runs.end(), Pos,
                       [](std::ptrdiff_t Value, const TRun& Run) { return Value < Run.Start; });
  return std::size_t(std::max<std::ptrdiff_t>(0, (After - Runs.begin()) - 1));
}

void TRowLayout::RebuildTable() {
  Runs.clear();
  std::ptrdiff_t Start = 0;
  for (;;) {
    const TWrapped Wrapped = WrapRow(Start);
    AppendRow(Runs, Start, Wrapped);
    if (!Wrapped.Next) break;
    Start = *Wrapped.Next;
  }
}

void TRowLayout::Rebuild(std::int32_t NewWidth) {
  Width = std::max<std::int32_t>(NewWidth, 1);
  if (const auto Advance = UniformAdvance()) {
    PerRow = std::max<std::ptrdiff_t>(1, Width / *Advance);
    Runs.assign(1, TRun{});
    Runs.shrink_to_fit();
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
  // Runs still holds the rows of the old text. The row before the edit may take up words that
  // now fit, so the re-wrap begins there.
  const std::ptrdiff_t FirstRow = std::max<std::ptrdiff_t>(0, RowOf(Pos) - 1);
  const std::ptrdiff_t Delta = Inserted - Removed;
  const std::ptrdiff_t OldEditEnd = Pos + Removed;

  const auto First =
      std::upper_bound(Runs.begin(), Runs.end(), FirstRow,
                       [](std::ptrdiff_t Row, const TRun& Run) { return Row < Run.FirstRow; }) -
      1;
  std::vector<TRun> New(Runs.begin(), First);
  const std::ptrdiff_t Kept = FirstRow - First->FirstRow;
  if (Kept > 0) AppendRun(New, {First->Start, Kept, First->Step, 0, First->Advance});
  std::ptrdiff_t Start = First->Start + Kept * First->Step;
  for (;;) {
    // The text after the edit is the old one moved by Delta, and a row depends only on where it
    // starts: once a new row starts where an old one now does, the rest are the old rows.
    const std::ptrdiff_t Old = Start - Delta;
    if (Old >= OldEditEnd) {
      const std::size_t Index = RunAt(Runs, Old);
      const TRun& Run = Runs[Index];
      const std::ptrdiff_t Offset = Old - Run.Start;
      if (Offset >= 0 && Offset < Run.Count * Run.Step) {
        if (Offset % Run.Step == 0) {
          const std::ptrdiff_t Skipped = Offset / Run.Step;
          AppendRun(New, {Start, Run.Count - Skipped, Run.Step, 0, Run.Advance});
          for (std::size_t Next = Index + 1; Next < Runs.size(); ++Next) {
            TRun Moved = Runs[Next];
            Moved.Start += Delta;
            AppendRun(New, Moved);
          }
          Runs = std::move(New);
          return;
        }
        // Inside a pure run, rows follow by arithmetic for as long as the run's characters
        // reach past the end of the row and the character that ends it.
        if (Run.Advance != 0) {
          const std::ptrdiff_t End = Run.Start + Run.Count * Run.Step + Delta;
          const std::ptrdiff_t Rows = (End - 1 - Start) / Run.Step;
          if (Rows > 0) {
            AppendRun(New, {Start, Rows, Run.Step, 0, Run.Advance});
            Start += Rows * Run.Step;
            continue;
          }
        }
      }
    }
    const TWrapped Wrapped = WrapRow(Start);
    AppendRow(New, Start, Wrapped);
    if (!Wrapped.Next) break;
    Start = *Wrapped.Next;
  }
  Runs = std::move(New);
}

std::ptrdiff_t TRowLayout::RowCount() const {
  if (!IsUniform()) return Runs.back().FirstRow + Runs.back().Count;
  return std::max<std::ptrdiff_t>(1, (Text.Size() + PerRow - 1) / PerRow);
}

std::ptrdiff_t TRowLayout::RowStart(std::ptrdiff_t Row) const {
  if (IsUniform()) return Row * PerRow;
  const auto Run = std::upper_bound(Runs.begin(), Runs.end(), Row,
                                    [](std::ptrdiff_t Value, const TRun& Item) {
                                      return Value < Item.FirstRow;
                                    }) -
                   1;
  return Run->Start + (Row - Run->FirstRow) * Run->Step;
}

std::ptrdiff_t TRowLayout::RowEnd(std::ptrdiff_t Row) const {
  if (Row + 1 >= RowCount()) return Text.Size();
  const std::ptrdiff_t Next = RowStart(Row + 1);
  return Text.At(Next - 1) == u'\n' ? Next - 1 : Next;
}

std::ptrdiff_t TRowLayout::RowOf(std::ptrdiff_t Pos) const {
  if (IsUniform()) return std::min(Pos / PerRow, RowCount() - 1);
  const TRun& Run = Runs[RunAt(Runs, Pos)];
  return Run.FirstRow + std::min((Pos - Run.Start) / Run.Step, Run.Count - 1);
}

}  // namespace Bincoder

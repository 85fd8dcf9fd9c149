#include "ui/longline/RowLayout.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace Bincoder {

TAdvances::TAdvances() : TAdvances([](char32_t) { return 64; }) {}

TAdvances::TAdvances(const TMeasure& Measure) {
  for (unsigned Value = 0; Value < 256; ++Value) Latin1[Value] = Measure(Value);
}

TAdvances TAdvances::Of(const QFont& Font) {
  const QFontMetricsF Metrics(Font);
  return TAdvances([Metrics](char32_t CodePoint) {
    const QString Char = QString::fromUcs4(&CodePoint, 1);
    return std::int32_t(std::lround(Metrics.horizontalAdvance(Char) * 64));
  });
}

namespace {

bool IsDigit(unsigned Value) {
  return Value >= '0' && Value <= '9';
}

// Rows wrapped at once when a text is taken in: a few screens, the rest when asked.
constexpr std::ptrdiff_t FirstRows = 256;
// Rows an edit re-wraps past its end before it leaves the rest to be wrapped again later: in
// regular text a shift may not die out for the whole line.
constexpr std::ptrdiff_t EditRows = 64;
// Characters a wrap on demand takes without the user being told to wait: some tens of
// milliseconds of Qt's layout.
constexpr std::ptrdiff_t LongWrap = 1 << 16;

}  // namespace

std::optional<std::int32_t> TRowLayout::UniformAdvance() const {
  // Digits only: Qt's shaping of other characters may join or kern them, which sums of advances
  // would not see.
  const auto& Counts = Text.Counts();
  if (Counts[256] > 0) return std::nullopt;
  std::optional<std::int32_t> Advance;
  for (unsigned Value = 0; Value < 256; ++Value) {
    if (Counts[Value] == 0) continue;
    if (!IsDigit(Value)) return std::nullopt;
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

std::int32_t TRowLayout::DigitAdvance(std::ptrdiff_t Start, std::ptrdiff_t Next) const {
  return Text.Visit([&](const auto& Gap) -> std::int32_t {
    using TChar = std::decay_t<decltype(Gap.At(0))>;
    std::int32_t Same = 0;
    for (std::ptrdiff_t Pos = Start; Pos < Next; ++Pos) {
      const auto Value = unsigned(static_cast<std::make_unsigned_t<TChar>>(Gap.At(Pos)));
      if (!IsDigit(Value)) return 0;
      const std::int32_t Advance = Advances.OfByte(static_cast<unsigned char>(Value));
      if (Same != 0 && Same != Advance) return 0;
      Same = Advance;
    }
    return Same;
  });
}

TRowLayout::TWrapped TRowLayout::WrapRow(std::ptrdiff_t Start) const {
  const std::optional<std::ptrdiff_t> Next = Breaker.NextRowStart(Text, Start, Width);
  if (!Next) return {std::nullopt, 0};
  // A full row of digits before another digit: the rows of the digits after it follow by
  // arithmetic.
  const std::int32_t Advance = *Next < Text.Size() ? DigitAdvance(Start, *Next + 1) : 0;
  if (Advance > 0 && *Next - Start == NaturalLength(Advance)) return {Next, Advance};
  return {Next, 0};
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

void TRowLayout::Grow(std::ptrdiff_t Rows) const {
  for (; Frontier && Rows > 0; --Rows) {
    const std::ptrdiff_t Start = *Frontier;
    const TWrapped Wrapped = WrapRow(Start);
    AppendRow(Runs, Start, Wrapped);
    Frontier = Wrapped.Next;
    if (Wrapped.PureAdvance == 0) continue;
    // Full rows of digits follow while a digit of the same advance comes after each.
    const std::ptrdiff_t Step = *Wrapped.Next - Start;
    const std::ptrdiff_t End = DigitsEnd(Start, Wrapped.PureAdvance);
    const std::ptrdiff_t More = (End - 1 - Start) / Step - 1;
    if (More > 0) {
      AppendRun(Runs, {*Frontier, More, Step, 0, Wrapped.PureAdvance});
      *Frontier += More * Step;
    }
  }
}

std::ptrdiff_t TRowLayout::DigitsEnd(std::ptrdiff_t Start, std::int32_t Advance) const {
  return Text.Visit([&](const auto& Gap) {
    using TChar = std::decay_t<decltype(Gap.At(0))>;
    std::ptrdiff_t Pos = Start;
    for (; Pos < Gap.Size(); ++Pos) {
      const auto Value = unsigned(static_cast<std::make_unsigned_t<TChar>>(Gap.At(Pos)));
      if (!IsDigit(Value) || Advances.OfByte(static_cast<unsigned char>(Value)) != Advance) break;
    }
    return Pos;
  });
}

template <typename TDone>
void TRowLayout::GrowUntil(std::ptrdiff_t Characters, TDone Done) const {
  if (!Frontier || Done()) return;
  struct TGuard {
    const TBusy& Busy;
    bool On;
    TGuard(const TBusy& Busy, bool On) : Busy(Busy), On(On && Busy) {
      if (this->On) Busy(true);
    }
    ~TGuard() {
      if (On) Busy(false);
    }
  } Guard(Busy, Characters > LongWrap);
  while (Frontier && !Done()) Grow(FirstRows);
}

void TRowLayout::GrowToRow(std::ptrdiff_t Row) const {
  // The rows ahead as long on average as those wrapped.
  const std::ptrdiff_t Rows = WrappedRows();
  const std::ptrdiff_t Ahead =
      Frontier ? std::min(Row - Rows, Text.Size()) * (*Frontier / std::max<std::ptrdiff_t>(1, Rows))
               : 0;
  GrowUntil(Ahead, [&] { return WrappedRows() > Row; });
}

void TRowLayout::GrowToPos(std::ptrdiff_t Pos) const {
  GrowUntil(Frontier ? Pos - *Frontier : 0, [&] { return *Frontier > Pos; });
}

void TRowLayout::DropLastRow() {
  TRun& Last = Runs.back();
  Frontier = Last.Start + (Last.Count - 1) * Last.Step;
  if (--Last.Count == 0) Runs.pop_back();
  if (Runs.empty()) Grow(1);
}

void TRowLayout::Rebuild(std::int32_t NewWidth) {
  Width = std::max<std::int32_t>(NewWidth, 1);
  Breaker.Forget();
  Frontier.reset();
  if (const auto Advance = UniformAdvance()) {
    MakeUniform(*Advance);
    return;
  }
  PerRow = 0;
  Runs.clear();
  Frontier = 0;
  Grow(FirstRows);
}

void TRowLayout::MakeUniform(std::int32_t Advance) {
  PerRow = NaturalLength(Advance);
  PerRowAdvance = Advance;
  Runs.assign(1, TRun{});
  Runs.shrink_to_fit();
}

void TRowLayout::UniformAsTable(std::ptrdiff_t OldSize) {
  // The rows a full wrap gives such a text: one pure run of full rows, then the last row, which
  // ends the text and so is no pure row even when it is full.
  Runs.clear();
  const std::ptrdiff_t Full = OldSize == 0 ? 0 : (OldSize - 1) / PerRow;
  if (Full > 0) Runs.push_back({0, Full, PerRow, 0, PerRowAdvance});
  Runs.push_back({Full * PerRow, 1, 1, Full, 0});
  PerRow = 0;
}

void TRowLayout::Update(std::ptrdiff_t Pos, std::ptrdiff_t Removed, std::ptrdiff_t Inserted) {
  Breaker.Forget();
  if (const auto Advance = UniformAdvance()) {
    Frontier.reset();
    MakeUniform(*Advance);
    return;
  }
  // Leaving the arithmetic form: its rows become a table, so that only the rows near the edit
  // are wrapped again.
  if (IsUniform()) UniformAsTable(Text.Size() - Inserted + Removed);
  // An edit after the rows wrapped changes none of them but the last, whose end it may move.
  const std::optional<std::ptrdiff_t> OldFrontier = Frontier;
  if (Frontier && Pos >= *Frontier) return DropLastRow();
  // Runs still holds the rows of the old text. The row before the edit may take up words that
  // now fit, so the re-wrap begins there.
  const std::ptrdiff_t FirstRow = std::max<std::ptrdiff_t>(0, RowOf(Pos) - 1);
  const std::ptrdiff_t Delta = Inserted - Removed;
  const std::ptrdiff_t OldEditEnd = Pos + Removed;

  const auto First =
      std::upper_bound(Runs.begin(), Runs.end(), FirstRow,
                       [](std::ptrdiff_t Row, const TRun& Run) { return Row < Run.FirstRow; }) -
      1;
  // The new rows from the edited run on, after a copy of the run before it, which they may join.
  // The runs outside them stay in place: a long line's table is not copied for a key.
  const auto FirstIndex = std::size_t(First - Runs.begin());
  const std::size_t Seed = FirstIndex > 0 ? FirstIndex - 1 : 0;
  std::vector<TRun> New(Runs.begin() + std::ptrdiff_t(Seed), First);
  const std::ptrdiff_t Kept = FirstRow - First->FirstRow;
  if (Kept > 0) AppendRun(New, {First->Start, Kept, First->Step, 0, First->Advance});
  std::ptrdiff_t Start = First->Start + Kept * First->Step;
  for (std::ptrdiff_t Past = 0;; Past += Start - Delta >= OldEditEnd ? 1 : 0) {
    // The text after the edit is the old one moved by Delta, and a row depends only on where it
    // starts: once a new row starts where an old one now does, the rest are the old rows.
    const std::ptrdiff_t Old = Start - Delta;
    if (Old >= OldEditEnd && ((OldFrontier && Old >= *OldFrontier) || Past > EditRows)) {
      // The rest is wrapped again on demand: it was not wrapped before the edit, or its old rows
      // may not be the new ones for a long way.
      Frontier = Start;
      break;
    }
    if (Old >= OldEditEnd) {
      const std::size_t Index = RunAt(Runs, Old);
      const TRun& Run = Runs[Index];
      const std::ptrdiff_t Offset = Old - Run.Start;
      if (Offset >= 0 && Offset < Run.Count * Run.Step) {
        if (Offset % Run.Step == 0) {
          const std::ptrdiff_t Skipped = Offset / Run.Step;
          AppendRun(New, {Start, Run.Count - Skipped, Run.Step, 0, Run.Advance});
          const std::ptrdiff_t Shift =
              New.back().FirstRow + New.back().Count - (Run.FirstRow + Run.Count);
          return Splice(Seed, Index + 1, New, Delta, Shift);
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
    if (!Wrapped.Next) {
      Frontier.reset();
      break;
    }
    Start = *Wrapped.Next;
  }
  Splice(Seed, Runs.size(), New, 0, 0);
  if (Runs.empty()) Grow(1);
}

void TRowLayout::Splice(std::size_t From, std::size_t To, const std::vector<TRun>& New,
                        std::ptrdiff_t Delta, std::ptrdiff_t Shift) {
  for (std::size_t Index = To; Index < Runs.size(); ++Index) {
    Runs[Index].Start += Delta;
    Runs[Index].FirstRow += Shift;
  }
  const std::size_t Common = std::min(To - From, New.size());
  std::copy_n(New.begin(), Common, Runs.begin() + std::ptrdiff_t(From));
  const auto Rest = Runs.begin() + std::ptrdiff_t(From + Common);
  if (Common < New.size()) {
    Runs.insert(Rest, New.begin() + std::ptrdiff_t(Common), New.end());
  } else {
    Runs.erase(Rest, Runs.begin() + std::ptrdiff_t(To));
  }
}

std::ptrdiff_t TRowLayout::RowCount() const {
  if (IsUniform()) return std::max<std::ptrdiff_t>(1, (Text.Size() + PerRow - 1) / PerRow);
  const std::ptrdiff_t Wrapped = WrappedRows();
  if (!Frontier) return Wrapped;
  // The rows not wrapped yet, as long on average as those wrapped.
  const std::ptrdiff_t Rest = Text.Size() - *Frontier;
  return Wrapped +
         std::max<std::ptrdiff_t>(1, Rest * Wrapped / std::max<std::ptrdiff_t>(1, *Frontier));
}

std::ptrdiff_t TRowLayout::RowStart(std::ptrdiff_t Row) const {
  if (IsUniform()) return Row * PerRow;
  GrowToRow(Row);
  Row = std::min(Row, WrappedRows() - 1);
  const auto Run = std::upper_bound(Runs.begin(), Runs.end(), Row,
                                    [](std::ptrdiff_t Value, const TRun& Item) {
                                      return Value < Item.FirstRow;
                                    }) -
                   1;
  return Run->Start + (Row - Run->FirstRow) * Run->Step;
}

std::ptrdiff_t TRowLayout::RowEnd(std::ptrdiff_t Row) const {
  if (!IsUniform()) GrowToRow(Row + 1);
  if (Row + 1 >= RowCount()) return Text.Size();
  const std::ptrdiff_t Next = RowStart(Row + 1);
  return Text.At(Next - 1) == u'\n' ? Next - 1 : Next;
}

bool TRowLayout::EndsInBreak(std::ptrdiff_t Row) const {
  if (!IsUniform()) GrowToRow(Row + 1);
  return Row + 1 < RowCount() && Text.At(RowStart(Row + 1) - 1) == u'\n';
}

std::ptrdiff_t TRowLayout::RowOf(std::ptrdiff_t Pos) const {
  if (IsUniform()) return std::min(Pos / PerRow, RowCount() - 1);
  GrowToPos(Pos);
  const TRun& Run = Runs[RunAt(Runs, Pos)];
  return Run.FirstRow + std::min((Pos - Run.Start) / Run.Step, Run.Count - 1);
}

}  // namespace Bincoder

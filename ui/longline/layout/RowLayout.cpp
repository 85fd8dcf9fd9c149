#include "ui/longline/layout/RowLayout.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "coding/Machine.h"
#include "ui/longline/text/Boundaries.h"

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

std::vector<std::ptrdiff_t> TRowLayout::StartsOfWhole(const TTextStore& Text,
                                                      const TAdvances& Advances, const QFont& Font,
                                                      std::int32_t Width) {
  const TRowBreaker Alone(Font);
  TRowLayout Layout(Text, Advances, Alone);
  Layout.SetParallel({1, 0, 0});
  Layout.Rebuild(Width);
  std::vector<std::ptrdiff_t> Starts;
  for (std::ptrdiff_t Row = 0; Row < Layout.RowCount(); ++Row)
    Starts.push_back(Layout.RowStart(Row));
  return Starts;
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

TRowLayout::TWrapped TRowLayout::WrapRow(std::ptrdiff_t Start, const TRowBreaker* With) const {
  const std::optional<std::ptrdiff_t> Next =
      (With != nullptr ? *With : Breaker).NextRowStart(Text, Start, Width);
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

TRowLayout::TStep TRowLayout::StepAt(std::ptrdiff_t Start, const TRowBreaker* With) const {
  TStep Step{WrapRow(Start, With)};
  if (Step.Row.PureAdvance == 0) return Step;
  // Full rows of digits follow while a digit of the same advance comes after each.
  const std::ptrdiff_t Length = *Step.Row.Next - Start;
  Step.DigitsEnd = DigitsEnd(Start, Step.Row.PureAdvance);
  Step.More = std::max<std::ptrdiff_t>(0, (Step.DigitsEnd - 1 - Start) / Length - 1);
  return Step;
}

std::optional<std::ptrdiff_t> TRowLayout::WrapInto(std::vector<TRun>& Table, std::ptrdiff_t Start,
                                                   const TRowBreaker* With) const {
  const TStep Step = StepAt(Start, With);
  AppendRow(Table, Start, Step.Row);
  std::optional<std::ptrdiff_t> Next = Step.Row.Next;
  if (Step.More > 0) {
    const std::ptrdiff_t Length = *Next - Start;
    AppendRun(Table, {*Next, Step.More, Length, 0, Step.Row.PureAdvance});
    *Next += Step.More * Length;
  }
  return Next;
}

void TRowLayout::Grow(std::ptrdiff_t Rows) const {
  for (; Frontier && Rows > 0; --Rows) {
    Frontier = WrapInto(Runs, *Frontier);
    if (Far) MeetFar();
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

std::size_t TRowLayout::ParallelThreads() const {
  if (Parallel.Threads > 0) return Parallel.Threads;
  // The processors this process may run on, not all the machine's: more threads than those
  // only queue for Qt's font lock.
  return MachineThreads();
}

template <typename TAhead, typename TDone>
void TRowLayout::GrowUntil(TAhead Ahead, TDone Done) const {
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
  } Guard(Busy, Ahead() > LongWrap);
  const std::size_t Threads = ParallelThreads();
  while (Frontier && !Done()) {
    const std::ptrdiff_t Characters = Ahead();
    if (Threads < 2 || Characters <= Parallel.Least || !RestLaysOutAlike()) {
      Grow(FirstRows);
      continue;
    }
    // The rows the chunks found are taken in order, each checked where it joins the rows before.
    const std::ptrdiff_t Reach = WrapAhead(*Frontier + Characters);
    Grow(FirstRows);
    while (Frontier && *Frontier < Reach && !Done()) Grow(FirstRows);
  }
}

void TRowLayout::GrowToRow(std::ptrdiff_t Row) const {
  // The rows ahead as long on average as those wrapped, and a little more, so that an estimate
  // a little short leaves no long stretch to wrap alone.
  GrowUntil(
      [&]() -> std::ptrdiff_t {
        const std::ptrdiff_t Rows = WrappedRows();
        if (!Frontier || Row < Rows) return 0;
        const std::ptrdiff_t Ahead =
            std::min(Row - Rows + 1, Text.Size()) * (*Frontier / std::max<std::ptrdiff_t>(1, Rows));
        return Ahead + Ahead / 16;
      },
      [&] { return WrappedRows() > Row; });
}

void TRowLayout::GrowToPos(std::ptrdiff_t Pos) const {
  GrowUntil([&] { return Frontier ? Pos + 1 - *Frontier : 0; }, [&] { return *Frontier > Pos; });
}

namespace {

// Characters whose rows Qt lays out alike whatever the stretch laid out starts with: of scripts
// written left to right that one font covers. Before a right-to-left run or one in another font,
// the script and direction given to the blanks and punctuation at a stretch's start depend on
// what comes before it, and with them the font they take and their width.
constexpr char16_t AlikeEnd = 0x2070;

bool MayLayOutAlike(char16_t Value) {
  return Value < 0x590 ||
         (Value >= 0x2000 && Value < AlikeEnd && (Value < 0x200E || Value > 0x200F) &&
          (Value < 0x202A || Value > 0x202E) && (Value < 0x2066 || Value > 0x2069));
}

// Controls and invisible characters that the font need not have.
bool NeedsNoGlyph(char16_t Value) {
  return Value < 0x20 || Value == 0xAD || (Value >= 0x200B && Value <= 0x200D) ||
         (Value >= 0x2060 && Value <= 0x2064);
}

}  // namespace

bool TRowLayout::RestLaysOutAlike() const {
  if (!RestAlike) RestAlike = LaysOutAlike(*Frontier, Text.Size());
  return *RestAlike;
}

bool TRowLayout::LaysOutAlike(std::ptrdiff_t From, std::ptrdiff_t To) const {
  {
    std::vector<bool> Seen(AlikeEnd);
    bool Alike = true;
    Text.ForEachRun(From, To - From, [&](auto Chars) {
      for (auto Char : Chars) {
        const auto Value = char16_t(std::make_unsigned_t<decltype(Char)>(Char));
        if (!Alike || !MayLayOutAlike(Value)) {
          Alike = false;
          return;
        }
        Seen[Value] = true;
      }
    });
    // Every character in the text's own font, none in a fallback font.
    const QFontMetrics Metrics(Breaker.Font());
    for (char16_t Value = 0; Alike && Value < AlikeEnd; ++Value) {
      if (Seen[Value] && !NeedsNoGlyph(Value) && !Metrics.inFont(QChar(Value))) Alike = false;
    }
    return Alike;
  }
}

namespace {

// Row starts this near the end of a chunk's stretch of text are not taken: the text after it may
// move them. More than the breaker's own margin at the end of what it lays out.
constexpr std::ptrdiff_t ChunkMargin = 64;
// The text a chunk reads past the place where it stops: a few of the breaker's stretches, or
// the chunk's size if less.
constexpr std::ptrdiff_t ChunkSlack = 8192;

// A font of the thread's own: copies of a font share its engines, which each thread's font
// cache loads for itself.
QFont OwnFont(const QFont& Font) {
  QFont Own(Font);
  const bool Kerning = Own.kerning();
  Own.setKerning(!Kerning);
  Own.setKerning(Kerning);
  return Own;
}

}  // namespace

TRowBreaker::TRowChain TRowLayout::ChainOf(const TRowLayout& Sub, std::ptrdiff_t Base,
                                           std::ptrdiff_t Until, bool EndsText,
                                           const TRowBreaker::TRowChain* Join) {
  TRowBreaker::TRowChain Chain;
  const std::ptrdiff_t Sure = EndsText ? Sub.Text.Size() : Sub.Text.Size() - ChunkMargin;
  std::ptrdiff_t Start = 0;
  Chain.Starts.push_back(Base);
  const auto Joined = [&] { return Join != nullptr && Join->Leads(Base + Start); };
  while (Base + Start < Until && !Joined()) {
    const TStep Step = Sub.StepAt(Start);
    if (!Step.Row.Next) {
      Chain.Ends = EndsText;
      break;
    }
    if (*Step.Row.Next > Sure) break;
    const std::ptrdiff_t Length = *Step.Row.Next - Start;
    Start = *Step.Row.Next;
    Chain.Starts.push_back(Base + Start);
    if (Step.More > 0) {
      if (!EndsText && Step.DigitsEnd >= Sure) break;
      Start += Step.More * Length;
      Chain.Starts.push_back(Base + Start);
    }
  }
  return Chain;
}

std::vector<TRowBreaker::TRowChain> TRowLayout::ChainsOf(std::vector<TChainJob>& Jobs,
                                                         std::size_t Threads) const {
  std::vector<TRowBreaker> Breakers;
  for (std::size_t Thread = 0; Thread < std::min(Threads, Jobs.size()); ++Thread) {
    Breakers.emplace_back(OwnFont(Breaker.Font()));
  }
  std::vector<TRowBreaker::TRowChain> Chains(Jobs.size());
  std::atomic<std::size_t> Next = 0;
  RunPieces(Breakers.size(), [&](std::size_t Thread) {
    for (std::size_t Index = Next++; Index < Jobs.size(); Index = Next++) {
      const TChainJob& Job = Jobs[Index];
      TTextStore Stretch;
      Stretch.InsertShared(0, Job.Runs);
      // The rows it kept were of another stretch, which may have had the same address.
      Breakers[Thread].Forget();
      TRowLayout Sub(Stretch, Advances, Breakers[Thread]);
      Sub.Width = Width;
      Chains[Index] = ChainOf(Sub, Job.Begin, Job.Until, Job.EndsText, Job.Join);
    }
  });
  return Chains;
}

std::ptrdiff_t TRowLayout::WrapAhead(std::ptrdiff_t Until) const {
  const std::ptrdiff_t From = *Frontier;
  const std::ptrdiff_t Size = Text.Size();
  Until = std::min(Until, Size);
  const std::size_t Threads = ParallelThreads();
  // Chunks enough for every thread to take a few, so that one slow chunk does not hold the rest.
  const std::ptrdiff_t Chunk =
      Parallel.Chunk > 0 ? Parallel.Chunk
                         : std::clamp<std::ptrdiff_t>((Until - From) / std::ptrdiff_t(4 * Threads),
                                                      1 << 14, 1 << 18);
  // Each chunk begins where a row may begin, as if one did: its rows soon fall in step with the
  // text's. The first begins at a row start of the text.
  const TBoundaries Boundaries(Text);
  std::vector<std::ptrdiff_t> Begins{From};
  for (std::ptrdiff_t Nominal = From + Chunk; Nominal < Until; Nominal += Chunk) {
    std::ptrdiff_t Begin = Boundaries.RowStartFrom(Nominal, Chunk / 2).value_or(Nominal);
    // Not inside a pair of surrogates, where no row of the text starts.
    if (Begin < Size && IsLowSurrogate(Text.At(Begin)) && IsHighSurrogate(Text.At(Begin - 1))) {
      ++Begin;
    }
    if (Begin >= Until) break;
    if (Begin > Begins.back()) Begins.push_back(Begin);
    Nominal = Begin;
  }
  // Each chunk goes on a little into the next, so that its last rows can meet the next's.
  const std::ptrdiff_t Overlap = std::min<std::ptrdiff_t>(Chunk / 4, 4096);
  const std::ptrdiff_t Slack = std::min(Chunk, ChunkSlack);
  // Each stretch of text as stretches of the store's own buffers, which nothing changes while
  // the threads read them: this thread waits for them.
  const auto JobOf = [&](std::ptrdiff_t Begin, std::ptrdiff_t Stop,
                         const TRowBreaker::TRowChain* Join) {
    const std::ptrdiff_t End = std::min(Size, Stop + Slack);
    return TChainJob{Text.Share(Begin, End - Begin), Begin, Stop, End == Size, Join};
  };
  std::vector<TChainJob> Jobs;
  for (std::size_t Index = 0; Index < Begins.size(); ++Index) {
    Jobs.push_back(JobOf(Begins[Index],
                         Index + 1 < Begins.size() ? Begins[Index + 1] + Overlap : Until, nullptr));
  }
  std::vector<TRowBreaker::TRowChain> Chains = ChainsOf(Jobs, Threads);
  // Where a chunk's rows have not met the next chunk's by its end, they go on until they do,
  // or until that chunk's rows end: rows of prose may take some thousands of characters to
  // fall in step.
  std::vector<std::size_t> Joins;
  Jobs.clear();
  for (std::size_t Index = 0; Index + 1 < Chains.size(); ++Index) {
    const TRowBreaker::TRowChain& Chain = Chains[Index];
    const TRowBreaker::TRowChain& Later = Chains[Index + 1];
    const std::ptrdiff_t Last = Chain.Starts.back();
    if (Chain.Ends || Later.Leads(Last) || Last >= Later.Starts.back()) continue;
    Joins.push_back(Index);
    Jobs.push_back(JobOf(Last, Later.Starts.back(), &Later));
  }
  const std::vector<TRowBreaker::TRowChain> Joined = ChainsOf(Jobs, Threads);
  for (std::size_t Index = 0; Index < Joins.size(); ++Index) {
    TRowBreaker::TRowChain& Chain = Chains[Joins[Index]];
    Chain.Starts.insert(Chain.Starts.end(), Joined[Index].Starts.begin() + 1,
                        Joined[Index].Starts.end());
    Chain.Ends = Joined[Index].Ends;
  }
  const std::ptrdiff_t Reach = Chains.back().Ends ? Size : Chains.back().Starts.back();
  Breaker.Offer(Text, Width, std::move(Chains));
  return Reach;
}

void TRowLayout::DropLastRow() {
  TRun& Last = Runs.back();
  Frontier = Last.Start + (Last.Count - 1) * Last.Step;
  if (--Last.Count == 0) Runs.pop_back();
  if (Runs.empty()) Grow(1);
}

void TRowLayout::Rebuild(std::int32_t NewWidth) {
  Width = std::max<std::int32_t>(NewWidth, 1);
  Far.reset();
  RestAlike.reset();
  Breaker.Forget();
  if (FarBreak) FarBreak->Forget();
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
  EditFar(Pos, Removed, Inserted);
  const std::ptrdiff_t Before = IsUniform() ? 0 : WrappedRows();
  const std::optional<std::ptrdiff_t> OldFrontier = Frontier;
  UpdateRows(Pos, Removed, Inserted);
  if (!Far) return;
  // Far rows as far past the rows before them as they were, where the edit re-wrapped rows before
  // them and met the old ones; the rows left to wrap again keep their estimate.
  const std::ptrdiff_t Delta = Inserted - Removed;
  if (Pos < *OldFrontier && Frontier && *Frontier - Delta >= *OldFrontier) {
    ShiftFar(WrappedRows() - Before);
  }
  MeetFar();
}

void TRowLayout::UpdateRows(std::ptrdiff_t Pos, std::ptrdiff_t Removed, std::ptrdiff_t Inserted) {
  Breaker.Forget();
  if (FarBreak) FarBreak->Forget();
  RestAlike.reset();
  if (const auto Advance = UniformAdvance()) {
    Far.reset();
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
          // The rows not wrapped yet come after the edit too.
          if (Frontier) *Frontier += Delta;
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
  if (Far) {
    const std::ptrdiff_t Rows = RowsEnd(Far->Runs);
    if (!Far->End) return Rows;
    return Rows + std::max<std::ptrdiff_t>(1, EstimatedRow(Text.Size()) - EstimatedRow(*Far->End));
  }
  const std::ptrdiff_t Rest = Text.Size() - *Frontier;
  return Wrapped +
         std::max<std::ptrdiff_t>(1, Rest * Wrapped / std::max<std::ptrdiff_t>(1, *Frontier));
}

std::ptrdiff_t TRowLayout::StartIn(const std::vector<TRun>& Table, std::ptrdiff_t Row) {
  const auto Run = std::upper_bound(Table.begin(), Table.end(), Row,
                                    [](std::ptrdiff_t Value, const TRun& Item) {
                                      return Value < Item.FirstRow;
                                    }) -
                   1;
  return Run->Start + (Row - Run->FirstRow) * Run->Step;
}

std::ptrdiff_t TRowLayout::RowIn(const std::vector<TRun>& Table, std::ptrdiff_t Pos) {
  const TRun& Run = Table[RunAt(Table, Pos)];
  return Run.FirstRow + std::clamp<std::ptrdiff_t>((Pos - Run.Start) / Run.Step, 0, Run.Count - 1);
}

std::optional<std::ptrdiff_t> TRowLayout::RowStartingAt(const std::vector<TRun>& Table,
                                                        std::ptrdiff_t Pos) {
  const TRun& Run = Table[RunAt(Table, Pos)];
  const std::ptrdiff_t Offset = Pos - Run.Start;
  if (Offset < 0 || Offset % Run.Step != 0 || Offset / Run.Step >= Run.Count) return std::nullopt;
  return Run.FirstRow + Offset / Run.Step;
}

std::ptrdiff_t TRowLayout::RowStart(std::ptrdiff_t Row) const {
  if (IsUniform()) return Row * PerRow;
  PrepareRow(Row);
  if (Far && Row >= FarFirstRow() && Row >= WrappedRows()) {
    if (!Far->End) Row = std::min(Row, RowsEnd(Far->Runs) - 1);
    if (Row < RowsEnd(Far->Runs)) return StartIn(Far->Runs, Row);
  }
  GrowToRow(Row);
  return StartIn(Runs, std::min(Row, WrappedRows() - 1));
}

std::ptrdiff_t TRowLayout::RowEnd(std::ptrdiff_t Row) const {
  if (!IsUniform()) RowStart(Row + 1);
  if (Row + 1 >= RowCount()) return Text.Size();
  const std::ptrdiff_t Next = RowStart(Row + 1);
  return Text.At(Next - 1) == u'\n' ? Next - 1 : Next;
}

bool TRowLayout::EndsInBreak(std::ptrdiff_t Row) const {
  if (!IsUniform()) RowStart(Row + 1);
  return Row + 1 < RowCount() && Text.At(RowStart(Row + 1) - 1) == u'\n';
}

std::ptrdiff_t TRowLayout::RowOf(std::ptrdiff_t Pos) const {
  if (IsUniform()) return std::min(Pos / PerRow, RowCount() - 1);
  PreparePos(Pos);
  if (const auto Row = WrappedRowOf(Pos)) return *Row;
  GrowToPos(Pos);
  return RowIn(Runs, Pos);
}

std::optional<std::ptrdiff_t> TRowLayout::WrappedRowOf(std::ptrdiff_t Pos) const {
  if (IsUniform()) return std::min(Pos / PerRow, RowCount() - 1);
  if (!Frontier || Pos < *Frontier) return RowIn(Runs, Pos);
  if (Far && Pos >= FarStart() && (!Far->End || Pos < *Far->End)) return RowIn(Far->Runs, Pos);
  return std::nullopt;
}

namespace {

// A request this far past the rows wrapped is wrapped to on demand; one further on is answered by
// far rows. Some milliseconds of Qt's layout.
constexpr std::ptrdiff_t NearChars = 1 << 14;
// Far rows wrapped before and after the one asked for. Rows wrapped from a place where a row may
// start fall into step with the text's within 192 rows in nearly all prose, and may take some
// hundreds (bench/longline/FallInStep): those before are as many more, those after a screen.
constexpr std::ptrdiff_t BackRows = 512;
constexpr std::ptrdiff_t AheadRows = 64;
// Rows of the far rows before the one asked for, which may not be the text's yet: far rows are
// wrapped from further back before fewer are left.
constexpr std::ptrdiff_t LeadRows = 192;
// Far rows begin near a multiple of this, so that asking again near the same place wraps the
// same rows.
constexpr std::ptrdiff_t FarGrid = 4096;

}  // namespace

const TRowBreaker* TRowLayout::FarBreaker() const {
  if (!FarBreak || !(FarBreak->Font() == Breaker.Font())) FarBreak.emplace(Breaker.Font());
  return &*FarBreak;
}

namespace {

// Around a far place, the text that far rows there would be wrapped from.
constexpr std::ptrdiff_t FarAround = 1 << 16;

}  // namespace

bool TRowLayout::FarLaysOutAlike(std::ptrdiff_t Pos) const {
  // Elsewhere rows wrapped from another start may stay out of step for hundreds of rows, or part
  // again: the rows shown would not be the rich box's. Those are wrapped to on demand.
  return LaysOutAlike(std::max(*Frontier, Pos - FarAround), std::min(Text.Size(), Pos + NearChars));
}

std::ptrdiff_t TRowLayout::RowChars() const {
  return std::max<std::ptrdiff_t>(1, *Frontier / std::max<std::ptrdiff_t>(1, WrappedRows()));
}

std::ptrdiff_t TRowLayout::EstimatedRow(std::ptrdiff_t Pos) const {
  return WrappedRows() + (Pos - *Frontier) * WrappedRows() / std::max<std::ptrdiff_t>(1, *Frontier);
}

std::ptrdiff_t TRowLayout::EstimatedPos(std::ptrdiff_t Row) const {
  return std::min(Text.Size(), *Frontier + (Row - WrappedRows()) * RowChars());
}

void TRowLayout::PrepareRow(std::ptrdiff_t Row) const {
  if (!FarRowsOn || !Frontier || Row < WrappedRows()) return;
  const std::ptrdiff_t Chars = RowChars();
  if (Far && Row >= FarFirstRow()) {
    const std::ptrdiff_t Rows = RowsEnd(Far->Runs);
    if (Row >= Rows && Far->End && (Row - Rows) * Chars <= NearChars) {
      GrowFar([&] { return RowsEnd(Far->Runs) > Row + AheadRows; });
      return;
    }
    if (Row < Rows || !Far->End) {
      if (Row < FarFirstRow() + LeadRows) ExtendFarBack(FarStart());
      return;
    }
  } else if (Far && (FarFirstRow() - Row) * Chars <= NearChars) {
    while (Far && Row < FarFirstRow() + LeadRows && FarStart() > *Frontier) {
      ExtendFarBack(FarStart());
    }
    return;
  }
  if (Far && Row >= FarFirstRow() && Row < RowsEnd(Far->Runs)) return;
  if ((Row - WrappedRows()) * Chars <= NearChars) return;
  const std::ptrdiff_t Pos = EstimatedPos(Row);
  if (!FarLaysOutAlike(Pos)) return;
  MakeFar(Pos, [&](std::ptrdiff_t) { return RowsEnd(Far->Runs) > Row + AheadRows; });
  // The index of the row asked for holds the row at the estimated position, or near it.
  if (Far && Row < FarFirstRow()) ShiftFar(Row - FarFirstRow());
}

void TRowLayout::PreparePos(std::ptrdiff_t Pos) const {
  if (!FarRowsOn || !Frontier || Pos < *Frontier) return;
  if (Far && Pos >= FarStart()) {
    if (!Far->End || Pos < *Far->End) {
      if (RowIn(Far->Runs, Pos) < FarFirstRow() + LeadRows) ExtendFarBack(Pos);
      return;
    }
    if (Pos - *Far->End <= NearChars) {
      std::ptrdiff_t Row = -1;
      GrowFar([&] {
        if (Row < 0 && (!Far->End || *Far->End > Pos)) Row = RowIn(Far->Runs, Pos);
        return Row >= 0 && RowsEnd(Far->Runs) > Row + AheadRows;
      });
      return;
    }
  } else if (Far && FarStart() - Pos <= NearChars) {
    ExtendFarBack(Pos);
    return;
  }
  if (Pos - *Frontier <= NearChars || !FarLaysOutAlike(Pos)) return;
  std::ptrdiff_t Row = -1;
  MakeFar(Pos, [&](std::ptrdiff_t Next) {
    if (Row < 0 && Next > Pos) Row = RowsEnd(Far->Runs) - 1;
    return Row >= 0 && RowsEnd(Far->Runs) > Row + AheadRows;
  });
}

template <typename TCovered>
void TRowLayout::MakeFar(std::ptrdiff_t Pos, TCovered Covered) const {
  const std::ptrdiff_t Back = std::clamp<std::ptrdiff_t>(BackRows * RowChars(), 2048, 1 << 16);
  const std::ptrdiff_t Nominal = (std::max(*Frontier, Pos - Back) / FarGrid) * FarGrid;
  std::ptrdiff_t Start = *Frontier;
  if (Nominal > *Frontier) {
    const TBoundaries Boundaries(Text);
    Start = Boundaries.RowStartFrom(Nominal, Back / 2).value_or(Nominal);
    // Not inside a pair of surrogates, where no row of the text starts.
    if (Start < Text.Size() && IsLowSurrogate(Text.At(Start)) &&
        IsHighSurrogate(Text.At(Start - 1))) {
      ++Start;
    }
  }
  Far.emplace();
  std::optional<std::ptrdiff_t> Next = WrapInto(Far->Runs, Start, FarBreaker());
  ShiftFar(std::max(WrappedRows() + (Start > *Frontier ? 1 : 0), EstimatedRow(Start)));
  while (Next && !Covered(*Next)) Next = WrapInto(Far->Runs, *Next, FarBreaker());
  Far->End = Next;
  MeetFar();
}

template <typename TCovered>
void TRowLayout::GrowFar(TCovered Covered) const {
  Far->Alike.reset();
  while (Far->End && !Covered()) Far->End = WrapInto(Far->Runs, *Far->End, FarBreaker());
}

void TRowLayout::ExtendFarBack(std::ptrdiff_t Pos) const {
  if (FarStart() <= *Frontier) return;
  // From further back, wrapped until a row starts where one of the far rows does: from there
  // on they are the same rows.
  std::vector<TRun> New;
  const std::ptrdiff_t Old = FarStart();
  const std::ptrdiff_t Back = std::clamp<std::ptrdiff_t>(BackRows * RowChars(), 2048, 1 << 16);
  const std::ptrdiff_t Nominal =
      (std::max(*Frontier, std::min(Pos, Old) - Back) / FarGrid) * FarGrid;
  std::ptrdiff_t Start = *Frontier;
  if (Nominal > *Frontier) {
    const TBoundaries Boundaries(Text);
    Start = Boundaries.RowStartFrom(Nominal, std::min(Back / 2, Old - Nominal)).value_or(Nominal);
    if (Start < Text.Size() && IsLowSurrogate(Text.At(Start)) &&
        IsHighSurrogate(Text.At(Start - 1))) {
      ++Start;
    }
  }
  std::optional<std::ptrdiff_t> Next = Start;
  std::optional<std::ptrdiff_t> Met;
  while (Next) {
    if (*Next >= Old) {
      if (Far->End && *Next >= *Far->End) break;
      if ((Met = RowStartingAt(Far->Runs, *Next))) break;
    }
    Next = WrapInto(New, *Next, FarBreaker());
  }
  const std::ptrdiff_t FirstRow = FarFirstRow();
  if (New.empty()) return;
  if (Met) {
    // The far rows from where they met on, after the new ones, at the indices they had.
    const std::size_t Index = RunAt(Far->Runs, *Next);
    const TRun& Run = Far->Runs[Index];
    const std::ptrdiff_t Skipped = *Met - Run.FirstRow;
    const std::ptrdiff_t Shift = *Met - RowsEnd(New);
    for (TRun& Item : New) Item.FirstRow += Shift;
    New.push_back({*Next, Run.Count - Skipped, Run.Step, *Met, Run.Advance});
    New.insert(New.end(), Far->Runs.begin() + std::ptrdiff_t(Index) + 1, Far->Runs.end());
  } else {
    // They never met: the new rows in place of them all.
    for (TRun& Item : New) Item.FirstRow += FirstRow;
    Far->End = Next;
    ++Renumbered;
  }
  Far->Runs = std::move(New);
  Far->Alike.reset();
  // Rows enough before them for those not wrapped yet.
  const std::ptrdiff_t Least = WrappedRows() + (FarStart() > *Frontier ? 1 : 0);
  if (FarFirstRow() < Least) {
    ShiftFar(Least - FarFirstRow());
    ++Renumbered;
  }
  MeetFar();
}

void TRowLayout::ShiftFar(std::ptrdiff_t Rows) const {
  if (Rows == 0) return;
  // A fresh table counts from 0: the shift gives it its index.
  for (TRun& Run : Far->Runs) Run.FirstRow += Rows;
}

void TRowLayout::MeetFar() const {
  if (!Far) return;
  if (!Frontier) {
    Far.reset();
    ++Renumbered;
    return;
  }
  if (*Frontier > FarStart()) {
    // The rows from the start passed these without meeting them: they were not the text's.
    if (*Frontier >= FarReach()) {
      Far.reset();
      ++Renumbered;
      return;
    }
    std::vector<TRun>& Table = Far->Runs;
    std::size_t Index = RunAt(Table, *Frontier);
    TRun& Run = Table[Index];
    const std::ptrdiff_t Skipped =
        std::clamp<std::ptrdiff_t>((*Frontier - Run.Start + Run.Step - 1) / Run.Step, 0, Run.Count);
    Run.Start += Skipped * Run.Step;
    Run.FirstRow += Skipped;
    Run.Count -= Skipped;
    if (Run.Count == 0) ++Index;
    Table.erase(Table.begin(), Table.begin() + std::ptrdiff_t(Index));
    if (Table.empty()) {
      Far.reset();
      ++Renumbered;
      return;
    }
    // A row that parts from the far ones: those around it change.
    if (FarStart() != *Frontier) ++Renumbered;
  }
  if (*Frontier == FarStart()) {
    // Met: the far rows are at the index of the rows before them from here on.
    const std::ptrdiff_t Shift = WrappedRows() - FarFirstRow();
    if (Shift != 0) ++Renumbered;
    if (!Far->Alike) Far->Alike = LaysOutAlike(FarStart(), FarReach());
    if (!*Far->Alike) {
      // Their rows depend on where the stretches laid out begin: they may part again, and are
      // taken row by row as the wrap from the start finds them.
      ShiftFar(Shift);
      return;
    }
    // Rows that depend only on where they start: the far rows are the text's from here on.
    for (TRun Run : Far->Runs) AppendRun(Runs, Run);
    Frontier = Far->End;
    Far.reset();
    return;
  }
  // The rows before the far ones took more rows than estimated: the far rows come after them.
  const std::ptrdiff_t Least = WrappedRows() + 1;
  if (FarFirstRow() < Least) {
    ShiftFar(Least - FarFirstRow());
    ++Renumbered;
  }
}

void TRowLayout::EditFar(std::ptrdiff_t Pos, std::ptrdiff_t Removed, std::ptrdiff_t Inserted) {
  if (!Far) return;
  Far->Alike.reset();
  const std::ptrdiff_t Delta = Inserted - Removed;
  if (Pos + Removed <= FarStart()) {
    // Rows depend only on the text from where they start: the far rows only move.
    for (TRun& Run : Far->Runs) Run.Start += Delta;
    if (Far->End) *Far->End += Delta;
    return;
  }
  // The row before the edit may take up words that now fit: the rows from it on are wrapped
  // again when asked for.
  const std::ptrdiff_t Row = RowIn(Far->Runs, std::min(Pos, FarReach())) - 1;
  if (Row <= FarFirstRow()) {
    Far.reset();
    return;
  }
  Far->End = StartIn(Far->Runs, Row);
  std::vector<TRun>& Table = Far->Runs;
  while (Table.back().FirstRow >= Row) Table.pop_back();
  Table.back().Count = Row - Table.back().FirstRow;
}

}  // namespace Bincoder

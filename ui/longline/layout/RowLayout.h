#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/longline/Characters.h"
#include "ui/longline/layout/RowBreaker.h"
#include "ui/longline/text/TextStore.h"

namespace Bincoder {

// Advances of the Latin-1 characters in 1/64 pixel, measured up front: the rows of digit strings
// follow from the digits' advances by arithmetic.
class TAdvances {
 public:
  // Measure gives the advance of one character (a code point) in 1/64 pixel.
  using TMeasure = std::function<std::int32_t(char32_t)>;

  TAdvances();
  explicit TAdvances(const TMeasure& Measure);
  // The advances of Font's characters, as Qt shapes each alone.
  static TAdvances Of(const QFont& Font);

  std::int32_t OfByte(unsigned char Byte) const { return Latin1[Byte]; }

 private:
  std::array<std::int32_t, 256> Latin1{};
};

// The rows of a text wrapped at a width, as Qt's layout breaks them (TRowBreaker), always after a
// line break. An edit re-wraps from the row before it until the rows fall back on the old ones.
// A digit string needs no table: its digits share one advance and no break, so every row holds
// the same number of them; long digit stretches inside other text follow by the same arithmetic.
// Other text is wrapped from its start on demand, as far as the rows asked for, and further by
// Grow; until it is wrapped to its end, the row count is an estimate. With far rows on, rows asked
// for far ahead of those are wrapped instead from a place near them where a row may start, at an
// estimated index, until the wrap from the start reaches and confirms them.
class TRowLayout {
 public:
  TRowLayout(const TTextStore& Text, const TAdvances& Advances, const TRowBreaker& Breaker)
      : Text(Text), Advances(Advances), Breaker(Breaker) {}

  // Called with true before a wrap on demand long enough to be noticed, with false after it: the
  // view shows that it is busy meanwhile.
  using TBusy = std::function<void(bool)>;
  void SetBusy(TBusy Notify) { Busy = std::move(Notify); }
  // A wrap on demand of more than Least characters runs on Threads threads (0 for one a core,
  // 1 for none), in chunks of about Chunk characters (0 for a size fit for the stretch). The
  // rows are those of the wrap on one thread.
  struct TParallel {
    std::size_t Threads = 0;
    std::ptrdiff_t Chunk = 0;
    std::ptrdiff_t Least = std::ptrdiff_t(1) << 16;
  };
  void SetParallel(TParallel Setting) { Parallel = Setting; }
  // With On, a row or position asked for far ahead of the rows wrapped from the text's start is
  // answered by far rows: a stretch of rows wrapped from a place near it where a row may start,
  // whose first row's index is estimated. Greedy wrapping falls into step within a few rows, so
  // they are the text's rows but for the first few, which are wrapped again from further back
  // before they are asked for. Grow confirms them when it reaches them.
  void SetFarRows(bool On) { FarRowsOn = On; }
  // Counts up whenever rows already given took other indices without an edit: far rows confirmed
  // at an index other than the estimate, passed without meeting, or moved aside. A view keeps
  // what it shows in place when it changes.
  std::uint64_t Renumbers() const { return Renumbered; }
  // The row that shows Pos when that row is wrapped already, wrapping nothing.
  std::optional<std::ptrdiff_t> WrappedRowOf(std::ptrdiff_t Pos) const;

  // Wraps the whole text at Width (in 1/64 pixel).
  void Rebuild(std::int32_t Width);
  // Re-wraps after the text changed at Pos, Removed characters replaced by Inserted ones.
  void Update(std::ptrdiff_t Pos, std::ptrdiff_t Removed, std::ptrdiff_t Inserted);

  // The rows, estimated from those wrapped so far while the text is not wrapped to its end.
  std::ptrdiff_t RowCount() const;
  // True once every row is wrapped and RowCount is exact.
  bool IsComplete() const { return !Frontier; }
  // Wraps up to Rows more rows after those wrapped so far.
  void Grow(std::ptrdiff_t Rows) const;
  std::ptrdiff_t RowStart(std::ptrdiff_t Row) const;
  // The end of the row's visible characters: before its line break, if it ends in one.
  std::ptrdiff_t RowEnd(std::ptrdiff_t Row) const;
  // True when the row ends in a line break rather than where the text wraps or ends.
  bool EndsInBreak(std::ptrdiff_t Row) const;
  // The row that shows the caret at Pos: a position where a row wraps goes to the later row.
  std::ptrdiff_t RowOf(std::ptrdiff_t Pos) const;
  bool IsUniform() const { return PerRow > 0; }

  // The start of every row of Text at Width, wrapped from the text's start on one thread: the
  // rows that any other wrap of it stands in for.
  static std::vector<std::ptrdiff_t> StartsOfWhole(const TTextStore& Text,
                                                   const TAdvances& Advances, const QFont& Font,
                                                   std::int32_t Width);

  // The start of the row after the one at Start, or nothing when that row is the text's last.
  std::optional<std::ptrdiff_t> NextRowStart(std::ptrdiff_t Start) const;

 private:
  // A stretch of rows: Count rows from Start, Step apart; FirstRow is the index of the first.
  // A pure run (Advance not 0) holds only characters of that advance, no blank or break, and
  // rows as long as the advance allows: rows anywhere inside it follow by arithmetic, so an edit
  // before it re-wraps across it in one step.
  struct TRun {
    std::ptrdiff_t Start = 0;
    std::ptrdiff_t Count = 1;
    std::ptrdiff_t Step = 1;
    std::ptrdiff_t FirstRow = 0;
    std::int32_t Advance = 0;
  };
  struct TWrapped {
    std::optional<std::ptrdiff_t> Next;
    std::int32_t PureAdvance = 0;
  };
  // A row and, after a full row of digits, the More rows as long that follow it by arithmetic,
  // as far as the digits of its advance reach (DigitsEnd).
  struct TStep {
    TWrapped Row;
    std::ptrdiff_t More = 0;
    std::ptrdiff_t DigitsEnd = 0;
  };

  std::optional<std::int32_t> UniformAdvance() const;
  // The advance of a digit row's digits, where the row from Start to Next holds only digits.
  std::int32_t DigitAdvance(std::ptrdiff_t Start, std::ptrdiff_t Next) const;
  // The end of the digits of that advance from Start on.
  std::ptrdiff_t DigitsEnd(std::ptrdiff_t Start, std::int32_t Advance) const;
  std::ptrdiff_t WrappedRows() const { return Runs.back().FirstRow + Runs.back().Count; }
  static std::ptrdiff_t RowsEnd(const std::vector<TRun>& Table) {
    return Table.back().FirstRow + Table.back().Count;
  }
  // The start of Row, and the row that shows Pos, in a table that holds them.
  static std::ptrdiff_t StartIn(const std::vector<TRun>& Table, std::ptrdiff_t Row);
  static std::ptrdiff_t RowIn(const std::vector<TRun>& Table, std::ptrdiff_t Pos);
  // The row of Table that starts at Pos, if one does.
  static std::optional<std::ptrdiff_t> RowStartingAt(const std::vector<TRun>& Table,
                                                     std::ptrdiff_t Pos);
  // Wraps the row at Start into Table, with the rows of digits that follow it by arithmetic;
  // gives the start of the next, or nothing at the text's end.
  // With is the breaker to lay out with, the text's own when null.
  std::optional<std::ptrdiff_t> WrapInto(std::vector<TRun>& Table, std::ptrdiff_t Start,
                                         const TRowBreaker* With = nullptr) const;
  // The far rows' breaker of their own: the rows it keeps were laid out from other starts, which
  // the wrap from the start must not follow.
  const TRowBreaker* FarBreaker() const;

  // Far rows: their table, indices estimated; End is the start of the first row after them, or
  // nothing when they reach the text's end.
  struct TFar {
    std::vector<TRun> Runs;
    std::optional<std::ptrdiff_t> End;
    // Whether their text lays out alike wherever a stretch of it begins, once found out.
    std::optional<bool> Alike;
  };
  std::ptrdiff_t FarStart() const { return Far->Runs.front().Start; }
  std::ptrdiff_t FarFirstRow() const { return Far->Runs.front().FirstRow; }
  std::ptrdiff_t FarReach() const { return Far->End.value_or(Text.Size()); }
  // The characters of an average row of those wrapped from the start, and the estimates of the
  // row at Pos and of the position of Row past them.
  std::ptrdiff_t RowChars() const;
  std::ptrdiff_t EstimatedRow(std::ptrdiff_t Pos) const;
  std::ptrdiff_t EstimatedPos(std::ptrdiff_t Row) const;
  // Makes the row, or the position, answerable by far rows where it is far ahead.
  void PrepareRow(std::ptrdiff_t Row) const;
  void PreparePos(std::ptrdiff_t Pos) const;
  // Wraps far rows anew from near Pos, until Covered.
  template <typename TCovered>
  void MakeFar(std::ptrdiff_t Pos, TCovered Covered) const;
  // Wraps far rows on after their end until Covered, or back from their start until they start
  // before Pos with Lead rows before it or start where the rows wrapped from the start end.
  template <typename TCovered>
  void GrowFar(TCovered Covered) const;
  void ExtendFarBack(std::ptrdiff_t Pos) const;
  // After the rows wrapped from the start grew or changed: takes the far rows in where they meet,
  // drops those they passed, and keeps the far rows' indices after theirs.
  void MeetFar() const;
  void ShiftFar(std::ptrdiff_t Rows) const;
  // Moves or cuts the far rows for an edit of the text at Pos.
  void EditFar(std::ptrdiff_t Pos, std::ptrdiff_t Removed, std::ptrdiff_t Inserted);
  void UpdateRows(std::ptrdiff_t Pos, std::ptrdiff_t Removed, std::ptrdiff_t Inserted);
  void GrowToRow(std::ptrdiff_t Row) const;
  void GrowToPos(std::ptrdiff_t Pos) const;
  // Grows until Done, telling Busy when Characters is more than a short wrap.
  // Ahead gives the characters still to wrap, as far as known.
  template <typename TAhead, typename TDone>
  void GrowUntil(TAhead Ahead, TDone Done) const;
  TStep StepAt(std::ptrdiff_t Start, const TRowBreaker* With = nullptr) const;
  // True when the text from the frontier on holds only characters whose rows do not depend on
  // where a stretch laid out begins: only there do rows wrapped from a chunk's own start equal
  // the text's where they meet.
  bool RestLaysOutAlike() const;
  bool LaysOutAlike(std::ptrdiff_t From, std::ptrdiff_t To) const;
  // Whether the text around far Pos lays out alike, so that far rows there are the text's.
  bool FarLaysOutAlike(std::ptrdiff_t Pos) const;
  std::size_t ParallelThreads() const;
  // Wraps the text from the frontier to about Until in chunks on other threads and offers their
  // rows to the breaker; gives how far they reach.
  std::ptrdiff_t WrapAhead(std::ptrdiff_t Until) const;
  // A stretch of the text, from Begin on, for a thread to wrap as far as Until, or until its
  // rows meet those of Join when there is one. EndsText when the stretch reaches the text's end.
  struct TChainJob {
    std::vector<TSharedRun> Runs;
    std::ptrdiff_t Begin = 0;
    std::ptrdiff_t Until = 0;
    bool EndsText = false;
    const TRowBreaker::TRowChain* Join = nullptr;
  };
  // The rows of each job, wrapped on Threads threads.
  std::vector<TRowBreaker::TRowChain> ChainsOf(std::vector<TChainJob>& Jobs,
                                               std::size_t Threads) const;
  // The rows of Sub's text (the text from Base on) from its start up to Until or the first after
  // it, or up to one of Join's, as Grow takes them; only rows that the end of Sub's text, when it
  // is not the text's end, cannot move.
  static TRowBreaker::TRowChain ChainOf(const TRowLayout& Sub, std::ptrdiff_t Base,
                                        std::ptrdiff_t Until, bool EndsText,
                                        const TRowBreaker::TRowChain* Join);
  // Forgets the last row wrapped, which the text after it may change, to wrap it again.
  void DropLastRow();
  TWrapped WrapRow(std::ptrdiff_t Start, const TRowBreaker* With = nullptr) const;
  std::ptrdiff_t NaturalLength(std::int32_t Advance) const;
  static void AppendRun(std::vector<TRun>& Runs, TRun Run);
  static void AppendRow(std::vector<TRun>& Runs, std::ptrdiff_t Start, const TWrapped& Wrapped);
  // The run whose rows cover Pos, in Runs ordered by Start.
  static std::size_t RunAt(const std::vector<TRun>& Runs, std::ptrdiff_t Pos);
  // Puts New in place of Runs From to To, and moves the runs after them Delta characters and
  // Shift rows on.
  void Splice(std::size_t From, std::size_t To, const std::vector<TRun>& New, std::ptrdiff_t Delta,
              std::ptrdiff_t Shift);
  void MakeUniform(std::int32_t Advance);
  // Turns the arithmetic rows of the text before an edit, OldSize long, into the table.
  void UniformAsTable(std::ptrdiff_t OldSize);

  const TTextStore& Text;
  const TAdvances& Advances;
  const TRowBreaker& Breaker;
  std::int32_t Width = 1;
  // Characters per row of a uniform text, else 0 and Runs holds the rows.
  std::ptrdiff_t PerRow = 0;
  std::int32_t PerRowAdvance = 0;
  mutable std::vector<TRun> Runs = std::vector<TRun>(1);
  // The start of the first row not wrapped yet, or nothing when every row is.
  mutable std::optional<std::ptrdiff_t> Frontier;
  TBusy Busy;
  TParallel Parallel;
  // Whether the text from the frontier on lays out alike, once found out.
  mutable std::optional<bool> RestAlike;
  bool FarRowsOn = false;
  mutable std::optional<TFar> Far;
  mutable std::optional<TRowBreaker> FarBreak;
  mutable std::uint64_t Renumbered = 0;
};

}  // namespace Bincoder

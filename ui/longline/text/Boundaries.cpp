/*
 * Finds where a cursor may stop in a long text: at clusters, code points, words, lines and the
 * starts of wrapped rows. Plain cases are settled from the character counts or by scans in blocks;
 * the rest go to InWindow, which lays a small piece of the text around the position out in Qt and
 * widens it until the answer is certain. The word methods first skip along long runs of ASCII
 * letters and digits, so that this piece stays small. The methods share the text in Store and keep
 * nothing between calls.
 */
#include "ui/longline/text/Boundaries.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <optional>
#include <string>

#include "ui/longline/Characters.h"

namespace Bincoder {

namespace {

bool IsAsciiAlnum(char16_t Char) {
  return (Char >= u'0' && Char <= u'9') || (Char >= u'a' && Char <= u'z') ||
         (Char >= u'A' && Char <= u'Z');
}

// Long runs are read in blocks of this many characters, so that a scan stops near what it seeks.
constexpr std::ptrdiff_t Block = 1 << 16;

}  // namespace

// Tells from the counts alone, in 256 steps whatever the length, whether the text is one run of
// ASCII letters and digits. An empty text gives true, since 0 equals its size.
bool TBoundaries::AllAlnum() const {
  const auto& Counts = Store.Counts();
  // A character counted in this last slot is none of the 256 values summed below, so it rules the
  // answer out.
  if (Counts[256] != 0) return false;
  std::ptrdiff_t Alnum = 0;
  for (unsigned Value = 0; Value < 256; ++Value) {
    if (IsAsciiAlnum(char16_t(Value))) Alnum += Counts[Value];
  }
  return Alnum == Store.Size();
}

// The end of the run that holds Pos: Pos itself where its character is no letter or digit, the
// text's size where nothing ends the run.
std::ptrdiff_t TBoundaries::AlnumEnd(std::ptrdiff_t Pos) const {
  while (Pos < Store.Size()) {
    const std::ptrdiff_t Count = std::min(Block, Store.Size() - Pos);
    std::optional<std::ptrdiff_t> Found;
    std::ptrdiff_t Offset = Pos;
    Store.ForEachRun(Pos, Count, [&](auto Run) {
      // A block may come in several runs; the first hit must stand, and Offset no longer matters
      // after it.
      if (Found) return;
      const auto At = std::find_if(Run.begin(), Run.end(), [](auto Char) {
        return !IsAsciiAlnum(char16_t(std::make_unsigned_t<decltype(Char)>(Char)));
      });
      if (At != Run.end()) Found = Offset + (At - Run.begin());
      Offset += std::ptrdiff_t(Run.size());
    });
    if (Found) return *Found;
    Pos += Count;
  }
  return Pos;
}

// The start of the run that ends just before Pos, or Pos itself where the character before it does
// not belong to one.
std::ptrdiff_t TBoundaries::AlnumStart(std::ptrdiff_t Pos) const {
  while (Pos > 0) {
    const std::ptrdiff_t From = std::max<std::ptrdiff_t>(0, Pos - Block);
    std::optional<std::ptrdiff_t> Found;
    std::ptrdiff_t Offset = From;
    Store.ForEachRun(From, Pos - From, [&](auto Run) {
      const auto At = std::find_if(Run.rbegin(), Run.rend(), [](auto Char) {
        return !IsAsciiAlnum(char16_t(std::make_unsigned_t<decltype(Char)>(Char)));
      });
      // No early exit here: the runs come in ascending order, so the last hit is the one nearest
      // Pos. For "ab-cd" at offset 10, rend() - At is 3 and Found is 13, the place of the c.
      if (At != Run.rend()) Found = Offset + (Run.rend() - At);
      Offset += std::ptrdiff_t(Run.size());
    });
    if (Found) return *Found;
    Pos = From;
  }
  return 0;
}

// Expects Pos within 0 to the text's size. The loop ends at the latest when the window covers the
// whole text, as both edges are sure then.
std::ptrdiff_t TBoundaries::InWindow(std::ptrdiff_t Pos, TOp Op) const {
  for (std::ptrdiff_t Reach = 256;; Reach *= 4) {
    const std::ptrdiff_t Low = std::max<std::ptrdiff_t>(0, Pos - Reach);
    const std::ptrdiff_t High = std::min(Store.Size(), Pos + Reach);
    const std::u16string Chars = Store.ExtractUtf16(Low, High - Low);
    // The window ends at the line's breaks, as a block of the rich box does.
    std::ptrdiff_t From = Low;
    std::ptrdiff_t To = High;
    if (Pos > Low) {
      // The search starts one before Pos, so a break at Pos itself ends the line and does not
      // start it. The check above keeps this index from going below zero.
      const auto Break = Chars.rfind(u'\n', std::size_t(Pos - Low - 1));
      if (Break != std::u16string::npos) From = Low + std::ptrdiff_t(Break) + 1;
    }
    const auto Break = Chars.find(u'\n', std::size_t(Pos - Low));
    if (Break != std::u16string::npos) To = Low + std::ptrdiff_t(Break);
    // An edge is sure where a break or the text's own end made it, not the reach.
    const bool StartSure = From > Low || Low == 0;
    const bool EndSure = To < High || High == Store.Size();

    QTextDocument Line;
    Line.setPlainText(
        QString(reinterpret_cast<const QChar*>(Chars.data()) + (From - Low), qsizetype(To - From)));
    QTextCursor Cursor(&Line);
    Cursor.setPosition(int(Pos - From));
    switch (Op) {
      case TOp::NextCluster:
        Cursor.movePosition(QTextCursor::NextCharacter);
        break;
      case TOp::PreviousCluster:
        Cursor.movePosition(QTextCursor::PreviousCharacter);
        break;
      case TOp::NextWord:
        Cursor.movePosition(QTextCursor::NextWord);
        break;
      case TOp::PreviousWord:
        Cursor.movePosition(QTextCursor::PreviousWord);
        break;
      case TOp::WordStart:
      case TOp::WordEnd:
        Cursor.select(QTextCursor::WordUnderCursor);
        Cursor.setPosition(Op == TOp::WordStart ? Cursor.selectionStart() : Cursor.selectionEnd());
        break;
    }
    const std::ptrdiff_t Result = From + Cursor.position();
    // A result on an unsure edge may come only from the cut, so the window grows. With Pos 1000 in
    // a text of 5000, the first window is 744 to 1256; an answer of 1256 is asked again with 0 to
    // 2024.
    if ((Result > From || StartSure) && (Result < To || EndSure)) return Result;
  }
}

// An e followed by U+0301 goes to the engine, since the mark is not below 0x300; an e followed by
// an x is a step of one.
std::ptrdiff_t TBoundaries::NextCluster(std::ptrdiff_t Pos) const {
  if (Pos >= Store.Size()) return Store.Size();
  const char16_t Here = Store.At(Pos);
  // Most characters stand alone: a cluster needs the engine only near marks, joiners, pairs.
  if (Here == u'\n' || (Here < 0x300 && (Pos + 1 == Store.Size() || Store.At(Pos + 1) < 0x300))) {
    return Pos + 1;
  }
  return InWindow(Pos, TOp::NextCluster);
}

std::ptrdiff_t TBoundaries::PreviousCluster(std::ptrdiff_t Pos) const {
  if (Pos <= 0) return 0;
  const char16_t Before = Store.At(Pos - 1);
  if (Before == u'\n' || (Before < 0x300 && (Pos == 1 || Store.At(Pos - 2) < 0x300))) {
    return Pos - 1;
  }
  return InWindow(Pos, TOp::PreviousCluster);
}

// Unlike PreviousCluster it parts a mark from its letter; only a surrogate pair is stepped over
// whole.
std::ptrdiff_t TBoundaries::PreviousCodePoint(std::ptrdiff_t Pos) const {
  if (Pos <= 0) return 0;
  if (Pos >= 2 && IsLowSurrogate(Store.At(Pos - 1)) && IsHighSurrogate(Store.At(Pos - 2))) {
    return Pos - 2;
  }
  return Pos - 1;
}

std::ptrdiff_t TBoundaries::NextWord(std::ptrdiff_t Pos) const {
  if (Pos >= Store.Size()) return Store.Size();
  // InWindow ends its window at this break and could not get past it, so the break is a step of
  // its own.
  if (Store.At(Pos) == u'\n') return Pos + 1;
  if (AllAlnum()) return Store.Size();
  // Within a run of letters and digits the answer is the same from near its end.
  const std::ptrdiff_t End = AlnumEnd(Pos);
  // End - 1 is still inside the run, with what follows it close by; from a far Pos the window
  // would have to widen over the whole run.
  return InWindow(End - Pos > 64 ? End - 1 : Pos, TOp::NextWord);
}

std::ptrdiff_t TBoundaries::PreviousWord(std::ptrdiff_t Pos) const {
  if (Pos <= 0) return 0;
  if (Store.At(Pos - 1) == u'\n') return Pos - 1;
  if (AllAlnum()) return 0;
  const std::ptrdiff_t Start = AlnumStart(Pos);
  return InWindow(Pos - Start > 64 ? Start + 1 : Pos, TOp::PreviousWord);
}

// Returns start and end, the end exclusive; an empty text gives 0 and 0.
std::pair<std::ptrdiff_t, std::ptrdiff_t> TBoundaries::WordAt(std::ptrdiff_t Pos) const {
  if (AllAlnum()) return {0, Store.Size()};
  const std::ptrdiff_t Start = AlnumStart(Pos);
  const std::ptrdiff_t End = AlnumEnd(Pos);
  if (End - Start <= 128) return {InWindow(Pos, TOp::WordStart), InWindow(Pos, TOp::WordEnd)};
  // Each end is sought from just inside its side: for a run from 100 to 10100, from 101 and 10099.
  // The engine still decides whether the word goes on past the run, as with an accented letter.
  return {InWindow(Start + 1, TOp::WordStart), InWindow(End - 1, TOp::WordEnd)};
}

// The range leaves out the breaks on both sides: in "ab\ncd", Pos 4 gives 3 and 5. A Pos on a
// break belongs to the line which that break ends.
std::pair<std::ptrdiff_t, std::ptrdiff_t> TBoundaries::LineAround(std::ptrdiff_t Pos) const {
  // A digit string has no break at all: its line is the whole text, found without a scan.
  if (Store.Counts()[u'\n'] == 0) return {0, Store.Size()};
  // Else the scan goes block by block, as far as the breaks and no further.
  std::ptrdiff_t Start = Pos;
  std::optional<std::ptrdiff_t> Before;
  while (Start > 0 && !Before) {
    const std::ptrdiff_t From = std::max<std::ptrdiff_t>(0, Start - Block);
    std::ptrdiff_t Offset = From;
    Store.ForEachRun(From, Start - From, [&](auto Run) {
      const auto At = Run.rfind(typename decltype(Run)::value_type('\n'));
      // Later runs overwrite earlier ones, which leaves the break nearest Pos; the forward scan
      // below keeps its first hit instead.
      if (At != decltype(Run)::npos) Before = Offset + std::ptrdiff_t(At);
      Offset += std::ptrdiff_t(Run.size());
    });
    Start = Before ? *Before + 1 : From;
  }
  std::ptrdiff_t End = Pos;
  std::optional<std::ptrdiff_t> After;
  while (End < Store.Size() && !After) {
    const std::ptrdiff_t Count = std::min(Block, Store.Size() - End);
    std::ptrdiff_t Offset = End;
    Store.ForEachRun(End, Count, [&](auto Run) {
      const auto At = Run.find(typename decltype(Run)::value_type('\n'));
      if (!After && At != decltype(Run)::npos) After = Offset + std::ptrdiff_t(At);
      Offset += std::ptrdiff_t(Run.size());
    });
    End = After ? *After : End + Count;
  }
  return {Start, End};
}

// The first place from Pos on, and before Pos + Reach, where a line may wrap; Pos itself counts.
std::optional<std::ptrdiff_t> TBoundaries::RowStartFrom(std::ptrdiff_t Pos,
                                                        std::ptrdiff_t Reach) const {
  // The characters before Pos decide whether a break may come there, and those after the reach
  // whether one may come at its end.
  constexpr std::ptrdiff_t Context = 64;
  const std::ptrdiff_t Low = std::max<std::ptrdiff_t>(0, Pos - Context);
  const std::ptrdiff_t High = std::min(Store.Size(), Pos + Reach + Context);
  if (Pos >= High) return std::nullopt;
  const QString Chars = QString::fromStdU16String(Store.ExtractUtf16(Low, High - Low));
  QTextBoundaryFinder Finder(QTextBoundaryFinder::Line, Chars);
  Finder.setPosition(qsizetype(Pos - Low));
  const qsizetype At = Finder.isAtBoundary() ? Finder.position() : Finder.toNextBoundary();
  // Refuses -1 (no boundary left), the window's own start and the text's end. With Pos 1000 and
  // Reach 500 the window starts at 936, so At 70 means 1006, and an At of 564 or more is too far.
  if (At <= 0 || Low + At >= std::min(High, Pos + Reach)) return std::nullopt;
  return Low + At;
}

}  // namespace Bincoder

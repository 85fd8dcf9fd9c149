#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/longline/selection/SelectionRead.h"
#include "ui/longline/text/TextStore.h"

namespace Bincoder {

// Moving a selection's text through a pipe, as Wayland hands it from one program to another.

// Gives a pipe end the most room the system lets this program ask for, so that a large text goes
// through in fewer and larger reads. Nothing changes where the system refuses.
void WidenPipe(int Fd);

// Everything that Fd gives until its end, read in pieces of up to 1 MiB. Nothing when no bytes
// come for AnswerTime milliseconds or a read fails.
std::optional<std::string> ReadPipe(int Fd, int AnswerTime);
// The same, taken into a pasted text as it comes (its digits one bit each), ended early by
// Control's Stop; a wait for the answer time or a failed read is Broken once bytes have come,
// else Nothing; TooLarge where the memory check refuses the next part.
TSelectionRead ReadPipe(int Fd, const TReadControl& Control);

// Calls Piece with the UTF-8 of Runs (as Qt converts them), in pieces of at most PieceChars
// characters each; a surrogate pair is never cut. Stops when Piece returns false, and then returns
// false.
bool ForEachUtf8Piece(const std::vector<TSharedRun>& Runs, std::ptrdiff_t PieceChars,
                      const std::function<bool(std::string_view)>& Piece);

// Writes the UTF-8 of Runs to Fd, a piece at a time, as fast as the reader takes it. False when
// the reader went away, a write failed or Stop (a descriptor) became readable first.
bool WriteUtf8(const std::vector<TSharedRun>& Runs, int Fd, int Stop);

}  // namespace Bincoder

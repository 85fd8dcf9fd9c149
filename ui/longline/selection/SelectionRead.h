#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/longline/selection/PastedText.h"

namespace Bincoder {

// What the readers of another program's selection (XSelection, WaylandSelection) give, and what
// they share.

// The format of a text read as UTF-8.
inline constexpr std::string_view Utf8Format = "text/plain;charset=utf-8";

// How a read ends.
enum class TReadOutcome {
  // Text holds the text in Format.
  Read,
  // Nothing to paste: no owner, no text offered, a refusal, or no answer in time.
  Nothing,
  // The owner began to send and then stopped for the answer time, went away or broke the
  // transfer: what came is not the whole text.
  Broken,
  // Stopped from this side.
  Cancelled,
  // The text that came so far already fills the memory left: the rest cannot fit.
  TooLarge,
};

struct TSelectionRead {
  TReadOutcome Outcome = TReadOutcome::Nothing;
  std::string Format;
  // Taken in as it comes; emptied where the read does not end in Read.
  TPastedText Text;
};

// What a reader waits for besides its owner.
struct TReadControl {
  // Readable once the read is to stop; -1 for never.
  int Stop = -1;
  // How long the owner may take to answer, and between two parts of its text, in milliseconds.
  int AnswerTime = 5000;
};

// Of the types a selection is offered in, the one to read, in the order of preference: UTF-8 text,
// Latin-1 text (X's STRING, where Latin1 is true), HTML, Markdown. Empty where none is text.
struct TPickedType {
  std::string Type;
  // The format its bytes are handed on in; Latin-1 is handed on as UTF-8.
  std::string Format;
  bool Latin1 = false;
};
TPickedType PickTextType(const std::vector<std::string>& Types, bool Latin1);

// Appends Latin-1 bytes to Utf8 as UTF-8.
void AppendUtf8FromLatin1(std::string_view Latin1, std::string& Utf8);

}  // namespace Bincoder

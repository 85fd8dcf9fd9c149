#pragma once

// The filter's streams: the whole input read in pieces and coded through buffers of fixed size,
// so that a process touches little memory whatever the input's length.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace Bincoder {

// Fills Buffer with up to Size bytes and returns how many; 0 only at the end of the input.
using TRead = std::function<std::size_t(char* Buffer, std::size_t Size)>;
// Takes all of Data, or throws.
using TWrite = std::function<void(std::string_view Data)>;

// The sizes of a stream's buffers: small enough that they stay in the cache.
struct TStreamSizes {
  // Bytes asked of each read.
  std::size_t Read = 64 * 1024;
  // Digits gathered for each write when encoding on one thread (at least the longest code);
  // through the workers each piece's digits go out in one write. Decoding writes each read's
  // text.
  std::size_t Write = 128 * 1024;
  // Encoding: once Parallel bytes are read, the rest goes through workers in pieces of
  // EncodePiece bytes (some 1.5 MB of digits on everyday text: smaller pieces cost more in
  // hand-overs between threads than they gain in the cache). The pieces' rooms are fresh memory
  // (some 5 MB, 15 ms of first page faults here), which only a larger input pays back.
  std::size_t Parallel = 16 * 1024 * 1024;
  std::size_t EncodePiece = 64 * 1024;
  // Decoding: the same from ParallelDecode bytes on, in pieces of DecodePiece digits. By default
  // never: through a pipe, reading is most of decoding's time, and handing the pieces between
  // cores cost more than the other cores gave.
  std::size_t ParallelDecode = static_cast<std::size_t>(-1);
  std::size_t DecodePiece = 256 * 1024;
  // At most Queue pieces are read ahead (0 for two per worker, so that each has the next while
  // the calling thread writes one), coded by Threads workers at once (0 for one per processor
  // the process may use) and written in order. With fewer than two threads the stream is coded
  // in turn.
  std::size_t Queue = 0;
  std::size_t Threads = 0;
};

// How a stream used the machine.
struct TStreamReport {
  // The bytes read when the workers started; 0 and no workers when they did not.
  std::size_t WorkersFrom = 0;
  std::size_t Workers = 0;
  // The pieces they coded, and the most that were read ahead at once.
  std::size_t Pieces = 0;
  std::size_t MostAhead = 0;
};

// How the digits are laid out in lines.
struct TDigitLines {
  TDigitLines(std::size_t Wrap = 0, bool LastBreak = true) : Wrap(Wrap), LastBreak(LastBreak) {}
  // Digits a line; 0 for one line.
  std::size_t Wrap;
  // Whether one line ends in a line break, as the filter's own default has it; basenc's -w 0
  // writes none. A wrapped line always ends in one.
  bool LastBreak;
};

// Encodes the whole input, Windows-1251 bytes when Bytes is set and UTF-8 otherwise, and writes
// the digits in Lines; no digits, no line. A read that throws ends the input: the digits of what
// was read before it are written, the last line ended, and then the exception goes on.
void EncodeStream(const TRead& Read, const TWrite& Write, bool Bytes, TDigitLines Lines,
                  const TStreamSizes& Sizes = {}, TStreamReport* Report = nullptr);

// The first character that stops decoding: its value as the wrong-symbol message gives it, and
// its position in the input, counted in bytes (everything in front of it is ASCII).
struct TWrongSymbol {
  std::uint32_t Value = 0;
  std::size_t Position = 0;
};

// Checks and decodes the whole input, writing text as UTF-8 unless Bytes is set. Line breaks are
// skipped, and with IgnoreGarbage every other character that is not a digit. Stops at the first
// character that is neither, after writing the text in front of it, and returns it; reads of it
// no more than the rest of its UTF-8 sequence. A read that throws ends the input: the text of
// what was read before it is written, and then the exception goes on.
std::optional<TWrongSymbol> DecodeStream(const TRead& Read, const TWrite& Write, bool Bytes,
                                         bool IgnoreGarbage, const TStreamSizes& Sizes = {},
                                         TStreamReport* Report = nullptr);

}  // namespace Bincoder

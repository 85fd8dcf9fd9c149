/*
 * Drains a pipe into a pasted text and, the other way, turns shared runs of text into UTF-8 and
 * writes them to a pipe. Both directions poll the pipe together with a stop descriptor, so a slow
 * or silent partner can be left at once. Writing goes through ForEachUtf8Piece, which converts one
 * piece, passes it on and goes on only when that piece was taken, so no UTF-8 copy of the whole
 * text is built.
 */
#include "ui/longline/selection/SelectionPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QByteArray>
#include <QStringView>
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <new>
#include <variant>

#include "coding/LargeBuffer.h"
#include "ui/longline/selection/SelectionRead.h"

namespace Bincoder {

namespace {

// The most of a read: what a widened pipe holds.
constexpr std::size_t ReadPiece = std::size_t(1) << 20;
// Characters converted and written at a time.
constexpr std::ptrdiff_t WritePiece = std::ptrdiff_t(1) << 20;

bool IsHighSurrogate(char16_t Unit) {
  return Unit >= 0xD800 && Unit < 0xDC00;
}

bool IsAscii(std::string_view Text) {
  return std::all_of(Text.begin(), Text.end(),
                     [](char Char) { return static_cast<unsigned char>(Char) < 0x80; });
}

}  // namespace

void WidenPipe(int Fd) {
  int Most = 0;
  // Asking for more than this limit fails for a program without the privilege, so exactly the
  // limit is asked for.
  if (std::ifstream("/proc/sys/fs/pipe-max-size") >> Most) fcntl(Fd, F_SETPIPE_SZ, Most);
}

TSelectionRead ReadPipe(int Fd, const TReadControl& Control) {
  TSelectionRead Result;
  // A read into a small buffer that stays in the cache, taken on from there, is several times
  // faster here than a read straight into fresh memory; digits go on one bit each.
  const auto Piece = std::make_unique<char[]>(ReadPiece);
  bool Began = false;
  // Drops the partial text, so that only a read that reached its end hands any on.
  const auto Failed = [&](TReadOutcome Outcome) {
    Result.Outcome = Outcome;
    Result.Text = TPastedText();
    return std::move(Result);
  };
  for (;;) {
    // poll skips a negative descriptor, so a Stop of -1 never ends the wait.
    pollfd Ready[2] = {{Fd, POLLIN, 0}, {Control.Stop, POLLIN, 0}};
    const int Polled = poll(Ready, 2, Control.AnswerTime);
    if (Polled == 0) return Failed(Began ? TReadOutcome::Broken : TReadOutcome::Nothing);
    if (Polled < 0) {
      if (errno == EINTR) continue;
      return Failed(Began ? TReadOutcome::Broken : TReadOutcome::Nothing);
    }
    // Looked at before the data, so that an owner that keeps sending cannot delay a cancel.
    if (Ready[1].revents != 0) return Failed(TReadOutcome::Cancelled);
    const ssize_t Got = read(Fd, Piece.get(), ReadPiece);
    // The end comes once every writing end is closed. An owner that closes without a byte gives
    // Read with an empty text.
    if (Got == 0) break;
    if (Got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Failed(Began ? TReadOutcome::Broken : TReadOutcome::Nothing);
    }
    Began = true;
    if (!Result.Text.Append(std::string_view(Piece.get(), std::size_t(Got)))) {
      return Failed(TReadOutcome::TooLarge);
    }
  }
  Result.Outcome = TReadOutcome::Read;
  return Result;
}

std::optional<std::string> ReadPipe(int Fd, int AnswerTime) {
  TSelectionRead Read = ReadPipe(Fd, TReadControl{-1, AnswerTime});
  if (Read.Outcome != TReadOutcome::Read) return std::nullopt;
  return Read.Text.Bytes();
}

bool ForEachUtf8Piece(const std::vector<TSharedRun>& Runs, std::ptrdiff_t PieceChars,
                      const std::function<bool(std::string_view)>& Piece) {
  std::string Narrow;
  // A high surrogate at the end of a piece waits for the low one at the start of the next.
  std::u16string Wide;
  const auto PassWide = [&](std::u16string_view Units) {
    const QByteArray Utf8 = QStringView(Units.data(), qsizetype(Units.size())).toUtf8();
    return Piece(std::string_view(Utf8.constData(), std::size_t(Utf8.size())));
  };
  for (const TSharedRun& Run : Runs) {
    // From restarts at 0 for each run and counts characters within it; Run.Offset shifts it into
    // the shared buffer.
    for (std::ptrdiff_t From = 0; From < Run.Length;) {
      const std::ptrdiff_t Take = std::min(PieceChars, Run.Length - From);
      const std::size_t At = std::size_t(Run.Offset + From);
      From += Take;
      if (const auto* Bits = std::get_if<TDigitBits>(Run.Buffer.get())) {
        // A surrogate held back from a UTF-16 run can find no partner in digits or Latin-1, so it
        // goes out first to keep the order.
        if (!Wide.empty() && !PassWide(std::exchange(Wide, {}))) return false;
        Narrow.resize(std::size_t(Take));
        ExpandDigits(Bits->Span(At, std::size_t(Take)), Narrow.data());
        if (!Piece(Narrow)) return false;
        continue;
      }
      if (const auto* Latin1 = std::get_if<std::string>(Run.Buffer.get())) {
        if (!Wide.empty() && !PassWide(std::exchange(Wide, {}))) return false;
        const std::string_view Chars(Latin1->data() + At, std::size_t(Take));
        // ASCII is already UTF-8 and is passed on from the shared buffer without a copy.
        if (IsAscii(Chars)) {
          if (!Piece(Chars)) return false;
          continue;
        }
        Narrow.clear();
        AppendUtf8FromLatin1(Chars, Narrow);
        if (!Piece(Narrow)) return false;
        continue;
      }
      const auto& Units = std::get<std::u16string>(*Run.Buffer);
      Wide.append(Units, At, std::size_t(Take));
      std::u16string Held;
      // With pieces of 4 units, "abc" and a high surrogate pass "abc" and hold the surrogate; the
      // next piece then starts with it, followed by its low half.
      if (IsHighSurrogate(Wide.back())) {
        Held = Wide.back();
        Wide.pop_back();
      }
      if (!Wide.empty() && !PassWide(Wide)) return false;
      Wide = std::move(Held);
    }
  }
  return Wide.empty() || PassWide(Wide);
}

bool WriteUtf8(const std::vector<TSharedRun>& Runs, int Fd, int Stop) {
  // Without blocking, a write takes what fits and returns, so the loop gets back to poll, where
  // Stop is seen.
  fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
  WidenPipe(Fd);
  return ForEachUtf8Piece(Runs, WritePiece, [&](std::string_view Bytes) {
    while (!Bytes.empty()) {
      pollfd Ready[2] = {{Fd, POLLOUT, 0}, {Stop, POLLIN, 0}};
      if (poll(Ready, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (Ready[1].revents != 0) return false;
      if ((Ready[0].revents & POLLOUT) == 0) return false;
      // May take only part of the piece; the rest waits for the next POLLOUT. With SIGPIPE blocked
      // by the caller, a reader that has gone shows as an error here.
      const ssize_t Put = write(Fd, Bytes.data(), Bytes.size());
      if (Put < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return false;
      }
      Bytes.remove_prefix(std::size_t(Put));
    }
    return true;
  });
}

}  // namespace Bincoder

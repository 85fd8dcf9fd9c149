#include "cli/Filter.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "coding/Cp1251.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"

namespace Bincoder {

namespace {

// The digits of the stream, gathered in a room of fixed size and written in lines.
class TDigitSink {
 public:
  TDigitSink(const TWrite& Write, TDigitLines Layout, std::size_t Room)
      : Write(Write),
        Wrap(Layout.Wrap),
        LastBreak(Layout.LastBreak),
        Room(Room),
        Digits(new char[Room + TEncoder::Slack]) {}

  // Encodes Text into the room, writing the room out whenever less than a quarter of it is left.
  // Each step encodes only as many bytes as the longest code lets fit.
  void Encode(const TEncoder& Encoder, std::string_view Text) {
    const std::size_t Longest = std::max<std::size_t>(1, Encoder.LongestCode());
    while (!Text.empty()) {
      const std::size_t Fits = (Room - Used) / Longest;
      if (Fits == 0) {
        Flush();
        continue;
      }
      const std::string_view Part = Text.substr(0, Fits);
      Text.remove_prefix(Part.size());
      Used = static_cast<std::size_t>(Encoder.EncodeTo(Part, Digits.get() + Used, OneThread()) -
                                      Digits.get());
      if (Room - Used < Room / 4) Flush();
    }
  }

  // Writes Digits, coded elsewhere, behind those in the room, in one write: a call for each
  // room's worth costs the calling thread, which reads and writes for all the workers.
  void Put(std::string_view More) {
    Flush();
    Emit(More);
  }

  // Writes what is left and the last line break, unless a full last line has written it.
  void Finish() {
    Flush();
    if (Column == 0) return;
    if (Wrap == 0 ? LastBreak : Column % Wrap != 0) Write("\n");
  }

 private:
  void Flush() {
    Emit({Digits.get(), Used});
    Used = 0;
  }

  void Emit(std::string_view Done) {
    if (Done.empty()) return;
    if (Wrap == 0) {
      Column += Done.size();
      Write(Done);
      return;
    }
    Lines.clear();
    for (std::string_view Rest = Done; !Rest.empty();) {
      const std::size_t Take = std::min(Wrap - Column % Wrap, Rest.size());
      Lines.append(Rest.substr(0, Take));
      Rest.remove_prefix(Take);
      Column += Take;
      if (Column % Wrap == 0) Lines += '\n';
    }
    Write(Lines);
  }

  const TWrite& Write;
  const std::size_t Wrap;
  const bool LastBreak;
  const std::size_t Room;
  // Left uninitialised: filling it first would cost as much as the encoding.
  const std::unique_ptr<char[]> Digits;
  std::size_t Used = 0;
  // Digits written so far; only its remainder by Wrap matters once lines are broken.
  std::size_t Column = 0;
  std::string Lines;
};

// The character at a wrong position may be cut by the end of the read: reads the rest of it and
// no more, since a writer that keeps the input open would wait for the message for ever.
std::uint32_t WrongValue(const TRead& Read, std::string_view Rest, bool Bytes) {
  const auto Lead = static_cast<unsigned char>(Rest[0]);
  if (Bytes) return Lead;
  const std::size_t Length = Lead >= 0xC2 && Lead <= 0xDF   ? 2
                             : Lead >= 0xE0 && Lead <= 0xEF ? 3
                             : Lead >= 0xF0 && Lead <= 0xF4 ? 4
                                                            : 1;
  std::string Char(Rest.substr(0, Length));
  auto Continues = [&] {
    for (std::size_t Index = 1; Index < Char.size(); ++Index) {
      if ((static_cast<unsigned char>(Char[Index]) & 0xC0) != 0x80) return false;
    }
    return true;
  };
  while (Char.size() < Length && Continues()) {
    char More[4];
    const std::size_t Got = Read(More, Length - Char.size());
    if (Got == 0) break;
    Char.append(More, Got);
  }
  return WrongSymbolValueUtf8(Char);
}

constexpr std::size_t Nowhere = std::string_view::npos;

// A piece of the input on its way through the workers, and the buffers it keeps for the next.
struct TPiece {
  std::unique_ptr<char[]> In;
  std::size_t Size = 0;
  // Decoding: where its first byte is in the input, and the "1"s open in front of it.
  std::size_t Offset = 0;
  std::uint64_t Ones = 0;
  // The digits or the UTF-8 text it gives.
  std::unique_ptr<char[]> Out;
  std::size_t OutSize = 0;
  // Decoding: its symbols, and where a wrong character stopped them (Size for none). Encoding:
  // a part's code-page bytes.
  std::string Text;
  std::size_t Wrong = 0;
  std::exception_ptr Error;
  bool Coded = false;
};

// Runs pieces through Workers threads kept for the process. The calling thread reads them in
// turn into free slots (Fill; false once nothing more may be read) and writes them in order
// (Drain; false to stop), while the workers code them (Code), so that the three overlap; with
// the slots full and no piece coded yet, it codes one too.
void RunPipeline(std::vector<TPiece>& Slots, std::size_t Workers,
                 const std::function<bool(TPiece&)>& Fill, const std::function<void(TPiece&)>& Code,
                 const std::function<bool(TPiece&)>& Drain, TStreamReport& Report) {
  std::mutex Lock;
  std::condition_variable Queued, Coded;
  const std::size_t Count = Slots.size();
  std::size_t Filled = 0, Taken = 0;
  bool Finished = false;
  // Codes the next piece that no thread has taken, with Guard held around it.
  auto CodeNext = [&](std::unique_lock<std::mutex>& Guard) {
    TPiece& Piece = Slots[Taken++ % Count];
    Guard.unlock();
    try {
      Code(Piece);
    } catch (...) {
      Piece.Error = std::current_exception();
    }
    Guard.lock();
    Piece.Coded = true;
  };
  auto Serve = [&] {
    std::unique_lock Guard(Lock);
    for (;;) {
      Queued.wait(Guard, [&] { return Finished || Taken < Filled; });
      if (Finished) return;
      CodeNext(Guard);
      Coded.notify_one();
    }
  };
  auto Lead = [&] {
    std::unique_lock Guard(Lock);
    auto Stop = [&] {
      Finished = true;
      Queued.notify_all();
    };
    try {
      std::size_t Drained = 0;
      bool Ended = false;
      for (;;) {
        TPiece& Oldest = Slots[Drained % Count];
        if (Drained < Filled && Oldest.Coded) {
          Guard.unlock();
          if (Oldest.Error) std::rethrow_exception(Oldest.Error);
          const bool Go = Drain(Oldest);
          Guard.lock();
          Oldest.Coded = false;
          ++Drained;
          if (!Go) break;
        } else if (!Ended && Filled - Drained < Count) {
          TPiece& Free = Slots[Filled % Count];
          Guard.unlock();
          Ended = !Fill(Free);
          Guard.lock();
          if (Free.Size == 0) {
            Ended = true;
            continue;
          }
          ++Filled;
          ++Report.Pieces;
          Report.MostAhead = std::max(Report.MostAhead, Filled - Drained);
          Queued.notify_one();
        } else if (Drained == Filled) {
          break;
        } else if (Taken < Filled) {
          // Rather than sleep until a worker wakes, which costs more than a small piece takes.
          CodeNext(Guard);
        } else {
          Coded.wait(Guard);
        }
      }
    } catch (...) {
      if (!Guard.owns_lock()) Guard.lock();
      Stop();
      throw;
    }
    Stop();
  };
  RunPieces(Workers + 1, [&](std::size_t Index) { Index == 0 ? Lead() : Serve(); });
}

std::vector<TPiece> MakeSlots(const TStreamSizes& Sizes, std::size_t Workers, std::size_t InRoom,
                              std::size_t OutRoom) {
  std::vector<TPiece> Slots(Sizes.Queue != 0 ? Sizes.Queue : 2 * std::max<std::size_t>(1, Workers));
  for (TPiece& Piece : Slots) {
    // Left uninitialised: a page is only taken when it is written.
    Piece.In.reset(new char[InRoom]);
    if (OutRoom > 0) Piece.Out.reset(new char[OutRoom]);
  }
  return Slots;
}

bool IsContinuation(char Byte) {
  return (static_cast<unsigned char>(Byte) & 0xC0) == 0x80;
}

// Where a piece of UTF-8 read so far may end: in front of a byte that continues no sequence, so
// that no sequence that gives a byte runs past the end (none is longer than three bytes). 0 when
// the piece must grow first.
std::size_t Utf8Cut(const char* Text, std::size_t Size) {
  if (!IsContinuation(Text[Size - 1])) return Size - 1;
  if (Size >= 2 && !IsContinuation(Text[Size - 2])) return Size - 2;
  return Size;
}

// UTF-8 is converted a part at a time into bytes that stay in the nearest cache, and each part
// encoded at once: one pass over the input.
constexpr std::size_t ConvertPart = 16 * 1024;

// The rest of the input in pieces through the workers; Unfinished is what comes in front of it.
void EncodePieces(const TRead& Read, TDigitSink& Sink, bool Bytes, std::string_view Unfinished,
                  const TStreamSizes& Sizes, std::size_t Workers, TStreamReport& Report) {
  const TEncoder& Encoder = ProgramEncoder();
  const TMachine Machine = OneThread();
  const std::size_t PieceSize = std::max<std::size_t>(1, Sizes.EncodePiece);
  // What the cut keeps back, or what a converter left unfinished: two bytes at most.
  std::array<char, 4> Kept{};
  std::size_t KeptSize = std::min(Unfinished.size(), Kept.size());
  std::copy_n(Unfinished.data(), KeptSize, Kept.data());
  const std::size_t InRoom = PieceSize + Kept.size();
  std::vector<TPiece> Slots =
      MakeSlots(Sizes, Workers, InRoom, Encoder.LongestCode() * InRoom + TEncoder::Slack);
  const auto Fill = [&](TPiece& Piece) {
    std::copy_n(Kept.data(), KeptSize, Piece.In.get());
    Piece.Size = KeptSize;
    KeptSize = 0;
    for (std::size_t Want = PieceSize;;) {
      while (Piece.Size < Want) {
        const std::size_t Got = Read(Piece.In.get() + Piece.Size, InRoom - Piece.Size);
        if (Got == 0) return false;
        Piece.Size += Got;
      }
      if (Bytes) return true;
      const std::size_t Cut = Utf8Cut(Piece.In.get(), Piece.Size);
      if (Cut > 0) {
        KeptSize = Piece.Size - Cut;
        std::copy_n(Piece.In.get() + Cut, KeptSize, Kept.data());
        Piece.Size = Cut;
        return true;
      }
      Want = Piece.Size + 1;
    }
  };
  const auto Code = [&](TPiece& Piece) {
    char* At = Piece.Out.get();
    const std::string_view Text(Piece.In.get(), Piece.Size);
    if (Bytes) {
      At = Encoder.EncodeTo(Text, At, Machine);
    } else {
      TUtf8ToCp1251 Converter;
      for (std::size_t Start = 0; Start < Text.size(); Start += ConvertPart) {
        Piece.Text.clear();
        Converter.ConvertAppend(Text.substr(Start, ConvertPart), Piece.Text);
        At = Encoder.EncodeTo(Piece.Text, At, Machine);
      }
    }
    Piece.OutSize = static_cast<std::size_t>(At - Piece.Out.get());
  };
  const auto Drain = [&](TPiece& Piece) {
    Sink.Put({Piece.Out.get(), Piece.OutSize});
    return true;
  };
  RunPipeline(Slots, Workers, Fill, Code, Drain, Report);
}

// Whether Text holds a byte other than a digit and a line break.
bool HoldsOther(const char* Text, std::size_t Size) {
  std::size_t Index = 0;
#if defined(__SSE2__)
  for (; Index + 16 <= Size; Index += 16) {
    const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + Index));
    const __m128i Digit = _mm_cmpeq_epi8(_mm_or_si128(Bytes, _mm_set1_epi8(1)), _mm_set1_epi8('1'));
    const __m128i Break = _mm_or_si128(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8('\n')),
                                       _mm_cmpeq_epi8(Bytes, _mm_set1_epi8('\r')));
    if (_mm_movemask_epi8(_mm_or_si128(Digit, Break)) != 0xFFFF) return true;
  }
#endif
  for (; Index < Size; ++Index) {
    const char Byte = Text[Index];
    if (Byte != '0' && Byte != '1' && Byte != '\r' && Byte != '\n') return true;
  }
  return false;
}

// Checks and decodes Digits up to the first character that stops it, and returns its position,
// or Digits.size().
std::size_t DecodeUpTo(TDecoder& Decoder, std::string_view Digits, bool IgnoreGarbage,
                       std::string& Text, const TMachine& Machine) {
  for (std::size_t Done = 0; Done < Digits.size();) {
    const std::size_t Wrong = Done + Decoder.DecodeValid(Digits.substr(Done), Text, Machine);
    if (Wrong == Digits.size()) break;
    const char Character = Digits[Wrong];
    // Line breaks are skipped, so that encode's output pipes straight back.
    if (!IgnoreGarbage && Character != '\r' && Character != '\n') return Wrong;
    Done = Wrong + 1;
  }
  return Digits.size();
}

// The rest of the input in pieces through the workers, from Offset on with Ones open.
std::optional<TWrongSymbol> DecodePieces(const TRead& Read, const TWrite& Write, bool Bytes,
                                         bool IgnoreGarbage, std::size_t Offset, std::uint64_t Ones,
                                         const TStreamSizes& Sizes, std::size_t Workers,
                                         TStreamReport& Report) {
  const TMachine Machine = OneThread();
  const std::size_t PieceSize = std::max<std::size_t>(1, Sizes.DecodePiece);
  std::vector<TPiece> Slots =
      MakeSlots(Sizes, Workers, PieceSize, Bytes ? 0 : PieceSize * Utf8PerCp1251 + 1);
  std::vector<TDecoder> Decoders(Slots.size(), TDecoder(ProgramCodeTable()));
  // No read goes past a wrong character: a writer that keeps the input open would wait for the
  // message for ever.
  const auto Fill = [&](TPiece& Piece) {
    Piece.Size = 0;
    Piece.Offset = Offset;
    Piece.Ones = Ones;
    bool More = true;
    while (More && Piece.Size < PieceSize) {
      const std::size_t Got = Read(Piece.In.get() + Piece.Size, PieceSize - Piece.Size);
      More = Got > 0 && (IgnoreGarbage || !HoldsOther(Piece.In.get() + Piece.Size, Got));
      Piece.Size += Got;
    }
    Offset += Piece.Size;
    const std::string_view Digits(Piece.In.get(), Piece.Size);
    const std::size_t Zero = Digits.rfind('0');
    const std::string_view Open = Zero == Nowhere ? Digits : Digits.substr(Zero + 1);
    Ones = (Zero == Nowhere ? Ones : 0) +
           static_cast<std::uint64_t>(std::count(Open.begin(), Open.end(), '1'));
    return More;
  };
  const auto Code = [&](TPiece& Piece) {
    TDecoder& Decoder = Decoders[static_cast<std::size_t>(&Piece - Slots.data())];
    Decoder.SetOpenOnes(Piece.Ones);
    Piece.Text.clear();
    Piece.Wrong =
        DecodeUpTo(Decoder, {Piece.In.get(), Piece.Size}, IgnoreGarbage, Piece.Text, Machine);
    if (!Bytes) {
      Piece.OutSize =
          static_cast<std::size_t>(Utf8FromCp1251To(Piece.Text, Piece.Out.get()) - Piece.Out.get());
    }
  };
  std::optional<TWrongSymbol> Wrong;
  std::string WrongStart;
  const auto Drain = [&](TPiece& Piece) {
    const std::string_view Text =
        Bytes ? std::string_view(Piece.Text) : std::string_view(Piece.Out.get(), Piece.OutSize);
    if (!Text.empty()) Write(Text);
    if (Piece.Wrong == Piece.Size) return true;
    Wrong = TWrongSymbol{0, Piece.Offset + Piece.Wrong};
    WrongStart.assign(Piece.In.get() + Piece.Wrong, Piece.Size - Piece.Wrong);
    return false;
  };
  RunPipeline(Slots, Workers, Fill, Code, Drain, Report);
  if (Wrong) Wrong->Value = WrongValue(Read, WrongStart, Bytes);
  return Wrong;
}

// The report of the workers that start once Offset bytes of the Parallel that they wait for are
// read, Report or else Own; nullptr while the stream goes on alone.
TStreamReport* StartWorkers(const TStreamSizes& Sizes, std::size_t Offset, std::size_t Parallel,
                            TStreamReport* Report, TStreamReport& Own) {
  const std::size_t Threads = Sizes.Threads != 0 ? Sizes.Threads : MachineThreads();
  if (Threads < 2 || Offset < Parallel) return nullptr;
  TStreamReport& Used = Report != nullptr ? *Report : Own;
  Used.WorkersFrom = Offset;
  Used.Workers = Threads;
  return &Used;
}

// Ends the input at the first read that throws, and keeps the exception until the output of
// what was read before it is written, as cat and base64 write it before they report.
class TGuardedRead {
 public:
  explicit TGuardedRead(const TRead& Source)
      : Read([this, &Source](char* Buffer, std::size_t Size) -> std::size_t {
          if (Error) return 0;
          try {
            return Source(Buffer, Size);
          } catch (...) {
            Error = std::current_exception();
            return 0;
          }
        }) {}
  TGuardedRead(const TGuardedRead&) = delete;
  TGuardedRead& operator=(const TGuardedRead&) = delete;

  void RethrowAny() const {
    if (Error) std::rethrow_exception(Error);
  }

  const TRead Read;

 private:
  std::exception_ptr Error;
};

void EncodeAll(const TRead& Read, const TWrite& Write, bool Bytes, TDigitLines Lines,
               const TStreamSizes& Sizes, TStreamReport* Report) {
  const TEncoder& Encoder = ProgramEncoder();
  TDigitSink Sink(Write, Lines, std::max({Sizes.Write, Encoder.LongestCode(), std::size_t{1}}));
  TUtf8ToCp1251 Converter;
  const std::size_t ReadSize = std::max<std::size_t>(1, Sizes.Read);
  const std::unique_ptr<char[]> Buffer(new char[ReadSize]);
  std::string Converted;
  TStreamReport Own;
  for (std::size_t Offset = 0;;) {
    if (TStreamReport* Started = StartWorkers(Sizes, Offset, Sizes.Parallel, Report, Own)) {
      EncodePieces(Read, Sink, Bytes, Converter.Unfinished(), Sizes, Started->Workers, *Started);
      break;
    }
    const std::size_t Got = Read(Buffer.get(), ReadSize);
    if (Got == 0) break;
    Offset += Got;
    const std::string_view Text(Buffer.get(), Got);
    if (Bytes) {
      Sink.Encode(Encoder, Text);
    } else {
      for (std::size_t Start = 0; Start < Text.size(); Start += ConvertPart) {
        Converted.clear();
        Converter.ConvertAppend(Text.substr(Start, ConvertPart), Converted);
        Sink.Encode(Encoder, Converted);
      }
    }
  }
  Sink.Finish();
}

std::optional<TWrongSymbol> DecodeAll(const TRead& Read, const TWrite& Write, bool Bytes,
                                      bool IgnoreGarbage, const TStreamSizes& Sizes,
                                      TStreamReport* Report) {
  TDecoder Decoder(ProgramCodeTable());
  const TMachine Machine = OneThread();
  const std::size_t ReadSize = std::max<std::size_t>(1, Sizes.Read);
  const std::unique_ptr<char[]> Buffer(new char[ReadSize]);
  // A read's symbols, and their UTF-8 in room for the longest.
  std::string Text;
  const std::unique_ptr<char[]> Utf8(new char[ReadSize * Utf8PerCp1251 + 1]);
  TStreamReport Own;
  for (std::size_t Offset = 0;;) {
    if (TStreamReport* Started = StartWorkers(Sizes, Offset, Sizes.ParallelDecode, Report, Own)) {
      return DecodePieces(Read, Write, Bytes, IgnoreGarbage, Offset, Decoder.OpenOnes(), Sizes,
                          Started->Workers, *Started);
    }
    const std::size_t Got = Read(Buffer.get(), ReadSize);
    if (Got == 0) break;
    const std::string_view Digits(Buffer.get(), Got);
    const std::size_t Wrong = DecodeUpTo(Decoder, Digits, IgnoreGarbage, Text, Machine);
    if (!Text.empty()) {
      Write(Bytes ? std::string_view(Text)
                  : std::string_view(
                        Utf8.get(),
                        static_cast<std::size_t>(Utf8FromCp1251To(Text, Utf8.get()) - Utf8.get())));
      Text.clear();
    }
    if (Wrong < Got)
      return TWrongSymbol{WrongValue(Read, Digits.substr(Wrong), Bytes), Offset + Wrong};
    Offset += Got;
  }
  return std::nullopt;
}

}  // namespace

void EncodeStream(const TRead& Read, const TWrite& Write, bool Bytes, TDigitLines Lines,
                  const TStreamSizes& Sizes, TStreamReport* Report) {
  TGuardedRead Input(Read);
  EncodeAll(Input.Read, Write, Bytes, Lines, Sizes, Report);
  Input.RethrowAny();
}

std::optional<TWrongSymbol> DecodeStream(const TRead& Read, const TWrite& Write, bool Bytes,
                                         bool IgnoreGarbage, const TStreamSizes& Sizes,
                                         TStreamReport* Report) {
  TGuardedRead Input(Read);
  const std::optional<TWrongSymbol> Wrong =
      DecodeAll(Input.Read, Write, Bytes, IgnoreGarbage, Sizes, Report);
  Input.RethrowAny();
  return Wrong;
}

}  // namespace Bincoder

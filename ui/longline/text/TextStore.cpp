#include "ui/longline/text/TextStore.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "coding/LargeBuffer.h"
#include "coding/Machine.h"
#include "ui/longline/Characters.h"

namespace Bincoder {

namespace {

template <class TChar>
unsigned ValueOf(TChar Char) {
  if constexpr (sizeof(TChar) == 1) {
    return static_cast<unsigned char>(Char);
  } else {
    return static_cast<unsigned>(Char);
  }
}

// KeepSeparators leaves each U+2028 as it is.
template <class TString>
void NormaliseBreaksOf(TString& Text, bool KeepSeparators = false) {
  using TChar = typename TString::value_type;
  auto Out = Text.begin();
  for (auto In = Text.begin(); In != Text.end(); ++In) {
    const unsigned Value = ValueOf(*In);
    if (Value == '\r') {
      if (In + 1 != Text.end() && *(In + 1) == TChar('\n')) ++In;
      *Out++ = TChar('\n');
    } else if (Value > 0xFF && IsLineBreak(char16_t(Value)) &&
               !(KeepSeparators && Value == LineSeparatorChar)) {
      *Out++ = TChar('\n');
    } else {
      *Out++ = *In;
    }
  }
  Text.erase(Out, Text.end());
}

}  // namespace

std::optional<std::size_t> OnesInDigitBlock(const char* Block) {
  // Branch-free over stretches of known length, in bytes, so that the compiler makes vector code
  // of it; a stretch's ones fit in a byte.
  constexpr std::size_t Stretch = 128;
  std::uint8_t Other = 0;
  std::size_t Ones = 0;
  for (std::size_t Start = 0; Start < DigitCountBlock; Start += Stretch) {
    std::uint8_t StretchOnes = 0;
    for (std::size_t Index = Start; Index < Start + Stretch; ++Index) {
      const auto Byte = static_cast<std::uint8_t>(Block[Index]);
      Other |= std::uint8_t(Byte ^ '0') & 0xFE;
      StretchOnes += Byte & 1;
    }
    Ones += StretchOnes;
  }
  if (Other != 0) return std::nullopt;
  return Ones;
}

std::ptrdiff_t ChunkSize(const TTextChunk& Chunk) {
  return std::visit([](const auto& Text) { return std::ptrdiff_t(Text.size()); }, Chunk);
}

std::ptrdiff_t BufferSize(const TTextBuffer& Buffer) {
  if (const auto* Bits = std::get_if<TDigitBits>(&Buffer)) return std::ptrdiff_t(Bits->Size());
  if (const auto* Narrow = std::get_if<std::string>(&Buffer)) return std::ptrdiff_t(Narrow->size());
  return std::ptrdiff_t(std::get<std::u16string>(Buffer).size());
}

namespace {

// Insertions at least this long get a buffer of their own; shorter ones go to a typing buffer,
// which is started afresh once it holds this many characters.
constexpr std::ptrdiff_t OwnBuffer = 4096;
constexpr std::ptrdiff_t TypedBuffer = 1 << 16;

// A digit string that comes in whole as 8-bit characters is held as bits when it is long; any
// other text as it is.
std::shared_ptr<TTextBuffer> BufferOf(TTextChunk&& Text) {
  if (auto* Narrow = std::get_if<std::string>(&Text);
      Narrow != nullptr && std::ptrdiff_t(Narrow->size()) >= TTextStore::PackedDigits) {
    if (std::optional<TDigitBits> Bits = PackDigits(*Narrow)) {
      return std::make_shared<TTextBuffer>(std::move(*Bits));
    }
    return std::make_shared<TTextBuffer>(std::move(*Narrow));
  }
  return std::visit([](auto& Chars) { return std::make_shared<TTextBuffer>(std::move(Chars)); },
                    Text);
}

}  // namespace

TTextStore::TTextStore(TTextChunk&& Text, std::ptrdiff_t FirstSerial) : SerialsTaken(FirstSerial) {
  Pieces.reserve(4);
  Starts.reserve(4);
  if (ChunkSize(Text) == 0) return;
  Start(BufferOf(std::move(Text)));
}

TTextStore::TTextStore(TDigitBits&& Digits, std::ptrdiff_t FirstSerial)
    : SerialsTaken(FirstSerial) {
  Pieces.reserve(4);
  Starts.reserve(4);
  if (Digits.Size() == 0) return;
  Start(std::make_shared<TTextBuffer>(std::move(Digits)));
}

void TTextStore::Start(std::shared_ptr<TTextBuffer> Buffer) {
  const std::ptrdiff_t Size = BufferSize(*Buffer);
  Count(*Buffer, 0, Size, 1);
  Pieces.push_back({std::move(Buffer), 0, Size, SerialsTaken});
  Starts.push_back(0);
  SerialsTaken += Size;
  WidePieces = IsWide(Pieces.back()) ? 1 : 0;
  Length = Size;
}

void TTextStore::Count(const TTextBuffer& Buffer, std::ptrdiff_t Offset, std::ptrdiff_t Size,
                       std::ptrdiff_t Sign) {
  if (const auto* Bits = std::get_if<TDigitBits>(&Buffer)) {
    const auto Ones = std::ptrdiff_t(OnesOf(Bits->Span(std::size_t(Offset), std::size_t(Size))));
    ValueCounts['1'] += Sign * Ones;
    ValueCounts['0'] += Sign * (Size - Ones);
    return;
  }
  ForEachRunOf(Buffer, Offset, Size, [&](auto Run) { Count(Run, Sign); });
}

template <class TChar>
void TTextStore::Count(std::basic_string_view<TChar> Text, std::ptrdiff_t Sign) {
  if constexpr (sizeof(TChar) == 1) {
    // Four tables side by side keep the counting of a long text off one chain of increments.
    std::array<std::array<std::ptrdiff_t, 256>, 4> Partial{};
    std::size_t Index = 0;
    while (Index < Text.size()) {
      // A whole block of digits, as a digit string is throughout, is counted by its ones, many
      // times faster than through the tables; any other stretch goes through them.
      if (Index + DigitCountBlock <= Text.size()) {
        if (const std::optional<std::size_t> Ones = OnesInDigitBlock(Text.data() + Index)) {
          Partial[0]['1'] += std::ptrdiff_t(*Ones);
          Partial[0]['0'] += std::ptrdiff_t(DigitCountBlock - *Ones);
          Index += DigitCountBlock;
          continue;
        }
      }
      const std::size_t End = std::min(Text.size(), Index + DigitCountBlock);
      for (; Index + 4 <= End; Index += 4) {
        for (int Lane = 0; Lane < 4; ++Lane) ++Partial[Lane][ValueOf(Text[Index + Lane])];
      }
      for (; Index < End; ++Index) ++Partial[0][ValueOf(Text[Index])];
    }
    for (unsigned Value = 0; Value < 256; ++Value) {
      ValueCounts[Value] +=
          Sign * (Partial[0][Value] + Partial[1][Value] + Partial[2][Value] + Partial[3][Value]);
    }
  } else {
    for (const TChar Char : Text) {
      ValueCounts[std::min(ValueOf(Char), 256u)] += Sign;
      if (Char == LineSeparatorChar) SeparatorCount += Sign;
    }
  }
}

std::size_t TTextStore::PieceAt(std::ptrdiff_t Pos) const {
  const auto Holds = [&](std::size_t Index) {
    return Index < Pieces.size() && Starts[Index] <= Pos &&
           Pos < Starts[Index] + Pieces[Index].Length;
  };
  if (Holds(LastPiece)) return LastPiece;
  if (Holds(LastPiece + 1)) return ++LastPiece;
  LastPiece = std::size_t(std::upper_bound(Starts.begin(), Starts.end(), Pos) - Starts.begin()) - 1;
  return LastPiece;
}

char16_t TTextStore::At(std::ptrdiff_t Pos) const {
  const TPiece& Piece = Pieces[PieceAt(Pos)];
  const std::ptrdiff_t Index = Piece.Offset + Pos - Starts[LastPiece];
  if (const auto* Narrow = std::get_if<std::string>(Piece.Buffer.get())) {
    return char16_t(static_cast<unsigned char>((*Narrow)[std::size_t(Index)]));
  }
  if (const auto* Bits = std::get_if<TDigitBits>(Piece.Buffer.get())) {
    return char16_t(DigitAt(Bits->Span(), std::size_t(Index)));
  }
  return std::get<std::u16string>(*Piece.Buffer)[std::size_t(Index)];
}

void TTextStore::Reindex(std::size_t From) {
  std::ptrdiff_t Start = From == 0 ? 0 : Starts[From - 1] + Pieces[From - 1].Length;
  for (std::size_t Index = From; Index < Pieces.size(); ++Index) {
    Starts[Index] = Start;
    Start += Pieces[Index].Length;
  }
  LastPiece = 0;
}

std::size_t TTextStore::SplitAt(std::ptrdiff_t Pos) {
  if (Pos >= Length) return Pieces.size();
  const std::size_t Index = PieceAt(Pos);
  const std::ptrdiff_t Left = Pos - Starts[Index];
  if (Left == 0) return Index;
  TPiece Right = Pieces[Index];
  Right.Offset += Left;
  Right.Serial += Left;
  Right.Length -= Left;
  Pieces[Index].Length = Left;
  if (IsWide(Right)) ++WidePieces;
  Pieces.insert(Pieces.begin() + std::ptrdiff_t(Index) + 1, std::move(Right));
  Starts.insert(Starts.begin() + std::ptrdiff_t(Index) + 1, Pos);
  return Index + 1;
}

void TTextStore::Insert(std::ptrdiff_t Pos, std::u16string_view Text) {
  if (std::optional<std::string> Narrow = Narrowed(Text)) {
    InsertChunk(Pos, std::move(*Narrow));
  } else {
    InsertChunk(Pos, std::u16string(Text));
  }
}

void TTextStore::InsertChunk(std::ptrdiff_t Pos, TTextChunk&& Text) {
  const std::ptrdiff_t Size = ChunkSize(Text);
  if (Size == 0) return;
  // Everything that may fail comes first: room for the pieces (an insertion adds two at most and
  // leaves room for the two an erasure may add), then the characters' place in a buffer.
  Pieces.reserve(Pieces.size() + 4);
  Starts.reserve(Starts.size() + 4);
  const bool Wide = std::holds_alternative<std::u16string>(Text);
  TPiece New;
  if (Size >= OwnBuffer) {
    New = {BufferOf(std::move(Text)), 0, Size, SerialsTaken};
  } else {
    std::shared_ptr<TTextBuffer>& Typed = Wide ? WideTyped : NarrowTyped;
    if (!Typed || BufferSize(*Typed) + Size > TypedBuffer) {
      auto Fresh = Wide ? std::make_shared<TTextBuffer>(std::u16string())
                        : std::make_shared<TTextBuffer>(std::string());
      if (Wide) {
        std::get<std::u16string>(*Fresh).reserve(std::size_t(TypedBuffer));
      } else {
        std::get<std::string>(*Fresh).reserve(std::size_t(TypedBuffer));
      }
      Typed = std::move(Fresh);
    }
    const std::ptrdiff_t Offset = BufferSize(*Typed);
    if (Wide) {
      std::get<std::u16string>(*Typed).append(std::get<std::u16string>(Text));
    } else {
      std::get<std::string>(*Typed).append(std::get<std::string>(Text));
    }
    New = {Typed, Offset, Size, SerialsTaken};
  }
  Count(*New.Buffer, New.Offset, Size, 1);
  SerialsTaken += Size;
  // Typing on at the end of what was typed just before grows that piece.
  if (Pos > 0 && New.Offset > 0) {
    const std::size_t Before = PieceAt(Pos - 1);
    TPiece& Last = Pieces[Before];
    if (Starts[Before] + Last.Length == Pos && Last.Buffer == New.Buffer &&
        Last.Offset + Last.Length == New.Offset && Last.Serial + Last.Length == New.Serial) {
      Last.Length += Size;
      Length += Size;
      Reindex(Before + 1);
      return;
    }
  }
  const std::size_t Index = SplitAt(Pos);
  if (Wide) ++WidePieces;
  Pieces.insert(Pieces.begin() + std::ptrdiff_t(Index), std::move(New));
  Starts.insert(Starts.begin() + std::ptrdiff_t(Index), Pos);
  Length += Size;
  Reindex(Index);
}

void TTextStore::InsertDigits(std::ptrdiff_t Pos, TDigitBits&& Digits) {
  const auto Size = std::ptrdiff_t(Digits.Size());
  if (Size == 0) return;
  Pieces.reserve(Pieces.size() + 4);
  Starts.reserve(Starts.size() + 4);
  TPiece New{std::make_shared<TTextBuffer>(std::move(Digits)), 0, Size, SerialsTaken};
  Count(*New.Buffer, 0, Size, 1);
  SerialsTaken += Size;
  const std::size_t Index = SplitAt(Pos);
  Pieces.insert(Pieces.begin() + std::ptrdiff_t(Index), std::move(New));
  Starts.insert(Starts.begin() + std::ptrdiff_t(Index), Pos);
  Length += Size;
  Reindex(Index);
}

void TTextStore::InsertShared(std::ptrdiff_t Pos, const std::vector<TSharedRun>& Runs) {
  // Room first, for the runs and for what an insertion leaves an erasure.
  Pieces.reserve(Pieces.size() + Runs.size() + 4);
  Starts.reserve(Starts.size() + Runs.size() + 4);
  const std::size_t First = SplitAt(Pos);
  std::size_t Index = First;
  for (const TSharedRun& Run : Runs) {
    if (Run.Length <= 0) continue;
    TPiece Piece{std::const_pointer_cast<TTextBuffer>(Run.Buffer), Run.Offset, Run.Length,
                 Run.Serial};
    Count(*Piece.Buffer, Run.Offset, Run.Length, 1);
    if (IsWide(Piece)) ++WidePieces;
    Pieces.insert(Pieces.begin() + std::ptrdiff_t(Index), std::move(Piece));
    Starts.insert(Starts.begin() + std::ptrdiff_t(Index), Pos);
    Length += Run.Length;
    ++Index;
  }
  Reindex(First);
}

void TTextStore::Erase(std::ptrdiff_t Pos, std::ptrdiff_t Count) {
  if (Count <= 0) return;
  if (Pos == 0 && Count == Length) {
    Clear();
    return;
  }
  // Room for the two pieces that splitting off the range may add, taken before anything changes;
  // an insertion leaves that much.
  if (Pieces.capacity() < Pieces.size() + 2) {
    Pieces.reserve(Pieces.size() + 4);
    Starts.reserve(Pieces.size() + 4);
  }
  for (std::size_t Index = PieceAt(Pos), Left = std::size_t(Count); Left > 0; ++Index) {
    const TPiece& Piece = Pieces[Index];
    const std::ptrdiff_t From = std::max<std::ptrdiff_t>(0, Pos - Starts[Index]);
    const std::ptrdiff_t Take = std::min(std::ptrdiff_t(Left), Piece.Length - From);
    this->Count(*Piece.Buffer, Piece.Offset + From, Take, -1);
    Left -= std::size_t(Take);
  }
  const std::size_t First = SplitAt(Pos);
  const std::size_t Last = SplitAt(Pos + Count);
  for (std::size_t Index = First; Index < Last; ++Index) {
    if (IsWide(Pieces[Index])) --WidePieces;
  }
  Pieces.erase(Pieces.begin() + std::ptrdiff_t(First), Pieces.begin() + std::ptrdiff_t(Last));
  Starts.erase(Starts.begin() + std::ptrdiff_t(First), Starts.begin() + std::ptrdiff_t(Last));
  Length -= Count;
  Reindex(First);
}

TTextChunk TTextStore::Extract(std::ptrdiff_t Pos, std::ptrdiff_t Count) const {
  // Told by the pieces, without reading them: digits held as bits would be expanded for nothing.
  bool Narrow = true;
  for (std::size_t Index = Count > 0 ? PieceAt(Pos) : Pieces.size();
       Index < Pieces.size() && Starts[Index] < Pos + Count; ++Index) {
    Narrow = Narrow && !IsWide(Pieces[Index]);
  }
  if (!Narrow) return ExtractUtf16(Pos, Count);
  std::string Text;
  ReserveLarge(Text, std::size_t(Count));
  ForEachRun(Pos, Count, [&](auto Run) { Text.append(Run.begin(), Run.end()); });
  return Text;
}

std::u16string TTextStore::ExtractUtf16(std::ptrdiff_t Pos, std::ptrdiff_t Count) const {
  const auto Size = std::size_t(std::max<std::ptrdiff_t>(Count, 0));
  std::u16string Text;
  ReserveLarge(Text, Size);
  Text.resize(Size);
  char16_t* Out = Text.data();
  ForEachRun(Pos, Count, [&](auto Run) {
    Out = std::transform(Run.begin(), Run.end(), Out,
                         [](auto Char) { return char16_t(ValueOf(Char)); });
  });
  return Text;
}

std::vector<TSharedRun> TTextStore::Share(std::ptrdiff_t Pos, std::ptrdiff_t Count) const {
  std::vector<TSharedRun> Runs;
  for (std::size_t Index = Count > 0 ? PieceAt(Pos) : Pieces.size(); Count > 0; ++Index) {
    const TPiece& Piece = Pieces[Index];
    const std::ptrdiff_t From = Pos - Starts[Index];
    const std::ptrdiff_t Take = std::min(Count, Piece.Length - From);
    Runs.push_back({Piece.Buffer, Piece.Offset + From, Take, Piece.Serial + From});
    Pos += Take;
    Count -= Take;
  }
  return Runs;
}

void TTextStore::Clear() {
  Pieces.clear();
  Starts.clear();
  NarrowTyped.reset();
  WideTyped.reset();
  Length = 0;
  // The order of coming in goes on: characters that an undo gives back keep their places in it.
  WidePieces = 0;
  LastPiece = 0;
  ValueCounts.fill(0);
  SeparatorCount = 0;
}

std::optional<std::vector<TDigitRun>> TTextStore::DigitRuns() const {
  if (!IsNarrow()) return std::nullopt;
  std::vector<TDigitRun> Runs;
  Runs.reserve(Pieces.size());
  for (const TPiece& Piece : Pieces) {
    if (const auto* Bits = std::get_if<TDigitBits>(Piece.Buffer.get())) {
      Runs.emplace_back(Bits->Span(std::size_t(Piece.Offset), std::size_t(Piece.Length)));
    } else {
      const std::string& Chars = std::get<std::string>(*Piece.Buffer);
      Runs.emplace_back(
          std::string_view(Chars).substr(std::size_t(Piece.Offset), std::size_t(Piece.Length)));
    }
  }
  return Runs;
}

TTextChunk TTextStore::Take() {
  TTextChunk Text;
  if (Pieces.size() == 1 && Pieces[0].Offset == 0 &&
      Pieces[0].Length == BufferSize(*Pieces[0].Buffer) && Pieces[0].Buffer.use_count() == 1 &&
      !std::holds_alternative<TDigitBits>(*Pieces[0].Buffer)) {
    if (auto* Narrow = std::get_if<std::string>(Pieces[0].Buffer.get())) {
      Text = std::move(*Narrow);
    } else {
      Text = std::move(std::get<std::u16string>(*Pieces[0].Buffer));
    }
  } else if (Length > 0) {
    Text = Extract(0, Length);
  }
  Clear();
  return Text;
}

void NormaliseBreaks(std::string& Text) {
  if (Text.find('\r') == std::string::npos) return;
  NormaliseBreaksOf(Text);
}

void NormaliseBreaks(std::u16string& Text) {
  NormaliseBreaksOf(Text);
}

TTextChunk PlainChunk(std::string Latin1) {
  NormaliseBreaks(Latin1);
  return Latin1;
}

TTextChunk PlainChunk(std::u16string Utf16) {
  NormaliseBreaks(Utf16);
  return NarrowIfPossible(std::move(Utf16));
}

TTextChunk PastedChunk(std::u16string Utf16) {
  NormaliseBreaksOf(Utf16, true);
  return NarrowIfPossible(std::move(Utf16));
}

bool FitsLatin1(std::u16string_view Text) {
  return std::all_of(Text.begin(), Text.end(), [](char16_t Char) { return Char < 256; });
}

namespace {

// The first place from Pos on in front of an ASCII byte, which ends any sequence before it and
// begins none: the text on each side of it decodes apart to the whole's decoding.
std::size_t AsciiCut(std::string_view Utf8, std::size_t Pos, std::size_t Until) {
  while (Pos < Until && static_cast<unsigned char>(Utf8[Pos]) >= 0x80) ++Pos;
  return Pos;
}

// Bytes decoded at once: the decoding stays in the nearest caches.
constexpr std::size_t Stretch = std::size_t(1) << 15;

// Well-formed UTF-8 of one to three bytes a character, decoded into Out, which has room for one
// character a byte; nothing at any other byte, whose stretch Qt's decoder takes. Qt's decoding of
// the common case is a few nanoseconds a character, several times this.
std::optional<std::size_t> DecodeCommon(std::string_view Utf8, char16_t* Out) {
  const auto* In = reinterpret_cast<const unsigned char*>(Utf8.data());
  const auto* const End = In + Utf8.size();
  char16_t* const Begin = Out;
  const auto Continues = [](unsigned char Byte) { return (Byte & 0xC0) == 0x80; };
  while (In < End) {
    const unsigned char Lead = *In;
    if (Lead < 0x80) {
      *Out++ = Lead;
      ++In;
    } else if (Lead >= 0xC2 && Lead <= 0xDF && End - In >= 2 && Continues(In[1])) {
      *Out++ = char16_t(((Lead & 0x1F) << 6) | (In[1] & 0x3F));
      In += 2;
    } else if (Lead >= 0xE0 && Lead <= 0xEF && End - In >= 3 && Continues(In[1]) &&
               Continues(In[2])) {
      const auto Char = char16_t(((Lead & 0x0F) << 12) | ((In[1] & 0x3F) << 6) | (In[2] & 0x3F));
      // Overlong forms and surrogates are left to Qt, whatever it makes of them.
      if (Char < 0x800 || (Char >= 0xD800 && Char <= 0xDFFF)) {
        return std::nullopt;
      }
      *Out++ = Char;
      In += 3;
    } else {
      return std::nullopt;
    }
  }
  return std::size_t(Out - Begin);
}

// Calls Take with the decoding of each stretch of Utf8 in turn, as QString::fromUtf8 gives it.
// Stateless, so that a sequence cut at the text's end is a U+FFFD too, not kept for more bytes.
template <class TTake>
void DecodeInStretches(std::string_view Utf8, TTake Take) {
  QStringDecoder Decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  std::u16string Room;
  for (std::size_t From = 0; From < Utf8.size();) {
    const std::size_t To = AsciiCut(Utf8, std::min(Utf8.size(), From + Stretch), Utf8.size());
    const std::string_view Part = Utf8.substr(From, To - From);
    const QByteArrayView Bytes(Part.data(), qsizetype(Part.size()));
    Room.resize(
        std::max({Room.size(), Part.size(), std::size_t(Decoder.requiredSpace(Bytes.size()))}));
    std::optional<std::size_t> Count = DecodeCommon(Part, Room.data());
    if (!Count) {
      auto* const Begin = reinterpret_cast<QChar*>(Room.data());
      Count = std::size_t(Decoder.appendToBuffer(Begin, Bytes) - Begin);
    }
    Take(std::u16string_view(Room.data(), *Count));
    From = To;
  }
}

}  // namespace

std::u16string Utf16OfUtf8(std::string_view Utf8, std::size_t Pieces) {
  // A byte order mark where the text begins is dropped, as QString::fromUtf8 drops it; one
  // further on is a character, at the start of a stretch too.
  if (Utf8.substr(0, 3) == "\xEF\xBB\xBF") Utf8.remove_prefix(3);
  std::vector<std::size_t> Cuts{0};
  for (std::size_t Piece = 1; Piece < Pieces; ++Piece) {
    const std::size_t Nominal = std::max(Cuts.back(), Utf8.size() / Pieces * Piece);
    const std::size_t Until = std::min(Utf8.size(), Nominal + Stretch);
    const std::size_t Cut = AsciiCut(Utf8, Nominal, Until);
    if (Cut > Cuts.back() && Cut < Until) Cuts.push_back(Cut);
  }
  Cuts.push_back(Utf8.size());
  const auto PieceOf = [&](std::size_t Piece) {
    return Utf8.substr(Cuts[Piece], Cuts[Piece + 1] - Cuts[Piece]);
  };
  // Decoded twice, to count and to write: a room of the text's exact size, which the store keeps,
  // costs less than fresh pages for a copy of it; on every core, the decoding is cheap.
  std::vector<std::size_t> Offsets(Cuts.size(), 0);
  RunPieces(Cuts.size() - 1, [&](std::size_t Piece) {
    DecodeInStretches(PieceOf(Piece),
                      [&](std::u16string_view Part) { Offsets[Piece + 1] += Part.size(); });
  });
  for (std::size_t Piece = 1; Piece < Offsets.size(); ++Piece) Offsets[Piece] += Offsets[Piece - 1];
  std::u16string Text;
  ReserveLarge(Text, Offsets.back());
  Text.resize(Offsets.back());
  RunPieces(Cuts.size() - 1, [&](std::size_t Piece) {
    char16_t* Out = Text.data() + Offsets[Piece];
    DecodeInStretches(PieceOf(Piece), [&](std::u16string_view Part) {
      Out = std::copy(Part.begin(), Part.end(), Out);
    });
  });
  return Text;
}

std::u16string Utf16OfUtf8(std::string_view Utf8) {
  // Decoding is a few hundred megabytes a second on one core: a long text's goes on every core.
  return Utf16OfUtf8(Utf8, Utf8.size() >= LargeBuffer ? MachineThreads() : 1);
}

std::optional<std::string> Narrowed(std::u16string_view Text) {
  if (!FitsLatin1(Text)) return std::nullopt;
  std::string Narrow;
  ReserveLarge(Narrow, Text.size());
  Narrow.resize(Text.size());
  std::transform(Text.begin(), Text.end(), Narrow.begin(),
                 [](char16_t Char) { return static_cast<char>(Char); });
  return Narrow;
}

TTextChunk NarrowIfPossible(std::u16string Text) {
  if (std::optional<std::string> Narrow = Narrowed(Text)) return std::move(*Narrow);
  return Text;
}

}  // namespace Bincoder

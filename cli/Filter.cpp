#include "cli/Filter.h"

#include <algorithm>
#include <memory>
#include <string>

#include "coding/Cp1251.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"

namespace Bincoder {

namespace {

// The digits of the stream, gathered in a room of fixed size and written in lines.
class TDigitSink {
 public:
  TDigitSink(const TWrite& Write, std::size_t Wrap, std::size_t Room)
      : Write(Write), Wrap(Wrap), Room(Room), Digits(new char[Room + TEncoder::Slack]) {}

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

  // Writes what is left and the last line break, unless a full last line has written it.
  void Finish() {
    Flush();
    if (Wrap == 0 || Column == 0 || Column % Wrap != 0) Write("\n");
  }

 private:
  void Flush() {
    const std::string_view Done(Digits.get(), Used);
    Used = 0;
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

}  // namespace

void EncodeStream(const TRead& Read, const TWrite& Write, bool Bytes, std::size_t Wrap,
                  const TStreamSizes& Sizes) {
  const TEncoder& Encoder = ProgramEncoder();
  TDigitSink Sink(Write, Wrap, std::max({Sizes.Write, Encoder.LongestCode(), std::size_t{1}}));
  TUtf8ToCp1251 Converter;
  const std::size_t ReadSize = std::max<std::size_t>(1, Sizes.Read);
  const std::unique_ptr<char[]> Buffer(new char[ReadSize]);
  std::string Converted;
  while (const std::size_t Got = Read(Buffer.get(), ReadSize)) {
    const std::string_view Text(Buffer.get(), Got);
    if (Bytes) {
      Sink.Encode(Encoder, Text);
    } else {
      Converted.clear();
      Converter.ConvertAppend(Text, Converted);
      Sink.Encode(Encoder, Converted);
    }
  }
  Sink.Finish();
}

std::optional<TWrongSymbol> DecodeStream(const TRead& Read, const TWrite& Write, bool Bytes,
                                         bool IgnoreGarbage, const TStreamSizes& Sizes) {
  TDecoder Decoder(ProgramCodeTable());
  const TMachine Machine = OneThread();
  const std::size_t ReadSize = std::max<std::size_t>(1, Sizes.Read);
  const std::unique_ptr<char[]> Buffer(new char[ReadSize]);
  // A read's symbols, and their UTF-8 in room for the longest.
  std::string Text;
  const std::unique_ptr<char[]> Utf8(new char[ReadSize * Utf8PerCp1251 + 1]);
  std::size_t Offset = 0;
  auto Flush = [&] {
    if (Text.empty()) return;
    if (Bytes) {
      Write(Text);
    } else {
      Write(
          {Utf8.get(), static_cast<std::size_t>(Utf8FromCp1251To(Text, Utf8.get()) - Utf8.get())});
    }
    Text.clear();
  };
  while (const std::size_t Got = Read(Buffer.get(), ReadSize)) {
    std::string_view Digits(Buffer.get(), Got);
    while (!Digits.empty()) {
      // Checked and decoded in one pass, up to the first character other than a digit.
      const std::size_t Wrong = Decoder.DecodeValid(Digits, Text, Machine);
      if (Wrong == Digits.size()) break;
      const char Character = Digits[Wrong];
      // Line breaks are skipped, so that encode's output pipes straight back.
      if (IgnoreGarbage || Character == '\r' || Character == '\n') {
        Digits.remove_prefix(Wrong + 1);
        continue;
      }
      Flush();
      const std::size_t Position =
          Offset + static_cast<std::size_t>(Digits.data() - Buffer.get()) + Wrong;
      return TWrongSymbol{WrongValue(Read, Digits.substr(Wrong), Bytes), Position};
    }
    Flush();
    Offset += Got;
  }
  return std::nullopt;
}

}  // namespace Bincoder

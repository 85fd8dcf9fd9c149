// The digit check and the decoder: the first wrong character is the one a plain scan finds, with
// every vector width; the fast decoder gives what the node walk gives, in pieces on several
// threads too; and a stream cut anywhere gives the one-shot text.

#include <fuzzer/FuzzedDataProvider.h>

#include <optional>
#include <string>
#include <vector>

#include "codetable/CodeTable.h"
#include "coding/Decoder.h"
#include "coding/Machine.h"
#include "fuzz/Check.h"

namespace {

using namespace Bincoder;
using Fuzzing::Require;

template <typename TChar>
std::optional<std::size_t> PlainScan(std::basic_string_view<TChar> Text) {
  for (std::size_t Position = 0; Position < Text.size(); ++Position) {
    if (Text[Position] != TChar('0') && Text[Position] != TChar('1')) return Position;
  }
  return std::nullopt;
}

// Mostly digits, so that long runs cross the check's blocks; a byte from 0xF8 up stays itself.
std::string AsDigits(std::string Text) {
  for (char& Character : Text) {
    const auto Byte = static_cast<unsigned char>(Character);
    if (Byte < 0xF8) Character = static_cast<char>('0' + (Byte & 1));
  }
  return Text;
}

// The two bytes 0xFE and 0xFF widen to characters whose low byte is a digit's.
std::u16string Widen(std::string_view Text) {
  std::u16string Wide;
  for (char Character : Text) {
    const auto Byte = static_cast<unsigned char>(Character);
    Wide += Byte == 0xFE ? u'\u0130' : Byte == 0xFF ? u'\u0131' : static_cast<char16_t>(Byte);
  }
  return Wide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  FuzzedDataProvider Provider(Data, Size);
  const auto Seed = Provider.ConsumeIntegral<std::uint32_t>();
  std::string Text = Provider.ConsumeRemainingBytesAsString();
  if (Seed & 1) Text = AsDigits(std::move(Text));

  const auto Wrong = PlainScan<char>(Text);
  const TCodeTable& Table = ProgramCodeTable();
  const std::string Valid = DecodeDigitsLiteral(Table, Text.substr(0, Wrong.value_or(Text.size())));
  // Threads cost more than the decoding of a short text, so each input tries one piece count,
  // with one width.
  const std::vector<TVectorWidth>& Widths = SupportedWidths();
  for (TVectorWidth Width : Widths) {
    Require(FindWrongDigit(std::string_view(Text), Width) == Wrong,
            "8-bit check finds the first wrong");
    TMachine Machine = OneThread(Width);
    if (Width == Widths[(Seed >> 1) % Widths.size()]) {
      Machine.Threads = 2 + (Seed >> 2) % 4;
      Machine.ParallelDigits = 1;
    }
    TDecoder Decoder(Table);
    std::string Checked;
    Require(Decoder.DecodeValid(Text, Checked, Machine) == Wrong.value_or(Text.size()) &&
                Checked == Valid,
            "check and decode stop at the first wrong, with the text in front of it");
    std::string Kept = "kept";
    Require(CheckAndDecode(Table, Text, Kept, Machine) == Wrong &&
                (Wrong ? Kept == "kept" : Kept == "kept" + Valid),
            "check and decode keep the text at a wrong character");
  }
  const std::u16string Wide = Widen(Text);
  Require(FindWrongDigit(std::u16string_view(Wide)) == PlainScan<char16_t>(Wide),
          "16-bit check finds the first wrong");

  const std::string_view Digits = std::string_view(Text).substr(0, Wrong.value_or(Text.size()));
  const std::string Decoded = DecodeDigits(Table, Digits);
  Require(Decoded == DecodeDigitsLiteral(Table, Digits), "fast decoder equals the node walk");

  TDecoder Stream(Table);
  std::string Streamed;
  std::size_t Start = 0;
  for (std::size_t End : Fuzzing::CutPoints(Digits.size(), Seed >> 1)) {
    Stream.DecodeAppend(Digits.substr(Start, End - Start), Streamed);
    Start = End;
  }
  Require(Streamed == Decoded, "decoding in pieces equals decoding at once");

  // After a reset the decoder starts at the root again.
  Stream.Reset();
  std::string Again;
  Stream.DecodeAppend(Digits, Again);
  Require(Again == Decoded, "reset decoder starts afresh");
  return 0;
}

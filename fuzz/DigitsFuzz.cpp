// The digit check and the decoder: the first wrong character is the one a plain scan finds, the
// fast decoder gives what the node walk gives, and a stream cut anywhere gives the one-shot text.

#include <fuzzer/FuzzedDataProvider.h>

#include <optional>
#include <string>

#include "codetable/CodeTable.h"
#include "coding/Decoder.h"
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
  Require(FindWrongDigit(std::string_view(Text)) == Wrong, "8-bit check finds the first wrong");
  const std::u16string Wide = Widen(Text);
  Require(FindWrongDigit(std::u16string_view(Wide)) == PlainScan<char16_t>(Wide),
          "16-bit check finds the first wrong");

  const std::string_view Digits = std::string_view(Text).substr(0, Wrong.value_or(Text.size()));
  const TCodeTable& Table = ProgramCodeTable();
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

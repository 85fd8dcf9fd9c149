// The encoder: the code table gives what the tree search gives, with every vector width and in
// pieces on several threads, and decoding the digits brings back the text without the symbols
// that have no code ("*" among them).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "codetable/CodeTable.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"
#include "coding/Machine.h"
#include "fuzz/Check.h"

namespace {

using namespace Bincoder;
using Fuzzing::Require;

std::string WithoutUncoded(const TCodeTable& Table, std::string_view Text) {
  std::string Kept;
  for (char Byte : Text) {
    const auto Symbol = static_cast<std::uint8_t>(Byte);
    if (Table.SymbolCounts()[Symbol] > 0 && Symbol != InnerMark) Kept += Byte;
  }
  return Kept;
}

// The tree search's code of each byte, searched once: a search per byte of every input would
// take most of the time.
const std::array<std::string, 256>& SearchedCodes() {
  static const std::array<std::string, 256> Codes = [] {
    std::array<std::string, 256> Found;
    for (std::size_t Byte = 0; Byte < Found.size(); ++Byte) {
      Found[Byte] = FindCode(ProgramCodeTable(), static_cast<std::uint8_t>(Byte));
    }
    return Found;
  }();
  return Codes;
}

std::string SearchedDigits(std::string_view Text) {
  std::string Digits;
  for (char Byte : Text) Digits += SearchedCodes()[static_cast<std::uint8_t>(Byte)];
  return Digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Text = Fuzzing::AsText(Data, Size);
  const TCodeTable& Table = ProgramCodeTable();
  const TEncoder& Encoder = ProgramEncoder();

  const std::string Digits = EncodeText(Encoder, Text);
  const std::string Searched = SearchedDigits(Text);
  Require(Digits == Searched, "code table equals the tree search");
  if (Text.size() <= 16) {
    Require(EncodeTextLiteral(Table, Text) == Searched, "the literal walk searches each byte");
  }
  Require(Encoder.EncodedLength(Text) == Digits.size(), "length foretold");
  Require(!FindWrongDigit(std::string_view(Digits)), "only digits");
  Require(DecodeDigits(Table, Digits) == WithoutUncoded(Table, Text), "round trip");

  // Into a buffer with just the room that EncodeTo asks for, so that the sanitizer sees an
  // overrun: one thread, and pieces whose ends the next piece's digits follow.
  const std::size_t Room = Digits.size() + TEncoder::Slack;
  const std::unique_ptr<char[]> Buffer(new char[Room]);
  // Threads cost more than the encoding of a short text, so each input tries one piece count.
  const std::vector<TVectorWidth>& Widths = SupportedWidths();
  for (TVectorWidth Width : Widths) {
    TMachine Machine = OneThread(Width);
    if (Width == Widths[Size / 3 % Widths.size()]) {
      Machine.Threads = 2 + Size % 3;
      Machine.ParallelText = 1;
    }
    const char* End = Encoder.EncodeTo(Text, Buffer.get(), Machine);
    Require(End == Buffer.get() + Digits.size() &&
                std::string_view(Buffer.get(), Digits.size()) == Digits,
            "encoding into a buffer");
  }

  // Appending keeps what the string held before.
  std::string Appended = "x";
  Encoder.EncodeAppend(Text, Appended);
  Require(Appended.size() == Digits.size() + 1 && Appended[0] == 'x' &&
              std::string_view(Appended).substr(1) == Digits,
          "append keeps the front");
  return 0;
}

// The encoder: the code table gives what the tree search gives, with every vector width and in
// pieces on several threads, and decoding the digits brings back the text without the symbols
// that have no code ("*" among them).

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Text = Fuzzing::AsText(Data, Size);
  const TCodeTable& Table = ProgramCodeTable();
  const TEncoder& Encoder = ProgramEncoder();

  const std::string Digits = EncodeText(Encoder, Text);
  Require(Digits == EncodeTextLiteral(Table, Text), "code table equals the tree search");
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

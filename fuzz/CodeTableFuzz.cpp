// A code table built from any weighting text: the build ends, the ranking follows the counts, each
// rank gets its code, and encoding and decoding through the table end and round-trip what its
// codes carry; the fast coders give what the tree walks give.

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "codetable/CodeTable.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"
#include "fuzz/Check.h"

namespace {

using namespace Bincoder;
using Fuzzing::Require;

// Least frequent first; among equal counts the higher byte first.
std::vector<std::uint8_t> ExpectedRanking(const std::array<std::int32_t, 256>& Counts) {
  std::vector<std::uint8_t> Symbols;
  for (std::size_t Byte = 0; Byte < Counts.size(); ++Byte) {
    if (Counts[Byte] > 0) Symbols.push_back(static_cast<std::uint8_t>(Byte));
  }
  std::sort(Symbols.begin(), Symbols.end(), [&](std::uint8_t A, std::uint8_t B) {
    return Counts[A] != Counts[B] ? Counts[A] < Counts[B] : A > B;
  });
  return Symbols;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  FuzzedDataProvider Provider(Data, Size);
  const auto Seed = Provider.ConsumeIntegral<std::uint32_t>();
  const std::string Weights = Provider.ConsumeRandomLengthString();
  const std::string Text = Provider.ConsumeRemainingBytesAsString();

  const TCodeTable Table(
      std::span(reinterpret_cast<const std::uint8_t*>(Weights.data()), Weights.size()));
  std::array<std::int32_t, 256> Counts{};
  for (char Byte : Weights) ++Counts[static_cast<std::uint8_t>(Byte)];
  Require(Table.SymbolCounts() == Counts, "counts");
  Require(Table.MaxCount() == *std::max_element(Counts.begin(), Counts.end()), "maximum");
  const std::vector<std::uint8_t> Ranking = ExpectedRanking(Counts);
  Require(Table.RankedSymbols() == Ranking, "ranking");
  const auto SymbolCount = static_cast<std::int32_t>(Ranking.size());
  Require(Table.SymbolCount() == SymbolCount, "symbol count");
  Require(Table.RankingIsEmpty() == Weights.empty(), "empty ranking");
  Require((Table.CodeTree() == nullptr) == Weights.empty(), "a tree unless empty");

  // Rank r gets r "1"s and a "0", the last rank only "1"s; "*" and a lone symbol get nothing.
  // The encoder's codes are the tree search's, one per byte value, and the searches are the dear
  // part of an execution: the search itself is run again on the first bytes of the text alone.
  const TEncoder Encoder(Table);
  for (std::int32_t Rank = 0; Rank < SymbolCount; ++Rank) {
    const std::uint8_t Symbol = Ranking[static_cast<std::size_t>(SymbolCount - 1 - Rank)];
    std::string Code;
    if (SymbolCount > 1 && Symbol != InnerMark) {
      Code.assign(static_cast<std::size_t>(Rank), '1');
      if (Rank < SymbolCount - 1) Code += '0';
    }
    Require(Encoder.Code(Symbol) == Code, "encoder's code of a rank");
  }
  const std::string_view Head = std::string_view(Text).substr(0, 16);
  for (char Byte : Head) {
    const auto Symbol = static_cast<std::uint8_t>(Byte);
    Require(FindCode(Table, Symbol) == Encoder.Code(Symbol), "code of a rank");
  }
  Require(EncodeTextLiteral(Table, Head) == EncodeText(Encoder, Head), "search per byte");

  // Rooms kept between executions: a fresh room as large as the digits of a long text costs
  // more than the rest of an execution. Past the room asked for, the buffer is made unreadable.
  static std::string Digits;
  static std::string Searched;
  static std::vector<char> Buffer;
  Digits.clear();
  Encoder.EncodeAppend(Text, Digits);
  Searched.clear();
  for (char Byte : Text) Searched += Encoder.Code(static_cast<std::uint8_t>(Byte));
  Require(Digits == Searched, "code table equals the tree search");
  const std::size_t Room = Digits.size() + TEncoder::Slack;
  if (Buffer.size() < Room) Buffer.resize(Room);
  ASAN_POISON_MEMORY_REGION(Buffer.data() + Room, Buffer.size() - Room);
  const char* End = Encoder.EncodeTo(Text, Buffer.data());
  ASAN_UNPOISON_MEMORY_REGION(Buffer.data() + Room, Buffer.size() - Room);
  Require(End == Buffer.data() + Digits.size() &&
              std::string_view(Buffer.data(), Digits.size()) == Digits,
          "encoding into a buffer of just the room asked for");
  std::size_t Longest = 0;
  for (int Symbol = 0; Symbol < 256; ++Symbol)
    Longest = std::max(Longest, Encoder.Code(static_cast<std::uint8_t>(Symbol)).size());
  Require(Encoder.LongestCode() == Longest, "longest code");
  std::string Carried;
  for (char Byte : Text) {
    if (!Encoder.Code(static_cast<std::uint8_t>(Byte)).empty()) Carried += Byte;
  }
  Require(DecodeDigits(Table, Digits) == Carried, "round trip");

  // Any digits decode as the node walk decodes them, in one piece or many.
  std::string Arbitrary = Text;
  for (char& Byte : Arbitrary) Byte = static_cast<char>('0' + (Byte & 1));
  const std::string Decoded = DecodeDigits(Table, Arbitrary);
  Require(Decoded == DecodeDigitsLiteral(Table, Arbitrary), "fast decoder equals the node walk");
  TDecoder Stream(Table);
  std::string Streamed;
  std::size_t Start = 0;
  for (std::size_t End : Fuzzing::CutPoints(Arbitrary.size(), Seed)) {
    Stream.DecodeAppend(std::string_view(Arbitrary).substr(Start, End - Start), Streamed);
    Start = End;
  }
  Require(Streamed == Decoded, "decoding in pieces equals decoding at once");
  return 0;
}

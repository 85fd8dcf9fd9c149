#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "cli/Filter.h"
#include "coding/Encoder.h"
#include "tests/StreamReference.h"

namespace Bincoder {
namespace {

using Testing::TWhole;

// The symbol with the longest code, and a text of Count of them as Windows-1251 bytes.
char LongestSymbol() {
  const TEncoder& Encoder = ProgramEncoder();
  int Best = 0;
  for (int Symbol = 0; Symbol < 256; ++Symbol) {
    if (Encoder.Code(static_cast<std::uint8_t>(Symbol)).size() >
        Encoder.Code(static_cast<std::uint8_t>(Best)).size()) {
      Best = Symbol;
    }
  }
  return static_cast<char>(Best);
}

std::string Repeat(std::string_view Piece, std::size_t Count) {
  std::string Text;
  for (std::size_t Index = 0; Index < Count; ++Index) Text += Piece;
  return Text;
}

struct TStreamCase {
  const char* Name;
  bool Decode;
  bool Bytes;
  std::string (*Input)();
  // The sizes that the reads give in turn, again from the first after the last; each read gives
  // no more than it is asked.
  std::vector<std::size_t> Reads;
  TStreamSizes Sizes = {};
  TDigitLines Lines = {};
  bool IgnoreGarbage = false;
};

// A few thousand letters of every kind: ASCII, А to я, Ё and ё, two-byte and three-byte characters
// beyond them, characters the code page lacks, and malformed bytes.
std::string Mixed() {
  return Repeat("Съешь же ещё этих мягких французских булок — «да» Ё№ 😀 漢 \xC0\x80 \xE2\x28 ab\n",
                60);
}

const TStreamCase StreamCases[] = {
    {"EmptyEncode", false, false, [] { return std::string(); }, {1}},
    {"EmptyDecode", true, false, [] { return std::string(); }, {1}},
    {"Utf8ByteByByte", false, false, Mixed, {1}},
    {"Utf8InUnevenReads", false, false, Mixed, {7, 1, 2, 31, 16, 17, 18, 3}},
    {"Utf8InLargeReads", false, false, Mixed, {100000}, {.Read = 4096, .Write = 4096}},
    // A read of 64 KiB converted and encoded in parts that cut sequences.
    {"Utf8InPartsOfARead", false, false, [] { return Repeat(Mixed(), 12); }, {100000}},
    {"BytesInUnevenReads", false, true, Mixed, {5, 64, 1, 129}},
    {"WrappedAcrossFlushes", false, false, Mixed, {13, 1000}, {.Read = 100, .Write = 300}, 7},
    {"WrappedFullLastLine", false, true, [] { return Repeat("\xC5", 12); }, {5}, {}, 4},
    {"OneLineWithoutALastBreak", false, false, Mixed, {13}, {}, TDigitLines(0, false)},
    // Blanks, line breaks and Latin capitals have no code.
    {"NoDigitsNoLine", false, false, [] { return std::string(" \n ABC\r\n"); }, {3}, {}, 4},
    // A read that ends next to a lead byte whose sequence is broken or malformed: the byte after
    // it is read afresh, not held back with it. The bytes around have codes (a blank has none).
    {"CutAfterABrokenThreeByteLead",
     false,
     false,
     [] { return std::string("ab\xE2,\x80xy"); },
     {4, 1}},
    {"CutAfterABrokenTwoByteLead", false, false, [] { return std::string("a\xD0,b"); }, {2}},
    {"CutBetweenLeadAndLead", false, false, [] { return std::string("a\xD0\xD0\x90z"); }, {2}},
    {"CutAfterAMalformedLead",
     false,
     false,
     [] { return std::string("a\xC1\x80\xE0\x80\x80\xF0\x90\x80\x80z"); },
     {2, 1}},
    // "№", three bytes, one read each.
    {"ThreeByteCharacterOverThreeReads",
     false,
     false,
     [] { return std::string("a\xE2\x84\x96z"); },
     {2, 1, 1}},
    // The digits fill the room exactly, four of the longest codes (116 digits), and one symbol
    // more would overrun it.
    {"RoomFilledExactly",
     false,
     true,
     [] { return std::string(40, LongestSymbol()); },
     {40},
     {.Read = 64, .Write = 4 * 116}},
    {"CyrillicInVectorWindows",
     false,
     false,
     [] { return Repeat("абвгдежзийклмнопрстуфхцчшщъыьэюя АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", 50); },
     {1000, 33}},
    {"CodesAcrossReads",
     true,
     false,
     [] { return EncodeText(ProgramEncoder(), Mixed()); },
     {3, 64, 1}},
    {"DecodeToBytes", true, true, [] { return EncodeText(ProgramEncoder(), Mixed()); }, {1000}},
    {"LineBreaksAtReadEdges", true, false, [] { return std::string("0\r\n1\n10\r\n0"); }, {1, 2}},
    {"WrongAfterSomeReads", true, false, [] { return std::string(300, '0') + "x000"; }, {64}},
    {"WrongUtf8CutByTheRead",
     true,
     false,
     [] {
       return std::string(
           "0100\xE6\xBC\xA2"
           "0");
     },
     {5}},
    {"WrongUtf8CutAndBroken",
     true,
     false,
     [] {
       return std::string(
           "0\xE6"
           "A0");
     },
     {2}},
    {"WrongByte", true, true, [] { return std::string("01\xE6\xBC"); }, {3}},
    {"GarbageIgnored",
     true,
     false,
     [] { return std::string("0x1\xE6\xBC\xA2 10\n"); },
     {2},
     {},
     0,
     true},
    // Through the workers from the start, in pieces of a few bytes.
    {"PieceEndsInsideAThreeByteCharacter",
     false,
     false,
     [] { return Repeat("abcdefg\xE2\x84\x96", 20); },
     {100},
     {.Parallel = 0, .EncodePiece = 9, .Threads = 2}},
    {"PieceEndsAfterATwoByteLead",
     false,
     false,
     [] { return Repeat("abcdefgh\xD0\x90", 20); },
     {100},
     {.Parallel = 0, .EncodePiece = 9, .Threads = 2}},
    {"PieceEndsNextToMalformedLeads",
     false,
     false,
     [] { return Repeat("abcdefg\xC1\x80\xE2\x28\xE0\x80\xD0", 20); },
     {3, 100},
     {.Parallel = 0, .EncodePiece = 9, .Threads = 2}},
    {"PiecesOfOneByte",
     false,
     false,
     Mixed,
     {5, 1},
     {.Parallel = 0, .EncodePiece = 1, .Threads = 2}},
    {"OneSlot",
     false,
     false,
     Mixed,
     {64},
     {.Parallel = 0, .EncodePiece = 50, .Queue = 1, .Threads = 2}},
    // Every piece's digits fill the room twice exactly, eight of the longest codes.
    {"PieceFillsTheRoomExactly",
     false,
     true,
     [] { return std::string(40, LongestSymbol()); },
     {40},
     {.Read = 64, .Write = 4 * 116, .Parallel = 0, .EncodePiece = 8, .Threads = 2}},
    {"WrapAcrossPieces",
     false,
     false,
     Mixed,
     {13, 1000},
     {.Read = 100, .Write = 300, .Parallel = 0, .EncodePiece = 5, .Threads = 3},
     7},
    // Runs of "1"s longer than the spine (116), cut into pieces that hold no "0".
    {"OnesAcrossPiecesWithoutAZero",
     true,
     false,
     [] { return std::string(300, '1') + "0" + Repeat("1\n1\r\n", 70) + "0110"; },
     {6},
     {.ParallelDecode = 0, .DecodePiece = 8, .Threads = 2}},
    {"LineBreaksInLongBlocks",
     true,
     false,
     [] {
       const std::string Digits = EncodeText(ProgramEncoder(), Mixed());
       std::string Lines;
       for (std::size_t At = 0; At < Digits.size(); At += 40)
         Lines += Digits.substr(At, 40) + "\r\n";
       return Lines;
     },
     {4096},
     {.ParallelDecode = 0, .DecodePiece = 1000, .Threads = 2}},
    {"DecodingInOneSlot",
     true,
     false,
     [] { return EncodeText(ProgramEncoder(), Mixed()); },
     {64},
     {.ParallelDecode = 0, .DecodePiece = 50, .Queue = 1, .Threads = 2}},
    {"NoReadPastAWrongSymbol",
     true,
     false,
     [] { return std::string(300, '0') + "x" + std::string(300, '0'); },
     {7},
     {.ParallelDecode = 0, .DecodePiece = 40, .Threads = 2}},
};

void PrintTo(const TStreamCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

// Each row alone, and then through workers after its first few bytes in small pieces, unless it
// sets its own.
enum class TPath { Alone, Workers };

class StreamTest : public ::testing::TestWithParam<std::tuple<TStreamCase, TPath>> {};

// The row as the path runs it.
TStreamCase OnPath(TStreamCase Case, TPath Path) {
  if (Path == TPath::Workers && Case.Sizes.Threads == 0) {
    Case.Sizes.Parallel = 5;
    Case.Sizes.EncodePiece = 11;
    Case.Sizes.ParallelDecode = 5;
    Case.Sizes.DecodePiece = 11;
    Case.Sizes.Queue = 3;
    Case.Sizes.Threads = 3;
  }
  return Case;
}

// Serves the row's input in the row's reads; at the end, 0 or else a read error.
class TRowReads {
 public:
  TRowReads(const TStreamCase& Case, bool FailAtTheEnd)
      : Input(Case.Input()), Case(Case), FailAtTheEnd(FailAtTheEnd) {}

  std::size_t operator()(char* Buffer, std::size_t Size) {
    if (Served == Input.size() && FailAtTheEnd) throw std::runtime_error("read error");
    const std::size_t Give =
        std::min({Size, Case.Reads[Turn++ % Case.Reads.size()], Input.size() - Served});
    std::copy_n(Input.data() + Served, Give, Buffer);
    Served += Give;
    ReadEnds.push_back(Served);
    return Give;
  }

  const std::string Input;
  std::size_t Served = 0;
  std::vector<std::size_t> ReadEnds;

 private:
  const TStreamCase& Case;
  const bool FailAtTheEnd;
  std::size_t Turn = 0;
};

TEST_P(StreamTest, EqualsOnePassOverTheWholeInput) {
  const TStreamCase Case = OnPath(std::get<0>(GetParam()), std::get<1>(GetParam()));
  TRowReads Reads(Case, false);
  const std::string& Input = Reads.Input;
  const std::size_t& Served = Reads.Served;
  const std::vector<std::size_t>& ReadEnds = Reads.ReadEnds;
  const TRead Read = std::ref(Reads);
  TWhole Got;
  std::vector<std::size_t> Writes;
  const TWrite Write = [&](std::string_view Data) {
    Writes.push_back(Data.size());
    Got.Out += Data;
  };
  TWhole Expected;
  TStreamReport Report;
  if (Case.Decode) {
    Got.Wrong = DecodeStream(Read, Write, Case.Bytes, Case.IgnoreGarbage, Case.Sizes, &Report);
    Expected = Testing::DecodeWhole(Input, Case.Bytes, Case.IgnoreGarbage);
  } else {
    EncodeStream(Read, Write, Case.Bytes, Case.Lines, Case.Sizes, &Report);
    Expected = Testing::EncodeWhole(Input, Case.Bytes, Case.Lines);
  }
  EXPECT_LE(Report.MostAhead, Case.Sizes.Queue != 0 ? Case.Sizes.Queue : 2 * Report.Workers);
  EXPECT_EQ(Got.Out, Expected.Out);
  ASSERT_EQ(Got.Wrong.has_value(), Expected.Wrong.has_value());
  if (Expected.Wrong) {
    EXPECT_EQ(Got.Wrong->Value, Expected.Wrong->Value);
    EXPECT_EQ(Got.Wrong->Position, Expected.Wrong->Position);
    // Past the read that holds the wrong character, no more than the rest of its bytes.
    const std::size_t Position = Expected.Wrong->Position;
    const auto Holding = std::upper_bound(ReadEnds.begin(), ReadEnds.end(), Position);
    ASSERT_NE(Holding, ReadEnds.end());
    EXPECT_LE(Served, std::max(*Holding, Position + 4));
  }
  if (!Case.Decode && Case.Lines.Wrap == 0) {
    // A piece's digits go out whole.
    const std::size_t Piece =
        Report.Workers == 0 ? 0 : ProgramEncoder().LongestCode() * (Case.Sizes.EncodePiece + 4);
    for (const std::size_t Size : Writes)
      EXPECT_LE(Size, std::max<std::size_t>({Case.Sizes.Write, 1, Piece}));
  }
}

INSTANTIATE_TEST_SUITE_P(Reads, StreamTest,
                         ::testing::Combine(::testing::ValuesIn(StreamCases),
                                            ::testing::Values(TPath::Alone, TPath::Workers)),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Name) +
                                  (std::get<1>(Info.param) == TPath::Workers ? "_Workers" : "");
                         });

// A read that fails, here at the end of the input, ends it as the end would: everything read before
// it is written, a wrapped last line ended, and the error goes on to the caller, as cat and base64
// write what they read before they report.
TEST_P(StreamTest, AFailingReadWritesWhatCameBefore) {
  const TStreamCase Case = OnPath(std::get<0>(GetParam()), std::get<1>(GetParam()));
  TRowReads Reads(Case, true);
  const TRead Read = std::ref(Reads);
  std::string Out;
  const TWrite Write = [&](std::string_view Data) { Out += Data; };
  TWhole Expected;
  std::optional<TWrongSymbol> Wrong;
  bool Failed = false;
  try {
    if (Case.Decode) {
      Expected = Testing::DecodeWhole(Reads.Input, Case.Bytes, Case.IgnoreGarbage);
      Wrong = DecodeStream(Read, Write, Case.Bytes, Case.IgnoreGarbage, Case.Sizes);
    } else {
      Expected = Testing::EncodeWhole(Reads.Input, Case.Bytes, Case.Lines);
      EncodeStream(Read, Write, Case.Bytes, Case.Lines, Case.Sizes);
    }
  } catch (const std::runtime_error&) {
    Failed = true;
  }
  EXPECT_EQ(Out, Expected.Out);
  // A wrong symbol stops the reads before the end, unless its character ends the input.
  if (Failed) {
    EXPECT_EQ(Reads.Served, Reads.Input.size());
  } else {
    ASSERT_TRUE(Expected.Wrong.has_value()) << "the read error was lost";
    EXPECT_TRUE(Testing::SameWrong(Wrong, Expected.Wrong));
  }
}

// The workers start only once the input has shown that it is large, and only where there are
// two threads to run them; decoding by default not at all.
struct TStartCase {
  const char* Name;
  std::size_t Input;
  TStreamSizes Sizes;
  // The bytes read when they start, or nothing; encoding and decoding.
  std::optional<std::size_t> EncodeFrom;
  std::optional<std::size_t> DecodeFrom;
};

constexpr std::size_t Threshold = 16 * 1024 * 1024;

const TStartCase StartCases[] = {
    {"ShortOfTheThreshold", Threshold - 1, {.Threads = 2}, std::nullopt, std::nullopt},
    {"PastTheThreshold", Threshold + 1, {.Threads = 2}, Threshold, std::nullopt},
    {"OneThread",
     1000,
     {.Parallel = 0, .ParallelDecode = 0, .Threads = 1},
     std::nullopt,
     std::nullopt},
    {"OwnThresholds",
     1000,
     {.Read = 100, .Parallel = 250, .ParallelDecode = 450, .Threads = 2},
     300,
     500},
    {"ThreadsOfTheMachine",
     Threshold + 1,
     {},
     MachineThreads() >= 2 ? std::optional(Threshold) : std::nullopt,
     std::nullopt},
};

void PrintTo(const TStartCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class WorkerStartTest : public ::testing::TestWithParam<TStartCase> {};

TEST_P(WorkerStartTest, StartsOnlyForALargeInput) {
  const TStartCase& Case = GetParam();
  for (const bool Decode : {false, true}) {
    const std::string Input(Case.Input, Decode ? '0' : 'a');
    std::size_t Served = 0;
    const TRead Read = [&](char* Buffer, std::size_t Size) {
      const std::size_t Give = std::min(Size, Input.size() - Served);
      std::copy_n(Input.data() + Served, Give, Buffer);
      Served += Give;
      return Give;
    };
    std::size_t Written = 0;
    const TWrite Write = [&](std::string_view Data) { Written += Data.size(); };
    TStreamReport Report;
    if (Decode) {
      DecodeStream(Read, Write, true, false, Case.Sizes, &Report);
    } else {
      EncodeStream(Read, Write, true, 0, Case.Sizes, &Report);
    }
    const std::optional<std::size_t> From = Decode ? Case.DecodeFrom : Case.EncodeFrom;
    EXPECT_EQ(Report.Workers > 0, From.has_value()) << Decode;
    if (!From) continue;
    EXPECT_EQ(Report.WorkersFrom, *From) << Decode;
    EXPECT_EQ(Report.Workers, Case.Sizes.Threads != 0 ? Case.Sizes.Threads : MachineThreads());
    const std::size_t Piece = Decode ? Case.Sizes.DecodePiece : Case.Sizes.EncodePiece;
    EXPECT_GE(Report.Pieces, (Case.Input - *From) / Piece);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WorkerStartTest, ::testing::ValuesIn(StartCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Through the workers each piece's digits go out in one write, however small the room of the
// thread alone: a call per room's worth would cost the thread that reads and writes for them all.
TEST(EncodeStream, ThroughTheWorkersEachPieceIsOneWrite) {
  const std::string Input(40, LongestSymbol());
  std::size_t Served = 0;
  const TRead Read = [&](char* Buffer, std::size_t Size) {
    // Reads of a piece each.
    const std::size_t Give = std::min({Size, std::size_t{8}, Input.size() - Served});
    std::copy_n(Input.data() + Served, Give, Buffer);
    Served += Give;
    return Give;
  };
  std::vector<std::size_t> Writes;
  const TWrite Write = [&](std::string_view Data) { Writes.push_back(Data.size()); };
  TStreamReport Report;
  EncodeStream(Read, Write, true, 0, {.Write = 64, .Parallel = 0, .EncodePiece = 8, .Threads = 2},
               &Report);
  ASSERT_EQ(Report.Pieces, 5u);
  const std::size_t Piece = 8 * ProgramEncoder().LongestCode();
  EXPECT_EQ(Writes, std::vector<std::size_t>({Piece, Piece, Piece, Piece, Piece, 1}));
}

}  // namespace
}  // namespace Bincoder

// The filter's streams, fed any input in reads of any sizes through small buffers, alone or
// through workers in small pieces, against one pass over the whole input by the plain walks, in
// both directions: the same output, and the same wrong symbol at the same position. A read that
// fails at the end of the input gives the same output before its error.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/Filter.h"
#include "fuzz/Check.h"
#include "tests/StreamReference.h"

namespace {

using namespace Bincoder;
using Fuzzing::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  FuzzedDataProvider Provider(Data, Size);
  const auto Seed = Provider.ConsumeIntegral<std::uint32_t>();
  const bool Decode = Provider.ConsumeBool();
  const bool Bytes = Provider.ConsumeBool();
  const bool IgnoreGarbage = Provider.ConsumeBool();
  const std::size_t Wrap = Provider.ConsumeIntegralInRange<std::size_t>(0, 80);
  // The seed's top bits, so that the cuts of older inputs stay as they were.
  const TDigitLines Lines(Wrap, (Seed >> 31) == 0);
  const bool ReadFails = ((Seed >> 30) & 1) != 0;
  TStreamSizes Sizes;
  Sizes.Read = Provider.ConsumeIntegralInRange<std::size_t>(1, 300);
  Sizes.Write = Provider.ConsumeIntegralInRange<std::size_t>(1, 2000);
  // Through the workers after a few bytes, in small pieces, or alone.
  Sizes.Parallel = Provider.ConsumeIntegralInRange<std::size_t>(0, 400);
  Sizes.EncodePiece = Provider.ConsumeIntegralInRange<std::size_t>(1, 600);
  Sizes.ParallelDecode = Sizes.Parallel;
  Sizes.DecodePiece = Sizes.EncodePiece;
  Sizes.Queue = Provider.ConsumeIntegralInRange<std::size_t>(1, 4);
  Sizes.Threads = Provider.ConsumeIntegralInRange<std::size_t>(1, 3);
  const std::string Input = Provider.ConsumeRemainingBytesAsString();

  // The reads end where the cuts say, and no read gives more than it is asked.
  const std::vector<std::size_t> Ends = Fuzzing::CutPoints(Input.size(), Seed);
  std::size_t Served = 0, Next = 0;
  std::vector<std::size_t> ReadEnds;
  const TRead Read = [&](char* Buffer, std::size_t Wanted) -> std::size_t {
    while (Next < Ends.size() && Ends[Next] <= Served) ++Next;
    if (Next == Ends.size()) {
      if (ReadFails) throw std::runtime_error("read error");
      return 0;
    }
    const std::size_t Give = std::min(Wanted, Ends[Next] - Served);
    std::copy_n(Input.data() + Served, Give, Buffer);
    Served += Give;
    ReadEnds.push_back(Served);
    return Give;
  };
  Testing::TWhole Got;
  std::size_t LongestWrite = 0;
  const TWrite Write = [&](std::string_view Out) {
    LongestWrite = std::max(LongestWrite, Out.size());
    Got.Out += Out;
  };
  TStreamReport Report;
  bool Failed = false;
  try {
    if (Decode) {
      Got.Wrong = DecodeStream(Read, Write, Bytes, IgnoreGarbage, Sizes, &Report);
    } else {
      EncodeStream(Read, Write, Bytes, Lines, Sizes, &Report);
    }
  } catch (const std::runtime_error&) {
    Failed = true;
  }
  const Testing::TWhole Expected = Decode ? Testing::DecodeWhole(Input, Bytes, IgnoreGarbage)
                                          : Testing::EncodeWhole(Input, Bytes, Lines);
  Require(Report.MostAhead <= Sizes.Queue, "no more pieces read ahead than the queue holds");
  // Alone, a write holds no more than the room; through the workers, a piece's digits go out whole.
  const std::size_t Piece =
      Report.Workers == 0 ? 0 : ProgramEncoder().LongestCode() * (Sizes.EncodePiece + 4);
  const std::size_t Room = std::max({Sizes.Write, ProgramEncoder().LongestCode(), Piece});
  Require(Decode || Wrap != 0 || LongestWrite <= Room, "a write of no more than the room");
  Require(Got.Out == Expected.Out, "the output of one pass");
  Require(!Failed || (ReadFails && Served == Input.size()), "an error only from the failing read");
  // A failing read past a wrong character ends the stream with the error instead.
  Require(Failed || Testing::SameWrong(Got.Wrong, Expected.Wrong), "the wrong symbol of one pass");
  Require(Failed || !ReadFails || Expected.Wrong, "the failing read's error goes on");
  if (Expected.Wrong) {
    // Past the read that holds the wrong character, no more than the rest of its bytes.
    const std::size_t Position = Expected.Wrong->Position;
    const auto Holding = std::upper_bound(ReadEnds.begin(), ReadEnds.end(), Position);
    Require(Holding != ReadEnds.end() && Served <= std::max(*Holding, Position + 4),
            "no more read than the wrong character");
  }
  return 0;
}

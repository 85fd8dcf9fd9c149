// Encoder and decoder throughput, in digits per second, beside the literal tree walks.

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <random>
#include <string>

#include "codetable/CodeTable.h"
#include "codetable/WeightText.h"
#include "coding/Cp1251.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"
#include "coding/Machine.h"

namespace {

using namespace Bincoder;

// A text with the symbol frequencies of the weighting text itself.
std::string WeightedText(std::size_t Length) {
  std::mt19937 Random(1251);
  std::uniform_int_distribution<std::size_t> Pick(0, WeightText.size() - 1);
  std::string Text(Length, '\0');
  for (char& Symbol : Text) Symbol = static_cast<char>(WeightText[Pick(Random)]);
  return Text;
}

// The coder's own figures: Range(0) MiB of input, Range(1) the vector width (0 SSE2, 1 AVX2),
// Range(2) threads (0: the whole machine). Wall-clock time, as threads work at once.
TMachine MachineOf(const benchmark::State& State) {
  TMachine Machine;
  Machine.Width = State.range(1) == 0 ? TVectorWidth::Sse2 : TVectorWidth::Avx2;
  if (State.range(2) != 0) Machine.Threads = static_cast<std::size_t>(State.range(2));
  return Machine;
}

void CoderArgs(benchmark::internal::Benchmark* Bench, std::int64_t MiB) {
  Bench->ArgNames({"MiB", "avx2", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
  for (std::size_t Width = 0; Width < SupportedWidths().size(); ++Width) {
    for (const std::int64_t Threads : {1, 0}) {
      Bench->Args({MiB, static_cast<std::int64_t>(Width), Threads});
    }
  }
}

const std::string& WeightedOf(std::int64_t MiB) {
  static std::map<std::int64_t, std::string> Texts;
  std::string& Text = Texts[MiB];
  if (Text.empty()) Text = WeightedText(static_cast<std::size_t>(MiB) << 20);
  return Text;
}

void EncodeWeighted(benchmark::State& State) {
  const std::string& Text = WeightedOf(State.range(0));
  const TEncoder& Encoder = ProgramEncoder();
  const TMachine Machine = MachineOf(State);
  const std::size_t Length = Encoder.EncodedLength(Text);
  // Touched once, as the filter's buffer and a reused string are.
  std::string Digits(Length + TEncoder::Slack, '\0');
  Encoder.EncodeTo(Text, Digits.data(), Machine);
  for (auto _ : State) {
    benchmark::DoNotOptimize(Encoder.EncodeTo(Text, Digits.data(), Machine));
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Length));
  State.counters["digits_per_byte"] =
      static_cast<double>(Length) / static_cast<double>(Text.size());
}
BENCHMARK(EncodeWeighted)->Apply([](auto* Bench) { CoderArgs(Bench, 64); });

void EncodeLiteralWalk(benchmark::State& State) {
  const std::string Text = WeightedText(static_cast<std::size_t>(State.range(0)));
  std::size_t Length = 0;
  for (auto _ : State) {
    const std::string Digits = EncodeTextLiteral(ProgramCodeTable(), Text);
    Length = Digits.size();
    benchmark::DoNotOptimize(Digits.data());
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Length));
}
BENCHMARK(EncodeLiteralWalk)->Arg(64 << 10);

// The digit check and the decoder in one pass, as the Decode action and the filter run them.
void CheckAndDecode(benchmark::State& State, const std::string& Digits) {
  TDecoder Decoder(ProgramCodeTable());
  const TMachine Machine = MachineOf(State);
  std::string Text;
  // A first run outside the timing grows Text, which the runs then reuse.
  Decoder.DecodeValid(Digits, Text, Machine);
  for (auto _ : State) {
    Text.clear();
    if (Decoder.DecodeValid(Digits, Text, Machine) != Digits.size()) {
      State.SkipWithError("not a digit string");
    }
    benchmark::DoNotOptimize(Text.data());
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Digits.size()));
}

void CheckAndDecodeWeighted(benchmark::State& State) {
  static const std::string Digits = EncodeText(ProgramEncoder(), WeightedOf(State.range(0)));
  CheckAndDecode(State, Digits);
}
BENCHMARK(CheckAndDecodeWeighted)->Apply([](auto* Bench) { CoderArgs(Bench, 64); });

// Every digit completes a code.
void CheckAndDecodeAllZeros(benchmark::State& State) {
  CheckAndDecode(State, std::string(static_cast<std::size_t>(State.range(0)) << 20, '0'));
}
BENCHMARK(CheckAndDecodeAllZeros)->Apply([](auto* Bench) { CoderArgs(Bench, 256); });

// The memory's read speed beside the decoder: glibc's memchr for a byte that is not there, over
// as many bytes as the weighted digits, Range(0) threads (0: the whole machine) at once.
void ReadMemory(benchmark::State& State) {
  static const std::string Bytes(EncodeText(ProgramEncoder(), WeightedOf(64)).size(), '0');
  const std::size_t Threads =
      State.range(0) == 0 ? MachineThreads() : static_cast<std::size_t>(State.range(0));
  for (auto _ : State) {
    RunPieces(Threads, [&](std::size_t Index) {
      const std::size_t From = Bytes.size() * Index / Threads;
      const std::size_t To = Bytes.size() * (Index + 1) / Threads;
      benchmark::DoNotOptimize(std::memchr(Bytes.data() + From, '1', To - From));
    });
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Bytes.size()));
}
BENCHMARK(ReadMemory)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void DecodeLiteralWalk(benchmark::State& State) {
  const std::string Digits =
      EncodeText(ProgramEncoder(), WeightedText(static_cast<std::size_t>(State.range(0))));
  for (auto _ : State) {
    const std::string Text = DecodeDigitsLiteral(ProgramCodeTable(), Digits);
    benchmark::DoNotOptimize(Text.data());
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Digits.size()));
}
BENCHMARK(DecodeLiteralWalk)->Arg(64 << 10);

// Windows-1251 from UTF-8 and from UTF-16, in characters per second, on Cyrillic text.
std::string CyrillicText(std::size_t Length) {
  std::string Text = WeightedText(Length);
  for (char& Symbol : Text) Symbol = static_cast<char>(static_cast<unsigned char>(Symbol) | 0xC0);
  return Text;
}

void ConvertFromUtf8(benchmark::State& State) {
  const std::string Utf8 = Utf8FromCp1251(CyrillicText(static_cast<std::size_t>(State.range(0))));
  for (auto _ : State) benchmark::DoNotOptimize(Cp1251FromUtf8(Utf8).data());
  State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(ConvertFromUtf8)->Arg(1 << 20);

// Latin and Cyrillic letters in the weighting text's random mix.
void ConvertMixedFromUtf8(benchmark::State& State) {
  const std::string Utf8 = Utf8FromCp1251(WeightedText(static_cast<std::size_t>(State.range(0))));
  for (auto _ : State) benchmark::DoNotOptimize(Cp1251FromUtf8(Utf8).data());
  State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(ConvertMixedFromUtf8)->Arg(1 << 20);

void ConvertFromUtf16(benchmark::State& State) {
  const std::u16string Utf16 =
      Utf16FromCp1251(CyrillicText(static_cast<std::size_t>(State.range(0))));
  for (auto _ : State) benchmark::DoNotOptimize(Cp1251FromUtf16(Utf16).data());
  State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(ConvertFromUtf16)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();

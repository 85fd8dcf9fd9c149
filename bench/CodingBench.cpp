// Encoder and decoder throughput, in digits per second, beside the literal tree walks.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "codetable/CodeTable.h"
#include "codetable/WeightText.h"
#include "coding/Cp1251.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"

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

void EncodeCodeBook(benchmark::State& State) {
  const std::string Text = WeightedText(static_cast<std::size_t>(State.range(0)));
  const TEncoder& Encoder = ProgramEncoder();
  std::string Digits;
  for (auto _ : State) {
    Digits.clear();
    Encoder.EncodeAppend(Text, Digits);
    benchmark::DoNotOptimize(Digits.data());
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Digits.size()));
  State.counters["digits_per_byte"] =
      static_cast<double>(Digits.size()) / static_cast<double>(Text.size());
}
BENCHMARK(EncodeCodeBook)->Arg(64 << 10)->Arg(1 << 20);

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

// The digit check and the decoder, as the Decode action and the filter run them.
void CheckAndDecode(benchmark::State& State, const std::string& Digits) {
  TDecoder Decoder(ProgramCodeTable());
  std::string Text;
  for (auto _ : State) {
    Text.clear();
    if (FindWrongDigit(Digits)) State.SkipWithError("not a digit string");
    Decoder.DecodeAppend(Digits, Text);
    benchmark::DoNotOptimize(Text.data());
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Digits.size()));
}

void CheckAndDecodeWeighted(benchmark::State& State) {
  CheckAndDecode(
      State, EncodeText(ProgramEncoder(), WeightedText(static_cast<std::size_t>(State.range(0)))));
}
BENCHMARK(CheckAndDecodeWeighted)->Arg(64 << 10)->Arg(1 << 20);

// The worst case: every digit completes a code.
void CheckAndDecodeAllZeros(benchmark::State& State) {
  CheckAndDecode(State, std::string(static_cast<std::size_t>(State.range(0)), '0'));
}
BENCHMARK(CheckAndDecodeAllZeros)->Arg(16 << 20);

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

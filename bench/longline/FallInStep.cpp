// How soon rows wrapped from a place where a row may start, as the long-line view wraps the rows
// it shows far into a paragraph, fall into step with the rows wrapped from the paragraph's start,
// and how often they part again after they met: over prose, mixed scripts and right-to-left text.
// Usage: bincoder_fall_in_step [characters [samples]]
#include <QApplication>
#include <QFont>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ui/longline/layout/RowLayout.h"
#include "ui/longline/text/Boundaries.h"

using namespace Bincoder;

namespace {

struct TKind {
  const char* Name;
  std::vector<std::u16string> Words;
};

const TKind Kinds[] = {
    {"Cyrillic prose",
     {u"Съешь ", u"же ", u"ещё ", u"этих ", u"мягких ", u"французских ", u"булок, ", u"да ",
      u"выпей ", u"чаю — ", u"по-моему, ", u"это ", u"вкусно/полезно. "}},
    {"mixed scripts",
     {u"Съешь ", u"же — ", u"well-known/self-made, ", u"مرحبا ", u"بكم ", u"في ", u"العالم, ",
      u"שלום ", u"עולם; ", u"e\u0301t\u00e9\u0301 ", u"\U0001F600\U0001F44D\U0001F3FD ", u"नमस्ते ",
      u"日本語の文章\tcafé. "}},
    {"right to left",
     {u"שלום ", u"עולם, ", u"מה ", u"שלומך? ", u"טוב ", u"תודה ", u"רבה. ", u"مرحبا ", u"بكم ",
      u"في ", u"العالم ", u"كيف ", u"حالك ", u"(اليوم) ", u"123 "}},
};

// Rows followed after a start before it counts as never meeting, and after meeting for parting.
constexpr int MostRows = 1000;
constexpr int AfterRows = 200;

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication Application(argc, argv);
  const std::size_t Size = argc > 1 ? std::size_t(std::atoll(argv[1])) : 1'000'000;
  const int Samples = argc > 2 ? std::atoi(argv[2]) : 2000;
  QFont Font;
  Font.setKerning(false);
  const TAdvances Advances = TAdvances::Of(Font);
  std::printf(
      "| text | width | samples | in step at once | within 4 rows | 16 | 64 | 192 | "
      "not within %d | worst | parted again within %d rows of meeting |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n",
      MostRows, AfterRows);
  for (const TKind& Kind : Kinds) {
    std::u16string Words;
    std::minstd_rand Random(7);
    while (Words.size() < Size) Words += Kind.Words[Random() % Kind.Words.size()];
    const TTextStore Text{TTextChunk(Words)};
    for (const int Pixels : {480, 180}) {
      const std::int32_t Width = Pixels * 64;
      const std::vector<std::ptrdiff_t> Starts =
          TRowLayout::StartsOfWhole(Text, Advances, Font, Width);
      const auto IsStart = [&](std::ptrdiff_t Pos) {
        return std::binary_search(Starts.begin(), Starts.end(), Pos);
      };
      const TRowBreaker Breaker(Font);
      TRowLayout Probe(Text, Advances, Breaker);
      Probe.Rebuild(Width);
      const TBoundaries Boundaries(Text);
      std::vector<int> Met;
      int Never = 0, Parted = 0;
      std::minstd_rand Places(11);
      for (int Sample = 0; Sample < Samples; ++Sample) {
        const auto Nominal = std::ptrdiff_t(Places() % (Size - 20000));
        const auto Start = Boundaries.RowStartFrom(Nominal, 1024);
        if (!Start) continue;
        // A breaker that lays out from this start, as the far rows' does.
        Breaker.Forget();
        std::optional<std::ptrdiff_t> Pos = Start;
        int Rows = 0;
        while (Pos && !IsStart(*Pos) && Rows < MostRows) {
          Pos = Probe.NextRowStart(*Pos);
          ++Rows;
        }
        if (!Pos || !IsStart(*Pos)) {
          ++Never;
          continue;
        }
        Met.push_back(Rows);
        for (int After = 0; After < AfterRows && Pos; ++After) {
          Pos = Probe.NextRowStart(*Pos);
          if (Pos && !IsStart(*Pos)) {
            ++Parted;
            break;
          }
        }
      }
      std::sort(Met.begin(), Met.end());
      const auto Share = [&](int Rows) {
        const auto Count = std::upper_bound(Met.begin(), Met.end(), Rows) - Met.begin();
        return 100.0 * double(Count) / double(Met.size() + std::size_t(Never));
      };
      const double All = double(Met.size() + std::size_t(Never));
      std::printf(
          "| %s | %d px | %zu | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% | "
          "%d rows | %.1f %% |\n",
          Kind.Name, Pixels, Met.size() + std::size_t(Never), Share(0), Share(4), Share(16),
          Share(64), Share(192), 100.0 * Never / All, Met.empty() ? 0 : Met.back(),
          100.0 * Parted / std::max(1.0, double(Met.size())));
      std::fflush(stdout);
    }
  }
  return 0;
}

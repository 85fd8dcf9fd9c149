#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

namespace Bincoder::Fuzzing {

// A property that failed ends the run, so that libFuzzer keeps the input.
inline void Require(bool Holds, const char* What) {
  if (Holds) return;
  std::fprintf(stderr, "property failed: %s\n", What);
  std::abort();
}

// Cuts Size into pieces of random lengths, empty pieces included, the last one ending at Size.
inline std::vector<std::size_t> CutPoints(std::size_t Size, std::uint32_t Seed) {
  std::minstd_rand Random(Seed | 1);
  const std::size_t Longest = 1 + Seed % 97;
  std::vector<std::size_t> Ends;
  for (std::size_t End = 0; End < Size;) {
    End = std::min(Size, End + Random() % (Longest + 1));
    Ends.push_back(End);
  }
  return Ends;
}

inline std::string_view AsText(const std::uint8_t* Data, std::size_t Size) {
  return {reinterpret_cast<const char*>(Data), Size};
}

}  // namespace Bincoder::Fuzzing

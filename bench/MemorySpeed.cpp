// This machine's memory speeds, for the goals' table: reading (AVX2 loads where the processor has
// them) and writing (memset) a buffer far larger than the caches, on every core at once.
// Usage: bincoder_memory_speed [MiB, default 256] [repeats, default 5]; prints the best of each.

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Keeps the reads from being left out.
volatile std::uint64_t Sink;

__attribute__((target("avx2"))) std::uint64_t ReadAvx2(const char* Data, std::size_t Size) {
  __m256i Sum = _mm256_setzero_si256();
  for (std::size_t At = 0; At + 128 <= Size; At += 128) {
    const auto* Block = reinterpret_cast<const __m256i*>(Data + At);
    Sum = _mm256_xor_si256(Sum,
                           _mm256_or_si256(_mm256_load_si256(Block), _mm256_load_si256(Block + 1)));
    Sum = _mm256_xor_si256(
        Sum, _mm256_or_si256(_mm256_load_si256(Block + 2), _mm256_load_si256(Block + 3)));
  }
  return static_cast<std::uint64_t>(_mm256_extract_epi64(Sum, 0));
}

std::uint64_t ReadPlain(const char* Data, std::size_t Size) {
  std::uint64_t Sum = 0;
  for (std::size_t At = 0; At + 8 <= Size; At += 8) {
    std::uint64_t Word;
    std::memcpy(&Word, Data + At, 8);
    Sum ^= Word;
  }
  return Sum;
}

// The best GB/s of Repeats runs of Work over the buffer in one share per thread.
template <typename TWork>
double Best(char* Data, std::size_t Size, unsigned Threads, int Repeats, TWork Work) {
  double Best = 0;
  const std::size_t Share = Size / Threads / 128 * 128;
  for (int Repeat = 0; Repeat < Repeats; ++Repeat) {
    const auto Start = std::chrono::steady_clock::now();
    {
      std::vector<std::jthread> Workers;
      for (unsigned Index = 0; Index < Threads; ++Index) {
        Workers.emplace_back([=] { Work(Data + Index * Share, Share); });
      }
    }
    const std::chrono::duration<double> Took = std::chrono::steady_clock::now() - Start;
    Best = std::max(Best, static_cast<double>(Share) * Threads / Took.count() / 1e9);
  }
  return Best;
}

}  // namespace

int main(int Argc, char** Argv) {
  const std::size_t Size = (Argc > 1 ? std::strtoull(Argv[1], nullptr, 10) : 256) << 20;
  const int Repeats = Argc > 2 ? std::atoi(Argv[2]) : 5;
  const unsigned Threads = std::max(1u, std::thread::hardware_concurrency());
  const std::unique_ptr<char[]> Room(new (std::align_val_t{64}) char[Size]);
  char* Data = Room.get();
  std::memset(Data, 1, Size);
  const bool Avx2 = __builtin_cpu_supports("avx2");
  const double Read = Best(Data, Size, Threads, Repeats, [=](const char* At, std::size_t Bytes) {
    Sink = Avx2 ? ReadAvx2(At, Bytes) : ReadPlain(At, Bytes);
  });
  const double Write = Best(Data, Size, Threads, Repeats,
                            [](char* At, std::size_t Bytes) { std::memset(At, 2, Bytes); });
  std::printf("read %.1f GB/s, write %.1f GB/s (%u threads, %s loads, %zu MiB)\n", Read, Write,
              Threads, Avx2 ? "AVX2" : "64-bit", Size >> 20);
  return 0;
}

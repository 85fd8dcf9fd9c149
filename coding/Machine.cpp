#include "coding/Machine.h"

#include <exception>
#include <thread>

namespace Bincoder {

const std::vector<TVectorWidth>& SupportedWidths() {
  static const std::vector<TVectorWidth> Widths = [] {
    std::vector<TVectorWidth> Found{TVectorWidth::Sse2};
#if defined(__x86_64__)
    // The AVX2 kernels are built for the processors that brought AVX2, which all count bits and
    // trailing zeros in one instruction.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("popcnt")) {
      Found.push_back(TVectorWidth::Avx2);
    }
#endif
    return Found;
  }();
  return Widths;
}

std::size_t MachineThreads() {
  static const std::size_t Threads = [] {
    const unsigned Count = std::thread::hardware_concurrency();
    return Count == 0 ? std::size_t{1} : std::size_t{Count};
  }();
  return Threads;
}

TMachine OneThread(TVectorWidth Width) {
  TMachine Machine;
  Machine.Width = Width;
  Machine.Threads = 1;
  return Machine;
}

void RunPieces(std::size_t Count, const std::function<void(std::size_t)>& Piece) {
  std::vector<std::exception_ptr> Errors(Count);
  auto Run = [&](std::size_t Index) {
    try {
      Piece(Index);
    } catch (...) {
      Errors[Index] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> Workers;
    Workers.reserve(Count);
    for (std::size_t Index = 1; Index < Count; ++Index) Workers.emplace_back(Run, Index);
    if (Count > 0) Run(0);
  }
  for (const std::exception_ptr& Error : Errors) {
    if (Error) std::rethrow_exception(Error);
  }
}

}  // namespace Bincoder

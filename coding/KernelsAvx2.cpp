// The 32-byte kernels, built with AVX2 and chosen at run time where the processor has it.

#if defined(__x86_64__)

#include <immintrin.h>

#include "coding/KernelBodies.h"

namespace Bincoder {
namespace {

struct TAvx2 {
  using TVector = signed char __attribute__((vector_size(32)));
  static std::uint32_t Bits(TVector Value) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(Value)));
  }
  static bool Any(TVector Value) {
    const auto Whole = reinterpret_cast<__m256i>(Value);
    return _mm256_testz_si256(Whole, Whole) == 0;
  }
  static std::uint32_t Trailing(std::uint64_t Mask) {
    return static_cast<std::uint32_t>(_tzcnt_u64(Mask));
  }
};

}  // namespace

const TKernels Avx2Kernels = KernelsFor<TAvx2>();

}  // namespace Bincoder

#endif

// The 16-byte kernels, and plain ones where the processor has no SSE2.

#include "coding/KernelBodies.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Bincoder {
namespace {

struct TSse2 {
  using TVector = signed char __attribute__((vector_size(16)));
  static std::uint32_t Bits(TVector Value) {
#if defined(__SSE2__)
    return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(Value)));
#else
    std::uint32_t Mask = 0;
    for (unsigned Lane = 0; Lane < 16; ++Lane) Mask |= std::uint32_t{Value[Lane] < 0} << Lane;
    return Mask;
#endif
  }
  static bool Any(TVector Value) {
    std::uint64_t Halves[2];
    std::memcpy(Halves, &Value, sizeof Halves);
    return (Halves[0] | Halves[1]) != 0;
  }
  static std::uint32_t Trailing(std::uint64_t Mask) {
    // Without a branch, which blocks past their last "0" would take unforeseeably.
    return static_cast<std::uint32_t>(__builtin_ctzll(Mask | std::uint64_t{1} << 63)) +
           (Mask == 0 ? 1 : 0);
  }
};

}  // namespace

const TKernels Sse2Kernels = KernelsFor<TSse2>();

}  // namespace Bincoder

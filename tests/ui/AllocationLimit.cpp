/*
 * Replaces the global new and delete with malloc and free, refusing requests at or above a
 * process-wide limit that a TAllocationLimit object sets and lifts.
 */
#include "AllocationLimit.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<std::size_t> Limit = std::numeric_limits<std::size_t>::max();
std::atomic<std::size_t> RefusedCount = 0;

void* Allocate(std::size_t Size) {
  // With Limit at 100, a request for 99 bytes passes and one for 100 is refused.
  if (Size >= Limit.load(std::memory_order_relaxed)) {
    RefusedCount.fetch_add(1, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would pass for exhausted memory here; a real malloc failure
  // throws without being counted.
  if (void* Memory = std::malloc(Size == 0 ? 1 : Size)) return Memory;
  throw std::bad_alloc();
}

}  // namespace

// The program's own allocation functions: the standard library's nothrow and aligned forms
// either call these or keep to memory of their own.
void* operator new(std::size_t Size) {
  return Allocate(Size);
}
void* operator new[](std::size_t Size) {
  return Allocate(Size);
}
void operator delete(void* Memory) noexcept {
  std::free(Memory);
}
void operator delete[](void* Memory) noexcept {
  std::free(Memory);
}
void operator delete(void* Memory, std::size_t) noexcept {
  std::free(Memory);
}
void operator delete[](void* Memory, std::size_t) noexcept {
  std::free(Memory);
}

namespace Bincoder::Test {

TAllocationLimit::TAllocationLimit(std::size_t Bytes) {
  // Zeroed before the limit takes hold, so that no refusal under it is lost.
  RefusedCount = 0;
  Limit = Bytes;
}

TAllocationLimit::~TAllocationLimit() {
  // Lifts the limit altogether, not back to an earlier value, so lifetimes must not overlap.
  Limit = std::numeric_limits<std::size_t>::max();
}

std::size_t TAllocationLimit::Refused() const {
  return RefusedCount;
}

}  // namespace Bincoder::Test

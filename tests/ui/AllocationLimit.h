#pragma once

#include <cstddef>

namespace Bincoder::Test {

// While one lives, every operator new of at least Bytes fails with std::bad_alloc, as it does
// when memory runs out; smaller allocations go on working.
class TAllocationLimit {
 public:
  explicit TAllocationLimit(std::size_t Bytes);
  ~TAllocationLimit();
  TAllocationLimit(const TAllocationLimit&) = delete;
  TAllocationLimit& operator=(const TAllocationLimit&) = delete;

  // How many allocations were refused so far.
  std::size_t Refused() const;
};

}  // namespace Bincoder::Test

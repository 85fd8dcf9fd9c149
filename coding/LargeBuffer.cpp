#include "coding/LargeBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace Bincoder {

void AdviseHugePages(void* Data, std::size_t Bytes) {
  if (Bytes < LargeBuffer) return;
  static const auto Page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  // madvise takes whole pages; the flag on the page shared with the bytes in front changes
  // nothing that is already written there.
  const auto Start = reinterpret_cast<std::uintptr_t>(Data) & ~(Page - 1);
  const auto End = reinterpret_cast<std::uintptr_t>(Data) + Bytes;
  // A refusal (no transparent huge pages here) leaves the ordinary pages.
  madvise(reinterpret_cast<void*>(Start), End - Start, MADV_HUGEPAGE);
}

}  // namespace Bincoder

#include "coding/LargeBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "coding/Machine.h"

namespace Bincoder {

std::size_t PreparePieces(std::size_t Bytes) {
  if (Bytes < PreparedRoom) return 0;
  return Bytes < LargeBuffer ? 1 : MachineThreads();
}

void PrepareLargeRoom(void* Data, std::size_t Bytes) {
  const std::size_t Pieces = PreparePieces(Bytes);
  if (Pieces == 0) return;
  static const auto Page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
  // madvise takes whole pages; the page shared with the bytes in front keeps what is written
  // there, as both calls change only how pages come, never what they hold.
  const auto Start = reinterpret_cast<std::uintptr_t>(Data) & ~(Page - 1);
  const auto End = reinterpret_cast<std::uintptr_t>(Data) + Bytes;
  // Refusals (no huge pages, a kernel without populating) leave the pages to come as they would.
  madvise(reinterpret_cast<void*>(Start), End - Start, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
  // The faults of one thread wait on each other; each thread takes its share, cut at huge pages.
  const std::uintptr_t Share = ((End - Start) / Pieces + HugePage - 1) & ~(HugePage - 1);
  // One piece runs on the calling thread alone.
  RunPieces(Pieces, [&](std::size_t Index) {
    const std::uintptr_t From = std::min(End, Start + Index * Share);
    const std::uintptr_t To = std::min(End, From + Share);
    if (From < To) madvise(reinterpret_cast<void*>(From), To - From, MADV_POPULATE_WRITE);
  });
#endif
}

}  // namespace Bincoder

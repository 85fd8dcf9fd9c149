#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace Bincoder {

// The vector kernels of the coder: 16-byte SSE2 (plain code where SSE2 is missing) and 32-byte
// AVX2.
enum class TVectorWidth { Sse2, Avx2 };

// What the kernels need of a processor beyond SSE2.
struct TProcessorFeatures {
  bool Avx2 = false;
  bool Bmi = false;
  bool Popcnt = false;
};
TProcessorFeatures ProcessorFeatures();

// The widths a processor with Features runs, narrowest first; Sse2 is always among them.
std::vector<TVectorWidth> WidthsFor(const TProcessorFeatures& Features);
// The widths this processor runs: WidthsFor(ProcessorFeatures()).
const std::vector<TVectorWidth>& SupportedWidths();

// A cgroup's CPU quota in processors, rounded up; nothing where it sets none or cannot be read.
// v2's cpu.max reads "QUOTA PERIOD" or "max PERIOD"; v1 has cpu.cfs_quota_us (-1 for none) and
// cpu.cfs_period_us.
std::optional<std::size_t> CpuQuotaOf(std::string_view CpuMax);
std::optional<std::size_t> CpuQuotaOf(std::string_view CfsQuota, std::string_view CfsPeriod);

// The threads to use where the process may run on Processors (0 for unknown) and a quota allows
// Quota: the fewer, at least 1.
std::size_t ThreadsFor(std::size_t Processors, std::optional<std::size_t> Quota = std::nullopt);
// The threads this process may run at once, read afresh: the processors of its affinity mask,
// fewer where its cgroups' CPU quotas (v2, or v1's cpu controller) allow fewer, as nproc and Go's
// runtime count them.
std::size_t ProcessThreads();
// ProcessThreads() as it was at the first call: the process keeps its threads.
std::size_t MachineThreads();

// How one call of the coder uses the machine. The default takes all of it: the widest vectors,
// and one thread per core for inputs at least as long as the thresholds.
struct TMachine {
  TVectorWidth Width = SupportedWidths().back();
  std::size_t Threads = MachineThreads();
  // Texts of this many bytes or more are encoded in Threads pieces at once.
  std::size_t ParallelText = 64 * 1024;
  // Digit strings of this many characters or more are checked and decoded in Threads pieces.
  std::size_t ParallelDigits = 1024 * 1024;
};

// The pieces a call on Size units cuts its work into: Machine.Threads where Size reaches
// Threshold, otherwise one.
std::size_t PiecesFor(const TMachine& Machine, std::size_t Size, std::size_t Threshold);

// The machine with one thread and the given width: the reference the parallel paths must equal.
TMachine OneThread(TVectorWidth Width = SupportedWidths().back());

// Runs Piece(0) to Piece(Count - 1) at once, Piece(0) on the calling thread and each other on a
// thread of its own, taken from threads kept for the process where they are free. Once all have
// ended, the first exception any of them threw is rethrown.
void RunPieces(std::size_t Count, const std::function<void(std::size_t)>& Piece);

}  // namespace Bincoder

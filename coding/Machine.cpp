/*
 * Works out which vector widths the processor can run and how many threads are worth starting, and
 * runs work cut into pieces on several threads. The thread count starts from the CPUs the process
 * may run on, is lowered to the tightest cgroup quota, and is worked out once. RunPieces offers
 * its pieces to a kept set of workers that take one job at a time, and starts threads for that
 * call alone when they turn it down. Either way piece 0 runs on the calling thread, and the call
 * returns only after its pieces have ended, so they may refer to the caller's locals.
 */
#include "coding/Machine.h"

#include <sched.h>
#include <unistd.h>

#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "coding/Memory.h"

namespace Bincoder {

std::vector<TVectorWidth> WidthsFor(const TProcessorFeatures& Features) {
  std::vector<TVectorWidth> Found{TVectorWidth::Sse2};
  // The AVX2 kernels are built for the processors that brought AVX2, which all count bits and
  // trailing zeros in one instruction.
  if (Features.Avx2 && Features.Bmi && Features.Popcnt) Found.push_back(TVectorWidth::Avx2);
  return Found;
}

TProcessorFeatures ProcessorFeatures() {
  TProcessorFeatures Features;
#if defined(__x86_64__)
  Features.Avx2 = __builtin_cpu_supports("avx2");
  Features.Bmi = __builtin_cpu_supports("bmi");
  Features.Popcnt = __builtin_cpu_supports("popcnt");
#endif
  return Features;
}

const std::vector<TVectorWidth>& SupportedWidths() {
  static const std::vector<TVectorWidth> Widths = WidthsFor(ProcessorFeatures());
  return Widths;
}

namespace {

// Reads the leading number and ignores what follows, such as a newline. Text without one, like
// "max", gives nothing, which the callers take as no quota.
std::optional<std::int64_t> IntegerAt(std::string_view Text) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  std::int64_t Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Error != std::errc() || End == Text.data()) return std::nullopt;
  return Value;
}

std::optional<std::size_t> QuotaOver(std::optional<std::int64_t> Quota,
                                     std::optional<std::int64_t> Period) {
  if (!Quota || !Period || *Quota <= 0 || *Period <= 0) return std::nullopt;
  // Rounded up, so that a part of a CPU still counts as one: 150000 over 100000 gives 2.
  return std::size_t((*Quota + *Period - 1) / *Period);
}

// The least CPU quota of this process's cgroups and of every group above them.
std::optional<std::size_t> ProcessCpuQuota() {
  std::optional<std::size_t> Least;
  auto Take = [&](std::optional<std::size_t> Quota) {
    if (Quota && (!Least || *Quota < *Least)) Least = Quota;
  };
  const std::string Groups = FileText("/proc/self/cgroup");
  for (std::size_t Start = 0; Start < Groups.size();) {
    std::size_t End = Groups.find('\n', Start);
    if (End == std::string::npos) End = Groups.size();
    const std::string_view Line = std::string_view(Groups).substr(Start, End - Start);
    Start = End + 1;
    // "0::/path" for v2, "N:cpu,cpuacct:/path" for v1.
    const std::size_t First = Line.find(':'), Second = Line.find(':', First + 1);
    // Without any colon First + 1 wraps round to 0, and the second search finds nothing either.
    if (Second == std::string_view::npos) continue;
    const std::string Controllers(Line.substr(First + 1, Second - First - 1));
    const bool Version2 = Controllers.empty();
    // The added commas make the match a whole name: "cpu,cpuacct" passes, "cpuset" does not.
    if (!Version2 && ("," + Controllers + ",").find(",cpu,") == std::string::npos) continue;
    const std::string Mount = Version2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/cpu";
    std::string Group(Line.substr(Second + 1));
    for (;;) {
      const std::string Directory = Mount + (Group == "/" ? "" : Group);
      Take(Version2 ? CpuQuotaOf(FileText(Directory + "/cpu.max"))
                    : CpuQuotaOf(FileText(Directory + "/cpu.cfs_quota_us"),
                                 FileText(Directory + "/cpu.cfs_period_us")));
      const std::size_t Slash = Group.rfind('/');
      if (Group == "/" || Slash == std::string::npos) break;
      // From "/a/b" the walk goes to "/a" and then "/", where it ends after reading the mount's
      // own files.
      Group = Slash == 0 ? "/" : Group.substr(0, Slash);
    }
  }
  return Least;
}

}  // namespace

std::optional<std::size_t> CpuQuotaOf(std::string_view CpuMax) {
  const std::size_t Blank = CpuMax.find(' ');
  if (Blank == std::string_view::npos) return std::nullopt;
  return QuotaOver(IntegerAt(CpuMax.substr(0, Blank)), IntegerAt(CpuMax.substr(Blank + 1)));
}

std::optional<std::size_t> CpuQuotaOf(std::string_view CfsQuota, std::string_view CfsPeriod) {
  return QuotaOver(IntegerAt(CfsQuota), IntegerAt(CfsPeriod));
}

std::size_t ThreadsFor(std::size_t Processors, std::optional<std::size_t> Quota) {
  std::size_t Threads = Processors == 0 ? 1 : Processors;
  // A quota only lowers the count: 8 processors with a quota of 2 give 2, with a quota of 16 still
  // 8.
  if (Quota && *Quota < Threads) Threads = *Quota;
  return Threads == 0 ? 1 : Threads;
}

std::size_t ProcessThreads() {
  std::size_t Processors = std::thread::hardware_concurrency();
  cpu_set_t Set;
  // If the call fails, the hardware count stays; that may be 0, which ThreadsFor turns into 1.
  if (sched_getaffinity(0, sizeof(Set), &Set) == 0) Processors = std::size_t(CPU_COUNT(&Set));
  return ThreadsFor(Processors, ProcessCpuQuota());
}

std::size_t PiecesFor(const TMachine& Machine, std::size_t Size, std::size_t Threshold) {
  return Machine.Threads >= 2 && Size >= Threshold ? Machine.Threads : 1;
}

std::size_t MachineThreads() {
  static const std::size_t Threads = ProcessThreads();
  return Threads;
}

TMachine OneThread(TVectorWidth Width) {
  TMachine Machine;
  Machine.Width = Width;
  Machine.Threads = 1;
  return Machine;
}

namespace {

// Threads started once and kept: starting and joining threads for every call costs more than a
// call on an everyday text takes. One call at a time has them; another call at the same time, a
// call from inside a piece, or one in a child forked after they started, starts threads of its
// own.
class TWorkers {
 public:
  ~TWorkers() {
    {
      const std::lock_guard Guard(Lock);
      // Set under Lock, so that no worker can miss it between testing its condition and going to
      // sleep.
      Stopping = true;
    }
    Wake.notify_all();
  }

  // False, having run nothing, where the workers are not free for this call.
  bool Run(std::size_t Count, const std::function<void(std::size_t)>& Piece) {
    // A forked child has only the thread that forked, so waiting there for these workers would
    // never end.
    if (InWorker || Owner != getpid()) return false;
    std::unique_lock Own(Busy, std::try_to_lock);
    if (!Own.owns_lock()) return false;
    {
      const std::lock_guard Guard(Lock);
      // The workers only grow in number, to one fewer than the largest Count so far. A new one
      // blocks on Lock until the job below is complete, then sees a Generation other than its 0
      // and joins in.
      while (Threads.size() + 1 < Count) {
        Threads.emplace_back([this, Index = Threads.size() + 1] { Serve(Index); });
      }
      Job = &Piece;
      Pieces = Count;
      Left = Count - 1;
      ++Generation;
    }
    Wake.notify_all();
    // Piece must not throw: leaving here would skip the wait while workers still use Job.
    // RunPieces passes a wrapper that catches.
    Piece(0);
    std::unique_lock Guard(Lock);
    Done.wait(Guard, [&] { return Left == 0; });
    Job = nullptr;
    return true;
  }

 private:
  void Serve(std::size_t Index) {
    InWorker = true;
    std::uint64_t Seen = 0;
    std::unique_lock Guard(Lock);
    for (;;) {
      Wake.wait(Guard, [&] { return Stopping || Generation != Seen; });
      if (Stopping) return;
      Seen = Generation;
      // With 7 workers and 4 pieces, Left starts at 3: workers 1 to 3 run and count down, 4 to 7
      // go back to waiting.
      if (Index >= Pieces) continue;
      const auto* Piece = Job;
      Guard.unlock();
      (*Piece)(Index);
      Guard.lock();
      if (--Left == 0) Done.notify_one();
    }
  }

  static thread_local bool InWorker;
  const pid_t Owner = getpid();
  // Busy is held for a whole call and keeps other callers out; Lock guards the job's fields and is
  // released while a piece runs.
  std::mutex Busy;
  std::mutex Lock;
  std::condition_variable Wake;
  std::condition_variable Done;
  const std::function<void(std::size_t)>* Job = nullptr;
  std::size_t Pieces = 0;
  std::size_t Left = 0;
  std::uint64_t Generation = 0;
  bool Stopping = false;
  // Last, so that they are joined before the rest goes.
  std::vector<std::jthread> Threads;
};

thread_local bool TWorkers::InWorker = false;

}  // namespace

void RunPieces(std::size_t Count, const std::function<void(std::size_t)>& Piece) {
  // One slot per piece, so threads store their errors without a lock.
  std::vector<std::exception_ptr> Errors(Count);
  auto Run = [&](std::size_t Index) {
    try {
      Piece(Index);
    } catch (...) {
      Errors[Index] = std::current_exception();
    }
  };
  static TWorkers Workers;
  if (Count >= 2 && !Workers.Run(Count, Run)) {
    // These join at the end of this block, before Errors is read.
    std::vector<std::jthread> Own;
    Own.reserve(Count);
    for (std::size_t Index = 1; Index < Count; ++Index) Own.emplace_back(Run, Index);
    Run(0);
  } else if (Count == 1) {
    Run(0);
  }
  // A failed piece does not stop the others; of several errors the one with the lowest index is
  // thrown and the rest are dropped.
  for (const std::exception_ptr& Error : Errors) {
    if (Error) std::rethrow_exception(Error);
  }
}

}  // namespace Bincoder

#include "coding/Machine.h"

#include <unistd.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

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

std::size_t ThreadsFor(unsigned HardwareThreads) {
  return HardwareThreads == 0 ? std::size_t{1} : std::size_t{HardwareThreads};
}

std::size_t PiecesFor(const TMachine& Machine, std::size_t Size, std::size_t Threshold) {
  return Machine.Threads >= 2 && Size >= Threshold ? Machine.Threads : 1;
}

std::size_t MachineThreads() {
  static const std::size_t Threads = ThreadsFor(std::thread::hardware_concurrency());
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
      Stopping = true;
    }
    Wake.notify_all();
  }

  // False, having run nothing, where the workers are not free for this call.
  bool Run(std::size_t Count, const std::function<void(std::size_t)>& Piece) {
    if (InWorker || Owner != getpid()) return false;
    std::unique_lock Own(Busy, std::try_to_lock);
    if (!Own.owns_lock()) return false;
    {
      const std::lock_guard Guard(Lock);
      while (Threads.size() + 1 < Count) {
        Threads.emplace_back([this, Index = Threads.size() + 1] { Serve(Index); });
      }
      Job = &Piece;
      Pieces = Count;
      Left = Count - 1;
      ++Generation;
    }
    Wake.notify_all();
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
    std::vector<std::jthread> Own;
    Own.reserve(Count);
    for (std::size_t Index = 1; Index < Count; ++Index) Own.emplace_back(Run, Index);
    Run(0);
  } else if (Count == 1) {
    Run(0);
  }
  for (const std::exception_ptr& Error : Errors) {
    if (Error) std::rethrow_exception(Error);
  }
}

}  // namespace Bincoder

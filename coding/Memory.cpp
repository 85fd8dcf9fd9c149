#include "coding/Memory.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

namespace Bincoder {

namespace {

std::optional<std::uint64_t> NumberAt(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  std::uint64_t Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Error != std::errc() || End == Text.data()) return std::nullopt;
  return Value;
}

std::string FileText(const std::filesystem::path& Path) {
  std::ifstream File(Path);
  return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

std::optional<std::uint64_t> Least(std::optional<std::uint64_t> A, std::optional<std::uint64_t> B) {
  if (!A) return B;
  if (!B) return A;
  return std::min(*A, *B);
}

// The room in this process's memory cgroup and in each above it that the file system shows.
std::optional<std::uint64_t> CgroupRoomOfProcess() {
  std::optional<std::uint64_t> Room;
  std::ifstream Groups("/proc/self/cgroup");
  std::string Line;
  while (std::getline(Groups, Line)) {
    // "0::/path" for v2, "N:memory:/path" (among other controllers) for v1.
    const std::size_t First = Line.find(':');
    const std::size_t Second = Line.find(':', First + 1);
    if (First == std::string::npos || Second == std::string::npos) continue;
    const std::string Controllers = Line.substr(First + 1, Second - First - 1);
    const std::filesystem::path Group = Line.substr(Second + 1);
    std::filesystem::path Mount;
    const char* LimitFile = nullptr;
    const char* UsageFile = nullptr;
    if (Controllers.empty()) {
      Mount = "/sys/fs/cgroup";
      LimitFile = "memory.max";
      UsageFile = "memory.current";
    } else if (Controllers == "memory" || Controllers.find("memory,") != std::string::npos ||
               Controllers.find(",memory") != std::string::npos) {
      Mount = "/sys/fs/cgroup/memory";
      LimitFile = "memory.limit_in_bytes";
      UsageFile = "memory.usage_in_bytes";
    } else {
      continue;
    }
    // Inside a container the group's own directory may be the mount itself.
    for (std::filesystem::path Directory = Mount / Group.relative_path();;
         Directory = Directory.parent_path()) {
      const std::string Limit = FileText(Directory / LimitFile);
      if (!Limit.empty()) Room = Least(Room, CgroupRoom(Limit, FileText(Directory / UsageFile)));
      if (Directory == Mount || !Directory.has_relative_path()) break;
    }
  }
  return Room;
}

TMemorySource& Source() {
  static TMemorySource Chosen;
  return Chosen;
}

}  // namespace

std::optional<std::uint64_t> MemAvailableOf(std::string_view Meminfo) {
  constexpr std::string_view Key = "MemAvailable:";
  const std::size_t At = Meminfo.find(Key);
  if (At == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> KiB = NumberAt(Meminfo.substr(At + Key.size()));
  if (!KiB) return std::nullopt;
  return *KiB * 1024;
}

std::optional<std::uint64_t> CgroupRoom(std::string_view Limit, std::string_view Usage) {
  const std::optional<std::uint64_t> Most = NumberAt(Limit);
  if (!Most) return std::nullopt;
  // v1 writes its "no limit" as a number near the top of the range.
  if (*Most >= (std::uint64_t{1} << 62)) return std::nullopt;
  const std::uint64_t Used = NumberAt(Usage).value_or(0);
  return Used < *Most ? *Most - Used : 0;
}

std::optional<std::uint64_t> AvailableMemory() {
  if (Source()) return Source()();
  return Least(MemAvailableOf(FileText("/proc/meminfo")), CgroupRoomOfProcess());
}

void SetMemorySource(TMemorySource Chosen) {
  Source() = std::move(Chosen);
}

bool MemoryFits(std::uint64_t Bytes) {
  const std::optional<std::uint64_t> Available = AvailableMemory();
  return !Available || Bytes <= *Available;
}

void RequireMemory(std::uint64_t Bytes) {
  if (!MemoryFits(Bytes)) throw std::bad_alloc();
}

}  // namespace Bincoder

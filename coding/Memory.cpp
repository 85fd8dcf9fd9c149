#include "coding/Memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace Bincoder {

std::string FileText(const std::filesystem::path& Path) {
  std::string Text;
  const int File = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (File < 0) return Text;
  char Buffer[4096];
  for (;;) {
    const ssize_t Got = read(File, Buffer, sizeof Buffer);
    if (Got <= 0) break;
    Text.append(Buffer, std::size_t(Got));
    if (std::size_t(Got) < sizeof Buffer) break;
  }
  close(File);
  return Text;
}

namespace {

std::optional<std::uint64_t> NumberAt(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  std::uint64_t Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Error != std::errc() || End == Text.data()) return std::nullopt;
  return Value;
}

// The value of a "key value" line of a memory.stat text.
std::optional<std::uint64_t> StatValue(std::string_view Stat, std::string_view Key) {
  for (std::size_t Start = 0; Start < Stat.size();) {
    std::size_t End = Stat.find('\n', Start);
    if (End == std::string_view::npos) End = Stat.size();
    const std::string_view Line = Stat.substr(Start, End - Start);
    Start = End + 1;
    if (Line.size() > Key.size() && Line.substr(0, Key.size()) == Key && Line[Key.size()] == ' ') {
      return NumberAt(Line.substr(Key.size()));
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> Least(std::optional<std::uint64_t> A, std::optional<std::uint64_t> B) {
  if (!A) return B;
  if (!B) return A;
  return std::min(*A, *B);
}

// A memory cgroup's limit, usage and statistics files.
struct TGroupFiles {
  std::filesystem::path Limit;
  std::filesystem::path Usage;
  std::filesystem::path Stat;
};

// The files of this process's memory cgroup and of each above it that the file system shows,
// where they hold a limit. Found once: a window asks before every action, each file costs
// system calls, and a process stays in its group.
std::vector<TGroupFiles> FindGroupFiles() {
  std::vector<TGroupFiles> Found;
  const std::string Groups = FileText("/proc/self/cgroup");
  std::size_t Start = 0;
  while (Start < Groups.size()) {
    std::size_t End = Groups.find('\n', Start);
    if (End == std::string::npos) End = Groups.size();
    const std::string Line = Groups.substr(Start, End - Start);
    Start = End + 1;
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
      if (!FileText(Directory / LimitFile).empty()) {
        Found.push_back({Directory / LimitFile, Directory / UsageFile, Directory / "memory.stat"});
      }
      if (Directory == Mount || !Directory.has_relative_path()) break;
    }
  }
  return Found;
}

// The room in this process's memory cgroups; a group without a limit costs one read.
std::optional<std::uint64_t> CgroupRoomOfProcess() {
  static const std::vector<TGroupFiles> Files = FindGroupFiles();
  std::optional<std::uint64_t> Room;
  for (const TGroupFiles& Group : Files) {
    const std::string Limit = FileText(Group.Limit);
    if (!CgroupRoom(Limit, {})) continue;
    Room = Least(Room, CgroupRoom(Limit, FileText(Group.Usage), FileText(Group.Stat)));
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

std::optional<std::uint64_t> CgroupRoom(std::string_view Limit, std::string_view Usage,
                                        std::string_view Stat) {
  const std::optional<std::uint64_t> Most = NumberAt(Limit);
  if (!Most) return std::nullopt;
  // v1 writes its "no limit" as a number near the top of the range.
  if (*Most >= (std::uint64_t{1} << 62)) return std::nullopt;
  std::uint64_t Used = NumberAt(Usage).value_or(0);
  // v1 counts the group's own pages in inactive_file, with those of the groups below it in
  // total_inactive_file; v2 has only the first, for the whole subtree.
  std::optional<std::uint64_t> Inactive = StatValue(Stat, "total_inactive_file");
  if (!Inactive) Inactive = StatValue(Stat, "inactive_file");
  Used -= std::min(Used, Inactive.value_or(0));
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

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "coding/Memory.h"
#include "tests/Helpers.h"

namespace Bincoder {
namespace {

struct TFigureCase {
  const char* Name;
  // A /proc/meminfo text, or the limit and usage files of a memory cgroup.
  std::string First;
  std::string Second;
  std::optional<std::uint64_t> Bytes;
  // The cgroup's memory.stat.
  std::string Stat = "";
};

const TFigureCase MeminfoCases[] = {
    {"InKibibytes", "MemTotal: 100 kB\nMemFree: 5 kB\nMemAvailable:    7 kB\n", "", 7 * 1024},
    {"Missing", "MemTotal: 100 kB\nMemFree: 5 kB\n", "", std::nullopt},
    {"NoNumber", "MemAvailable: kB\n", "", std::nullopt},
};

const TFigureCase CgroupCases[] = {
    {"RoomLeft", "1000\n", "400\n", 600},
    {"Full", "1000\n", "1000\n", 0},
    {"OverTheLimit", "1000\n", "1200\n", 0},
    {"NoLimitInVersion2", "max\n", "400\n", std::nullopt},
    {"NoLimitInVersion1", "9223372036854771712\n", "400\n", std::nullopt},
    // Page cache that the kernel drops before it refuses: the limit less the working set.
    {"InactiveFilePagesAreRoom", "1000\n", "900\n", 400, "active_file 100\ninactive_file 300\n"},
    {"TotalInactiveFileOfVersion1Wins", "1000\n", "900\n", 500,
     "inactive_file 300\ntotal_active_file 7\ntotal_inactive_file 400\n"},
    {"MoreInactiveThanUsed", "1000\n", "100\n", 1000, "inactive_file 300\n"},
    {"KeyOnlyAsAWholeWord", "1000\n", "900\n", 100, "inactive_file_x 300\nx_inactive_file 300\n"},
    {"StatWithoutTheKey", "1000\n", "900\n", 100, "cache 500\n"},
};

void PrintTo(const TFigureCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class MeminfoTest : public testing::TestWithParam<TFigureCase> {};
class CgroupTest : public testing::TestWithParam<TFigureCase> {};

TEST_P(MeminfoTest, ReadsTheAvailableFigure) {
  EXPECT_EQ(MemAvailableOf(GetParam().First), GetParam().Bytes);
}

TEST_P(CgroupTest, GivesTheRoomUnderTheLimit) {
  EXPECT_EQ(CgroupRoom(GetParam().First, GetParam().Second, GetParam().Stat), GetParam().Bytes);
}

auto CaseName = [](const auto& Info) { return std::string(Info.param.Name); };
INSTANTIATE_TEST_SUITE_P(Texts, MeminfoTest, testing::ValuesIn(MeminfoCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Texts, CgroupTest, testing::ValuesIn(CgroupCases), CaseName);

TEST(Memory, RefusesOnlyWhatIsMoreThanAvailable) {
  SetMemorySource([] { return std::optional<std::uint64_t>(1000); });
  EXPECT_NO_THROW(RequireMemory(1000));
  EXPECT_THROW(RequireMemory(1001), std::bad_alloc);
  SetMemorySource([] { return std::optional<std::uint64_t>(); });
  EXPECT_NO_THROW(RequireMemory(std::uint64_t(1) << 62));
  SetMemorySource({});
  // This system reports a figure, and no more than it has.
  ASSERT_TRUE(AvailableMemory().has_value());
  EXPECT_THROW(RequireMemory(std::uint64_t(1) << 60), std::bad_alloc);
}

// The kernel's own answer. In a group of 768 MiB that holds 512 MiB of page cache, the room
// reported counts the cache, and half of it can be taken and touched without the kernel ending
// the process: it drops the cache first. Limit less usage would give less than 256 MiB.
TEST(Memory, RoomInARealCgroupIsRoomTheKernelGives) {
  constexpr std::uint64_t MiB = 1 << 20, Limit = 768 * MiB, Cache = 512 * MiB;
  const Testing::TOwnCgroup Group("memory", {"memory.limit_in_bytes", std::to_string(Limit)},
                                  {"memory.max", std::to_string(Limit)});
  if (Group.Path.empty()) GTEST_SKIP() << Group.Why;
  const bool Version1 = Group.Version1;
  // On the disk, not in a tmpfs, whose pages are no cache that can be dropped.
  const std::string CacheFile = std::filesystem::current_path() / "cgroup-cache";
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    Group.Enter();
    const int File = open(CacheFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::vector<char> Block(MiB, 'x');
    for (std::uint64_t Written = 0; File >= 0 && Written < Cache; Written += MiB) {
      if (write(File, Block.data(), Block.size()) != static_cast<ssize_t>(Block.size())) _exit(3);
    }
    if (File < 0 || fsync(File) != 0 || close(File) != 0) _exit(3);
    const std::optional<std::uint64_t> Room = CgroupRoom(
        Testing::WholeFile(Group.Path / (Version1 ? "memory.limit_in_bytes" : "memory.max")),
        Testing::WholeFile(Group.Path / (Version1 ? "memory.usage_in_bytes" : "memory.current")),
        Testing::WholeFile(Group.Path / "memory.stat"));
    if (!Room || *Room < Limit - Cache + 256 * MiB) _exit(4);
    const std::size_t Taken = *Room / 2;
    const std::unique_ptr<char[]> Memory(new char[Taken]);
    std::memset(Memory.get(), 1, Taken);
    _exit(Memory[Taken - 1] == 1 ? 0 : 5);
  }
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  std::filesystem::remove(CacheFile);
  ASSERT_FALSE(WIFSIGNALED(Status)) << "ended by signal " << WTERMSIG(Status);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_NE(WEXITSTATUS(Status), 3) << "the cache file could not be written";
  EXPECT_NE(WEXITSTATUS(Status), 4) << "the room reported leaves the cache out";
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

}  // namespace
}  // namespace Bincoder

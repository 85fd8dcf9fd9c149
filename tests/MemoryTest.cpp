#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>

#include "coding/Memory.h"

namespace Bincoder {
namespace {

struct TFigureCase {
  const char* Name;
  // A /proc/meminfo text, or the limit and usage files of a memory cgroup.
  std::string First;
  std::string Second;
  std::optional<std::uint64_t> Bytes;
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
};

class MeminfoTest : public testing::TestWithParam<TFigureCase> {};
class CgroupTest : public testing::TestWithParam<TFigureCase> {};

TEST_P(MeminfoTest, ReadsTheAvailableFigure) {
  EXPECT_EQ(MemAvailableOf(GetParam().First), GetParam().Bytes);
}

TEST_P(CgroupTest, GivesTheRoomUnderTheLimit) {
  EXPECT_EQ(CgroupRoom(GetParam().First, GetParam().Second), GetParam().Bytes);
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

}  // namespace
}  // namespace Bincoder

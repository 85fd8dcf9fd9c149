#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "coding/LargeBuffer.h"
#include "coding/Machine.h"

namespace Bincoder {
namespace {

// The flags of the mapping that holds Address, from /proc/self/smaps.
std::string MappingFlags(const void* Address) {
  const auto At = reinterpret_cast<std::uintptr_t>(Address);
  std::ifstream Maps("/proc/self/smaps");
  std::string Line;
  bool Inside = false;
  while (std::getline(Maps, Line)) {
    std::uintptr_t From = 0;
    std::uintptr_t To = 0;
    char Dash = 0;
    std::istringstream Range(Line);
    if (Range >> std::hex >> From >> Dash >> To && Dash == '-') {
      Inside = From <= At && At < To;
    } else if (Inside && Line.rfind("VmFlags:", 0) == 0) {
      return Line;
    }
  }
  return {};
}

bool HugePagesOnAdvice() {
  std::ifstream Setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string Modes;
  std::getline(Setting, Modes);
  return Modes.find("[always]") != std::string::npos ||
         Modes.find("[madvise]") != std::string::npos;
}

// Whether every page of Bytes from Data is in memory.
bool Resident(const void* Data, std::size_t Bytes) {
  const auto Page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  const auto Start = reinterpret_cast<std::uintptr_t>(Data) & ~(Page - 1);
  const auto End = reinterpret_cast<std::uintptr_t>(Data) + Bytes;
  std::vector<unsigned char> Pages((End - Start + Page - 1) / Page);
  if (mincore(reinterpret_cast<void*>(Start), End - Start, Pages.data()) != 0) return false;
  for (const unsigned char Flags : Pages) {
    if ((Flags & 1) == 0) return false;
  }
  return true;
}

struct TReserveCase {
  const char* Name;
  std::size_t Size;
  // Faulted in before anything is written, and that on every core.
  bool Prepared;
  bool Large;
};

void PrintTo(const TReserveCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

const TReserveCase ReserveCases[] = {
    {"JustBelowPrepared", PreparedRoom - 64, false, false},
    {"OneMegabyte", std::size_t(1) << 20, true, false},
    {"JustBelowLarge", LargeBuffer - 64, true, false},
    {"Large", LargeBuffer, true, true},
    {"SixtyFourMegabytes", std::size_t(64) << 20, true, true},
};

class ReserveLargeTest : public testing::TestWithParam<TReserveCase> {};

// The room is there, what the string held stays, and only a room of a megabyte or more gets huge
// pages and is in memory before anything is written to it; on the calling thread alone below a
// large room, where the other cores cost more than they save. A string's small room may lie in
// heap that an earlier large one left with huge pages, so what is not done to small room is seen
// on a mapping of the test's own.
TEST_P(ReserveLargeTest, KeepsTheTextAndPreparesOnlyLargeRoom) {
  const TReserveCase& Case = GetParam();
  EXPECT_EQ(PreparePieces(Case.Size), Case.Large ? MachineThreads() : Case.Prepared ? 1 : 0);
  std::string Narrow = "held";
  ReserveLarge(Narrow, Case.Size);
  EXPECT_GE(Narrow.capacity(), Case.Size);
  EXPECT_EQ(Narrow, "held");
  std::u16string Wide = u"held";
  ReserveLarge(Wide, Case.Size / 2);
  EXPECT_GE(Wide.capacity(), Case.Size / 2);
  EXPECT_EQ(Wide, u"held");
  if (!HugePagesOnAdvice()) GTEST_SKIP() << "no transparent huge pages here";
  void* Own = mmap(nullptr, Case.Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(Own, MAP_FAILED);
  PrepareLargeRoom(Own, Case.Size);
  std::vector<std::pair<const void*, std::size_t>> Rooms{{Own, Case.Size}};
  if (Case.Prepared) {
    Rooms.insert(Rooms.end(), {{Narrow.data(), Case.Size}, {Wide.data(), Case.Size}});
  }
  for (const auto& [Data, Bytes] : Rooms) {
    const void* Middle = static_cast<const char*>(Data) + Bytes / 2;
    EXPECT_EQ(MappingFlags(Middle).find(" hg") != std::string::npos, Case.Prepared)
        << MappingFlags(Middle);
    EXPECT_EQ(Resident(Data, Bytes), Case.Prepared);
  }
  munmap(Own, Case.Size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReserveLargeTest, testing::ValuesIn(ReserveCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Room that is already there is not prepared again: a string that only shrinks or stays keeps
// its buffer.
TEST(LargeBufferTest, LeavesRoomThatIsThereAlone) {
  std::string Text;
  ReserveLarge(Text, LargeBuffer);
  const char* Buffer = Text.data();
  Text = "kept";
  ReserveLarge(Text, 16);
  ReserveLarge(Text, LargeBuffer / 2);
  EXPECT_EQ(Text.data(), Buffer);
  EXPECT_EQ(Text, "kept");
}

}  // namespace
}  // namespace Bincoder

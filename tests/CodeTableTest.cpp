/*
 * Checks the code table at two scales: the built-in table against a hand-written ranking, and tiny
 * tables against trees and codes written out in full. The ranking tests compare counts, the ranked
 * array and the linked list with one another. The tree tests then rely on that order: the rarest
 * symbols lie deepest on a left-leaning spine, a left step gives "1" and a right step "0". Shape
 * and Walk read a tree recursively, one into a string and the other into totals, so that its form
 * can be compared without naming each node.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "codetable/CodeTable.h"
#include "codetable/WeightText.h"
#include "coding/Encoder.h"
#include "tests/Helpers.h"

namespace Bincoder {
namespace {

using Testing::Bytes;

struct TRankRow {
  int Rank;
  int Byte;
  int Count;
};

// The weighting text's counts in rank order, written out independently of WeightText.
constexpr TRankRow RankTable[] = {
    {0, 0xC5, 73},  {1, 0xC0, 72},  {2, 0xC8, 60},  {3, 0xE0, 52},  {4, 0xE5, 50},  {5, 0x74, 41},
    {6, 0x73, 35},  {7, 0x72, 32},  {8, 0xCB, 32},  {9, 0xC4, 24},  {10, 0xE2, 24}, {11, 0xD4, 23},
    {12, 0x70, 22}, {13, 0xC2, 22}, {14, 0xC6, 22}, {15, 0xE3, 22}, {16, 0xCC, 21}, {17, 0xF5, 21},
    {18, 0xE4, 20}, {19, 0x69, 19}, {20, 0x6F, 19}, {21, 0xD5, 19}, {22, 0xF4, 19}, {23, 0xF1, 18},
    {24, 0xCF, 17}, {25, 0xD6, 17}, {26, 0xD3, 16}, {27, 0xEB, 16}, {28, 0xEF, 15}, {29, 0xCA, 14},
    {30, 0xF2, 14}, {31, 0x68, 13}, {32, 0xCD, 13}, {33, 0xD0, 13}, {34, 0xC1, 12}, {35, 0xF0, 12},
    {36, 0x6E, 11}, {37, 0xC3, 11}, {38, 0xEC, 11}, {39, 0xED, 11}, {40, 0x2C, 10}, {41, 0xD1, 10},
    {42, 0xF3, 10}, {43, 0x66, 9},  {44, 0xE1, 9},  {45, 0x33, 8},  {46, 0xC7, 8},  {47, 0xD7, 8},
    {48, 0xF6, 8},  {49, 0x32, 7},  {50, 0xD2, 7},  {51, 0xEA, 7},  {52, 0x35, 6},  {53, 0x6B, 6},
    {54, 0x31, 5},  {55, 0x3B, 5},  {56, 0xB9, 5},  {57, 0xEE, 5},  {58, 0x25, 4},  {59, 0x28, 4},
    {60, 0x2A, 4},  {61, 0x2E, 4},  {62, 0x30, 4},  {63, 0x34, 4},  {64, 0x75, 4},  {65, 0xE6, 4},
    {66, 0xF7, 4},  {67, 0x22, 3},  {68, 0x36, 3},  {69, 0x37, 3},  {70, 0x38, 3},  {71, 0x39, 3},
    {72, 0x3A, 3},  {73, 0x3F, 3},  {74, 0x67, 3},  {75, 0x6A, 3},  {76, 0x6C, 3},  {77, 0x21, 2},
    {78, 0x29, 2},  {79, 0x2B, 2},  {80, 0x5F, 2},  {81, 0x62, 2},  {82, 0x65, 2},  {83, 0x71, 2},
    {84, 0x2D, 1},  {85, 0x2F, 1},  {86, 0x60, 1},  {87, 0x61, 1},  {88, 0x63, 1},  {89, 0x64, 1},
    {90, 0x6D, 1},  {91, 0x76, 1},  {92, 0x77, 1},  {93, 0x78, 1},  {94, 0x79, 1},  {95, 0x7A, 1},
    {96, 0xA8, 1},  {97, 0xCE, 1},  {98, 0xD8, 1},  {99, 0xD9, 1},  {100, 0xDA, 1}, {101, 0xDB, 1},
    {102, 0xDC, 1}, {103, 0xDD, 1}, {104, 0xDE, 1}, {105, 0xDF, 1}, {106, 0xE7, 1}, {107, 0xE8, 1},
    {108, 0xE9, 1}, {109, 0xF8, 1}, {110, 0xF9, 1}, {111, 0xFA, 1}, {112, 0xFB, 1}, {113, 0xFC, 1},
    {114, 0xFD, 1}, {115, 0xFE, 1}, {116, 0xFF, 1},
};

TEST(BuiltInRanking, CountsAndRanksEveryByteAsTheTableSays) {
  const TCodeTable& Table = ProgramCodeTable();
  ASSERT_EQ(Table.SymbolCount(), 117);
  EXPECT_EQ(Table.MaxCount(), 73);
  const auto& Counts = Table.SymbolCounts();
  // The sum of the Count column, so it is also the number of bytes weighed; the 33 ones checked
  // next are ranks 84 to 116.
  EXPECT_EQ(std::accumulate(Counts.begin(), Counts.end(), 0), 1224);
  EXPECT_EQ(std::count(Counts.begin(), Counts.end(), 1), 33);

  // Starts at zero, so the last loop also demands a count of 0 for each byte that has no row.
  std::array<int, 256> Expected{};
  for (const TRankRow& Row : RankTable) {
    Expected[static_cast<std::size_t>(Row.Byte)] = Row.Count;
    // RankedSymbols runs from the rarest to the most frequent, the reverse of Rank: rank 0 (0xC5)
    // is at index 116 and rank 116 (0xFF) at index 0.
    EXPECT_EQ(Table.RankedSymbols()[static_cast<std::size_t>(116 - Row.Rank)], Row.Byte)
        << "rank " << Row.Rank;
  }
  for (std::size_t Byte = 0; Byte < 256; ++Byte) EXPECT_EQ(Counts[Byte], Expected[Byte]) << Byte;
}

TEST(BuiltInRanking, ListAndArrayAgreeAndCountsNeverFall) {
  const TCodeTable& Table = ProgramCodeTable();
  std::vector<std::uint8_t> FromList;
  for (const TRankNode* Item = Table.RankList(); Item != nullptr; Item = Item->Next) {
    FromList.push_back(Item->Symbol);
  }
  EXPECT_EQ(FromList, Table.RankedSymbols());
  // Equal neighbours pass here; the order among equal counts is pinned by the row-by-row test
  // above.
  EXPECT_TRUE(std::is_sorted(FromList.begin(), FromList.end(), [&](auto A, auto B) {
    return Table.SymbolCounts()[A] < Table.SymbolCounts()[B];
  }));
}

TEST(BuiltInRanking, ProgramTableIsBuiltOnceFromTheWeightText) {
  // Compares addresses, not contents: both calls must return the same object.
  EXPECT_EQ(&ProgramCodeTable(), &ProgramCodeTable());
  const TCodeTable Fresh(WeightText);
  EXPECT_EQ(Fresh.RankedSymbols(), ProgramCodeTable().RankedSymbols());
}

// The tree in pre-order: a leaf as its byte in hex, an inner node as (Left Right).
std::string Shape(const TCodeNode* Node) {
  if (Node == nullptr) return "-";
  // The children decide what is a leaf, not the symbol: the byte "*" has a leaf of its own whose
  // symbol equals InnerMark.
  if (Node->Left == nullptr && Node->Right == nullptr) {
    char Hex[3];
    std::snprintf(Hex, sizeof Hex, "%02X", Node->Symbol);
    return Hex;
  }
  // A "?" makes the comparison fail visibly when an inner node carries some other symbol.
  const char Mark = Node->Symbol == InnerMark ? '*' : '?';
  return std::string(1, Mark) + "(" + Shape(Node->Left) + " " + Shape(Node->Right) + ")";
}

struct TSmallTable {
  const char* Name;
  std::string WeightText;
  // Least frequent first, as RankedSymbols gives them: "abb" has one a and two b, hence a, b.
  std::vector<std::uint8_t> Ranked;
  const char* Shape;
  // The code of Ranked[k], k from 0.
  std::vector<std::string> Codes;
};

const TSmallTable SmallTables[] = {
    {"NoSymbol", "", {}, "-", {}},
    {"OneSymbol", "aaa", {'a'}, "61", {""}},
    {"TwoSymbols", "abb", {'a', 'b'}, "*(61 62)", {"1", "0"}},
    {"ThreeSymbols", "cccbba", {'a', 'b', 'c'}, "*(*(61 62) 63)", {"11", "10", "0"}},
    {"FourSymbols",
     "ddddcccbba",
     {'a', 'b', 'c', 'd'},
     "*(*(*(61 62) 63) 64)",
     {"111", "110", "10", "0"}},
    // Equal counts rank by byte: the lower byte is the more frequent.
    {"EqualCounts", "zyx", {'z', 'y', 'x'}, "*(*(7A 79) 78)", {"11", "10", "0"}},
};

class SmallTableTest : public ::testing::TestWithParam<TSmallTable> {};

TEST_P(SmallTableTest, BuildsTheSpineAndItsCodes) {
  const TSmallTable& Case = GetParam();
  const TCodeTable Table(Bytes(Case.WeightText));
  // Signed on purpose: with no symbols the node total expected below is 2 * 0 - 1 = -1, which an
  // unsigned N would not give.
  const auto N = static_cast<std::int32_t>(Case.Ranked.size());
  EXPECT_EQ(Table.SymbolCount(), N);
  EXPECT_EQ(Table.RankingIsEmpty(), N == 0);
  EXPECT_EQ(Table.RankedSymbols(), Case.Ranked);
  EXPECT_EQ(Table.NodeTotal(), 2 * N - 1);
  EXPECT_EQ(Shape(Table.CodeTree()), Case.Shape);
  EXPECT_EQ(Table.ReadIndex(), N);
  EXPECT_EQ(Table.LeafPhase(), N > 0);
  for (std::size_t K = 0; K < Case.Codes.size(); ++K) {
    // With one symbol the root is itself the leaf, so no step is taken and the code is empty.
    EXPECT_EQ(FindCode(Table, Case.Ranked[K]), Case.Codes[K]) << "RankedSymbols[" << K << "]";
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, SmallTableTest, ::testing::ValuesIn(SmallTables),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TTreeCensus {
  int Inner = 0;
  int Leaves = 0;
  int Deepest = 0;
  std::vector<std::uint8_t> LeafSymbols;
};

// Needs a non-null Node. It returns void because the ASSERT macros leave a function with a plain
// return; a failed one ends only this call, and the callers carry on with their other subtrees.
void Walk(const TCodeNode* Node, int Depth, TTreeCensus& Census) {
  Census.Deepest = std::max(Census.Deepest, Depth);
  if (Node->Left == nullptr && Node->Right == nullptr) {
    ++Census.Leaves;
    Census.LeafSymbols.push_back(Node->Symbol);
    return;
  }
  ++Census.Inner;
  EXPECT_EQ(Node->Symbol, InnerMark);
  ASSERT_NE(Node->Left, nullptr);
  ASSERT_NE(Node->Right, nullptr);
  Walk(Node->Left, Depth + 1, Census);
  Walk(Node->Right, Depth + 1, Census);
}

TEST(BuiltInTree, HoldsEveryRankedSymbolInOneLeaf) {
  const TCodeTable& Table = ProgramCodeTable();
  EXPECT_EQ(Table.NodeTotal(), 233);
  TTreeCensus Census;
  Walk(Table.CodeTree(), 0, Census);
  EXPECT_EQ(Census.Inner, 116);
  EXPECT_EQ(Census.Leaves, 117);
  // 116 inner nodes and a depth of 116 together prove the spine: the longest path uses up every
  // inner node, leaving one on each level.
  EXPECT_EQ(Census.Deepest, 116);
  std::sort(Census.LeafSymbols.begin(), Census.LeafSymbols.end());
  std::vector<std::uint8_t> Ranked = Table.RankedSymbols();
  std::sort(Ranked.begin(), Ranked.end());
  // Comparing sorted lists rather than sets also catches a symbol that has two leaves or none.
  EXPECT_EQ(Census.LeafSymbols, Ranked);
  EXPECT_EQ(Table.ReadIndex(), 117);
}

TEST(BuiltInTree, TheLeafOfTheAsteriskEndsSixtyLeftStepsAndOneRight) {
  const TCodeNode* Node = ProgramCodeTable().CodeTree();
  // "*" has rank 60: each left step passes one more frequent symbol, and the right step then
  // reaches its leaf.
  for (int Step = 0; Step < 60; ++Step) Node = Node->Left;
  const TCodeNode* Leaf = Node->Right;
  EXPECT_EQ(Leaf->Symbol, InnerMark);
  EXPECT_EQ(Leaf->Left, nullptr);
  EXPECT_EQ(Leaf->Right, nullptr);
}

TEST(BuiltInTree, EachRankGetsItsUnaryCode) {
  const TCodeTable& Table = ProgramCodeTable();
  for (const TRankRow& Row : RankTable) {
    // Rank 116 is the left child of the last inner node, so its code has no closing "0"; rank 115,
    // the right child there, has 115 "1"s and a "0".
    const std::string Expected = Row.Rank == 116
                                     ? Testing::Ones(116)
                                     : Testing::RankCode(static_cast<std::size_t>(Row.Rank));
    // The root matches "*" before its leaf is reached.
    EXPECT_EQ(FindCode(Table, static_cast<std::uint8_t>(Row.Byte)), Row.Byte == '*' ? "" : Expected)
        << "rank " << Row.Rank;
  }
}

}  // namespace
}  // namespace Bincoder

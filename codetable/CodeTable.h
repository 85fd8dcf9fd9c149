#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace Bincoder {

// The byte that every inner node of a code tree holds. It is also an ordinary weighted symbol.
inline constexpr std::uint8_t InnerMark = 0x2A;

// One item of the ranking list: the least frequent symbol first.
struct TRankNode {
  std::uint8_t Symbol;
  TRankNode* Next;
};

// One node of the code tree. A step to Left is the digit "1", a step to Right the digit "0".
struct TCodeNode {
  std::uint8_t Symbol;
  TCodeNode* Left;
  TCodeNode* Right;
};

// The code table of one weighting text: its symbol counts, the ranking of the symbols that occur,
// and the code tree built from that ranking. Built once by the constructor, read-only afterwards;
// the nodes belong to the table and are released with it.
class TCodeTable {
 public:
  // Counts WeightText, ranks its symbols and builds the tree. Any text is accepted: a text without
  // bytes gives an empty ranking (SymbolCount 0) and no tree (CodeTree null).
  explicit TCodeTable(std::span<const std::uint8_t> WeightText);

  TCodeTable(const TCodeTable&) = delete;
  TCodeTable& operator=(const TCodeTable&) = delete;

  const std::array<std::int32_t, 256>& SymbolCounts() const { return Counts; }
  std::int32_t MaxCount() const { return Maximum; }
  std::int32_t SymbolCount() const { return Ranked; }
  // Least frequent symbol first; the symbol of rank r is RankedSymbols()[SymbolCount() - 1 - r].
  const std::vector<std::uint8_t>& RankedSymbols() const { return Symbols; }
  const TRankNode* RankList() const { return RankHead; }
  std::int32_t NodeTotal() const { return Total; }
  // The root, or null when no symbol is ranked.
  const TCodeNode* CodeTree() const { return Root; }
  // The builder's state after the build, for checks of how the build went.
  bool LeafPhase() const { return InLeafPhase; }
  std::int32_t ReadIndex() const { return NextRanked; }

  // True when the weighting text gave no symbol: the caller tells the user
  // "there is no item in our list".
  bool RankingIsEmpty() const { return Ranked == 0; }

 private:
  void CountSymbols(std::span<const std::uint8_t> Text);
  void FindMaxCount();
  void RankSymbols();
  // Returns false when the ranking list is empty.
  bool FillRankedSymbols();
  TCodeNode* BuildCodeTree(std::int32_t NodeTotal);

  std::array<std::int32_t, 256> Counts{};
  std::int32_t Maximum = 0;
  std::int32_t Ranked = 0;
  std::vector<TRankNode> RankNodes;
  TRankNode* RankHead = nullptr;
  std::vector<std::uint8_t> Symbols;
  std::vector<TCodeNode> Nodes;
  std::int32_t Total = 0;
  TCodeNode* Root = nullptr;
  bool InLeafPhase = false;
  std::int32_t NextRanked = 0;
};

// The program-wide table of the built-in weighting text, built on the first call.
const TCodeTable& ProgramCodeTable();

}  // namespace Bincoder

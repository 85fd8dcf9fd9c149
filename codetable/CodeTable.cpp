#include "codetable/CodeTable.h"

#include "codetable/WeightText.h"

namespace Bincoder {

TCodeTable::TCodeTable(std::span<const std::uint8_t> WeightText) {
  CountSymbols(WeightText);
  FindMaxCount();
  Ranked = 0;
  RankSymbols();
  FillRankedSymbols();

  NextRanked = 0;
  InLeafPhase = false;
  Total = 2 * Ranked - 1;
  // Reserved up front: the tree links nodes by address.
  Nodes.reserve(Total > 0 ? static_cast<std::size_t>(Total) : 0);
  Root = BuildCodeTree(Total);
}

void TCodeTable::CountSymbols(std::span<const std::uint8_t> Text) {
  for (std::uint8_t Byte : Text) ++Counts[Byte];
}

void TCodeTable::FindMaxCount() {
  Maximum = 0;
  for (std::int32_t Count : Counts) {
    if (Count > Maximum) Maximum = Count;
  }
}

// Level by level, from the highest count down; each symbol goes in front of all symbols ranked
// before it, so the list runs from the least frequent symbol, and equal counts by falling byte.
void TCodeTable::RankSymbols() {
  RankNodes.reserve(Counts.size());
  for (std::int32_t Level = Maximum; Level >= 1; --Level) {
    for (std::size_t Byte = 0; Byte < Counts.size(); ++Byte) {
      if (Counts[Byte] != Level) continue;
      RankNodes.push_back({static_cast<std::uint8_t>(Byte), RankHead});
      RankHead = &RankNodes.back();
      ++Ranked;
    }
  }
}

bool TCodeTable::FillRankedSymbols() {
  Symbols.resize(static_cast<std::size_t>(Ranked));
  std::size_t Index = 0;
  for (const TRankNode* Item = RankHead; Item != nullptr; Item = Item->Next) {
    Symbols[Index++] = Item->Symbol;
  }
  return Index != 0;
}

// Pre-order: a left spine of inner nodes, each with one leaf on its Right, and two leaves under
// the deepest one. Leaves take the ranked symbols in the order they are created.
TCodeNode* TCodeTable::BuildCodeTree(std::int32_t NodeTotal) {
  if (NodeTotal <= 0) return nullptr;
  const std::int32_t LeftTotal = NodeTotal - 2;
  std::int32_t RightTotal;
  if (NodeTotal >= 4) {
    RightTotal = (NodeTotal - 2) / (NodeTotal - 3);
  } else if (NodeTotal == 3) {
    RightTotal = 1;
  } else {
    RightTotal = -3;
    InLeafPhase = true;
  }

  std::uint8_t Symbol = InnerMark;
  if (InLeafPhase) Symbol = Symbols[static_cast<std::size_t>(NextRanked++)];

  TCodeNode& Node = Nodes.emplace_back(TCodeNode{Symbol, nullptr, nullptr});
  Node.Left = BuildCodeTree(LeftTotal);
  Node.Right = BuildCodeTree(RightTotal);
  return &Node;
}

const TCodeTable& ProgramCodeTable() {
  static const TCodeTable Table(WeightText);
  return Table;
}

}  // namespace Bincoder

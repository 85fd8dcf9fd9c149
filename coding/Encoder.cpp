#include "coding/Encoder.h"

#include <algorithm>
#include <cstring>

namespace Bincoder {

namespace {

// Codes are copied in whole blocks of this size, so the output keeps this much slack.
constexpr std::size_t CopyBlock = TEncoder::Slack;

}  // namespace

void FindSymbol(const TCodeNode* Node, std::uint8_t Symbol, std::int32_t Depth, std::int32_t Rights,
                TSymbolSearch& Search) {
  if (Node == nullptr || Search.Found) return;
  if (Node->Symbol == Symbol) {
    Search.CurrentCode.assign(static_cast<std::size_t>(Depth), '1');
    if (Rights == 1) Search.CurrentCode.back() = '0';
    Search.Found = true;
    return;
  }
  FindSymbol(Node->Left, Symbol, Depth + 1, Rights, Search);
  FindSymbol(Node->Right, Symbol, Depth + 1, Rights + 1, Search);
}

std::string FindCode(const TCodeTable& Table, std::uint8_t Symbol) {
  TSymbolSearch Search;
  FindSymbol(Table.CodeTree(), Symbol, 0, 0, Search);
  return std::move(Search.CurrentCode);
}

TEncoder::TEncoder(const TCodeTable& Table) {
  std::array<std::string, 256> Codes;
  for (std::size_t Symbol = 0; Symbol < Codes.size(); ++Symbol) {
    Codes[Symbol] = FindCode(Table, static_cast<std::uint8_t>(Symbol));
    Lengths[Symbol] = static_cast<std::uint32_t>(Codes[Symbol].size());
    Longest = std::max(Longest, Codes[Symbol].size());
  }
  SlotSize = (Longest + CopyBlock - 1) / CopyBlock * CopyBlock;
  if (SlotSize == 0) SlotSize = CopyBlock;
  Slots.assign(SlotSize * Codes.size(), '\0');
  for (std::size_t Symbol = 0; Symbol < Codes.size(); ++Symbol) {
    std::memcpy(Slots.data() + Symbol * SlotSize, Codes[Symbol].data(), Codes[Symbol].size());
  }
}

std::size_t TEncoder::EncodedLength(std::string_view Text) const {
  std::size_t Length = 0;
  for (unsigned char Byte : Text) Length += Lengths[Byte];
  return Length;
}

void TEncoder::EncodeAppend(std::string_view Text, std::string& Digits) const {
  const std::size_t Start = Digits.size();
  const std::size_t Length = EncodedLength(Text);
  Digits.resize(Start + Length + Slack);
  EncodeTo(Text, Digits.data() + Start);
  Digits.resize(Start + Length);
}

// Whole blocks overrun the last code by less than one block: the caller's slack.
char* TEncoder::EncodeTo(std::string_view Text, char* Out) const {
  const char* Base = Slots.data();
  for (unsigned char Byte : Text) {
    const char* Slot = Base + Byte * SlotSize;
    const std::uint32_t CodeLength = Lengths[Byte];
    std::memcpy(Out, Slot, CopyBlock);
    for (std::size_t Done = CopyBlock; Done < CodeLength; Done += CopyBlock) {
      std::memcpy(Out + Done, Slot + Done, CopyBlock);
    }
    Out += CodeLength;
  }
  return Out;
}

std::string EncodeText(const TEncoder& Encoder, std::string_view Text) {
  std::string Digits;
  Encoder.EncodeAppend(Text, Digits);
  return Digits;
}

std::string EncodeTextLiteral(const TCodeTable& Table, std::string_view Text) {
  std::string Digits;
  for (unsigned char Byte : Text) {
    TSymbolSearch Search;
    FindSymbol(Table.CodeTree(), Byte, 0, 0, Search);
    Digits += Search.CurrentCode;
  }
  return Digits;
}

const TEncoder& ProgramEncoder() {
  static const TEncoder Encoder(ProgramCodeTable());
  return Encoder;
}

}  // namespace Bincoder

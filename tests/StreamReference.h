/*
 * Encodes or decodes a complete input held in memory and returns the output together with the
 * first refused symbol, so a streamed run can be compared with it.
 */
#pragma once

// What the filter's streams give, worked out in one pass over the whole input by the plain walks.
// Shared by the tests and the fuzz target of the streams.

#include <optional>
#include <string>
#include <string_view>

#include "cli/Filter.h"
#include "codetable/CodeTable.h"
#include "coding/Cp1251.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"

namespace Bincoder::Testing {

struct TWhole {
  std::string Out;
  std::optional<TWrongSymbol> Wrong;
};

// Equal lengths of presence are checked first, so a set A means B is set too and both can be
// dereferenced.
inline bool SameWrong(const std::optional<TWrongSymbol>& A, const std::optional<TWrongSymbol>& B) {
  return A.has_value() == B.has_value() &&
         (!A || (A->Value == B->Value && A->Position == B->Position));
}

inline TWhole EncodeWhole(std::string_view Input, bool Bytes, TDigitLines Lines) {
  const std::string Text = Bytes ? std::string(Input) : Cp1251FromUtf8(Input);
  const std::string Digits = EncodeTextLiteral(ProgramCodeTable(), Text);
  TWhole Whole;
  // Without digits there is no output at all, not even the break LastBreak asks for.
  if (Digits.empty()) return Whole;
  if (Lines.Wrap == 0) {
    Whole.Out = Lines.LastBreak ? Digits + "\n" : Digits;
    return Whole;
  }
  // Every row ends in a break, a short last one too, whatever LastBreak says: five digits at Wrap
  // 2 give rows of 2, 2 and 1.
  for (std::size_t At = 0; At < Digits.size(); At += Lines.Wrap) {
    Whole.Out += Digits.substr(At, Lines.Wrap) + "\n";
  }
  return Whole;
}

inline TWhole DecodeWhole(std::string_view Input, bool Bytes, bool IgnoreGarbage) {
  std::string Digits;
  std::size_t At = 0;
  for (; At < Input.size(); ++At) {
    const char Character = Input[At];
    if (Character == '0' || Character == '1') {
      Digits += Character;
    } else if (!IgnoreGarbage && Character != '\r' && Character != '\n') {
      break;
    }
  }
  const std::string Text = DecodeDigitsLiteral(ProgramCodeTable(), Digits);
  TWhole Whole;
  Whole.Out = Bytes ? Text : Utf8FromCp1251(Text);
  // At counts skipped line breaks too: "01\n0x" stops at 4, with "010" still decoded into Out.
  if (At < Input.size()) {
    const std::uint32_t Value =
        Bytes ? static_cast<unsigned char>(Input[At]) : WrongSymbolValueUtf8(Input.substr(At));
    Whole.Wrong = TWrongSymbol{Value, At};
  }
  return Whole;
}

}  // namespace Bincoder::Testing

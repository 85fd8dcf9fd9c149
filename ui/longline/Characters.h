#pragma once

#include <QStringView>
#include <algorithm>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace Bincoder {

// Character classes and string views that both views of the box share.

inline bool IsHighSurrogate(char16_t Char) {
  return Char >= 0xD800 && Char < 0xDC00;
}
inline bool IsLowSurrogate(char16_t Char) {
  return Char >= 0xDC00 && Char < 0xE000;
}
// The code point of a surrogate pair; High and Low must be one.
inline char32_t CodePointOf(char16_t High, char16_t Low) {
  return 0x10000 + ((char32_t(High) - 0xD800) << 10) + (char32_t(Low) - 0xDC00);
}

// U+2028: a break between rows inside a paragraph, as Shift+Return types it.
constexpr char16_t LineSeparatorChar = 0x2028;

// A line break in plain text: LF, CR (alone or before LF), U+2028 or U+2029.
inline bool IsLineBreak(char16_t Char) {
  return Char == u'\n' || Char == u'\r' || Char == LineSeparatorChar || Char == 0x2029;
}

// A break between two lines in a QTextDocument's raw text: paragraph and line separators, and the
// marks at the edges of a table's frame.
inline bool IsDocumentBreak(char16_t Char) {
  return Char == 0x2029 || Char == LineSeparatorChar || Char == 0xFDD0 || Char == 0xFDD1;
}

inline bool IsBlank(char16_t Char) {
  return Char == u' ' || Char == u'\t';
}

// The characters of a QString, seen as UTF-16 without a copy.
inline std::u16string_view Utf16View(QStringView Text) {
  return {Text.utf16(), std::size_t(Text.size())};
}

// The lengths of the first and the last line of a text and of its longest one; a CR LF is one
// break.
struct TLines {
  std::ptrdiff_t First = 0;
  std::ptrdiff_t Last = 0;
  std::ptrdiff_t Longest = 0;
  bool Broken = false;
};

template <class TChar>
TLines LinesOf(std::basic_string_view<TChar> Text) {
  TLines Lines;
  std::ptrdiff_t Run = 0;
  for (std::size_t Index = 0; Index < Text.size(); ++Index) {
    const auto Char = char16_t(std::make_unsigned_t<TChar>(Text[Index]));
    if (!IsLineBreak(Char)) {
      ++Run;
      continue;
    }
    if (!Lines.Broken) Lines.First = Run;
    Lines.Broken = true;
    Lines.Longest = std::max(Lines.Longest, Run);
    Run = 0;
    if (Char == u'\r' && Index + 1 < Text.size() && Text[Index + 1] == TChar('\n')) ++Index;
  }
  if (!Lines.Broken) Lines.First = Run;
  Lines.Last = Run;
  Lines.Longest = std::max(Lines.Longest, Run);
  return Lines;
}

}  // namespace Bincoder

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "coding/Machine.h"

namespace Bincoder {

// Conversion between Unicode text and the Windows-1251 bytes that the code works on.
//
// Towards Windows-1251, a character that the code page lacks has no byte and is dropped, and so
// is every malformed sequence (a stray UTF-8 byte, a lone surrogate): neither may turn into a
// byte that has a code. Towards Unicode, the one byte without a character (0x98) becomes U+FFFD.
std::string Cp1251FromUtf8(std::string_view Utf8);
std::string Cp1251FromUtf16(std::u16string_view Utf16);
std::string Utf8FromCp1251(std::string_view Bytes);
std::u16string Utf16FromCp1251(std::string_view Bytes);

// Writes the Windows-1251 bytes of Utf16 at Out, which must have room for Utf16.size() bytes,
// and returns their end.
char* Cp1251FromUtf16To(std::u16string_view Utf16, char* Out);

// The most UTF-8 bytes that one Windows-1251 byte turns into.
inline constexpr std::size_t Utf8PerCp1251 = 3;
// Writes the UTF-8 of Bytes at Out, which must have room for Utf8PerCp1251 * Bytes.size() + 1
// bytes, and returns its end.
char* Utf8FromCp1251To(std::string_view Bytes, char* Out);

// The number that the wrong-symbol message gives for a character: its Windows-1251 byte, or its
// code point where the code page lacks it (a lone surrogate included).
std::uint32_t WrongSymbolValue(char32_t CodePoint);
// The same for the character at the start of Utf8; a malformed sequence gives its first byte.
std::uint32_t WrongSymbolValueUtf8(std::string_view Utf8);

// UTF-8 to Windows-1251 over a stream of pieces: a sequence cut at the end of a piece is kept
// for the next one. Width chooses the vector path; every width gives the same bytes.
class TUtf8ToCp1251 {
 public:
  explicit TUtf8ToCp1251(TVectorWidth Width = SupportedWidths().back());
  ~TUtf8ToCp1251();
  TUtf8ToCp1251(const TUtf8ToCp1251&) = delete;
  TUtf8ToCp1251& operator=(const TUtf8ToCp1251&) = delete;

  void ConvertAppend(std::string_view Piece, std::string& Bytes);
  // Drops a sequence that the stream left unfinished.
  void Finish() { Carry.clear(); }
  // The bytes of that sequence. Each byte's conversion depends only on itself and the two after
  // it, so another converter given them in front of the rest of the stream goes on alike.
  std::string_view Unfinished() const { return Carry; }

 private:
  TVectorWidth Width;
  std::string Carry;
};

}  // namespace Bincoder

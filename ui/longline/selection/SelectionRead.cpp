/*
 * Holds what the selection readers share: the choice of the type to ask an owner for, and the
 * conversion of Latin-1 bytes to UTF-8.
 */
#include "ui/longline/selection/SelectionRead.h"

#include <algorithm>

namespace Bincoder {

TPickedType PickTextType(const std::vector<std::string>& Types, bool Latin1) {
  struct TChoice {
    const char* Type;
    std::string_view Format;
    bool Latin1;
  };
  // Plain text alone is taken as UTF-8, as Qt takes it from other programs.
  static const TChoice Choices[] = {{"text/plain;charset=utf-8", Utf8Format, false},
                                    {"UTF8_STRING", Utf8Format, false},
                                    {"STRING", Utf8Format, true},
                                    {"text/plain", Utf8Format, false},
                                    {"text/html", "text/html", false},
                                    {"text/markdown", "text/markdown", false}};
  // The order of Choices decides, not the owner's: an offer of text/html, then text/plain, gives
  // text/plain, handed on as Utf8Format.
  for (const TChoice& Choice : Choices) {
    if (Choice.Latin1 && !Latin1) continue;
    if (std::find(Types.begin(), Types.end(), Choice.Type) != Types.end()) {
      return {Choice.Type, std::string(Choice.Format), Choice.Latin1};
    }
  }
  return {};
}

void AppendUtf8FromLatin1(std::string_view Latin1, std::string& Utf8) {
  for (const char Char : Latin1) {
    const auto Byte = static_cast<unsigned char>(Char);
    if (Byte < 0x80) {
      Utf8 += Char;
    } else {
      // Two bytes are enough up to 0xFF: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
      Utf8 += char(0xC0 | (Byte >> 6));
      Utf8 += char(0x80 | (Byte & 0x3F));
    }
  }
}

}  // namespace Bincoder

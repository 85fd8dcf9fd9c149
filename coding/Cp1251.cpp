#include "coding/Cp1251.h"

#include <iconv.h>

#include <array>
#include <bit>
#include <stdexcept>

namespace Bincoder {

namespace {

constexpr char32_t NoCharacter = 0xFFFD;
constexpr std::uint8_t NoByte = 0;  // no character outside ASCII maps to byte 0

// Every character of Windows-1251 beyond ASCII lies in one of these two blocks.
constexpr char32_t LowEnd = 0x800;
constexpr char32_t HighStart = 0x2000;
constexpr char32_t HighEnd = 0x2200;

// The code page as iconv knows it, asked once for each byte. Conversions then run from these
// tables: iconv's speed on Cyrillic text would be below a tenth of the coding's.
class TCodePage {
 public:
  TCodePage() {
    iconv_t Handle = iconv_open(
        std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE", "WINDOWS-1251");
    if (Handle == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("no Windows-1251 in iconv");
    for (std::size_t Byte = 0; Byte < 0x80; ++Byte) Low[Byte] = static_cast<std::uint8_t>(Byte);
    for (std::size_t Byte = 0; Byte < 256; ++Byte) {
      char In = static_cast<char>(Byte);
      char32_t Out = NoCharacter;
      char* Source = &In;
      char* Target = reinterpret_cast<char*>(&Out);
      std::size_t SourceLeft = 1, TargetLeft = sizeof Out;
      if (iconv(Handle, &Source, &SourceLeft, &Target, &TargetLeft) ==
          static_cast<std::size_t>(-1)) {
        Out = NoCharacter;
      }
      CharOf[Byte] = Out;
      if (Byte >= 0x80 && Out != NoCharacter) {
        std::uint8_t* Slot = SlotOf(Out);
        if (Slot == nullptr) throw std::runtime_error("Windows-1251 beyond the expected blocks");
        *Slot = static_cast<std::uint8_t>(Byte);
      }
    }
    iconv_close(Handle);
  }

  char32_t Char(std::uint8_t Byte) const { return CharOf[Byte]; }
  std::uint8_t LowByte(char32_t Point) const { return Low[Point]; }

  // The byte of a character, or NoByte where the code page lacks it.
  std::uint8_t Byte(char32_t Point) const {
    if (Point < LowEnd) return Low[Point];
    if (Point >= HighStart && Point < HighEnd) return High[Point - HighStart];
    return NoByte;
  }

 private:
  std::uint8_t* SlotOf(char32_t Point) {
    if (Point < LowEnd) return &Low[Point];
    if (Point >= HighStart && Point < HighEnd) return &High[Point - HighStart];
    return nullptr;
  }

  std::array<char32_t, 256> CharOf{};
  std::array<std::uint8_t, LowEnd> Low{};
  std::array<std::uint8_t, HighEnd - HighStart> High{};
};

const TCodePage& CodePage() {
  static const TCodePage Page;
  return Page;
}

bool IsContinuation(unsigned char Byte) {
  return (Byte & 0xC0) == 0x80;
}
bool IsSurrogate(char32_t Unit) {
  return Unit >= 0xD800 && Unit <= 0xDFFF;
}

void AppendUtf8(char32_t Point, std::string& Text) {
  if (Point < 0x80) {
    Text += static_cast<char>(Point);
  } else if (Point < 0x800) {
    Text += static_cast<char>(0xC0 | (Point >> 6));
    Text += static_cast<char>(0x80 | (Point & 0x3F));
  } else {
    Text += static_cast<char>(0xE0 | (Point >> 12));
    Text += static_cast<char>(0x80 | ((Point >> 6) & 0x3F));
    Text += static_cast<char>(0x80 | (Point & 0x3F));
  }
}

}  // namespace

std::string Cp1251FromUtf8(std::string_view Utf8) {
  TUtf8ToCp1251 Stream;
  std::string Bytes;
  Stream.ConvertAppend(Utf8, Bytes);
  Stream.Finish();
  return Bytes;
}

std::string Cp1251FromUtf16(std::u16string_view Utf16) {
  const TCodePage& Page = CodePage();
  std::string Bytes(Utf16.size(), '\0');
  std::size_t Count = 0;
  // A surrogate, paired or not, stands for nothing that the code page has.
  for (char16_t Unit : Utf16) {
    const std::uint8_t Byte = Unit < LowEnd ? Page.LowByte(Unit) : Page.Byte(Unit);
    Bytes[Count] = static_cast<char>(Byte);
    Count += Byte != NoByte || Unit == 0;
  }
  Bytes.resize(Count);
  return Bytes;
}

std::string Utf8FromCp1251(std::string_view Bytes) {
  const TCodePage& Page = CodePage();
  std::string Text;
  Text.reserve(Bytes.size());
  for (unsigned char Byte : Bytes) AppendUtf8(Page.Char(Byte), Text);
  return Text;
}

std::u16string Utf16FromCp1251(std::string_view Bytes) {
  const TCodePage& Page = CodePage();
  std::u16string Text(Bytes.size(), u'\0');
  for (std::size_t Index = 0; Index < Bytes.size(); ++Index) {
    Text[Index] = static_cast<char16_t>(Page.Char(static_cast<unsigned char>(Bytes[Index])));
  }
  return Text;
}

std::uint32_t WrongSymbolValue(char32_t CodePoint) {
  if (IsSurrogate(CodePoint)) return CodePoint;
  const std::uint8_t Byte = CodePage().Byte(CodePoint);
  return Byte != NoByte || CodePoint == 0 ? Byte : static_cast<std::uint32_t>(CodePoint);
}

std::uint32_t WrongSymbolValueUtf8(std::string_view Utf8) {
  if (Utf8.empty()) return 0;
  const auto Lead = static_cast<unsigned char>(Utf8[0]);
  // The code point of a well-formed sequence; a malformed one is reported by its first byte.
  int Length = Lead < 0x80   ? 1
               : Lead < 0xC2 ? 0
               : Lead < 0xE0 ? 2
               : Lead < 0xF0 ? 3
               : Lead < 0xF5 ? 4
                             : 0;
  if (Length == 0 || Utf8.size() < static_cast<std::size_t>(Length)) return Lead;
  char32_t Point = Length == 1 ? Lead : Lead & (0x7F >> Length);
  for (int Index = 1; Index < Length; ++Index) {
    const auto Byte = static_cast<unsigned char>(Utf8[static_cast<std::size_t>(Index)]);
    if (!IsContinuation(Byte)) return Lead;
    Point = (Point << 6) | (Byte & 0x3F);
  }
  const char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (Point < Least[Length] || Point > 0x10FFFF || IsSurrogate(Point)) return Lead;
  return WrongSymbolValue(Point);
}

TUtf8ToCp1251::TUtf8ToCp1251() = default;
TUtf8ToCp1251::~TUtf8ToCp1251() = default;

// Every character of the code page beyond ASCII is a two-byte sequence, or a three-byte one led
// by 0xE2. Any other byte is dropped alone: the bytes of a sequence that is malformed, or stands
// for a character without a byte, can never start one of those, so they all go.
void TUtf8ToCp1251::ConvertAppend(std::string_view Piece, std::string& Bytes) {
  const TCodePage& Page = CodePage();
  std::string Joined;
  if (!Carry.empty()) {
    Joined = Carry + std::string(Piece);
    Piece = Joined;
    Carry.clear();
  }
  const std::size_t Size = Piece.size();
  const auto* Text = reinterpret_cast<const unsigned char*>(Piece.data());
  std::size_t Start = Bytes.size();
  Bytes.resize(Start + Size);
  char* Out = Bytes.data() + Start;
  std::size_t Index = 0;
  while (Index < Size) {
    // Each byte alone tells what it gives: ASCII itself, the lead of a two-byte sequence its
    // character's byte, and a continuation or a malformed byte nothing. No step waits for the one
    // before it, and no branch tells Latin from Cyrillic letters.
    while (Index + 1 < Size) {
      const std::uint32_t First = Text[Index];
      if (First >= 0xE0 && First <= 0xF4) break;
      const std::uint32_t Second = Text[Index + 1];
      const std::uint32_t Ascii = First < 0x80;
      const std::uint32_t TwoBytes = (First - 0xC2 <= 0xDF - 0xC2) & ((Second & 0xC0) == 0x80);
      const std::uint32_t Mask = 0 - TwoBytes;
      const std::uint32_t Point =
          (First & ~Mask) | ((((First & 0x1F) << 6) | (Second & 0x3F)) & Mask);
      const std::uint8_t Byte = Page.LowByte(Point);
      *Out = static_cast<char>(Byte);
      Out += (Ascii | TwoBytes) & ((Byte != NoByte) | (Point == 0));
      ++Index;
    }
    if (Index >= Size) break;
    const unsigned char Lead = Text[Index];
    if (Lead < 0x80) {
      *Out++ = static_cast<char>(Lead);
      ++Index;
      continue;
    }
    std::size_t Length = 0;
    char32_t Point = 0;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
      Length = 2;
      Point = Lead & 0x1F;
    } else if (Lead == 0xE2) {
      Length = 3;
      Point = Lead & 0x0F;
    }
    std::size_t Have = 1;
    while (Have < Length && Index + Have < Size && IsContinuation(Text[Index + Have])) {
      Point = (Point << 6) | (Text[Index + Have] & 0x3F);
      ++Have;
    }
    if (Length != 0 && Have < Length && Index + Have == Size) {
      // Cut by the end of the piece: the rest may come with the next one.
      Carry.assign(Piece.substr(Index));
      break;
    }
    if (Length != 0 && Have == Length) {
      const std::uint8_t Byte = Page.Byte(Point);
      if (Byte != NoByte) *Out++ = static_cast<char>(Byte);
      Index += Length;
    } else {
      ++Index;
    }
  }
  Bytes.resize(static_cast<std::size_t>(Out - Bytes.data()));
}

}  // namespace Bincoder

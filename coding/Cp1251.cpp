#include "coding/Cp1251.h"

#include <array>
#include <bit>
#include <cstring>

#include "coding/Cp1251Vector.h"
#include "coding/LargeBuffer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Bincoder {

namespace {

#include "coding/Cp1251Table.inc"

constexpr char32_t NoCharacter = 0xFFFD;
constexpr std::uint8_t NoByte = 0;  // no character outside ASCII maps to byte 0

// Every character of Windows-1251 beyond ASCII lies in one of these two blocks.
constexpr char32_t LowEnd = 0x800;
constexpr char32_t HighStart = 0x2000;
constexpr char32_t HighEnd = 0x2200;

// The code page's tables, worked out by the compiler from the character of each byte.
class TCodePage {
 public:
  constexpr TCodePage() {
    for (std::size_t Byte = 0; Byte < 256; ++Byte) {
      const char32_t Point = Cp1251Characters[Byte];
      CharOf[Byte] = Point;
      Utf8Length[Byte] = Point < 0x80 ? 1 : Point < 0x800 ? 2 : 3;
      if (Point < 0x80) {
        Utf8Of[Byte][0] = static_cast<char>(Point);
      } else if (Point < 0x800) {
        Utf8Of[Byte][0] = static_cast<char>(0xC0 | (Point >> 6));
        Utf8Of[Byte][1] = static_cast<char>(0x80 | (Point & 0x3F));
      } else {
        Utf8Of[Byte][0] = static_cast<char>(0xE0 | (Point >> 12));
        Utf8Of[Byte][1] = static_cast<char>(0x80 | ((Point >> 6) & 0x3F));
        Utf8Of[Byte][2] = static_cast<char>(0x80 | (Point & 0x3F));
      }
      if (Byte < 0x80) {
        Low[Byte] = static_cast<std::uint8_t>(Byte);
      } else if (Point != NoCharacter) {
        // A character outside both blocks stops the build here.
        *SlotOf(Point) = static_cast<std::uint8_t>(Byte);
      }
    }
  }

  constexpr char32_t Char(std::uint8_t Byte) const { return CharOf[Byte]; }
  // Writes the UTF-8 of Byte's character at Out, four bytes of room, and returns its end.
  char* CopyUtf8(std::uint8_t Byte, char* Out) const {
    std::memcpy(Out, Utf8Of[Byte].data(), 4);
    return Out + Utf8Length[Byte];
  }
  constexpr std::uint8_t LowByte(char32_t Point) const { return Low[Point]; }
  // The bytes of the characters below U+0800, ASCII included, NoByte where there is none.
  constexpr const std::uint8_t* LowBytes() const { return Low.data(); }

  // The byte of a character, or NoByte where the code page lacks it.
  constexpr std::uint8_t Byte(char32_t Point) const {
    if (Point < LowEnd) return Low[Point];
    if (Point >= HighStart && Point < HighEnd) return High[Point - HighStart];
    return NoByte;
  }

 private:
  constexpr std::uint8_t* SlotOf(char32_t Point) {
    if (Point < LowEnd) return &Low[Point];
    if (Point >= HighStart && Point < HighEnd) return &High[Point - HighStart];
    return nullptr;
  }

  std::array<char32_t, 256> CharOf{};
  std::array<std::array<char, 4>, 256> Utf8Of{};
  std::array<std::uint8_t, 256> Utf8Length{};
  std::array<std::uint8_t, LowEnd> Low{};
  std::array<std::uint8_t, HighEnd - HighStart> High{};
};

constexpr TCodePage CodePageTable;

const TCodePage& CodePage() {
  return CodePageTable;
}

bool IsContinuation(unsigned char Byte) {
  return (Byte & 0xC0) == 0x80;
}
bool IsSurrogate(char32_t Unit) {
  return Unit >= 0xD800 && Unit <= 0xDFFF;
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
  std::string Bytes;
  ReserveLarge(Bytes, Utf16.size());
  Bytes.resize(Utf16.size());
  Bytes.resize(std::size_t(Cp1251FromUtf16To(Utf16, Bytes.data()) - Bytes.data()));
  return Bytes;
}

char* Cp1251FromUtf16To(std::u16string_view Utf16, char* Out) {
  const TCodePage& Page = CodePage();
  // A surrogate, paired or not, stands for nothing that the code page has.
  for (char16_t Unit : Utf16) {
    const std::uint8_t Byte = Unit < LowEnd ? Page.LowByte(Unit) : Page.Byte(Unit);
    *Out = static_cast<char>(Byte);
    Out += Byte != NoByte || Unit == 0;
  }
  return Out;
}

std::string Utf8FromCp1251(std::string_view Bytes) {
  std::string Text(Bytes.size() * Utf8PerCp1251 + 1, '\0');
  Text.resize(static_cast<std::size_t>(Utf8FromCp1251To(Bytes, Text.data()) - Text.data()));
  return Text;
}

char* Utf8FromCp1251To(std::string_view Bytes, char* Out) {
  const TCodePage& Page = CodePage();
  // Each byte's UTF-8 is stored in four bytes and copied whole.
  for (unsigned char Byte : Bytes) Out = Page.CopyUtf8(Byte, Out);
  return Out;
}

std::u16string Utf16FromCp1251(std::string_view Bytes) {
  const TCodePage& Page = CodePage();
  std::u16string Text;
  ReserveLarge(Text, Bytes.size());
  Text.resize(Bytes.size());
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

// Each byte of UTF-8 alone tells what it gives, from itself and the two bytes after it: ASCII
// itself; the lead of a well-formed two-byte sequence, or of a three-byte one led by 0xE2, its
// character's byte (every character of the code page beyond ASCII is one of these); any other
// byte nothing. Continuations give nothing, and so do the bytes of malformed sequences and of
// characters without a byte, which is what a conversion from the first byte to the last would
// drop. No step waits for the one before it.
namespace {

// What the byte at Text[0] gives, with Text[1] and Text[2] readable; false for nothing.
bool ByteAt(const TCodePage& Page, const unsigned char* Text, std::uint8_t& Byte) {
  const std::uint32_t Lead = Text[0];
  if (Lead < 0x80) {
    Byte = static_cast<std::uint8_t>(Lead);
    return true;
  }
  const std::uint32_t Next = Text[1];
  if (Lead < 0xE0) {
    Byte = Page.LowByte(((Lead & 0x1Fu) << 6) | (Next & 0x3Fu));
    return Lead >= 0xC2 && IsContinuation(static_cast<unsigned char>(Next)) && Byte != NoByte;
  }
  const std::uint32_t Last = Text[2];
  Byte = Page.Byte(((Lead & 0x0Fu) << 12) | ((Next & 0x3Fu) << 6) | (Last & 0x3Fu));
  return Lead == 0xE2 && IsContinuation(static_cast<unsigned char>(Next)) &&
         IsContinuation(static_cast<unsigned char>(Last)) && Byte != NoByte;
}

#if defined(__SSE2__)
// The positions of the 16 bytes at Text that give a byte, by the rule above; Text[0..17] readable.
unsigned GivingMask(const unsigned char* Text) {
  const auto Load = [&](int Offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + Offset));
  };
  const __m128i Bytes = Load(0);
  const __m128i Continues = [](__m128i Following) {
    return _mm_cmpeq_epi8(_mm_and_si128(Following, _mm_set1_epi8(static_cast<char>(0xC0))),
                          _mm_set1_epi8(static_cast<char>(0x80)));
  }(Load(1));
  const __m128i ContinuesTwice = _mm_and_si128(
      Continues, _mm_cmpeq_epi8(_mm_and_si128(Load(2), _mm_set1_epi8(static_cast<char>(0xC0))),
                                _mm_set1_epi8(static_cast<char>(0x80))));
  // As signed bytes, 0xC2..0xDF is -62..-33.
  const __m128i TwoByteLead = _mm_and_si128(_mm_cmpgt_epi8(Bytes, _mm_set1_epi8(-63)),
                                            _mm_cmplt_epi8(Bytes, _mm_set1_epi8(-32)));
  const __m128i ThreeByteLead = _mm_cmpeq_epi8(Bytes, _mm_set1_epi8(static_cast<char>(0xE2)));
  const __m128i Leads = _mm_or_si128(_mm_and_si128(TwoByteLead, Continues),
                                     _mm_and_si128(ThreeByteLead, ContinuesTwice));
  const auto Ascii = static_cast<unsigned>(~_mm_movemask_epi8(Bytes)) & 0xFFFFu;
  return Ascii | static_cast<unsigned>(_mm_movemask_epi8(Leads));
}

// The positions of the 16 bytes at Text that are 0xE2, the lead of the three-byte characters.
unsigned ThreeByteLeads(const unsigned char* Text) {
  const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8(static_cast<char>(0xE2)))));
}
#endif

}  // namespace

TUtf8ToCp1251::TUtf8ToCp1251(TVectorWidth Width) : Width(Width) {}
TUtf8ToCp1251::~TUtf8ToCp1251() = default;

void TUtf8ToCp1251::ConvertAppend(std::string_view Piece, std::string& Bytes) {
  const TCodePage& Page = CodePage();
  if (!Carry.empty()) {
    // The carried lead takes the continuations that open the piece, as many as it wants. It
    // gives its byte only when they complete it; they give nothing by themselves, and whatever
    // follows them is read afresh.
    const auto Lead = static_cast<unsigned char>(Carry[0]);
    const std::size_t Wanted = Lead == 0xE2 ? 3 : 2;
    std::size_t Taken = 0;
    while (Carry.size() < Wanted && Taken < Piece.size() &&
           IsContinuation(static_cast<unsigned char>(Piece[Taken]))) {
      Carry += Piece[Taken++];
    }
    Piece.remove_prefix(Taken);
    if (Carry.size() < Wanted && Piece.empty()) return;
    std::uint8_t Byte;
    const unsigned char Window[3] = {Lead,
                                     static_cast<unsigned char>(Carry.size() > 1 ? Carry[1] : 0),
                                     static_cast<unsigned char>(Carry.size() > 2 ? Carry[2] : 0)};
    if (Carry.size() == Wanted && ByteAt(Page, Window, Byte)) Bytes += static_cast<char>(Byte);
    Carry.clear();
  }
  const std::size_t Size = Piece.size();
  const auto* Text = reinterpret_cast<const unsigned char*>(Piece.data());
  const std::size_t Start = Bytes.size();
  Bytes.resize(Start + Size);
  char* Out = Bytes.data() + Start;
  std::size_t Index = 0;
#if defined(__SSE2__)
  const std::uint8_t* Low = Page.LowBytes();
  for (; Index + CyrillicWindowReach <= Size; Index += CyrillicWindow) {
#if defined(__x86_64__)
    if (Width == TVectorWidth::Avx2) {
      Index += ConvertCyrillicAvx2(Text + Index, Size - Index, Out);
      if (Index + CyrillicWindowReach > Size) break;
    }
#endif
    // A window with other characters: byte by byte over the bytes that give one.
    const unsigned char* Window = Text + Index;
    const unsigned Three = ThreeByteLeads(Window);
    for (unsigned Giving = GivingMask(Window); Giving != 0; Giving &= Giving - 1) {
      const auto Position = static_cast<unsigned>(std::countr_zero(Giving));
      std::uint8_t Byte;
      bool Gives;
      if ((Three >> Position) & 1u) [[unlikely]] {
        Gives = ByteAt(Page, Window + Position, Byte);
      } else {
        // ASCII or a two-byte sequence, told apart without a branch: in a text that mixes
        // Latin and Cyrillic letters a branch would be mispredicted at every other letter.
        const std::uint32_t Lead = Window[Position];
        const std::uint32_t Next = Window[Position + 1];
        const std::uint32_t Pair = ((Lead & 0x1Fu) << 6) | (Next & 0x3Fu);
        const std::uint32_t Point = Lead ^ ((Lead ^ Pair) & (0u - (Lead >> 7)));
        Byte = Low[Point];
        Gives = (Byte != NoByte) | (Point == 0);
      }
      *Out = static_cast<char>(Byte);
      Out += Gives;
    }
  }
#endif
  for (; Index < Size; ++Index) {
    const unsigned char Lead = Text[Index];
    const std::size_t Wanted = Lead >= 0xC2 && Lead <= 0xDF ? 2 : Lead == 0xE2 ? 3 : 1;
    if (Index + Wanted > Size) {
      // A sequence cut by the end of the piece may go on in the next one.
      bool Continues = true;
      for (std::size_t Next = Index + 1; Next < Size; ++Next)
        Continues &= IsContinuation(Text[Next]);
      if (Continues) {
        Carry.assign(Piece.substr(Index));
        break;
      }
      continue;
    }
    const unsigned char Window[3] = {
        Lead, Index + 1 < Size ? Text[Index + 1] : static_cast<unsigned char>(0),
        Index + 2 < Size ? Text[Index + 2] : static_cast<unsigned char>(0)};
    std::uint8_t Byte;
    if (ByteAt(Page, Window, Byte)) *Out++ = static_cast<char>(Byte);
  }
  Bytes.resize(static_cast<std::size_t>(Out - Bytes.data()));
}

}  // namespace Bincoder

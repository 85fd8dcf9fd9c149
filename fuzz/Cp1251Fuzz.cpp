// The Windows-1251 conversion against glibc's iconv, asked one character at a time: a character
// that iconv refuses to convert is dropped, a malformed sequence loses its first byte and the rest
// is read again. Also: a stream cut anywhere equals the one-shot result, no dropped character
// turns into "?", and the bytes come back from Unicode unchanged.

#include <fuzzer/FuzzedDataProvider.h>
#include <iconv.h>

#include <algorithm>
#include <optional>
#include <string>

#include "coding/Cp1251.h"
#include "fuzz/Check.h"

namespace {

using namespace Bincoder;
using Fuzzing::Require;

class TIconv {
 public:
  TIconv(const char* To, const char* From) : Handle(iconv_open(To, From)) {
    Require(Handle != reinterpret_cast<iconv_t>(-1), "iconv_open");
  }
  ~TIconv() { iconv_close(Handle); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  enum TResult { Done, Incomplete, Refused };

  // Converts all of In from a fresh state.
  TResult Convert(std::string_view In, std::string& Out) {
    iconv(Handle, nullptr, nullptr, nullptr, nullptr);
    char Buffer[64];
    char* Source = const_cast<char*>(In.data());
    std::size_t SourceLeft = In.size();
    char* Target = Buffer;
    std::size_t TargetLeft = sizeof Buffer;
    const std::size_t Result = iconv(Handle, &Source, &SourceLeft, &Target, &TargetLeft);
    if (Result == static_cast<std::size_t>(-1)) return errno == EINVAL ? Incomplete : Refused;
    Require(SourceLeft == 0, "iconv consumed all");
    Out.assign(Buffer, static_cast<std::size_t>(Target - Buffer));
    return Done;
  }

 private:
  iconv_t Handle;
};

const char* const Utf32 = "UTF-32LE";
const char* const Utf16 = "UTF-16LE";

std::string Utf32Of(char32_t Point) {
  std::string Bytes(4, '\0');
  for (int Index = 0; Index < 4; ++Index) Bytes[Index] = static_cast<char>(Point >> (8 * Index));
  return Bytes;
}

char32_t PointOf(const std::string& Utf32Bytes) {
  char32_t Point = 0;
  for (int Index = 3; Index >= 0; --Index)
    Point = (Point << 8) | static_cast<unsigned char>(Utf32Bytes[Index]);
  return Point;
}

struct TReference {
  TIconv FromUtf8{Utf32, "UTF-8"};
  TIconv FromUtf16{Utf32, Utf16};
  TIconv ToCp1251{"WINDOWS-1251", Utf32};
  TIconv Cp1251ToUtf8{"UTF-8", "WINDOWS-1251"};
  TIconv Cp1251ToUtf16{Utf16, "WINDOWS-1251"};

  // The byte of a character, or nothing where iconv has none. iconv turns the tag characters
  // U+E0000 to U+E007F into nothing at all.
  std::optional<char> Byte(char32_t Point) {
    std::string Out;
    if (ToCp1251.Convert(Utf32Of(Point), Out) != TIconv::Done || Out.empty()) return std::nullopt;
    Require(Out.size() == 1, "one byte per character");
    return Out[0];
  }

  // The first character of Text, in units of Unit bytes: its code point and length in bytes, or
  // nothing when Text starts with a malformed sequence.
  std::optional<std::pair<char32_t, std::size_t>> First(TIconv& Decoder, std::string_view Text,
                                                        std::size_t Unit) {
    for (std::size_t Length = Unit; Length <= 4 && Length <= Text.size(); Length += Unit) {
      std::string Out;
      const TIconv::TResult Result = Decoder.Convert(Text.substr(0, Length), Out);
      if (Result == TIconv::Refused) return std::nullopt;
      if (Result == TIconv::Done) {
        Require(Out.size() == 4, "one character decoded");
        return std::pair{PointOf(Out), Length};
      }
    }
    return std::nullopt;
  }

  std::string FromUnicode(TIconv& Decoder, std::string_view Text, std::size_t Unit) {
    std::string Bytes;
    while (Text.size() >= Unit) {
      const auto Character = First(Decoder, Text, Unit);
      if (!Character) {
        Text.remove_prefix(Unit);
        continue;
      }
      if (const auto Got = Byte(Character->first)) Bytes += *Got;
      Text.remove_prefix(Character->second);
    }
    return Bytes;
  }

  std::string ToUnicode(TIconv& Encoder, std::string_view Bytes, std::string_view Missing) {
    std::string Text;
    for (char Byte : Bytes) {
      std::string Out;
      Text += Encoder.Convert(std::string_view(&Byte, 1), Out) == TIconv::Done ? Out : Missing;
    }
    return Text;
  }

  std::uint32_t WrongValue(char32_t Point) {
    const auto Got = Byte(Point);
    return Got ? static_cast<unsigned char>(*Got) : static_cast<std::uint32_t>(Point);
  }
};

TReference& Reference() {
  static TReference Instance;
  return Instance;
}

std::string Utf16Bytes(std::u16string_view Text) {
  std::string Bytes;
  for (char16_t Unit : Text) {
    Bytes += static_cast<char>(Unit & 0xFF);
    Bytes += static_cast<char>(Unit >> 8);
  }
  return Bytes;
}

std::size_t Questions(std::string_view Text) {
  return static_cast<std::size_t>(std::count(Text.begin(), Text.end(), '?'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  FuzzedDataProvider Provider(Data, Size);
  const auto Seed = Provider.ConsumeIntegral<std::uint32_t>();
  const std::string Text = Provider.ConsumeRemainingBytesAsString();
  TReference& Ref = Reference();

  // UTF-8, whole and in pieces.
  const std::string FromUtf8 = Cp1251FromUtf8(Text);
  Require(FromUtf8 == Ref.FromUnicode(Ref.FromUtf8, Text, 1), "UTF-8 as iconv converts it");
  Require(Questions(FromUtf8) == Questions(Text), "no dropped UTF-8 character becomes ?");
  TUtf8ToCp1251 Stream;
  std::string Streamed;
  std::size_t Start = 0;
  for (std::size_t End : Fuzzing::CutPoints(Text.size(), Seed)) {
    Stream.ConvertAppend(std::string_view(Text).substr(Start, End - Start), Streamed);
    Start = End;
  }
  Stream.Finish();
  Require(Streamed == FromUtf8, "UTF-8 in pieces equals at once");

  // The same bytes as UTF-16 code units, lone surrogates and all.
  std::u16string Wide(Text.size() / 2, u'\0');
  for (std::size_t Index = 0; Index < Wide.size(); ++Index) {
    Wide[Index] = static_cast<char16_t>(static_cast<unsigned char>(Text[2 * Index]) |
                                        static_cast<unsigned char>(Text[2 * Index + 1]) << 8);
  }
  const std::string FromUtf16 = Cp1251FromUtf16(Wide);
  Require(FromUtf16 == Ref.FromUnicode(Ref.FromUtf16, Utf16Bytes(Wide), 2),
          "UTF-16 as iconv converts it");
  Require(
      Questions(FromUtf16) == static_cast<std::size_t>(std::count(Wide.begin(), Wide.end(), u'?')),
      "no dropped UTF-16 character becomes ?");

  // The same bytes as Windows-1251, to Unicode and back.
  const std::string Utf8 = Utf8FromCp1251(Text);
  Require(Utf8 == Ref.ToUnicode(Ref.Cp1251ToUtf8, Text, "\xEF\xBF\xBD"), "to UTF-8 as iconv");
  const std::u16string Utf16 = Utf16FromCp1251(Text);
  Require(Utf16Bytes(Utf16) == Ref.ToUnicode(Ref.Cp1251ToUtf16, Text, "\xFD\xFF"),
          "to UTF-16 as iconv");
  std::string Kept = Text;
  std::erase(Kept, '\x98');
  Require(Cp1251FromUtf8(Utf8) == Kept, "bytes back from UTF-8");
  Require(Cp1251FromUtf16(Utf16) == Kept, "bytes back from UTF-16");

  // The number of the wrong-symbol message.
  const auto First = Ref.First(Ref.FromUtf8, Text, 1);
  const std::uint32_t Expected = First          ? Ref.WrongValue(First->first)
                                 : Text.empty() ? 0
                                                : static_cast<unsigned char>(Text[0]);
  Require(WrongSymbolValueUtf8(Text) == Expected, "wrong value of a UTF-8 character");
  const char32_t Point = Seed % 0x110000;
  Require(WrongSymbolValue(Point) == Ref.WrongValue(Point), "wrong value of a code point");
  return 0;
}

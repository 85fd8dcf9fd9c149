#include "coding/Cp1251.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <stdexcept>

namespace Bincoder {

namespace {

constexpr const char* Cp1251Name = "WINDOWS-1251";
constexpr bool Little = std::endian::native == std::endian::little;
constexpr const char* Utf16Name = Little ? "UTF-16LE" : "UTF-16BE";
constexpr const char* Utf32Name = Little ? "UTF-32LE" : "UTF-32BE";

enum class TStop { Done, Unconvertible, Unfinished };

// One iconv conversion. Convert moves In past what it converted and appends the result to Out.
class TIconv {
 public:
  TIconv(const char* To, const char* From) : Handle(iconv_open(To, From)) {
    if (Handle == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("no conversion from ") + From + " to " + To);
    }
  }
  ~TIconv() { iconv_close(Handle); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  template <typename TString>
  TStop Convert(std::string_view& In, TString& Out) {
    using TUnit = typename TString::value_type;
    char* Source = const_cast<char*>(In.data());
    std::size_t SourceLeft = In.size();
    TStop Stop = TStop::Done;
    while (SourceLeft > 0) {
      const std::size_t Used = Out.size();
      const std::size_t Room = SourceLeft + 8;
      Out.resize(Used + Room);
      char* Target = reinterpret_cast<char*>(Out.data() + Used);
      std::size_t TargetLeft = Room * sizeof(TUnit);
      const std::size_t Result = iconv(Handle, &Source, &SourceLeft, &Target, &TargetLeft);
      Out.resize(Used + Room - TargetLeft / sizeof(TUnit));
      if (Result != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) continue;
      Stop = errno == EINVAL ? TStop::Unfinished : TStop::Unconvertible;
      break;
    }
    In.remove_prefix(In.size() - SourceLeft);
    return Stop;
  }

  // The byte length of the one character at the start of In, or 0 where In starts malformed or
  // unfinished. For a conversion to UTF-32.
  std::size_t FirstCharLength(std::string_view In) {
    iconv(Handle, nullptr, nullptr, nullptr, nullptr);
    char* Source = const_cast<char*>(In.data());
    std::size_t SourceLeft = std::min<std::size_t>(In.size(), 4);
    const std::size_t Before = SourceLeft;
    char32_t Point;
    char* Target = reinterpret_cast<char*>(&Point);
    std::size_t TargetLeft = sizeof Point;
    iconv(Handle, &Source, &SourceLeft, &Target, &TargetLeft);
    return TargetLeft == 0 ? Before - SourceLeft : 0;
  }

 private:
  iconv_t Handle;
};

bool IsAscii(char16_t Unit) { return Unit < 0x80; }

// Copies the ASCII run at the start of In, which every code page here shares, and returns the
// rest; a run of other characters then goes to iconv.
template <typename TIn, typename TOut>
TIn CopyAscii(TIn In, TOut& Out) {
  std::size_t Length = 0;
  while (Length < In.size() && IsAscii(static_cast<std::make_unsigned_t<typename TIn::value_type>>(In[Length]))) {
    ++Length;
  }
  Out.append(In.begin(), In.begin() + static_cast<std::ptrdiff_t>(Length));
  return In.substr(Length);
}

template <typename TIn>
std::size_t NonAsciiLength(TIn In) {
  std::size_t Length = 0;
  while (Length < In.size() && !IsAscii(static_cast<std::make_unsigned_t<typename TIn::value_type>>(In[Length]))) {
    ++Length;
  }
  return Length;
}

// Converts the UTF-8 of In to Windows-1251 up to an unfinished sequence at its very end, which it
// leaves in In; everything else that has no byte is dropped.
void Utf8ToCp1251(std::string_view& In, std::string& Bytes, TIconv& ToCp1251, TIconv& Probe) {
  while (!In.empty()) {
    In = CopyAscii(In, Bytes);
    std::string_view Run = In.substr(0, NonAsciiLength(In));
    const bool RunEndsInput = Run.size() == In.size();
    In.remove_prefix(Run.size());
    while (!Run.empty()) {
      const TStop Stop = ToCp1251.Convert(Run, Bytes);
      if (Stop == TStop::Done) break;
      if (Stop == TStop::Unfinished && RunEndsInput) {
        In = Run;
        return;
      }
      // A character without a byte is skipped whole, a malformed byte alone.
      const std::size_t Skip = Stop == TStop::Unconvertible ? Probe.FirstCharLength(Run) : 0;
      Run.remove_prefix(std::max<std::size_t>(Skip, 1));
    }
  }
}

template <typename TString>
TString FromCp1251(std::string_view Bytes, const char* To,
                   const typename TString::value_type* Replacement) {
  TIconv Converter(To, Cp1251Name);
  TString Text;
  Text.reserve(Bytes.size());
  while (!Bytes.empty()) {
    Bytes = CopyAscii(Bytes, Text);
    std::string_view Run = Bytes.substr(0, NonAsciiLength(Bytes));
    Bytes.remove_prefix(Run.size());
    while (!Run.empty()) {
      if (Converter.Convert(Run, Text) == TStop::Done) break;
      Text.append(Replacement);
      Run.remove_prefix(1);
    }
  }
  return Text;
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
  TIconv Converter(Cp1251Name, Utf16Name);
  std::string Bytes;
  Bytes.reserve(Utf16.size());
  while (!Utf16.empty()) {
    Utf16 = CopyAscii(Utf16, Bytes);
    // Every unit of a run without surrogates is one character of the Basic Multilingual Plane.
    std::size_t Length = 0;
    while (Length < Utf16.size() && !IsAscii(Utf16[Length]) &&
           (Utf16[Length] < 0xD800 || Utf16[Length] > 0xDFFF)) {
      ++Length;
    }
    std::string_view Run(reinterpret_cast<const char*>(Utf16.data()), Length * sizeof(char16_t));
    while (!Run.empty()) {
      if (Converter.Convert(Run, Bytes) == TStop::Done) break;
      Run.remove_prefix(sizeof(char16_t));
    }
    Utf16.remove_prefix(Length);
    // Surrogates, paired or not, stand for nothing that Windows-1251 has.
    while (!Utf16.empty() && Utf16[0] >= 0xD800 && Utf16[0] <= 0xDFFF) Utf16.remove_prefix(1);
  }
  return Bytes;
}

std::string Utf8FromCp1251(std::string_view Bytes) {
  return FromCp1251<std::string>(Bytes, "UTF-8", "\xEF\xBF\xBD");
}

std::u16string Utf16FromCp1251(std::string_view Bytes) {
  return FromCp1251<std::u16string>(Bytes, Utf16Name, u"\uFFFD");
}

std::uint32_t WrongSymbolValue(char32_t CodePoint) {
  if (CodePoint < 0x80) return CodePoint;
  if (CodePoint >= 0xD800 && CodePoint <= 0xDFFF) return CodePoint;
  TIconv Converter(Cp1251Name, Utf32Name);
  std::string_view In(reinterpret_cast<const char*>(&CodePoint), sizeof CodePoint);
  std::string Byte;
  if (Converter.Convert(In, Byte) == TStop::Done && Byte.size() == 1) {
    return static_cast<unsigned char>(Byte[0]);
  }
  return CodePoint;
}

void TUtf8ToCp1251::ConvertAppend(std::string_view Piece, std::string& Bytes) {
  static thread_local TIconv ToCp1251(Cp1251Name, "UTF-8");
  static thread_local TIconv Probe(Utf32Name, "UTF-8");
  std::string Joined;
  if (!Carry.empty()) {
    Joined = std::move(Carry) + std::string(Piece);
    Piece = Joined;
  }
  Utf8ToCp1251(Piece, Bytes, ToCp1251, Probe);
  Carry.assign(Piece);
}

}  // namespace Bincoder

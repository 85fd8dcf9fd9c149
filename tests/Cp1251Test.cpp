/*
 * Checks conversion between UTF-8, UTF-16 and Windows-1251, and the number reported for a wrong
 * symbol, against three kinds of reference. Tables pair a text with its expected bytes or value.
 * The stream converter is compared with itself, cut against whole and vector widths against
 * single-byte pieces, so those tests rest on the tables for the bytes being right at all. Last,
 * iconv judges the Basic Multilingual Plane one character at a time. A TUtf8ToCp1251 carries an
 * unfinished sequence from one ConvertAppend to the next, so each comparison starts a new one.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "coding/Cp1251.h"
#include "coding/Machine.h"

namespace Bincoder {
namespace {

// Name becomes part of the test's name, so within a table it must be unique and made of letters
// and digits, as gtest demands.
struct TConversionCase {
  const char* Name;
  // A std::string and not a C string, because the ControlBytes row starts with a zero byte, which
  // would end a C string at length 0.
  std::string Utf8;
  std::string Bytes;
};

// Both ways: Utf8 converts to Bytes, and Bytes back to Utf8.
const TConversionCase RoundTripCases[] = {
    {"Empty", "", ""},
    {"Ascii", "digits 0101", "digits 0101"},
    {"Cyrillic", "Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
    {"YoAndShortI", "ЁёЙй", "\xA8\xB8\xC9\xE9"},
    {"NumeroAndEuro", "№€", "\xB9\x88"},
    {"NoBreakSpaceStays", "a\u00A0b",
     "a\xA0"
     "b"},
    {"LongAsciiBetweenLetters", "я" + std::string(100, '1') + "я",
     "\xFF" + std::string(100, '1') + "\xFF"},
    {"ControlBytes", std::string("\0\r\n\t", 4), std::string("\0\r\n\t", 4)},
};

class RoundTripTest : public ::testing::TestWithParam<TConversionCase> {};

TEST_P(RoundTripTest, ConvertsBothWays) {
  const TConversionCase& Case = GetParam();
  EXPECT_EQ(Cp1251FromUtf8(Case.Utf8), Case.Bytes);
  EXPECT_EQ(Utf8FromCp1251(Case.Bytes), Case.Utf8);
}

INSTANTIATE_TEST_SUITE_P(Texts, RoundTripTest, ::testing::ValuesIn(RoundTripCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// What has no Windows-1251 byte vanishes, and never turns into "?", which has a code.
const TConversionCase DroppedCases[] = {
    {"Chinese", "a漢b", "ab"},
    {"Emoji", "a😀b", "ab"},
    {"CombiningMark", "e\u0301", "e"},
    {"StrayContinuationByte", "a\x80z", "az"},
    {"StrayContinuationInLongText", std::string(40, 'x') + "\x80" + std::string(40, 'y'),
     std::string(40, 'x') + std::string(40, 'y')},
    {"StrayContinuationFirst", "\x80" + std::string(40, 'y'), std::string(40, 'y')},
    {"InvalidByte", "a\xFFz", "az"},
    {"CutAtTheEnd", "a\xD0", "a"},
    {"CutBeforeAscii", "a\xD0z", "az"},
    {"Overlong", "a\xC0\x80z", "az"},
    {"EncodedSurrogate", "a\xED\xA0\x80z", "az"},
    {"MalformedInLongText", std::string(40, 'x') + "\xC3" + std::string(40, 'y'),
     std::string(40, 'x') + std::string(40, 'y')},
};

// A type of its own although the rows have the same type: TEST_P runs its body for every table
// instantiated on its fixture, and these rows would fail the way back.
class DroppedTest : public ::testing::TestWithParam<TConversionCase> {};

// One direction only, since the bytes no longer tell what was dropped: "ab" cannot give back the
// character between its letters.
TEST_P(DroppedTest, LeavesNoByte) {
  EXPECT_EQ(Cp1251FromUtf8(GetParam().Utf8), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(Texts, DroppedTest, ::testing::ValuesIn(DroppedCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Cp1251, EveryByteButOneHasACharacterAndComesBack) {
  std::string All;
  for (int Byte = 0; Byte < 256; ++Byte) All += static_cast<char>(Byte);
  const std::u16string Wide = Utf16FromCp1251(All);
  // One UTF-16 unit for each byte is what lets the lines below use a byte as an index; ASSERT
  // stops before they could read past a shorter result.
  ASSERT_EQ(Wide.size(), 256u);
  EXPECT_EQ(Wide[0x98], u'\uFFFD');
  EXPECT_EQ(Wide[0xC0], u'А');
  std::string Expected = All;
  // Byte 0x98 came out as U+FFFD, which has no byte to return to, so the way back yields 255
  // bytes.
  Expected.erase(0x98, 1);
  EXPECT_EQ(Cp1251FromUtf16(Wide), Expected);
  EXPECT_EQ(Cp1251FromUtf8(Utf8FromCp1251(All)), Expected);
}

TEST(Cp1251, SurrogatesFromUtf16VanishAloneOrInPairs) {
  const std::u16string Text =
      u"a\xD800z\xDC00я\U0001F600"
      u"b";
  // Split because a hex escape takes every hex digit that follows, and the "b" would become part
  // of it.
  EXPECT_EQ(Cp1251FromUtf16(Text),
            "az\xFF"
            "b");
}

TEST(Cp1251, AStreamCutAnywhereConvertsLikeTheWhole) {
  const std::string Text = "Съешь же ещё этих мягких булок 😀, да выпей чаю\xFF.";
  const std::string Whole = Cp1251FromUtf8(Text);
  // Both ends are included, so an empty first piece and an empty second piece are tried too.
  for (std::size_t Cut = 0; Cut <= Text.size(); ++Cut) {
    TUtf8ToCp1251 Stream;
    std::string Bytes;
    Stream.ConvertAppend(std::string_view(Text).substr(0, Cut), Bytes);
    Stream.ConvertAppend(std::string_view(Text).substr(Cut), Bytes);
    EXPECT_EQ(Bytes, Whole) << "cut at " << Cut;
  }
}

// Every vector width against the byte-wise path, which a stream of one-byte pieces takes.
void ExpectEveryWidthLikeByteWise(std::string_view Text, std::string_view Where = {}) {
  TUtf8ToCp1251 ByteWise;
  std::string Expected;
  for (const char Byte : Text) ByteWise.ConvertAppend(std::string_view(&Byte, 1), Expected);
  for (const TVectorWidth Width : SupportedWidths()) {
    // A new stream for each width: a text may end inside a sequence, and the bytes held back would
    // otherwise run into the next comparison.
    TUtf8ToCp1251 Stream(Width);
    std::string Bytes;
    Stream.ConvertAppend(Text, Bytes);
    EXPECT_EQ(Bytes, Expected) << "width " << static_cast<int>(Width) << Where;
  }
}

// Windows of letters alone, letters beside other characters, and a window's last byte a lead.
TEST(Cp1251, EveryWidthConvertsLikeTheByteWisePath) {
  std::string Text;
  for (int Round = 0; Round < 40; ++Round) {
    Text += "абвгдежзийклмнопрстуфхцчшщъыьэюяАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    // Varies the length of a round, so that windows start now on a lead byte, now on a
    // continuation byte: round 0 has 128 + 0 + 10 = 138 bytes, round 1 has 128 + 1 + 12 = 141.
    Text += std::string(static_cast<std::size_t>(Round % 3), 'x');
    // Both tails end inside a sequence, so the next round begins right after a broken one.
    Text += Round % 2 ? "ёЁ«»—\xD0" : "Ѐѐ \xD1\xC0\x80\xE2\x80";
  }
  ExpectEveryWidthLikeByteWise(Text);
}

// Characters that the vector paths take or leave to the byte-wise one, each at every place of a
// 32-byte window and across its end, between Cyrillic letters.
struct TWindowCase {
  const char* Name;
  std::string Inner;
};
const TWindowCase WindowCases[] = {
    {"CapitalYo", "Ё"},
    {"SmallYo", "ё"},
    {"Numero", "№"},
    // Each alone: one that a window cannot take sends all of it to the byte-wise path.
    {"CapitalBeforeYo", "Ѐ"},
    {"SmallBeforeYo", "ѐ"},
    {"LastOfTheBlock", "ѿ"},
    {"JustBeforeA", "Џ"},
    {"OtherLetterOfTheBlock", "і"},
    {"LeadBeforeAscii", "\xD0x\xD1y"},
    {"NumeroCut", "\xE2\x84z"},
    {"NeighboursOfNumero", "\xE2\x84\x97\xE2\x84\xA2\xE2\x85\x96"},
    {"StrayContinuation", "\x81\x91\x96"},
};

class WindowTest : public ::testing::TestWithParam<TWindowCase> {};

TEST_P(WindowTest, EveryWidthConvertsLikeTheByteWisePath) {
  const auto Letters = [](int Count) {
    std::string Text;
    // "П" is D0 9F and "р" is D1 80, so both lead bytes of the Russian letters occur in turn.
    for (int Index = 0; Index < Count; ++Index) Text += Index % 2 ? "р" : "П";
    return Text;
  };
  // Letters take two bytes each, so without a prefix Inner starts only at even offsets; the "x"
  // adds the odd ones.
  for (const char* Prefix : {"", "x"}) {
    // Counts 0 to 23 put Inner at offsets 0 to 46, or 1 to 47 after the "x", which covers a
    // 32-byte window and its end. The 24 letters behind it, 48 bytes, leave more than a window to
    // convert after it.
    for (int Count = 0; Count < 24; ++Count) {
      const std::string Text = Prefix + Letters(Count) + GetParam().Inner + Letters(24);
      ExpectEveryWidthLikeByteWise(Text, " at " + std::to_string(Text.find(GetParam().Inner)));
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Characters, WindowTest, ::testing::ValuesIn(WindowCases),
                         [](const auto& Info) { return Info.param.Name; });

// The conversion runs from tables taken from iconv; iconv itself is asked for every character.
TEST(Cp1251, AgreesWithIconvOnEveryCharacterOfTheBasicPlane) {
  // The target encoding comes first. Each char32_t is handed over as its raw bytes, which are
  // UTF-32LE only on a little-endian machine.
  iconv_t Handle = iconv_open("WINDOWS-1251", "UTF-32LE");
  ASSERT_NE(Handle, reinterpret_cast<iconv_t>(-1));
  // Stops below 0x10000 because each point has to fit a single char16_t; zero is left to the test
  // of all 256 bytes.
  for (char32_t Point = 1; Point < 0x10000; ++Point) {
    if (Point >= 0xD800 && Point <= 0xDFFF) continue;
    // Set afresh for each point along with the pointers and counts, since iconv moves those
    // forward as it converts.
    char32_t In = Point;
    char Out[4];
    char* Source = reinterpret_cast<char*>(&In);
    char* Target = Out;
    std::size_t SourceLeft = sizeof In, TargetLeft = sizeof Out;
    const bool Has =
        iconv(Handle, &Source, &SourceLeft, &Target, &TargetLeft) != static_cast<std::size_t>(-1);
    const std::string Expected = Has ? std::string(Out, 1) : std::string();
    const std::u16string Wide(1, static_cast<char16_t>(Point));
    ASSERT_EQ(Cp1251FromUtf16(Wide), Expected)
        << "U+" << std::hex << static_cast<std::uint32_t>(Point);
    if (Has) {
      // The cast matters where char is signed: 0xC9 would otherwise compare as a negative number
      // instead of 201.
      ASSERT_EQ(WrongSymbolValue(Point), static_cast<unsigned char>(Out[0]));
      ASSERT_EQ(Utf16FromCp1251(Expected), Wide);
    } else {
      ASSERT_EQ(WrongSymbolValue(Point), Point);
    }
  }
  iconv_close(Handle);
}

struct TValueCase {
  const char* Name;
  char32_t CodePoint;
  std::uint32_t Value;
};

// "Й" is U+0419, 1049, but has the byte 0xC9 and so gives 201; "漢" has no byte and gives its code
// point, 0x6F22 = 28450.
const TValueCase ValueCases[] = {
    {"Blank", U' ', 32},
    {"LatinA", U'a', 97},
    {"ShortI", U'Й', 201},
    {"Euro", U'€', 136},
    {"Chinese", U'漢', 28450},
    {"Emoji", U'\U0001F600', 128512},
    {"LoneSurrogate", 0xD800, 55296},
};

class WrongValueTest : public ::testing::TestWithParam<TValueCase> {};

TEST_P(WrongValueTest, IsTheByteOrElseTheCodePoint) {
  EXPECT_EQ(WrongSymbolValue(GetParam().CodePoint), GetParam().Value);
}

INSTANTIATE_TEST_SUITE_P(Characters, WrongValueTest, ::testing::ValuesIn(ValueCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The "z" after "Й" must not change the result, and a byte that starts no valid sequence gives its
// own value, 0xFF = 255.
TEST(Cp1251, WrongValueOfUtf8ReadsOneCharacter) {
  EXPECT_EQ(WrongSymbolValueUtf8("Йz"), 201u);
  EXPECT_EQ(WrongSymbolValueUtf8("漢"), 28450u);
  EXPECT_EQ(WrongSymbolValueUtf8("\xFF"), 255u);
}

}  // namespace
}  // namespace Bincoder

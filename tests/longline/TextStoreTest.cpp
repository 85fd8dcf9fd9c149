#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ui/longline/text/TextStore.h"

namespace Bincoder {
namespace {

std::array<std::ptrdiff_t, 257> CountsOf(const std::u16string& Text) {
  std::array<std::ptrdiff_t, 257> Counts{};
  for (const char16_t Char : Text) ++Counts[std::min<unsigned>(Char, 256)];
  return Counts;
}

// What a reader in the store's width reads, forwards, backwards and by jumps, against Expected:
// it reads on in one piece and must find the next one where a piece ends.
::testing::AssertionResult ReadsAs(const TTextStore& Store, const std::u16string& Expected) {
  return Store.Visit([&](const auto& Reader) -> ::testing::AssertionResult {
    using TChar = std::decay_t<decltype(Reader.At(0))>;
    const auto Size = std::ptrdiff_t(Expected.size());
    std::vector<std::ptrdiff_t> Order;
    for (std::ptrdiff_t Pos = 0; Pos < Size; ++Pos) Order.push_back(Pos);
    for (std::ptrdiff_t Pos = Size - 1; Pos >= 0; --Pos) Order.push_back(Pos);
    for (std::ptrdiff_t Pos = 0; Size > 0 && Pos < 3 * Size; Pos += 7) Order.push_back(Pos % Size);
    for (const std::ptrdiff_t Pos : Order) {
      if (Reader.At(Pos) != TChar(Expected[std::size_t(Pos)])) {
        return ::testing::AssertionFailure() << "at " << Pos;
      }
    }
    return ::testing::AssertionSuccess();
  });
}

// Random edits against a plain string: pieces split, typing grows them, and wide characters come
// in among the narrow ones.
TEST(TextStoreTest, MatchesAPlainStringThroughRandomEdits) {
  std::mt19937 Random(7);
  TTextStore Store(std::string("0101"));
  std::u16string Expected = u"0101";
  const std::u16string Alphabet = u"01 \nabc\u00e9\u0436\u2116";
  for (int Round = 0; Round < 3000; ++Round) {
    const std::ptrdiff_t Pos = std::ptrdiff_t(Random() % (Expected.size() + 1));
    if (Random() % 3 != 0 || Expected.empty()) {
      std::u16string Piece(1 + Random() % 40, u'0');
      // Mostly digits, so that the store stays narrow for a while.
      for (auto& Char : Piece) Char = Alphabet[Random() % (Round < 1500 ? 4 : Alphabet.size())];
      Store.Insert(Pos, Piece);
      Expected.insert(std::size_t(Pos), Piece);
    } else {
      const std::ptrdiff_t Count =
          std::min<std::ptrdiff_t>(1 + Random() % 30, std::ptrdiff_t(Expected.size()) - Pos);
      Store.Erase(Pos, Count);
      Expected.erase(std::size_t(Pos), std::size_t(Count));
    }
    ASSERT_EQ(Store.Size(), std::ptrdiff_t(Expected.size())) << "round " << Round;
    if (Round % 100 == 0) {
      ASSERT_TRUE(ReadsAs(Store, Expected)) << "round " << Round;
    }
  }
  EXPECT_TRUE(ReadsAs(Store, Expected));
  EXPECT_FALSE(Store.IsNarrow());
  EXPECT_EQ(Store.ExtractUtf16(0, Store.Size()), Expected);
  EXPECT_EQ(Store.Counts(), CountsOf(Expected));
  EXPECT_EQ(std::get<std::u16string>(Store.Take()), Expected);
  EXPECT_EQ(Store.Size(), 0);
}

// Erasures alone, each in the middle of a piece, so that the pieces grow without an insertion's
// room: the room for them is taken by the erasures, before anything changes.
TEST(TextStoreTest, ErasesInTheMiddleOfPiecesWithoutAnInsertion) {
  std::u16string Expected = u"0123456789abcdefghijklmnopqrstuvwxyz";
  TTextStore Store(std::string(Expected.begin(), Expected.end()));
  for (const std::ptrdiff_t Pos : {20, 12, 4, 9, 1}) {
    ASSERT_NO_THROW(Store.Erase(Pos, 2)) << "at " << Pos;
    Expected.erase(std::size_t(Pos), 2);
    ASSERT_TRUE(ReadsAs(Store, Expected)) << "after the erasure at " << Pos;
  }
  EXPECT_EQ(Store.ExtractUtf16(0, Store.Size()), Expected);
}

TEST(TextStoreTest, KeepsDigitsNarrowAndTakesTheStringBack) {
  std::string Digits(1000, '1');
  TTextStore Store(std::move(Digits));
  EXPECT_TRUE(Store.IsNarrow());
  Store.Insert(500, std::u16string(u"00"));
  EXPECT_TRUE(Store.IsNarrow());
  EXPECT_EQ(Store.Counts()['0'], 2);
  Store.Erase(500, 2);
  const TTextChunk Taken = Store.Take();
  EXPECT_EQ(std::get<std::string>(Taken), std::string(1000, '1'));
  EXPECT_EQ(Store.Counts()['1'], 0);
}

// Typing goes into buffers of 65,536 characters, one per width: a piece each, however many keys.
TEST(TextStoreTest, TypesIntoBuffersOfSixtyFiveThousandCharacters) {
  for (const char16_t Letter : {u'a', u'\u0436'}) {
    TTextStore Store;
    for (int Key = 0; Key < 70'000; ++Key) Store.Insert(Store.Size(), std::u16string(1, Letter));
    EXPECT_EQ(Store.Share(0, Store.Size()).size(), 2u);
    EXPECT_EQ(Store.Share(0, 65'536).size(), 1u);
  }
}

std::u16string TextOf(const std::vector<TSharedRun>& Runs) {
  std::u16string Text;
  for (const TSharedRun& Run : Runs) {
    ForEachRunOf(*Run.Buffer, Run.Offset, Run.Length, [&](auto Chars) {
      for (const auto Char : Chars) Text += char16_t(std::make_unsigned_t<decltype(Char)>(Char));
    });
  }
  return Text;
}

// A copy shares the store's memory: edits after it, inside the copied range and around it, and
// typing that goes on filling the same buffer, leave the copy as it was.
TEST(TextStoreTest, SharedRunsStayAsTheyWereThroughLaterEdits) {
  std::string Digits;
  for (int Index = 0; Index < 10000; ++Index) Digits += "01"[Index % 3 == 0];
  TTextStore Store{TTextChunk(Digits)};
  Store.Insert(5000, u"ab");
  Store.Insert(5002, u"\u0436");
  const std::u16string Before = Store.ExtractUtf16(100, 9000);
  const std::vector<TSharedRun> Runs = Store.Share(100, 9000);
  Store.Insert(5003, u"cd");
  Store.Insert(4000, u"\u0437");
  Store.Erase(4990, 30);
  Store.Erase(0, 200);
  Store.Insert(Store.Size(), std::u16string(5000, u'x'));
  EXPECT_EQ(TextOf(Runs), Before);
}

// A letter beyond Latin-1 goes into a piece of its own: the digits around it stay 8-bit.
TEST(TextStoreTest, AWideLetterWidensNothingAroundIt) {
  TTextStore Store{TTextChunk(std::string(100000, '1'))};
  Store.Insert(50000, u"\u0436");
  EXPECT_FALSE(Store.IsNarrow());
  EXPECT_TRUE(std::holds_alternative<std::string>(Store.Extract(0, 50000)));
  EXPECT_TRUE(std::holds_alternative<std::string>(Store.Extract(50001, 49999)));
  EXPECT_EQ(std::get<std::u16string>(Store.Extract(49999, 3)), u"1\u04361");
  Store.Erase(50000, 1);
  EXPECT_TRUE(Store.IsNarrow());
  EXPECT_EQ(std::get<std::string>(Store.Take()), std::string(100000, '1'));
}

// Digits alternate irregularly, so that a wrong bit shows.
std::string IrregularDigits(std::size_t Size, unsigned Seed) {
  std::mt19937 Random(Seed);
  std::string Digits(Size, '0');
  for (char& Digit : Digits) Digit = "01"[Random() % 3 == 0];
  return Digits;
}

// A store that holds a digit string as bits against one that holds it in 8 bits: through random
// edits, typing into the bits and erasing across them, stretches shared and put back, both give
// the same characters and counts by every way of reading, at the edges of the 64-digit words.
TEST(TextStoreTest, BitsReadAsTheirDigitsThroughRandomEdits) {
  const std::string Digits = IrregularDigits(700, 3);
  TTextStore Bits(*PackDigits(Digits));
  TTextStore Bytes{TTextChunk(Digits)};
  ASSERT_TRUE(Bits.IsNarrow());
  std::mt19937 Random(11);
  const std::u16string Alphabet = u"01a\u00e9\u0436";
  const auto Same = [&](int Round) {
    const std::ptrdiff_t Size = Bytes.Size();
    ASSERT_EQ(Bits.Size(), Size) << Round;
    ASSERT_EQ(Bits.ExtractUtf16(0, Size), Bytes.ExtractUtf16(0, Size)) << Round;
    EXPECT_EQ(Bits.Counts(), Bytes.Counts()) << Round;
    EXPECT_EQ(Bits.IsNarrow(), Bytes.IsNarrow()) << Round;
    for (const std::ptrdiff_t Pos : {std::ptrdiff_t(0), std::ptrdiff_t(63), std::ptrdiff_t(64),
                                     std::ptrdiff_t(65), Size - 65, Size - 1}) {
      if (Pos < 0 || Pos >= Size) continue;
      EXPECT_EQ(Bits.At(Pos), Bytes.At(Pos)) << Round << " at " << Pos;
      for (const std::ptrdiff_t Count : {std::ptrdiff_t(1), std::ptrdiff_t(64), Size - Pos}) {
        const std::ptrdiff_t Take = std::min(Count, Size - Pos);
        EXPECT_EQ(Bits.Extract(Pos, Take), Bytes.Extract(Pos, Take)) << Round << " at " << Pos;
        EXPECT_EQ(TextOf(Bits.Share(Pos, Take)), Bytes.ExtractUtf16(Pos, Take)) << Round;
      }
    }
  };
  for (int Round = 0; Round < 300; ++Round) {
    const auto Size = std::size_t(Bytes.Size());
    const std::ptrdiff_t Pos = std::ptrdiff_t(Random() % (Size + 1));
    const unsigned Kind = Random() % 4;
    if (Kind == 0 || Size == 0) {
      std::u16string Piece(1 + Random() % 3, u'0');
      for (auto& Char : Piece) Char = Alphabet[Random() % (Round < 150 ? 2 : Alphabet.size())];
      Bits.Insert(Pos, Piece);
      Bytes.Insert(Pos, Piece);
    } else if (Kind == 1) {
      const std::ptrdiff_t Count =
          std::min<std::ptrdiff_t>(1 + Random() % 100, std::ptrdiff_t(Size) - Pos);
      Bits.Erase(Pos, Count);
      Bytes.Erase(Pos, Count);
    } else {
      // What an undo does: a stretch taken out, and put back as the pieces it was.
      const std::ptrdiff_t Count =
          std::min<std::ptrdiff_t>(1 + Random() % 200, std::ptrdiff_t(Size) - Pos);
      const std::vector<TSharedRun> Taken = Bits.Share(Pos, Count);
      const std::vector<TSharedRun> TakenBytes = Bytes.Share(Pos, Count);
      Bits.Erase(Pos, Count);
      Bytes.Erase(Pos, Count);
      Same(Round);
      Bits.InsertShared(Pos, Taken);
      Bytes.InsertShared(Pos, TakenBytes);
    }
    Same(Round);
    if (Round % 50 == 0) {
      EXPECT_TRUE(ReadsAs(Bits, Bytes.ExtractUtf16(0, Bytes.Size())));
    }
  }
  EXPECT_TRUE(ReadsAs(Bits, Bytes.ExtractUtf16(0, Bytes.Size())));
  EXPECT_EQ(Bits.Take(), Bytes.Take());
}

// A long digit string that comes in whole, as a paste or a result gives it, is held as bits: an
// eighth of its bytes, and still the same text, 8-bit, that came in.
TEST(TextStoreTest, HoldsALongDigitStringAsBits) {
  const std::string Digits = IrregularDigits(TTextStore::PackedDigits + 1, 5);
  for (const bool Inserted : {false, true}) {
    TTextStore Store;
    if (Inserted) {
      Store.InsertChunk(0, std::string(Digits));
    } else {
      Store = TTextStore(TTextChunk(Digits));
    }
    const std::vector<TSharedRun> Runs = Store.Share(0, Store.Size());
    ASSERT_EQ(Runs.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<TDigitBits>(*Runs[0].Buffer)) << Inserted;
    EXPECT_EQ(std::get<std::string>(Store.Extract(0, Store.Size())), Digits);
    EXPECT_EQ(Store.Counts()['1'], std::count(Digits.begin(), Digits.end(), '1'));
    EXPECT_EQ(std::get<std::string>(Store.Take()), Digits);
  }
  // Shorter, or with a letter, it stays as it came.
  TTextStore Short{TTextChunk(Digits.substr(2))};
  EXPECT_TRUE(std::holds_alternative<std::string>(*Short.Share(0, 1)[0].Buffer));
  TTextStore Letter{TTextChunk(Digits + "a")};
  EXPECT_TRUE(std::holds_alternative<std::string>(*Letter.Share(0, 1)[0].Buffer));
}

// The store's stretches for a decoder: bits where the store holds bits, bytes else, in order.
TEST(TextStoreTest, GivesItsDigitsAsRunsOfBitsAndBytes) {
  const std::string Digits = IrregularDigits(300, 8);
  TTextStore Store(*PackDigits(Digits));
  Store.Insert(100, u"01");
  const std::optional<std::vector<TDigitRun>> Runs = Store.DigitRuns();
  ASSERT_TRUE(Runs);
  EXPECT_EQ(Runs->size(), 3u);
  std::string Read;
  for (const TDigitRun& Run : *Runs) {
    if (const auto* Bits = std::get_if<TBitSpan>(&Run)) {
      Read += ExpandDigits(*Bits);
    } else {
      Read += std::get<std::string_view>(Run);
    }
  }
  EXPECT_EQ(Read, Digits.substr(0, 100) + "01" + Digits.substr(100));
  Store.Insert(0, u"\u0436");
  EXPECT_FALSE(Store.DigitRuns());
}

// Digits alternate irregularly, so that a count of ones that is off shows in both counts.
std::string MixedDigits(std::size_t Size) {
  std::string Text(Size, '0');
  for (std::size_t Index = 0; Index < Size; ++Index) {
    if ((Index * 7 + Index / 3) % 5 < 2) Text[Index] = '1';
  }
  return Text;
}

std::string DigitsWith(std::size_t Size,
                       std::initializer_list<std::pair<std::size_t, char>> Others) {
  std::string Text = MixedDigits(Size);
  for (const auto& [At, Other] : Others) Text[At] = Other;
  return Text;
}

// Blocks of digits are counted by their ones and anything else by the tables: each case puts a
// block edge, a text end or a byte next to the digits where a wrong bound or mask would miscount.
struct TCountCase {
  const char* Name;
  std::string Text;
  // Erased afterwards, so that the counts come down over the same paths.
  std::ptrdiff_t ErasePos = 0;
  std::ptrdiff_t EraseCount = 0;
};

const TCountCase kCountCases[] = {
    {"ShorterThanABlock", MixedDigits(DigitCountBlock - 1), 5, 100},
    {"ExactlyABlock", MixedDigits(DigitCountBlock), 0, 1},
    {"BlocksAndATail", MixedDigits(3 * DigitCountBlock + 7), DigitCountBlock - 3,
     DigitCountBlock + 9},
    {"OtherByteFirstInABlock", DigitsWith(3 * DigitCountBlock, {{DigitCountBlock, 'a'}}), 0, 10},
    {"OtherByteLastInABlock", DigitsWith(3 * DigitCountBlock, {{2 * DigitCountBlock - 1, 'a'}}), 1,
     2},
    {"OtherByteInTheTail", DigitsWith(DigitCountBlock + 9, {{DigitCountBlock + 4, 'a'}}), 0,
     DigitCountBlock},
    {"SlashBelowZero", DigitsWith(2 * DigitCountBlock, {{77, '/'}}), 70, 10},
    {"TwoAboveOne", DigitsWith(2 * DigitCountBlock, {{4000, '2'}}), 3990, 20},
    {"ZeroWithTheHighBit", DigitsWith(2 * DigitCountBlock, {{100, char(0xB0)}}), 0, 200},
    {"OneWithTheHighBit", DigitsWith(2 * DigitCountBlock, {{100, char(0xB1)}}), 50, 100},
    {"NulAndSoh", DigitsWith(2 * DigitCountBlock, {{5, '\0'}, {DigitCountBlock + 5, '\1'}}), 0, 6},
    {"BreaksBetweenDigits",
     DigitsWith(4 * DigitCountBlock, {{10, '\n'}, {3 * DigitCountBlock, '\n'}}), DigitCountBlock,
     2 * DigitCountBlock},
};

void PrintTo(const TCountCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class CountTest : public ::testing::TestWithParam<TCountCase> {};

TEST_P(CountTest, CountsEachValueAsAPlainCountDoes) {
  const TCountCase& Case = GetParam();
  TTextStore Store{std::string(Case.Text)};
  std::u16string Expected(Case.Text.begin(), Case.Text.end());
  for (auto& Char : Expected) Char = char16_t(static_cast<unsigned char>(Char));
  EXPECT_EQ(Store.Counts(), CountsOf(Expected));
  Store.Erase(Case.ErasePos, Case.EraseCount);
  Expected.erase(std::size_t(Case.ErasePos), std::size_t(Case.EraseCount));
  EXPECT_EQ(Store.Counts(), CountsOf(Expected));
}

INSTANTIATE_TEST_SUITE_P(Blocks, CountTest, ::testing::ValuesIn(kCountCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TBreakCase {
  const char* Name;
  std::u16string Input;
  std::u16string Normalised;
};

const TBreakCase kBreakCases[] = {
    {"CrLf", u"a\r\nb", u"a\nb"},
    {"LoneCr", u"a\rb", u"a\nb"},
    {"Lf", u"a\nb", u"a\nb"},
    {"CrCrLf", u"a\r\r\nb", u"a\n\nb"},
    {"LineSeparator", u"a\u2028b", u"a\nb"},
    {"ParagraphSeparator", u"a\u2029b", u"a\nb"},
    {"TrailingCr", u"ab\r", u"ab\n"},
    {"NoBreakSpaceStays", u"a\u00a0b", u"a\u00a0b"},
};

class NormaliseBreaksTest : public ::testing::TestWithParam<TBreakCase> {};

TEST_P(NormaliseBreaksTest, GivesOneNewlinePerBreak) {
  std::u16string Wide = GetParam().Input;
  NormaliseBreaks(Wide);
  EXPECT_EQ(Wide, GetParam().Normalised);
  const std::u16string& Input = GetParam().Input;
  if (std::all_of(Input.begin(), Input.end(), [](char16_t Char) { return Char < 128; })) {
    std::string Narrow(GetParam().Input.begin(), GetParam().Input.end());
    NormaliseBreaks(Narrow);
    EXPECT_EQ(std::u16string(Narrow.begin(), Narrow.end()), GetParam().Normalised);
  }
}

INSTANTIATE_TEST_SUITE_P(Breaks, NormaliseBreaksTest, ::testing::ValuesIn(kBreakCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
// Words of UTF-8, well-formed or not, in an order of their own; every text begins with a byte
// order mark and ends in a cut sequence, the two places where a decoder's state shows.
struct TUtf8Case {
  const char* Name;
  std::vector<std::string> Words;
};

const TUtf8Case kUtf8Cases[] = {
    {"AsciiAndCyrillic", {"abc ", "слово ", "ещё, ", "\r\n"}},
    {"ThreeByteCharacters", {"日本語 ", "€ ", "\xE2\x80\xA8", "\xEF\xBB\xBF", "a"}},
    {"FourByteCharacters", {"😀 ", "\xF4\x8F\xBF\xBF", "b "}},
    {"NonCharacters", {"\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xEF\xB7\x90", "\xEF\xB7\xAF", "x "}},
    {"Surrogates", {"\xED\xA0\x80", "\xED\xBF\xBF", "\xED\x9F\xBF", "y "}},
    {"ThreeByteOverlongs", {"\xE0\x80\xAF", "\xE0\x9F\xBF", "z "}},
    {"Overlongs",
     {"\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", "\xE0\x9F\xBF", "\xF0\x80\x80\xAF", "z "}},
    {"CutAndStraySequences",
     {"\xE2\x82", "\xC3", "\x80", "\xBF\xBF", "\xF0\x9F\x98", "\xF5\x80", "q "}},
    // No ASCII byte for far longer than a stretch: the cuts are looked for further on, or not made.
    {"NoAsciiForLong", {"ж", "日", "\xC3"}},
    {"AnyBytes", {}},
};

class Utf16OfUtf8Test : public ::testing::TestWithParam<TUtf8Case> {};

TEST_P(Utf16OfUtf8Test, DecodesInPiecesAsQtDecodesTheWhole) {
  std::vector<std::string> Words = GetParam().Words;
  if (Words.empty()) {
    for (int Byte = 0; Byte < 256; ++Byte) Words.push_back(std::string(1, char(Byte)));
  }
  std::string Utf8 = "\xEF\xBB\xBF";
  std::minstd_rand Random(5);
  while (Utf8.size() < 200000) Utf8 += Words[Random() % Words.size()];
  Utf8 += "\xE2\x82";
  const std::u16string Expected =
      QString::fromUtf8(Utf8.data(), qsizetype(Utf8.size())).toStdU16String();
  for (const std::size_t Pieces : {1, 2, 7, 64}) {
    const std::u16string Decoded = Utf16OfUtf8(Utf8, Pieces);
    const auto Differs =
        std::mismatch(Decoded.begin(), Decoded.end(), Expected.begin(), Expected.end());
    EXPECT_TRUE(Decoded == Expected)
        << Pieces << " pieces: " << Decoded.size() << " characters, not " << Expected.size()
        << "; the first difference at " << (Differs.first - Decoded.begin());
  }
  EXPECT_EQ(Utf16OfUtf8(Utf8.substr(0, 5)), QString::fromUtf8(Utf8.data(), 5).toStdU16String());
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf16OfUtf8Test, ::testing::ValuesIn(kUtf8Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace Bincoder

// Another program's text taken in parts of any size: its leading digits one bit each, the rest as
// bytes, the memory asked for before each block.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "coding/Memory.h"
#include "ui/longline/selection/PastedText.h"

namespace Bincoder {
namespace {

// Digits of no pattern, so that a bit set in the wrong place shows.
std::string RandomDigits(std::size_t Count) {
  std::mt19937 Random{std::uint32_t(Count)};
  std::string Digits(Count, '0');
  for (char& Digit : Digits) Digit = char('0' + (Random() & 1));
  return Digits;
}

struct TPastedCase {
  const char* Name;
  std::string Text;
  // Leading digits of Text.
  std::size_t Digits;
  // The sizes of the parts it comes in, over and over.
  std::vector<std::size_t> Parts;
};

void PrintTo(const TPastedCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

constexpr std::size_t Packed = TTextStore::PackedDigits;
// Past the first block and into the second and third, which are twice as large each time.
const std::size_t ThreeBlocks = TPastedText::FirstBlock * 4 + 100;

const TPastedCase PastedCases[] = {
    {"Empty", "", 0, {1}},
    {"FewDigitsOneAtATime", "0110", 4, {1}},
    {"NoDigitsFirst", "x0101", 0, {2}},
    // Parts that leave a word half full, and those that fill it whole.
    {"DigitsAcrossWordsAndBlocks", RandomDigits(ThreeBlocks), ThreeBlocks, {1, 63, 64, 65, 4097}},
    {"DigitsInOnePart", RandomDigits(ThreeBlocks), ThreeBlocks, {ThreeBlocks}},
    {"DigitsThenABreak", RandomDigits(Packed) + "\n", Packed, {1000}},
    // The first other byte in the middle of a word, and digits after it kept as bytes.
    {"DigitsThenProse", RandomDigits(Packed + 30) + "2 and 01", Packed + 30, {64}},
    {"FewerDigitsThanPackedThenProse", RandomDigits(100) + "x", 100, {7}},
};

class PastedTextTest : public testing::TestWithParam<TPastedCase> {
 protected:
  TPastedText Take(const std::string& Text) {
    TPastedText Pasted;
    const std::vector<std::size_t>& Parts = GetParam().Parts;
    for (std::size_t At = 0, Part = 0; At < Text.size(); ++Part) {
      const std::size_t Size = std::min(Parts[Part % Parts.size()], Text.size() - At);
      EXPECT_TRUE(Pasted.Append(std::string_view(Text).substr(At, Size)));
      At += Size;
    }
    return Pasted;
  }
};

TEST_P(PastedTextTest, HoldsTheLeadingDigitsAsBitsAndTheRestAsItCame) {
  const TPastedCase& Case = GetParam();
  TPastedText Pasted = Take(Case.Text);
  EXPECT_EQ(Pasted.Size(), Case.Text.size());
  EXPECT_EQ(Pasted.DigitCount(), Case.Digits);
  EXPECT_EQ(Pasted.Others(), Case.Text.substr(Case.Digits));
  EXPECT_EQ(Pasted.Bytes(), Case.Text);
}

TEST_P(PastedTextTest, GivesTheStoreItsPartsAsTheyAre) {
  const TPastedCase& Case = GetParam();
  TPastedText Pasted = Take(Case.Text);
  TPartedText Parts = Pasted.TakeParts();
  EXPECT_EQ(Pasted.Size(), 0u);
  TTextStore Store;
  std::size_t Digits = 0;
  for (TDigitBits& Block : Parts.Digits) {
    EXPECT_GT(Block.Size(), 0u);
    Digits += Block.Size();
    Store.InsertDigits(Store.Size(), std::move(Block));
  }
  // Digits as bits only where there are as many as the store packs.
  EXPECT_EQ(Digits, Case.Digits >= Packed ? Case.Digits : 0);
  Store.InsertChunk(Store.Size(), std::move(Parts.Rest));
  std::string Text = Case.Text;
  NormaliseBreaks(Text);
  const TTextChunk Whole = Store.Extract(0, Store.Size());
  ASSERT_TRUE(std::holds_alternative<std::string>(Whole));
  EXPECT_EQ(std::get<std::string>(Whole), Text);
}

INSTANTIATE_TEST_SUITE_P(Texts, PastedTextTest, testing::ValuesIn(PastedCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PastedText, TextBeyondAsciiBecomesUtf16WithSingleBreaks) {
  TPastedText Pasted;
  ASSERT_TRUE(Pasted.Append("01\xD0\xAF\r\n\xF0\x9F\x98\x80"));
  const TPartedText Parts = Pasted.TakeParts();
  EXPECT_TRUE(Parts.Digits.empty());
  EXPECT_EQ(std::get<std::u16string>(Parts.Rest), u"01\u042F\n\U0001F600");
}

class PastedTextMemoryTest : public testing::Test {
 protected:
  void TearDown() override { SetMemorySource({}); }
};

// Each block is asked for alone before it is taken: those of 8, 16, 32 and 64 KiB fit in a room of
// 64 KiB, the next of 128 KiB does not.
TEST_F(PastedTextMemoryTest, RefusesTheBlockThatDoesNotFit) {
  SetMemorySource([] { return std::optional<std::uint64_t>(64 << 10); });
  TPastedText Pasted;
  const std::string Part(TPastedText::FirstBlock, '1');
  std::size_t Taken = 0;
  while (Taken < 64 * Part.size() && Pasted.Append(Part)) Taken += Part.size();
  EXPECT_EQ(Taken, (1 + 2 + 4 + 8) * TPastedText::FirstBlock);
  SetMemorySource({});
  EXPECT_TRUE(TPastedText().Append(Part));
}

// The bytes after the digits grow only as far as the memory allows.
TEST_F(PastedTextMemoryTest, RefusesBytesThatDoNotFit) {
  SetMemorySource([] { return std::optional<std::uint64_t>(1 << 20); });
  TPastedText Pasted;
  EXPECT_TRUE(Pasted.Append(std::string(512 << 10, 'x')));
  EXPECT_FALSE(Pasted.Append(std::string(1 << 20, 'x')));
}

}  // namespace
}  // namespace Bincoder

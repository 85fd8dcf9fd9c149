/*
 * Checks the helpers that read a rich-text document, describe a wrong character in it, replace its
 * whole text and place a window frame. Three of them run from tables: each row carries its input
 * and the expected result, and its name becomes the test's name. The replacement tests instead
 * drive a live text box, since they depend on its undo history. No test shares state with another,
 * so a row can be added without touching the rest.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

#include "WindowTest.h"
#include "ui/TextBox.h"
#include "ui/Toolkit.h"

namespace Bincoder {
namespace {

struct TBoxTextCase {
  const char* Name;
  // Chooses the loader: true parses Content as HTML, false takes it literally, so markup would
  // stay as text.
  bool Html;
  QString Content;
  QString Text;
};

class BoxTextTest : public testing::TestWithParam<TBoxTextCase> {};

TEST_P(BoxTextTest, ReadsEveryCharacterAndEachBreakAsCrLf) {
  QTextDocument Document;
  if (GetParam().Html) {
    Document.setHtml(GetParam().Content);
  } else {
    Document.setPlainText(GetParam().Content);
  }
  EXPECT_EQ(BoxText(Document), GetParam().Text);
}

// A paragraph end and a line break inside a paragraph are different characters in a Qt document,
// yet both must come out as "\r\n". A final break counts too: "a\n" gives "a\r\n".
const TBoxTextCase BoxTextCases[] = {
    {"Empty", false, "", ""},
    {"PlainLines", false, "a\nb", "a\r\nb"},
    {"EmptyLastLine", false, "a\n", "a\r\n"},
    {"Paragraphs", true, "<p>a</p><p>b</p>", "a\r\nb"},
    {"LineBreakInParagraph", true, "a<br>b", "a\r\nb"},
    {"NoBreakSpaceStays", true, "a&nbsp;b", QStringLiteral("a\u00A0b")},
    {"FormattingDropped", true, "<b>a</b><i>b</i><font color=red>c</font>", "abc"},
    {"Tab", false, "a\tb", "a\tb"},
    {"Cyrillic", false, QStringLiteral("Ещё"), QStringLiteral("Ещё")},
};

INSTANTIATE_TEST_SUITE_P(Box, BoxTextTest, testing::ValuesIn(BoxTextCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TWrongCase {
  const char* Name;
  QString Raw;
  int Position;
  // Counted in UTF-16 units, so a character outside the basic plane has length 2.
  int Length;
  std::uint32_t Value;
};

class WrongSymbolTest : public testing::TestWithParam<TWrongCase> {};

TEST_P(WrongSymbolTest, GivesTheValueAndTheWholeCharacter) {
  const TWrongSymbol Wrong = WrongSymbolAt(GetParam().Raw, GetParam().Position);
  EXPECT_EQ(Wrong.Position, GetParam().Position);
  EXPECT_EQ(Wrong.Length, GetParam().Length);
  EXPECT_EQ(Wrong.Value, GetParam().Value);
}

// The value is the character's Windows-1251 byte where it has one, as 0x88 for the euro sign, and
// otherwise its code point: the pair at position 1 gives 0x1F600. Both separators count as 13.
const TWrongCase WrongCases[] = {
    {"ParagraphBreakIsCarriageReturn",
     QStringLiteral("0\u2029"
                    "1"),
     1, 1, 13},
    {"LineSeparatorIsCarriageReturn",
     QStringLiteral("0\u2028"
                    "1"),
     1, 1, 13},
    {"Blank", "01 10", 2, 1, 32},
    {"Latin", "0a", 1, 1, 97},
    {"CyrillicByte", QStringLiteral("0Я"), 1, 1, 0xDF},
    {"NoBreakSpaceByte", QStringLiteral("0\u00A0"), 1, 1, 0xA0},
    {"EuroSignByte", QStringLiteral("€"), 0, 1, 0x88},
    {"MissingFromCodePageGivesCodePoint", QStringLiteral("0中"), 1, 1, 0x4E2D},
    {"SurrogatePairIsOneCharacter", QStringLiteral("0\U0001F600"), 1, 2, 0x1F600},
    {"LoneHighSurrogateAtEnd", QString(QChar(0xD83D)), 0, 1, 0xD83D},
};

INSTANTIATE_TEST_SUITE_P(Box, WrongSymbolTest, testing::ValuesIn(WrongCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ReplaceBoxTextTest, IsOneUndoStepThatBringsTheFormattedTextBack) {
  QTextEdit Box;
  Box.setHtml("<ul><li><b>bold</b> item</li></ul><table><tr><td>cell</td></tr></table><p>x</p>");
  const QString Before = Box.toHtml();
  ReplaceBoxText(Box, "01\r\n10");
  EXPECT_EQ(BoxText(*Box.document()), "01\r\n10");
  // The "\r\n" must make one break, hence two blocks; a break for each character would make three.
  EXPECT_EQ(Box.document()->blockCount(), 2);
  EXPECT_EQ(Box.textCursor().currentList(), nullptr) << "the list's format is gone";
  EXPECT_FALSE(Box.textCursor().charFormat().font().bold());
  Box.undo();
  EXPECT_EQ(Box.toHtml(), Before);
  Box.redo();
  EXPECT_EQ(BoxText(*Box.document()), "01\r\n10");
}

TEST(ReplaceBoxTextTest, TheSameTextChangesNothing) {
  QTextEdit Box;
  Box.setPlainText("same");
  // Counted after the text is set, so that only a step added by the replacement could change it.
  const int Steps = Box.document()->availableUndoSteps();
  ReplaceBoxText(Box, "same");
  EXPECT_EQ(Box.document()->availableUndoSteps(), Steps);
}

struct TFitCase {
  const char* Name;
  QRect Area;
  QRect Fitted;
};

class FitIntoAreaTest : public testing::TestWithParam<TFitCase> {};

TEST_P(FitIntoAreaTest, MovesTheFrameJustEnough) {
  EXPECT_EQ(FitIntoArea(QRect(619, 162, 610, 536), GetParam().Area), GetParam().Fitted);
}

// The frame keeps its size while it fits: a right edge at 1024 gives x = 1024 - 610 = 414, and a
// bottom at 600 gives y = 600 - 536 = 64. In a 500 by 400 area it shrinks to the area itself.
const TFitCase FitCases[] = {
    {"Fits", QRect(0, 0, 1280, 1024), QRect(619, 162, 610, 536)},
    {"FitsExactly", QRect(619, 162, 610, 536), QRect(619, 162, 610, 536)},
    {"TooFarRight", QRect(0, 0, 1024, 768), QRect(414, 162, 610, 536)},
    {"TooFarDown", QRect(0, 0, 1280, 600), QRect(619, 64, 610, 536)},
    {"AreaBeginsRightOfIt", QRect(700, 200, 1280, 1024), QRect(700, 200, 610, 536)},
    {"LargerThanTheArea", QRect(0, 24, 500, 400), QRect(0, 24, 500, 400)},
};

INSTANTIATE_TEST_SUITE_P(Toolkit, FitIntoAreaTest, testing::ValuesIn(FitCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Bincoder

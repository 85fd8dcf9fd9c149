#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ui/longline/text/Document.h"

namespace Bincoder {
namespace {

// The document's text with "\n" breaks, as UTF-16.
std::u16string TextOf(const TDocument& Document) {
  return Document.Store().ExtractUtf16(0, Document.Size());
}

void Type(TDocument& Document, const std::u16string& Letters) {
  for (const char16_t Letter : Letters) {
    Document.ReplaceSelection(NarrowIfPossible(std::u16string(1, Letter)), TEditKind::Typing);
  }
}

// A whole-text replacement keeps the old text in the history as the store that held it, pieces
// and typing buffers shared. Undo must bring that text back exactly, whatever pieces it had, and
// typing into either text afterwards must not reach into the other.
struct TWholeCase {
  const char* Name;
  // Edits a digit string into the text that is then replaced whole.
  void (*Prepare)(TDocument& Document);
  // Replaces the whole text.
  void (*Replace)(TDocument& Document);
};

void PrintTo(const TWholeCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

const std::string Digits(100'000, '1');

void TypeNarrow(TDocument& Document) {
  Document.Select(50'000, 50'000);
  Type(Document, u"ab");
}

void TypeWide(TDocument& Document) {
  Document.Select(1, 1);
  Type(Document, u"\u0436\u0436");
  Document.Select(Document.Size(), Document.Size());
  Type(Document, u"z");
}

void EraseAndBreak(TDocument& Document) {
  Document.Select(10, 60'000);
  Document.ReplaceSelection(std::string("\n"), TEditKind::Other);
}

void ReplaceAll(TDocument& Document) {
  Document.ReplaceAll(std::string(70'000, '0'));
}

void PasteOverAll(TDocument& Document) {
  Document.Select(0, Document.Size());
  Document.ReplaceSelection(std::string(70'000, '0'), TEditKind::Other);
}

// A letter typed over the whole text, with a second one that joins its step.
void TypeOverAll(TDocument& Document) {
  Document.Select(Document.Size(), 0);
  Type(Document, u"\u0436y");
}

const TWholeCase WholeCases[] = {
    {"NarrowTypingThenReplaceAll", TypeNarrow, ReplaceAll},
    {"WideTypingThenReplaceAll", TypeWide, ReplaceAll},
    {"ErasedWithABreakThenReplaceAll", EraseAndBreak, ReplaceAll},
    {"WideTypingThenPasteOverAll", TypeWide, PasteOverAll},
    {"NarrowTypingThenTypeOverAll", TypeNarrow, TypeOverAll},
    {"ErasedWithABreakThenTypeOverAll", EraseAndBreak, TypeOverAll},
};

class WholeReplacementTest : public testing::TestWithParam<TWholeCase> {};

TEST_P(WholeReplacementTest, UndoAndRedoGiveBackEachTextExactly) {
  TDocument Document;
  Document.SetText(std::string(Digits));
  GetParam().Prepare(Document);
  const std::u16string Old = TextOf(Document);
  const bool OldNarrow = Document.Store().IsNarrow();
  GetParam().Replace(Document);
  const std::u16string New = TextOf(Document);
  ASSERT_NE(New, Old);
  // Typing into the new text fills its own typing buffer.
  Document.Select(0, 0);
  Type(Document, u"q\u0449");
  const std::u16string Typed = TextOf(Document);

  ASSERT_TRUE(Document.Undo());
  EXPECT_EQ(TextOf(Document), New);
  ASSERT_TRUE(Document.Undo());
  EXPECT_EQ(TextOf(Document), Old);
  EXPECT_EQ(Document.Store().IsNarrow(), OldNarrow);
  EXPECT_EQ(Document.Store().Counts()['\n'], std::count(Old.begin(), Old.end(), u'\n'));
  ASSERT_TRUE(Document.Redo());
  EXPECT_EQ(TextOf(Document), New);
  ASSERT_TRUE(Document.Redo());
  EXPECT_EQ(TextOf(Document), Typed);
  EXPECT_FALSE(Document.CanRedo());

  // Back to the old text, and typing there goes on in its own buffers.
  ASSERT_TRUE(Document.Undo());
  ASSERT_TRUE(Document.Undo());
  Document.Select(Document.Size(), Document.Size());
  Type(Document, u"k\u044e");
  EXPECT_EQ(TextOf(Document), Old + u"k\u044e");
  EXPECT_FALSE(Document.CanRedo());
  ASSERT_TRUE(Document.Undo());
  EXPECT_EQ(TextOf(Document), Old);
  // Further back, each edit that made the old text is undone in turn, to the digits.
  while (Document.CanUndo()) Document.Undo();
  EXPECT_EQ(TextOf(Document), std::u16string(Digits.begin(), Digits.end()));
}

INSTANTIATE_TEST_SUITE_P(Document, WholeReplacementTest, testing::ValuesIn(WholeCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The text read with CR LF breaks against others of the same length that differ in one place.
struct TEqualsCase {
  const char* Name;
  std::u16string Other;
  bool Equal;
};

const TEqualsCase EqualsCases[] = {
    {"Same", u"ab\r\ncd\r\n", true},
    {"FirstCharacter", u"xb\r\ncd\r\n", false},
    {"BeforeTheBreak", u"ax\r\ncd\r\n", false},
    {"NoCarriageReturn", u"ab\n\ncd\r\n", false},
    {"NoLineFeed", u"ab\r\rcd\r\n", false},
    {"AfterTheBreak", u"ab\r\nxd\r\n", false},
    {"LastBreak", u"ab\r\ncd\r\r", false},
    {"BreakMoved", u"a\r\nbcd\r\n", false},
};

class EqualsTest : public ::testing::TestWithParam<TEqualsCase> {};

TEST_P(EqualsTest, ComparesEachCharacterAndEachBreak) {
  TDocument Document;
  Document.SetText(PlainChunk(std::u16string(u"ab\ncd\n")));
  const std::u16string& Other = GetParam().Other;
  EXPECT_EQ(Document.Equals(std::u16string_view(Other)), GetParam().Equal);
  const std::string Narrow(Other.begin(), Other.end());
  EXPECT_EQ(Document.Equals(std::string_view(Narrow)), GetParam().Equal);
}

INSTANTIATE_TEST_SUITE_P(Document, EqualsTest, ::testing::ValuesIn(EqualsCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A U+2028 stays itself in the store but reads back as a line break, as the rich box reads it:
// CR LF in the text that Encode codes and that comparisons take, "\n" in the plain text; once
// erased it is counted no more.
TEST(LineSeparatorTest, ReadsBackAsALineBreak) {
  TDocument Document;
  Document.SetText(PlainChunk(std::u16string(u"ab\ncd")));
  Document.Place(1, 1);
  Document.ReplaceSelection(std::u16string(u"\u2028"), TEditKind::Typing);
  EXPECT_EQ(TextOf(Document), u"a\u2028b\ncd");
  EXPECT_EQ(Document.Utf16TextCrLf(), u"a\r\nb\r\ncd");
  EXPECT_EQ(Document.PlainText(), QString("a\nb\ncd"));
  EXPECT_TRUE(Document.Equals(std::u16string_view(u"a\r\nb\r\ncd")));
  EXPECT_FALSE(Document.Equals(std::u16string_view(u"a\u2028b\r\ncd")));
  Document.Place(1, 2);
  Document.ReplaceSelection(std::string(), TEditKind::Other);
  EXPECT_EQ(Document.Utf16TextCrLf(), u"ab\r\ncd");
  EXPECT_TRUE(Document.Equals(std::string_view("ab\r\ncd")));
}

// Typing that goes on from the typing that gave the text (a switch of views between them) is
// marked so, through undo and redo, only where QTextDocument would join the two.
struct TContinueCase {
  const char* Name;
  // What happens between the hand-over, the caret at 3 of "abcdef", and the first letter.
  std::function<void(TDocument&)> Between;
  TEditKind Kind;
  bool Joins;
};

const TContinueCase ContinueCases[] = {
    {"TypingAtTheCaret", [](TDocument&) {}, TEditKind::Typing, true},
    {"AfterAMoveAwayAndBack",
     [](TDocument& Doc) {
       Doc.Place(1, 1);
       Doc.Place(3, 3);
     },
     TEditKind::Typing, true},
    {"AfterAMoveAway", [](TDocument& Doc) { Doc.Place(1, 1); }, TEditKind::Typing, false},
    {"AfterTheCaretIsSet", [](TDocument& Doc) { Doc.Select(3, 3); }, TEditKind::Typing, false},
    {"OverASelectionFromTheCaret", [](TDocument& Doc) { Doc.Place(3, 5); }, TEditKind::Typing,
     false},
    {"AfterAnEdit",
     [](TDocument& Doc) {
       Doc.ReplaceSelection(std::string("q"), TEditKind::Other);
       Doc.Place(3, 3);
     },
     TEditKind::Typing, false},
    {"APaste", [](TDocument&) {}, TEditKind::Other, false},
};

class ContinueTypingTest : public ::testing::TestWithParam<TContinueCase> {};

TEST_P(ContinueTypingTest, JoinsOnlyTypingAtTheCaret) {
  const TContinueCase& Case = GetParam();
  TDocument Doc;
  Doc.SetText(std::string("abcdef"));
  Doc.Select(3, 3);
  Doc.ContinueTyping();
  Case.Between(Doc);
  Doc.ReplaceSelection(std::string("x"), Case.Kind);
  Doc.ReplaceSelection(std::string("y"), TEditKind::Typing);
  EXPECT_EQ(Doc.UndoJoinsBefore(), Case.Joins);
  ASSERT_TRUE(Doc.Undo());
  // Typing that joins is one step with the letter after it.
  EXPECT_EQ(Doc.RedoJoinsBefore(), Case.Joins);
  if (Case.Joins) {
    EXPECT_FALSE(Doc.CanUndo());
  }
  ASSERT_TRUE(Doc.Redo());
  EXPECT_EQ(Doc.UndoJoinsBefore(), Case.Joins);
  // Typing after an undo or a redo joins nothing before the text.
  Doc.ReplaceSelection(std::string("z"), TEditKind::Typing);
  EXPECT_FALSE(Doc.UndoJoinsBefore());
}

INSTANTIATE_TEST_SUITE_P(Document, ContinueTypingTest, ::testing::ValuesIn(ContinueCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Bincoder

namespace Bincoder {
namespace {

// A document whose digits are held as bits against one that holds them in 8 bits: typing into
// them, deleting across them, undo and redo, and a whole replacement by bits give each the same
// text and counts, and undo gives back the very text each step had.
TEST(BitsDocumentTest, EditsAndTheirUndoGiveWhatTheBytesGive) {
  std::mt19937 Random(21);
  std::string Digits(300, '0');
  for (char& Digit : Digits) Digit = "01"[Random() % 3 == 0];
  TDocument Bits, Bytes;
  Bits.SetText(*PackDigits(Digits));
  Bytes.SetText(TTextChunk(Digits));
  std::vector<std::u16string> Seen = {TextOf(Bytes)};
  const std::u16string Letters = u"01a\u0436";
  for (int Round = 0; Round < 400; ++Round) {
    const auto Size = std::size_t(Bytes.Size());
    const auto Anchor = std::ptrdiff_t(Random() % (Size + 1));
    const auto Caret = std::min<std::ptrdiff_t>(Anchor + Random() % 70, std::ptrdiff_t(Size));
    const unsigned Kind = Random() % 6;
    for (TDocument* Document : {&Bits, &Bytes}) {
      if (Kind <= 1) {
        Document->Select(Anchor, Caret);
        const std::u16string Letter(1, Letters[Round % Letters.size()]);
        Document->ReplaceSelection(NarrowIfPossible(Letter), TEditKind::Typing);
      } else if (Kind == 2) {
        Document->Select(Anchor, Caret);
        Document->ReplaceSelection(TTextChunk(), TEditKind::Deleting);
      } else if (Kind == 3) {
        Document->Undo();
      } else if (Kind == 4) {
        Document->Redo();
      } else if (Round % 25 == 0) {
        if (Document == &Bits) {
          Document->ReplaceAll(*PackDigits(Digits.substr(Size % 100)));
        } else {
          Document->ReplaceAll(TTextChunk(Digits.substr(Size % 100)));
        }
      }
    }
    ASSERT_EQ(TextOf(Bits), TextOf(Bytes)) << Round;
    ASSERT_EQ(Bits.Store().Counts(), Bytes.Store().Counts()) << Round;
    EXPECT_EQ(Bits.Caret(), Bytes.Caret()) << Round;
    EXPECT_EQ(Bits.CanUndo(), Bytes.CanUndo()) << Round;
  }
  // Every step back, the bits give what the bytes give, down to the digits first set.
  while (Bytes.CanUndo()) {
    Bytes.Undo();
    Bits.Undo();
    ASSERT_EQ(TextOf(Bits), TextOf(Bytes));
  }
  EXPECT_EQ(TextOf(Bits), Seen.front());
  EXPECT_TRUE(Bits.Equals(PackDigits(Digits)->Span()));
  // The same counts, two digits swapped.
  std::string Swapped = Digits;
  const std::size_t Pair = Swapped.find("01", 200);
  std::swap(Swapped[Pair], Swapped[Pair + 1]);
  EXPECT_FALSE(Bits.Equals(PackDigits(Swapped)->Span()));
}

}  // namespace
}  // namespace Bincoder

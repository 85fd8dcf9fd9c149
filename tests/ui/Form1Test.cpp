#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QThreadPool>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "WindowTest.h"
#include "codetable/CodeTable.h"
#include "coding/Cp1251.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"
#include "coding/LargeBuffer.h"
#include "coding/Machine.h"
#include "ui/Box.h"
#include "ui/TextBox.h"
#include "ui/Toolkit.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace Bincoder {
namespace {

using Test::TBoxCloser;
using Test::TBoxSeen;

// Lets a test run a failing action through the windows' own guard.
class TFailingForm1 : public TForm1 {
 public:
  using TForm1::Guarded;
};

class Form1Test : public Test::TWindowTest<TFailingForm1> {
 protected:
  // Puts a text in the box as a program would, and lets the box take the view it needs.
  void Put(const QString& Content, bool Html = false) {
    if (Html) {
      Edit1().setHtml(Content);
    } else {
      Edit1().setPlainText(Content);
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
  }
  std::pair<qsizetype, qsizetype> Selection() { return Box().Selection(); }
  void Click(const char* Name) { QTest::mouseClick(&Button(Name), Qt::LeftButton); }
  // The whole text as the actions read it.
  QString Text() { return ToQString(Box().Text()); }
  // Where a control stands in the window's client area.
  QRect PlaceOf(const QWidget& Control) {
    return {Control.mapTo(&Form1, QPoint(0, 0)), Control.size()};
  }
};

TEST_F(Form1Test, StartsAtItsPlaceWithAnEmptyBoxAndNoVisibleTitle) {
  const QRect Designed(619, 162, 610, 536);
  EXPECT_EQ(Form1.frameGeometry(), FitIntoArea(Designed, Form1.screen()->availableGeometry()));
  EXPECT_EQ(PlaceOf(Button("Encode")), QRect(520, 16, 75, 25));
  EXPECT_EQ(PlaceOf(Button("Decode")), QRect(520, 48, 75, 25));
  EXPECT_EQ(PlaceOf(Edit1()), QRect(8, 8, 505, 489));
  EXPECT_EQ(PlaceOf(Button("Button1")), QRect(520, 96, 75, 25));
  EXPECT_EQ(Button("Encode").text(), "Encode");
  EXPECT_EQ(Button("Decode").text(), "Decode");
  EXPECT_EQ(Button("Button1").text(), "About");
  EXPECT_TRUE(Edit1().document()->isEmpty());
  EXPECT_TRUE(Edit1().acceptRichText());
  // An empty title would make Qt show the program's name instead.
  EXPECT_FALSE(Form1.windowTitle().isEmpty());
  EXPECT_EQ(QFontMetrics(Form1.font()).horizontalAdvance(Form1.windowTitle()), 0);
  EXPECT_FALSE(Form2.isVisible());
}

// Each window test that reads or changes the box runs once with a short text and once with a
// line long enough for the long-line view.
constexpr qsizetype LongLine = TBox::LongLine + 5000;

class BothViewsTest : public Form1Test, public testing::WithParamInterface<bool> {};

std::string ViewName(const testing::TestParamInfo<bool>& Info) {
  return Info.param ? "LongLine" : "Short";
}

TEST_F(Form1Test, FocusStartsOnEncode) {
  EXPECT_EQ(QApplication::focusWidget(), &Button("Encode"));
}

TEST_P(BothViewsTest, TabRunsThroughTheControls) {
  const QString Content = GetParam() ? QString(LongLine, u'0') : QString();
  Put(Content);
  ASSERT_EQ(Box().IsLong(), GetParam());
  Button("Encode").setFocus();
  std::vector<QWidget*> Order;
  for (int Press = 0; Press < 4; ++Press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    Order.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(Order, std::vector<QWidget*>(
                       {&Button("Decode"), &Box().Shown(), &Button("Button1"), &Button("Encode")}));
  EXPECT_EQ(Text(), Content) << "Tab moved the focus on, it typed nothing";
}

TEST_F(Form1Test, ScrollBarsReachTheControlsOfASmallWindow) {
  auto& Scroll = *Form1.findChild<QScrollArea*>();
  EXPECT_FALSE(Scroll.horizontalScrollBar()->isVisible());
  Form1.resize(300, 200);
  QTest::qWait(20);
  EXPECT_TRUE(Scroll.horizontalScrollBar()->isVisible());
  EXPECT_TRUE(Scroll.verticalScrollBar()->isVisible());
  EXPECT_EQ(PlaceOf(Edit1()).size(), QSize(505, 489)) << "resizing leaves the controls alone";
}

struct TActionCase {
  const char* Name;
  const char* Button;
  QString Before;
  QString After;
};

class ActionTest : public Form1Test,
                   public testing::WithParamInterface<std::tuple<TActionCase, bool>> {};

// In the long form a long line comes first: the most frequent symbol, whose code is "0", or its
// code, so that both the text and the result are one long line.
TEST_P(ActionTest, ReplacesTheWholeTextWithoutAMessage) {
  const auto& [Case, Long] = GetParam();
  const bool Encode = QString(Case.Button) == "Encode";
  const QString Symbols = Long ? QString(LongLine, QChar(0x415)) : QString();
  const QString Digits = Long ? QString(LongLine, u'0') : QString();
  Put((Encode ? Symbols : Digits) + Case.Before);
  ASSERT_EQ(Box().IsLong(), Long);
  TBoxCloser Closer;
  Click(Case.Button);
  EXPECT_EQ(Text(), (Encode ? Digits : Symbols) + Case.After);
  EXPECT_EQ(Box().IsLong(), Long);
  EXPECT_FALSE(Closer.Seen().Shown);
}

const TActionCase ActionCases[] = {
    {"EncodeEmpty", "Encode", "", ""},
    {"EncodeMostFrequent", "Encode", QStringLiteral("Е"), "0"},
    {"EncodeTwoCyrillic", "Encode", QStringLiteral("Еа"), "01110"},
    {"EncodeDropsBlanksAndBreaks", "Encode", QStringLiteral("Е Е\nЕ"), "000"},
    {"EncodeDropsCharactersMissingFromCodePage", "Encode", QStringLiteral("Е中\U0001F600Е"), "00"},
    {"EncodeDropsStar", "Encode", QStringLiteral("Е*Е"), "00"},
    {"EncodeDigitsAsSymbols", "Encode", "0", QString(62, u'1') + "0"},
    {"DecodeEmpty", "Decode", "", ""},
    {"DecodeThreeCodes", "Decode", "0101010", QStringLiteral("ЕААА")},
    {"DecodeDropsUnfinishedCode", "Decode", "0101", QStringLiteral("ЕА")},
    {"DecodeSingleOneEmptiesTheBox", "Decode", "1", ""},
    {"DecodeRarest", "Decode", QString(116, u'1'), QStringLiteral("я")},
};

template <class TCase>
std::string CaseName(const testing::TestParamInfo<std::tuple<TCase, bool>>& Info) {
  return std::string(std::get<0>(Info.param).Name) + (std::get<1>(Info.param) ? "_LongLine" : "");
}

INSTANTIATE_TEST_SUITE_P(Form1, ActionTest,
                         testing::Combine(testing::ValuesIn(ActionCases), testing::Bool()),
                         CaseName<TActionCase>);

TEST_F(Form1Test, EncodeThenDecodeGivesTheCodedSymbolsBack) {
  Edit1().setPlainText(QStringLiteral("Привет, мир! 2024 год;\n100% (test) ABC"));
  Click("Encode");
  Click("Decode");
  EXPECT_EQ(Text(), QStringLiteral("Привет,мир!2024год;100%(test)"))
      << "blanks, line breaks and Latin capitals have no code";
}

struct TWrongInBoxCase {
  const char* Name;
  bool Html;
  QString Content;
  std::uint32_t Value;
  int Start;
  int Length;
};

class WrongSymbolInBoxTest : public Form1Test,
                             public testing::WithParamInterface<std::tuple<TWrongInBoxCase, bool>> {
};

TEST_P(WrongSymbolInBoxTest, ShowsTheMessageThenSelectsTheCharacter) {
  const auto& [Case, Long] = GetParam();
  const qsizetype Before = Long ? LongLine : 0;
  Put(QString(Before, u'0') + Case.Content, Case.Html);
  ASSERT_EQ(Box().IsLong(), Long);
  const QString Html = Box().IsLong() ? Text() : Edit1().toHtml();
  TBoxCloser Closer;
  Click("Decode");
  const TBoxSeen& Seen = Closer.Seen();
  ASSERT_TRUE(Seen.Shown);
  EXPECT_EQ(Seen.Text, "There is some wrong symbol in your code" + QString::number(Case.Value));
  EXPECT_EQ(Seen.Title, ApplicationTitle());
  EXPECT_FALSE(Seen.Title.isEmpty());
  EXPECT_TRUE(Seen.Modal);
  EXPECT_EQ(Seen.ButtonCount, 1);
  EXPECT_TRUE(Seen.HasOk);
  EXPECT_EQ(Seen.Icon, QMessageBox::NoIcon);
  EXPECT_FALSE(Seen.WaitCursor);
  EXPECT_EQ(Selection(), std::make_pair(qsizetype(Before + Case.Start), qsizetype(Case.Length)));
  EXPECT_EQ(Box().IsLong() ? Text() : Edit1().toHtml(), Html) << "the text stays as it was";
  EXPECT_EQ(Form1.focusWidget(), &Button("Decode")) << "the focus is not moved";
}

const TWrongInBoxCase WrongInBoxCases[] = {
    {"Blank", false, "01 10", 32, 2, 1},
    {"DigitTwo", false, "2", 50, 0, 1},
    {"FirstOfTwoWrong", false, "0a0a", 97, 1, 1},
    {"LastCharacter", false, "0001x", 120, 4, 1},
    {"LineBreak", false, "01\n10", 13, 2, 1},
    {"LineBreakInParagraph", true, "01<br>10", 13, 2, 1},
    {"CyrillicLetter", false, QStringLiteral("00Я"), 223, 2, 1},
    {"NoBreakSpaceIsNotABlank", true, "0&nbsp;1", 160, 1, 1},
    {"MissingFromCodePage", false, QStringLiteral("1中"), 0x4E2D, 1, 1},
    {"OutsideTheBasicPlane", false,
     QStringLiteral("10\U0001F600"
                    "1"),
     0x1F600, 2, 2},
};

INSTANTIATE_TEST_SUITE_P(Form1, WrongSymbolInBoxTest,
                         testing::Combine(testing::ValuesIn(WrongInBoxCases), testing::Bool()),
                         CaseName<TWrongInBoxCase>);

// The wrong symbol near the end of a line of ten million digits: selected, and its row on screen.
TEST_F(Form1Test, AWrongSymbolNearTheEndOfTenMillionDigitsIsSelectedInView) {
  std::string Digits(10'000'000, '1');
  const qsizetype Wrong = qsizetype(Digits.size()) - 100;
  Digits[std::size_t(Wrong)] = 'x';
  Box().Replace(std::move(Digits));
  ASSERT_TRUE(Box().IsLong());
  TBoxCloser Closer;
  Click("Decode");
  EXPECT_EQ(Closer.Seen().Text, "There is some wrong symbol in your code120");
  EXPECT_EQ(Selection(), std::make_pair(Wrong, qsizetype(1)));
  const TLongLineView& View = Box().Long();
  EXPECT_GE(View.RowOf(Wrong), View.FirstVisibleRow());
  // Scrolled by the pixel: the caret's whole row on screen.
  const QRect Caret =
      static_cast<const QWidget&>(View).inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_TRUE(View.viewport()->rect().contains(Caret));
  EXPECT_GT(View.FirstVisibleRow(), 100000);
}

// In the long form the digits go to the long-line view and the decoded prose comes back to rich
// text, so undo crosses the switch both ways and the formatting must survive it.
TEST_P(BothViewsTest, CtrlZUndoesEncodeAndDecodeExactly) {
  const QString Rare = GetParam() ? QString(LongLine / 116 + 1, QChar(0x44F)) : QString();
  Put(QStringLiteral("<p><b>Жирный</b> текст</p><p>a&nbsp;b <i>курсив</i>%1</p>").arg(Rare), true);
  const QString Prose = Edit1().toHtml();
  Click("Encode");
  EXPECT_EQ(Box().IsLong(), GetParam());
  const QString Digits = Text();
  ASSERT_FALSE(Digits.isEmpty());
  Click("Decode");
  ASSERT_NE(Text(), Digits);
  EXPECT_FALSE(Box().IsLong());
  Edit1().setFocus();
  QTest::keyClick(&Edit1(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Text(), Digits) << "one step takes back the whole Decode";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(Box().IsLong());
  EXPECT_EQ(Edit1().toHtml(), Prose) << "one step takes back the whole Encode";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Text(), Digits) << "and redo brings it again";
}

INSTANTIATE_TEST_SUITE_P(Form1, BothViewsTest, testing::Bool(), ViewName);

// The threads of this process.
std::size_t ThreadCount() {
  return std::size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                   std::filesystem::directory_iterator()));
}

// What the filter writes for Input, one line break at the end taken off.
std::string ThroughFilter(const std::string& Input, const QStringList& Arguments) {
  QProcess Filter;
  Filter.start(BINCODER_CLI, Arguments);
  Filter.write(Input.data(), qint64(Input.size()));
  Filter.closeWriteChannel();
  EXPECT_TRUE(Filter.waitForFinished(60000));
  EXPECT_EQ(Filter.exitCode(), 0) << Filter.readAllStandardError().toStdString();
  std::string Output = Filter.readAllStandardOutput().toStdString();
  if (!Output.empty() && Output.back() == '\n') Output.pop_back();
  return Output;
}

struct TEverydayCase {
  const char* Name;
  const char* Button;
  // The prose's characters, each a byte of the code page.
  std::size_t Characters;
  // Coded in pieces on every core; the result's room faulted in on every core.
  bool Pieces;
  bool Room;
};

void PrintTo(const TEverydayCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class EverydayTest : public Form1Test, public testing::WithParamInterface<TEverydayCase> {};

// Encode and Decode give what the filter gives for the same text, and an everyday text is coded
// on the calling thread into room faulted in there, where waking the other cores costs more than
// they save. The choice is read for a machine of two threads at least, so that a change of it
// shows on any machine; and the action and its repaint start no thread, the threads Qt paints on
// having started while the window was idle (seen where the test has a process of its own, as
// under ctest: threads kept for the process may have come before).
TEST_P(EverydayTest, CodesAsTheFilterAndSpreadsOnlyWhereThatPays) {
  const TEverydayCase& Case = GetParam();
  const bool Encode = std::string_view(Case.Button) == "Encode";
  const QString Sentence = QStringLiteral("съешь же ещё этих мягких французских булок ");
  QString Prose;
  while (std::size_t(Prose.size()) < Case.Characters) Prose += Sentence;
  Prose.truncate(qsizetype(Case.Characters));
  const std::string Digits = ThroughFilter(Prose.toStdString(), {});
  if (Encode) {
    Box().Replace(Prose.toStdU16String());
  } else {
    Box().Replace(Digits);
  }
  EXPECT_EQ(QThreadPool::globalInstance()->expiryTimeout(), -1) << "the painting threads are kept";
  ASSERT_TRUE(
      QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
  const std::size_t Threads = ThreadCount();
  TBoxCloser Closer;
  Click(Case.Button);
  Form1.repaint();
  if (!Case.Pieces && !Case.Room) {
    EXPECT_EQ(ThreadCount(), Threads) << "a thread was started";
  }
  EXPECT_FALSE(Closer.Seen().Shown);
  if (Encode) {
    const TTextChunk Shown = Box().Text();
    ASSERT_TRUE(std::holds_alternative<std::string>(Shown));
    EXPECT_TRUE(std::get<std::string>(Shown) == Digits) << "the filter's digits";
  } else {
    EXPECT_EQ(Text().toStdString(), ThroughFilter(Digits, {"--decode"})) << "the filter's text";
  }

  TMachine Machine = TForm1::ActionMachine();
  Machine.Threads = std::max<std::size_t>(Machine.Threads, 2);
  const std::size_t Pieces = Encode ? PiecesFor(Machine, Case.Characters, Machine.ParallelText)
                                    : PiecesFor(Machine, Digits.size(), Machine.ParallelDigits);
  EXPECT_EQ(Pieces, Case.Pieces ? Machine.Threads : 1);
  // The digits, or the decoded text in 8 bits and then in UTF-16.
  const std::size_t Room =
      Encode ? Digits.size() + TEncoder::Slack : Case.Characters * sizeof(char16_t);
  EXPECT_EQ(Room >= LargeBuffer, Case.Room);
  EXPECT_EQ(PreparePieces(Room) > 1, Case.Room && MachineThreads() > 1);
}

// Some forty digits a character: a kilobyte gives 44 thousand, a megabyte 44 million, which take
// a large room, and are decoded on every core.
const TEverydayCase EverydayCases[] = {
    {"EncodeAKilobyte", "Encode", 1'000, false, false},
    {"EncodeAHundredKilobytes", "Encode", 100'000, false, false},
    {"EncodeAMegabyte", "Encode", 1'000'000, false, true},
    {"DecodeAKilobyte", "Decode", 1'000, false, false},
    {"DecodeAHundredKilobytes", "Decode", 100'000, false, false},
    {"DecodeAMegabyte", "Decode", 1'000'000, true, false},
};

INSTANTIATE_TEST_SUITE_P(Form1, EverydayTest, testing::ValuesIn(EverydayCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TPiecesCase {
  const char* Name;
  // Pasted at the end of the first piece's long line.
  std::string Second;
  // Where a wrong symbol is, counted in the second piece.
  std::optional<std::size_t> Wrong;
  // The first piece held as bits, as an Encode leaves it.
  bool FirstAsBits = false;
};

void PrintTo(const TPiecesCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class PiecesTest : public Form1Test, public testing::WithParamInterface<TPiecesCase> {};

// A digit string that the long-line view holds in pieces decodes as the whole string does, a code
// across their seam included, and a wrong symbol is found at its place in the whole.
TEST_P(PiecesTest, DecodeReadsThePiecesOfTheLongLineViewAsOneString) {
  const TPiecesCase& Case = GetParam();
  const std::string First = std::string(TBox::LongLine, '0') + "111";
  if (Case.FirstAsBits) {
    Box().Replace(*PackDigits(First));
  } else {
    Box().Replace(First);
  }
  ASSERT_TRUE(Box().IsLong());
  TLongLineView& View = Box().Long();
  View.SetSelection(View.Length(), 0);
  QGuiApplication::clipboard()->setText(QString::fromStdString(Case.Second));
  View.Paste();
  ASSERT_TRUE(Box().DigitRuns());
  ASSERT_EQ(Box().DigitRuns()->size(), 2u) << "the text is held in two pieces";
  EXPECT_EQ(std::holds_alternative<TBitSpan>(Box().DigitRuns()->front()), Case.FirstAsBits);
  TBoxCloser Closer;
  Click("Decode");
  EXPECT_EQ(Closer.Seen().Shown, Case.Wrong.has_value());
  if (Case.Wrong) {
    EXPECT_EQ(Selection(), std::make_pair(qsizetype(First.size() + *Case.Wrong), qsizetype(1)));
  } else {
    EXPECT_EQ(Text(), QString::fromStdU16String(
                          Utf16FromCp1251(DecodeDigits(ProgramCodeTable(), First + Case.Second))));
  }
}

const TPiecesCase PiecesCases[] = {
    {"CodeAcrossTheSeam", "10" + std::string(1000, '0') + "110", std::nullopt},
    {"WrongSymbolInTheSecond", std::string(1000, '0') + "x0", 1000},
    {"CodeAcrossTheSeamFromBits", "10" + std::string(1000, '0') + "110", std::nullopt, true},
    {"WrongSymbolBehindBits", std::string(1000, '0') + "x0", 1000, true},
};

INSTANTIATE_TEST_SUITE_P(Form1, PiecesTest, testing::ValuesIn(PiecesCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TBytesCase {
  const char* Name;
  std::u16string Text;
  // Pasted at the end, so that the view holds the text in pieces.
  std::u16string Added;
};

void PrintTo(const TBytesCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class Cp1251TextTest : public Form1Test, public testing::WithParamInterface<TBytesCase> {};

// The Windows-1251 bytes that Encode reads from the long-line view's pieces, a few thousand
// characters at a time, are those of its whole text with CR LF breaks.
TEST_P(Cp1251TextTest, ReadsTheLongLineViewAsItsWholeText) {
  const TBytesCase& Case = GetParam();
  Box().Replace(Case.Text);
  ASSERT_TRUE(Box().IsLong());
  TLongLineView& View = Box().Long();
  View.SetSelection(View.Length(), 0);
  QGuiApplication::clipboard()->setText(QString::fromStdU16String(Case.Added));
  View.Paste();
  const auto Returns = std::count(Case.Text.begin(), Case.Text.end(), u'\r');
  ASSERT_EQ(View.Length(), std::ptrdiff_t(Case.Text.size() + Case.Added.size()) - Returns);
  const std::u16string Whole = Text().toStdU16String();
  EXPECT_TRUE(Box().Cp1251Text() == Cp1251FromUtf16(Whole));
}

const TBytesCase BytesCases[] = {
    {"ProseWithBreaks", std::u16string(LongLine, u'Ж') + u"\r\nа\r\n\r\nб", u"в\nг\n"},
    {"LatinOneWithBreaks", std::u16string(LongLine, u'é') + u"\r\n©x\r\n", u"«»\n"},
    {"PairAcrossAStep", std::u16string(4095, u'a') + u"\U0001F600" + std::u16string(LongLine, u'b'),
     u"\U0001F600"},
    {"Digits", std::u16string(LongLine, u'0') + u"1", u"01"},
};

INSTANTIATE_TEST_SUITE_P(Form1, Cp1251TextTest, testing::ValuesIn(BytesCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A digit line of any length the rich box holds leaves the prose beside it wrapping between words,
// as the long-line view wraps it; the digit line itself breaks anywhere.
TEST_F(Form1Test, ProseWrapsBetweenWordsBesideALongDigitLine) {
  QString Prose;
  for (int Word = 0; Word < 60; ++Word) Prose += QStringLiteral("слово%1 ").arg(Word);
  const QString Digits = QString(TBox::LongLine, u'1');
  for (const QString& Text : {Prose + "\r\n" + Digits, Digits + "\r\n" + Prose}) {
    Box().Replace(Text.toStdU16String());
    ASSERT_FALSE(Box().IsLong());
    QTest::qWait(0);
    const QTextDocument& Document = *Edit1().document();
    Document.documentLayout()->documentSize();
    const QTextBlock ProseBlock =
        Text.startsWith(Prose) ? Document.firstBlock() : Document.lastBlock();
    const QTextLayout& Rows = *ProseBlock.layout();
    ASSERT_GT(Rows.lineCount(), 2);
    for (int Row = 0; Row + 1 < Rows.lineCount(); ++Row) {
      const QTextLine Line = Rows.lineAt(Row);
      EXPECT_EQ(ProseBlock.text().at(Line.textStart() + Line.textLength() - 1), u' ') << Row;
    }
    const QTextBlock DigitBlock =
        Text.startsWith(Prose) ? Document.lastBlock() : Document.firstBlock();
    EXPECT_GT(DigitBlock.layout()->lineCount(), 100);
  }
}

TEST_F(Form1Test, AFailedActionShowsAnErrorAndKeepsTheText) {
  Edit1().setHtml("<b>kept</b>");
  const QString Html = Edit1().toHtml();
  const int Steps = Edit1().document()->availableUndoSteps();
  TBoxCloser Closer;
  Form1.Guarded([] { throw std::bad_alloc(); });
  const TBoxSeen& Seen = Closer.Seen();
  ASSERT_TRUE(Seen.Shown);
  EXPECT_EQ(Seen.Icon, QMessageBox::Critical);
  EXPECT_EQ(Seen.Title, ApplicationTitle());
  EXPECT_EQ(Seen.ButtonCount, 1);
  EXPECT_TRUE(Seen.HasOk);
  EXPECT_EQ(Edit1().toHtml(), Html);
  EXPECT_EQ(Edit1().document()->availableUndoSteps(), Steps);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Form1Test, NoWaitCursorIsLeftAfterAnAction) {
  Edit1().setPlainText("x");
  TBoxCloser Closer;
  Click("Decode");
  Click("Encode");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace Bincoder

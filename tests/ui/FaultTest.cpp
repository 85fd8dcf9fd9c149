// The main window under texts and conditions it was not built for: memory running out, huge
// pastes, every byte of the code page, characters the code page lacks, rich text with pictures and
// tables, an empty box. Nothing may crash or hang, and no action may lose the user's text.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <optional>
#include <string>
#include <string_view>

#include "AllocationLimit.h"
#include "WindowTest.h"
#include "coding/Cp1251.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"
#include "coding/Memory.h"
#include "ui/Box.h"
#include "ui/TextBox.h"
#include "ui/Toolkit.h"
#include "ui/Unit1.h"
#include "ui/longline/Characters.h"

namespace Bincoder {
namespace {

using Test::TAllocationLimit;
using Test::TBoxCloser;
using Test::TBoxSeen;

// What the user sees of the box: its view, and its text with the formatting where it has any.
struct TSnapshot {
  bool Long = false;
  QString Text;
  QString Html;
  bool operator==(const TSnapshot&) const = default;
};

void PrintTo(const TSnapshot& Shot, std::ostream* Out) {
  *Out << (Shot.Long ? "long view, " : "rich box, ") << Shot.Text.size() << " characters";
}

class FaultTest : public testing::Test {
 protected:
  void SetUp() override {
    Form1.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form1));
  }

  QTextEdit& Edit1() { return *Form1.findChild<QTextEdit*>("Edit1"); }
  TBox& Box() { return *Form1.findChild<TBox*>(); }
  void Click(const char* Name) {
    QTest::mouseClick(Form1.findChild<QPushButton*>(Name), Qt::LeftButton);
  }
  // The whole text as the actions read it.
  QString Text() { return ToQString(Box().Text()); }
  TSnapshot Shot() {
    if (Box().IsLong()) return {true, Text(), {}};
    return {false, Text(), Edit1().toHtml()};
  }
  // Ctrl+Z in the view that shows the text.
  void Undo() {
    QWidget& Shown = Box().Shown();
    Shown.setFocus();
    QTest::keyClick(&Shown, Qt::Key_Z, Qt::ControlModifier);
    Settle();
  }
  // Lets a switch that an edit asked for happen.
  void Settle() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
  }

  // Puts Content in the box through the clipboard, as a user's paste does: one undo step.
  void Paste(QMimeData* Content) {
    QGuiApplication::clipboard()->setMimeData(Content);
    Edit1().setFocus();
    Edit1().paste();
    Settle();
  }
  void PastePlain(const QString& Content) {
    auto* Mime = new QMimeData;
    Mime->setText(Content);
    Paste(Mime);
  }

  TForm1 Form1;
};

// An action whose result cannot be allocated.
struct TMemoryCase {
  const char* Name;
  // A button, "Paste" for a paste that makes the line too long for the rich box, or "LongPaste"
  // for the same paste straight into the long-line view.
  const char* Button;
  QString Content;
  // Allocations of this many bytes fail; or, where Available is set, none fails, but the system
  // reports that many bytes available.
  std::size_t Limit;
  std::optional<std::uint64_t> Available = std::nullopt;
};

void PrintTo(const TMemoryCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class OutOfMemoryTest : public FaultTest, public testing::WithParamInterface<TMemoryCase> {};

TEST_P(OutOfMemoryTest, ShowsAnErrorAndKeepsTheTextAndItsHistory) {
  const TMemoryCase& Case = GetParam();
  auto Act = [&] {
    const std::string_view Button = Case.Button;
    if (Button == "Paste" || Button == "LongPaste") {
      // By the keys, so that an error takes the way of every event's error.
      QGuiApplication::clipboard()->setText(QString(TBox::LongLine + 1, u'1'));
      QWidget& Target = Button == "Paste" ? static_cast<QWidget&>(Edit1()) : Box().Shown();
      ASSERT_EQ(&Target == &Edit1(), Button == "Paste");
      Target.setFocus();
      QTest::keyClick(&Target, Qt::Key_V, Qt::ControlModifier);
      Settle();
    } else {
      Click(Case.Button);
    }
  };
  PastePlain(Case.Content);
  const TSnapshot Pasted = Shot();
  TBoxSeen Seen;
  if (Case.Available) {
    SetMemorySource([&] { return Case.Available; });
    TBoxCloser Closer;
    Act();
    Seen = Closer.Seen();
    SetMemorySource({});
  } else {
    const TAllocationLimit Limit(Case.Limit);
    TBoxCloser Closer;
    Act();
    Seen = Closer.Seen();
    EXPECT_GT(Limit.Refused(), 0u) << "the result was never refused";
  }
  ASSERT_TRUE(Seen.Shown);
  EXPECT_EQ(Seen.Icon, QMessageBox::Critical);
  EXPECT_EQ(Seen.Title, ApplicationTitle());
  EXPECT_TRUE(Seen.Modal);
  EXPECT_EQ(Seen.ButtonCount, 1);
  EXPECT_TRUE(Seen.HasOk);
  EXPECT_FALSE(Seen.WaitCursor);
  EXPECT_EQ(Shot(), Pasted);

  // The program goes on: with memory back the same action works, one undo takes it back, and the
  // next one the paste, so the failed action left no step behind.
  TBoxCloser NoBox;
  Act();
  EXPECT_FALSE(NoBox.Seen().Shown);
  EXPECT_NE(Text(), Pasted.Text);
  Undo();
  EXPECT_EQ(Shot(), Pasted);
  Undo();
  EXPECT_TRUE(Text().isEmpty());
}

// The results are far larger than their texts, so the limit lets the text be read and refuses
// only the result: 10,000 rarest letters give 1,160,000 digits, 145,000 bytes as bits, and
// 300,000 zeros as many letters, 600,000 bytes in UTF-16.
const TMemoryCase MemoryCases[] = {
    {"Encode", "Encode", QString(10000, u'я'), 128 << 10},
    {"Decode", "Decode", QString(300000, u'0'), 512 << 10},
    // Beyond what the system reports available: 1,160,000 digits as bits; up to 300,000 letters,
    // in 8 bits and then in UTF-16; a joined text of 20,003 characters, up to 40,006 bytes.
    {"EncodeBeyondTheAvailable", "Encode", QString(10000, u'я'), 0, 144999},
    {"DecodeBeyondTheAvailable", "Decode", QString(300000, u'0'), 0, 899999},
    {"PasteBeyondTheAvailable", "Paste", "01", 0, 40005},
    // The pasted 20,001 characters, up to 40,002 bytes, into a line already in the long-line view.
    {"PasteIntoTheLongLineViewBeyondTheAvailable", "LongPaste", QString(TBox::LongLine + 1, u'0'),
     0, 40001},
};

INSTANTIATE_TEST_SUITE_P(Form1, OutOfMemoryTest, testing::ValuesIn(MemoryCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A Decode asks for the room of its letters, not of its digits: every code ends in one "0" but
// the rarest, which is 116 "1"s. So 116,000 "1"s and 500 zeros are 1,500 letters, 4,500 bytes in
// 8 bits and in UTF-16; one letter a digit would ask for 349,500.
struct TDecodeRoomCase {
  const char* Name;
  std::uint64_t Available;
  bool Refused;
};

class DecodeRoomTest : public FaultTest, public testing::WithParamInterface<TDecodeRoomCase> {};

TEST_P(DecodeRoomTest, AsksForTheRoomOfItsLetters) {
  const QString Digits = QString(116000, u'1') + QString(500, u'0');
  PastePlain(Digits);
  SetMemorySource([] { return std::optional<std::uint64_t>(GetParam().Available); });
  TBoxCloser Closer;
  Click("Decode");
  SetMemorySource({});
  EXPECT_EQ(Closer.Seen().Shown, GetParam().Refused);
  EXPECT_EQ(Text(), GetParam().Refused ? Digits : QString(1000, u'я') + QString(500, u'Е'));
}

const TDecodeRoomCase DecodeRoomCases[] = {
    {"JustEnough", 4500, false},
    {"OneByteShort", 4499, true},
};

INSTANTIATE_TEST_SUITE_P(Form1, DecodeRoomTest, testing::ValuesIn(DecodeRoomCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TShortWrongCase {
  const char* Name;
  QString Content;
  // Pasted at the end of the long-line view, so that the text is held in two pieces.
  QString Added;
  std::uint32_t Value;
  qsizetype Position;
};

void PrintTo(const TShortWrongCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class ShortMemoryTest : public FaultTest, public testing::WithParamInterface<TShortWrongCase> {};

// Where the decoded text would not fit, a wrong symbol is still told, and selected, before the
// memory runs short: the user has a mistake to mend, not a machine to change.
TEST_P(ShortMemoryTest, AWrongSymbolIsToldBeforeTheMemory) {
  const TShortWrongCase& Case = GetParam();
  PastePlain(Case.Content);
  if (!Case.Added.isEmpty()) {
    ASSERT_TRUE(Box().IsLong());
    QGuiApplication::clipboard()->setText(Case.Added);
    Box().Long().SetSelection(Box().Long().Length(), 0);
    Box().Long().Paste();
    ASSERT_TRUE(Box().DigitRuns());
    ASSERT_EQ(Box().DigitRuns()->size(), 2u) << "the text is held in two pieces";
  }
  const TSnapshot Pasted = Shot();
  SetMemorySource([] { return std::optional<std::uint64_t>(0); });
  TBoxCloser Closer;
  Click("Decode");
  SetMemorySource({});
  ASSERT_TRUE(Closer.Seen().Shown);
  EXPECT_EQ(Closer.Seen().Text,
            "There is some wrong symbol in your code" + QString::number(Case.Value));
  EXPECT_EQ(Closer.Seen().Icon, QMessageBox::NoIcon);
  EXPECT_EQ(Box().Selection(), std::make_pair(std::ptrdiff_t(Case.Position), std::ptrdiff_t(1)));
  EXPECT_EQ(Shot(), Pasted);
}

const TShortWrongCase ShortWrongCases[] = {
    {"InTheRichBox", "0101x0", "", 120, 4},
    {"AtALineBreakInTheRichBox", "01\n10", "", 13, 2},
    {"InTheLongLineView", QString(300000, u'0') + "2", "", 50, 300000},
    {"InTheSecondPieceOfTheLongLineView", QString(TBox::LongLine + 1, u'1'),
     QString(500000, u'0') + "x0", 120, TBox::LongLine + 500001},
};

INSTANTIATE_TEST_SUITE_P(Form1, ShortMemoryTest, testing::ValuesIn(ShortWrongCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

enum class TWay { Paste, PasteHtml, InsertHtml };

struct TSurvivalCase {
  const char* Name;
  const char* Button;
  TWay Way;
  // Made when the test runs: one text is hundreds of megabytes.
  QString (*Content)();
};

void PrintTo(const TSurvivalCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class SurvivalTest : public FaultTest, public testing::WithParamInterface<TSurvivalCase> {
 protected:
  void Put(const TSurvivalCase& Case, const QString& Content) {
    switch (Case.Way) {
      case TWay::Paste:
        PastePlain(Content);
        break;
      case TWay::PasteHtml: {
        auto* Mime = new QMimeData;
        Mime->setHtml(Content);
        Paste(Mime);
        break;
      }
      case TWay::InsertHtml: {
        QImage Picture(16, 16, QImage::Format_RGB32);
        Picture.fill(Qt::darkCyan);
        Edit1().document()->addResource(QTextDocument::ImageResource, QUrl("picture.png"), Picture);
        Edit1().insertHtml(Content);
        break;
      }
    }
  }
};

// The action ends with the right result or the wrong-symbol message, and whatever it did, undo
// brings the text back exactly, formatting and all: one step for the action, if it changed
// anything, and one more for the paste.
TEST_P(SurvivalTest, EndsAndUndoBringsTheTextBack) {
  const TSurvivalCase& Case = GetParam();
  Put(Case, Case.Content());
  const TSnapshot Pasted = Shot();
  ASSERT_FALSE(Pasted.Text.isEmpty()) << "the box took the text";
  const bool Encode = std::string_view(Case.Button) == "Encode";
  const bool AllDigits = !FindWrongDigit(Utf16View(Pasted.Text));

  TBoxCloser Closer;
  Click(Case.Button);
  const TBoxSeen& Seen = Closer.Seen();
  const TSnapshot After = Shot();

  if (Encode) {
    const std::string Digits =
        EncodeText(ProgramEncoder(), Cp1251FromUtf16(Utf16View(Pasted.Text)));
    EXPECT_EQ(After.Text,
              QString::fromLatin1(Digits.data(), static_cast<qsizetype>(Digits.size())));
    EXPECT_FALSE(Seen.Shown);
  } else {
    EXPECT_EQ(Seen.Shown, !AllDigits);
    if (Seen.Shown) {
      EXPECT_TRUE(Seen.Text.startsWith("There is some wrong symbol in your code"))
          << Seen.Text.toStdString();
      EXPECT_EQ(After, Pasted) << "a refused text stays as it was";
      // A long line has no breaks, so its positions are the long view's.
      if (After.Long) {
        EXPECT_EQ(Box().Selection(),
                  std::make_pair(std::ptrdiff_t(*FindWrongDigit(Utf16View(Pasted.Text))),
                                 std::ptrdiff_t(1)));
      }
    }
  }
  if (After != Pasted) {
    Undo();
    EXPECT_EQ(Shot(), Pasted);
  }
  Undo();
  EXPECT_TRUE(Text().isEmpty()) << "the paste is the step before";
}

QString EveryCodePageByte() {
  std::string Bytes(256, '\0');
  for (int Byte = 0; Byte < 256; ++Byte)
    Bytes[static_cast<std::size_t>(Byte)] = static_cast<char>(Byte);
  return QString::fromStdU16String(Utf16FromCp1251(Bytes));
}

QString HundredMillionDigitsWithAWrongLast() {
  QString Digits(100000000, u'0');
  QChar* Data = Digits.data();
  for (qsizetype Index = 0; Index < Digits.size(); Index += 3) Data[Index] = u'1';
  return Digits + u'x';
}

QString Outside() {
  return QStringLiteral(
      "漢字 中文 😀 👍🏽 👨‍👩‍👧 е\u0301 a\u0308 \u0483 𝔸 \U0010FFFD "
      "\u200B\uFEFF");
}

QString WebPage() {
  return QStringLiteral(
      "<html><body><h1 style=\"color:red\">Заголовок</h1>"
      "<p>Текст <b>жирный</b> и <a href=\"https://example.org/\">ссылка</a>"
      "<img src=\"https://example.org/missing.png\" width=\"40\" height=\"30\"></p>"
      "<table border=\"1\"><tr><th>ячейка</th><td><img src=\"picture.png\"></td></tr>"
      "<tr><td colspan=\"2\">два</td></tr></table><ul><li>пункт</li><li>ещё</li></ul>"
      "</body></html>");
}

QString Picture() {
  return QStringLiteral("<img src=\"picture.png\">");
}

QString Table() {
  return QStringLiteral(
      "<table><tr><td>01</td><td>10</td></tr><tr><td><img src=\"picture.png\"></td><td>0</td>"
      "</tr></table>");
}

QString FormattedDigits() {
  return QStringLiteral("<b>01</b><i>10</i><u>0</u>");
}

const TSurvivalCase SurvivalCases[] = {
    {"DecodeHundredMillionDigitsWithAWrongLast", "Decode", TWay::Paste,
     HundredMillionDigitsWithAWrongLast},
    {"EncodeEveryCodePageByte", "Encode", TWay::Paste, EveryCodePageByte},
    {"DecodeEveryCodePageByte", "Decode", TWay::Paste, EveryCodePageByte},
    {"EncodeOutsideTheCodePage", "Encode", TWay::Paste, Outside},
    {"DecodeOutsideTheCodePage", "Decode", TWay::Paste, Outside},
    {"EncodeWebPage", "Encode", TWay::PasteHtml, WebPage},
    {"DecodeWebPage", "Decode", TWay::PasteHtml, WebPage},
    {"EncodePicture", "Encode", TWay::InsertHtml, Picture},
    {"DecodePicture", "Decode", TWay::InsertHtml, Picture},
    {"EncodeTable", "Encode", TWay::InsertHtml, Table},
    {"DecodeTable", "Decode", TWay::InsertHtml, Table},
    {"DecodeFormattedDigits", "Decode", TWay::PasteHtml, FormattedDigits},
};

// Memory runs out in the middle of an edit: the edit fails whole, and the text and its history
// stay as they were, so that undo and redo go on from there.
struct TEditFault {
  const char* Name;
  // Brings the box to the state that the edit starts from, and the clipboard to what it pastes.
  void (*Prepare)(TBox& Box);
  // The edit, as the user makes it in the view shown.
  void (*Edit)(QWidget& Shown);
  std::size_t Limit;
};

void PrintTo(const TEditFault& Case, std::ostream* Out) {
  *Out << Case.Name;
}

const std::string MillionDigits(1'000'000, '1');

// Hands a key straight to the view's event handler: an exception that unwinds through the
// application's event delivery leaks the guards it keeps on the receiver.
void Press(QWidget& Shown, QKeyEvent&& Event) {
  static_cast<QObject&>(Shown).event(&Event);
}

void KeyCtrl(QWidget& Shown, Qt::Key Key) {
  Press(Shown, QKeyEvent(QEvent::KeyPress, Key, Qt::ControlModifier));
}

const TEditFault EditFaults[] = {
    // The pasted text's own buffer in the store is past the limit.
    {"PasteIntoTheLongView",
     [](TBox& Box) {
       Box.Replace(MillionDigits);
       QGuiApplication::clipboard()->setText(QString(600'000, u'0'));
     },
     [](QWidget& Shown) { KeyCtrl(Shown, Qt::Key_V); }, 512 << 10},
    // The paste would make a line too long for rich text: the switch to the long view fails at
    // the 8-bit copy of the paste.
    {"PasteThatSwitchesToTheLongView",
     [](TBox& Box) {
       Box.Replace(std::string("abc"));
       QGuiApplication::clipboard()->setText(QString(300'000, u'0'));
     },
     [](QWidget& Shown) { KeyCtrl(Shown, Qt::Key_V); }, 256 << 10},
    // Pastes big enough for the wait cursor, which must go when they fail.
    {"BigPasteIntoTheLongView",
     [](TBox& Box) {
       Box.Replace(MillionDigits);
       QGuiApplication::clipboard()->setText(QString(TLongLineView::BigPaste, u'0'));
     },
     [](QWidget& Shown) { KeyCtrl(Shown, Qt::Key_V); }, 768 << 10},
    {"BigPasteThatSwitchesToTheLongView",
     [](TBox& Box) {
       Box.Replace(std::string("abc"));
       QGuiApplication::clipboard()->setText(QString(TLongLineView::BigPaste, u'0'));
     },
     [](QWidget& Shown) { KeyCtrl(Shown, Qt::Key_V); }, 768 << 10},
    // The first letter beyond Latin-1 typed into a digit string starts the buffer that wide typing
    // goes into.
    {"FirstWideKeyInTheLongView", [](TBox& Box) { Box.Replace(MillionDigits); },
     [](QWidget& Shown) {
       Press(Shown,
             QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("я")));
     },
     64 << 10},
};

class EditFaultTest : public FaultTest, public testing::WithParamInterface<TEditFault> {};

TEST_P(EditFaultTest, FailsWholeAndKeepsTheTextAndItsHistory) {
  const TEditFault& Case = GetParam();
  Case.Prepare(Box());
  Settle();
  const TSnapshot Before = Shot();
  const bool CouldUndo = Box().CanUndo();
  const bool CouldRedo = Box().CanRedo();
  {
    const TAllocationLimit Limit(Case.Limit);
    EXPECT_THROW(Case.Edit(Box().Shown()), std::bad_alloc);
    EXPECT_GT(Limit.Refused(), 0u);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "a wait cursor stayed";
  Settle();
  EXPECT_EQ(Shot(), Before);
  EXPECT_EQ(Box().CanUndo(), CouldUndo);
  EXPECT_EQ(Box().CanRedo(), CouldRedo);
  // With memory back the same edit works, and one step the other way brings the state before it.
  Case.Edit(Box().Shown());
  Settle();
  EXPECT_NE(Shot(), Before);
  Box().Undo();
  Settle();
  EXPECT_EQ(Shot(), Before);
}

INSTANTIATE_TEST_SUITE_P(Box, EditFaultTest, testing::ValuesIn(EditFaults),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Undoing a paste keeps what it takes out for redo as the stretches of the store it was, not as a
// copy: it goes through where a copy of the paste could not be had, and redo brings the paste back.
TEST_F(FaultTest, AnUndoOfAPasteCopiesNothingOfIt) {
  Box().Replace(MillionDigits);
  Box().Select(500'000, 0);
  QGuiApplication::clipboard()->setText(QString(200'000, u'0'));
  KeyCtrl(Box().Shown(), Qt::Key_V);
  Settle();
  const TSnapshot Pasted = Shot();
  {
    const TAllocationLimit Limit(100 << 10);
    KeyCtrl(Box().Shown(), Qt::Key_Z);
    EXPECT_EQ(Limit.Refused(), 0u);
  }
  Settle();
  EXPECT_EQ(Text(), QString::fromStdString(MillionDigits));
  Box().Redo();
  Settle();
  EXPECT_EQ(Shot(), Pasted);
}

// A whole-text replacement hands the old text to the history as it is, and undo hands it back:
// neither copies it, so both go through where a copy of the text could not be had. The old text
// has a wide letter typed into it, so that a copy would even be twice its size.
TEST_F(FaultTest, AWholeReplacementAndItsUndoCopyNothingOfTheText) {
  Box().Replace(MillionDigits);
  Box().Select(500'000, 0);
  Press(Box().Shown(),
        QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("я")));
  Settle();
  const QString Old = Text();
  const std::string New(1'000'000, '0');
  for (const bool Back : {false, true}) {
    std::string Given = New;
    {
      const TAllocationLimit Limit(256 << 10);
      if (Back) {
        Box().Undo();
      } else {
        Box().Replace(std::move(Given));
      }
      EXPECT_EQ(Limit.Refused(), 0u) << (Back ? "undo" : "replacement");
    }
    Settle();
    EXPECT_TRUE(Box().IsLong());
    EXPECT_EQ(Text(), Back ? Old : QString::fromStdString(New));
  }
  Box().Redo();
  EXPECT_EQ(Text(), QString::fromStdString(New));
}

TEST_F(FaultTest, AnEmptyBoxStaysEmptyWithNothingToUndo) {
  for (const char* Button : {"Encode", "Decode", "Encode"}) {
    TBoxCloser Closer;
    Click(Button);
    EXPECT_FALSE(Closer.Seen().Shown) << Button;
    EXPECT_TRUE(Text().isEmpty()) << Button;
    EXPECT_FALSE(Box().IsLong()) << Button;
    EXPECT_FALSE(Edit1().document()->isUndoAvailable()) << Button;
  }
}

INSTANTIATE_TEST_SUITE_P(Form1, SurvivalTest, testing::ValuesIn(SurvivalCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Bincoder

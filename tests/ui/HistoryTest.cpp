// The box's one edit history, driven through the real main window by keys, pastes and the two
// actions, against a plain model: a list of texts and an index into it.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "WindowTest.h"
#include "codetable/CodeTable.h"
#include "coding/Cp1251.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"
#include "ui/Box.h"
#include "ui/Unit1.h"
#include "ui/longline/Characters.h"

namespace Bincoder {
namespace {

QString Encoded(const QString& Text) {
  const std::string Digits = EncodeText(ProgramEncoder(), Cp1251FromUtf16(Utf16View(Text)));
  return QString::fromLatin1(Digits.data(), qsizetype(Digits.size()));
}

QString Decoded(const QString& Digits) {
  const QByteArray Latin1 = Digits.toLatin1();
  return QString::fromStdU16String(Utf16FromCp1251(DecodeDigits(
      ProgramCodeTable(), std::string_view(Latin1.constData(), std::size_t(Latin1.size())))));
}

class HistoryTest : public testing::Test {
 protected:
  void SetUp() override {
    Form1.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form1));
    Box().Shown().setFocus();
  }

  TBox& Box() { return *Form1.findChild<TBox*>(); }
  QString Text() { return ToQString(Box().Text()); }
  // Lets a switch that an edit asked for happen.
  bool Settled() {
    return QTest::qWaitFor([this] { return !Box().SwitchPending(); });
  }
  void Key(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(&Box().Shown(), Key, Modifiers);
  }
  void Keys(QKeySequence::StandardKey Standard) {
    const QKeyCombination Keys = QKeySequence::keyBindings(Standard).first()[0];
    Key(Keys.key(), Keys.keyboardModifiers());
  }
  // Key events that carry their text, as a keyboard layout gives letters QTest cannot name.
  void Type(const QString& Text) {
    for (const QChar Char : Text) {
      QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(Char));
      QApplication::sendEvent(&Box().Shown(), &Press);
    }
  }
  void Paste(const QString& Text) {
    QApplication::clipboard()->setText(Text);
    Keys(QKeySequence::Paste);
  }
  void Click(const char* Button) {
    QTest::mouseClick(Form1.findChild<QPushButton*>(Button), Qt::LeftButton);
  }

  TForm1 Form1;
};

// A user's script: keys, pastes and clicks, and what the box must show after some of them.
enum class TAct { Type, Commit, Paste, Key, Encode, Decode, Undo, Redo, Expect };

struct TStep {
  TAct Act;
  QString Text = {};
  Qt::Key Key = Qt::Key_unknown;
  Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
};

struct TScript {
  const char* Name;
  std::vector<TStep> Steps;
};

void PrintTo(const TScript& Script, std::ostream* Out) {
  *Out << Script.Name;
}

class HistoryScriptTest : public HistoryTest, public testing::WithParamInterface<TScript> {};

TEST_P(HistoryScriptTest, ReachesEveryStateInTurn) {
  int Index = 0;
  for (const TStep& Step : GetParam().Steps) {
    ++Index;
    switch (Step.Act) {
      case TAct::Type:
        Type(Step.Text);
        break;
      case TAct::Commit: {
        // An input method's commit, as a compose key or a Chinese input method sends it.
        QInputMethodEvent Event(QString(), {});
        Event.setCommitString(Step.Text);
        QApplication::sendEvent(&Box().Shown(), &Event);
        break;
      }
      case TAct::Paste:
        Paste(Step.Text);
        break;
      case TAct::Key:
        Key(Step.Key, Step.Modifiers);
        break;
      case TAct::Encode:
        Click("Encode");
        break;
      case TAct::Decode:
        Click("Decode");
        break;
      case TAct::Undo:
        Keys(QKeySequence::Undo);
        break;
      case TAct::Redo:
        Keys(QKeySequence::Redo);
        break;
      case TAct::Expect:
        ASSERT_TRUE(Settled());
        ASSERT_EQ(Text(), Step.Text) << "step " << Index;
        break;
    }
    ASSERT_TRUE(Settled());
  }
}

const QString Digits30k = QString(30000, u'1');
const QString LongProse = QString(200, QChar(0x44F));  // я: 116 digits each

TStep Expect(const QString& Text) {
  return {TAct::Expect, Text};
}
TStep Press(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
  return {TAct::Key, {}, Key, Modifiers};
}

const TScript Scripts[] = {
    // A long paste, all of it deleted (back to rich text), typing, another long paste: undo and
    // redo must go through every one of those states.
    {"PasteDeleteTypePaste",
     {{TAct::Paste, Digits30k},
      Press(Qt::Key_A, Qt::ControlModifier),
      Press(Qt::Key_Delete),
      {TAct::Type, "QWE"},
      {TAct::Paste, Digits30k},
      {TAct::Undo},
      Expect("QWE"),
      {TAct::Undo},
      Expect(""),
      {TAct::Undo},
      Expect(Digits30k),
      {TAct::Redo},
      Expect(""),
      {TAct::Redo},
      Expect("QWE"),
      {TAct::Redo},
      Expect("QWE" + Digits30k),
      {TAct::Undo},
      {TAct::Undo},
      Expect("")}},
    // Typing right after Decode is a step of its own, not part of Decode's.
    {"TypingRightAfterDecode",
     {{TAct::Type, QStringLiteral("мир")},
      {TAct::Encode},
      {TAct::Decode},
      Press(Qt::Key_End, Qt::ControlModifier),
      {TAct::Type, QStringLiteral("дом")},
      {TAct::Undo},
      Expect(QStringLiteral("мир")),
      {TAct::Undo},
      Expect(Encoded(QStringLiteral("мир"))),
      {TAct::Redo},
      {TAct::Redo},
      Expect(QStringLiteral("мирдом"))}},
    {"TypingRightAfterEncodeInTheLongView",
     {{TAct::Type, LongProse},
      {TAct::Encode},
      Press(Qt::Key_End, Qt::ControlModifier),
      {TAct::Type, "0"},
      {TAct::Undo},
      Expect(Encoded(LongProse)),
      {TAct::Undo},
      Expect(LongProse)}},
    // Redo in the one segment there is goes to the document's own redo.
    {"RedoInTheLastSegment",
     {{TAct::Type, "abc"},
      {TAct::Undo},
      Expect(""),
      {TAct::Redo},
      Expect("abc"),
      {TAct::Undo},
      Expect("")}},
    // The document would join the typing to the step that undo has just brought back.
    {"TypingAfterUndo",
     {{TAct::Type, "abc"},
      Press(Qt::Key_Backspace),
      {TAct::Undo},
      Expect("abc"),
      {TAct::Type, "d"},
      {TAct::Undo},
      Expect("abc"),
      {TAct::Undo},
      Expect("")}},
    // Typing past the threshold switches views by itself; undo takes the switch and the typing
    // back together, and redo brings both.
    {"TypingAcrossTheThreshold",
     {{TAct::Paste, QString(TBox::LongLine, u'0')},
      Press(Qt::Key_End, Qt::ControlModifier),
      {TAct::Type, "1"},
      Expect(QString(TBox::LongLine, u'0') + "1"),
      {TAct::Undo},
      Expect(QString(TBox::LongLine, u'0')),
      {TAct::Redo},
      Expect(QString(TBox::LongLine, u'0') + "1"),
      Press(Qt::Key_A, Qt::ControlModifier),
      {TAct::Type, "x"},
      Expect("x"),
      {TAct::Undo},
      Expect(QString(TBox::LongLine, u'0') + "1"),
      {TAct::Redo},
      Expect("x")}},
    // Typing that goes on in the long-line view after it switched is one step with the typing
    // before the switch, as in the rich box alone; typing elsewhere is a step of its own.
    {"TypingOnAcrossTheThreshold",
     {{TAct::Paste, QString(TBox::LongLine - 2, u'0')},
      Press(Qt::Key_End, Qt::ControlModifier),
      {TAct::Type, "abc"},
      {TAct::Type, "de"},
      Expect(QString(TBox::LongLine - 2, u'0') + "abcde"),
      {TAct::Undo},
      Expect(QString(TBox::LongLine - 2, u'0')),
      {TAct::Redo},
      Expect(QString(TBox::LongLine - 2, u'0') + "abcde"),
      Press(Qt::Key_Home, Qt::ControlModifier),
      {TAct::Type, "x"},
      {TAct::Undo},
      Expect(QString(TBox::LongLine - 2, u'0') + "abcde"),
      {TAct::Undo},
      Expect(QString(TBox::LongLine - 2, u'0')),
      {TAct::Undo},
      Expect("")}},
    // An input method's commit that makes the line too long is typing as a key's is: typing on
    // after it joins it across the switch, as in the rich box alone, where a commit joins no
    // typing before it.
    {"ACommitOnAcrossTheThreshold",
     {{TAct::Paste, QString(TBox::LongLine - 2, u'0')},
      Press(Qt::Key_End, Qt::ControlModifier),
      {TAct::Commit, "abc"},
      {TAct::Type, "de"},
      Expect(QString(TBox::LongLine - 2, u'0') + "abcde"),
      {TAct::Undo},
      Expect(QString(TBox::LongLine - 2, u'0')),
      {TAct::Redo},
      Expect(QString(TBox::LongLine - 2, u'0') + "abcde")}},
    {"ACommitOfOneCharacterAcrossTheThreshold",
     {{TAct::Paste, QString(TBox::LongLine, u'0')},
      Press(Qt::Key_End, Qt::ControlModifier),
      {TAct::Commit, QStringLiteral("ж")},
      {TAct::Type, "b"},
      Expect(QString(TBox::LongLine, u'0') + QStringLiteral("жb")),
      {TAct::Undo},
      Expect(QString(TBox::LongLine, u'0'))}},
    {"ACommitOverASelectionAcrossTheThreshold",
     {{TAct::Paste, QString(TBox::LongLine - 2, u'0') + "ab"},
      Press(Qt::Key_End, Qt::ControlModifier),
      Press(Qt::Key_Left, Qt::ShiftModifier),
      {TAct::Commit, "xyz"},
      {TAct::Type, "w"},
      Expect(QString(TBox::LongLine - 2, u'0') + "axyzw"),
      {TAct::Undo},
      Expect(QString(TBox::LongLine - 2, u'0') + "ab")}},
    {"ACommitAfterTypingAcrossTheThreshold",
     {{TAct::Paste, QString(TBox::LongLine - 2, u'0')},
      Press(Qt::Key_End, Qt::ControlModifier),
      {TAct::Type, "abc"},
      {TAct::Commit, "de"},
      {TAct::Type, "f"},
      Expect(QString(TBox::LongLine - 2, u'0') + "abcdef"),
      {TAct::Undo},
      Expect(QString(TBox::LongLine - 2, u'0') + "abc"),
      {TAct::Undo},
      Expect(QString(TBox::LongLine - 2, u'0'))}},
    {"ACommitAfterTypedKeysAcrossTheThreshold",
     {{TAct::Paste, QString(TBox::LongLine - 2, u'0')},
      Press(Qt::Key_End, Qt::ControlModifier),
      {TAct::Type, "ab"},
      {TAct::Commit, "cd"},
      {TAct::Type, "e"},
      Expect(QString(TBox::LongLine - 2, u'0') + "abcde"),
      {TAct::Undo},
      Expect(QString(TBox::LongLine - 2, u'0') + "ab"),
      {TAct::Undo},
      Expect(QString(TBox::LongLine - 2, u'0'))}},
};

INSTANTIATE_TEST_SUITE_P(Box, HistoryScriptTest, testing::ValuesIn(Scripts),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Random sequences of typing, deleting, pasting, Encode, Decode, undo and redo, on texts that
// cross the switch both ways, each followed by a check of the text and of what undo and redo
// would do against the model.
class HistoryModelTest : public HistoryTest, public testing::WithParamInterface<unsigned> {
 protected:
  std::mt19937 Random{GetParam()};

  std::size_t Below(std::size_t Limit) {
    return std::uniform_int_distribution<std::size_t>(0, Limit - 1)(Random);
  }
  QString Prose(std::size_t Length) {
    static const QString Letters = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя ЕАИ tsr");
    QString Text;
    for (std::size_t Index = 0; Index < Length; ++Index)
      Text += Letters[qsizetype(Below(Letters.size()))];
    return Text;
  }
  QString RandomDigits(std::size_t Length) {
    QString Text(qsizetype(Length), u'0');
    for (QChar& Char : Text) Char = Below(2) ? u'1' : u'0';
    return Text;
  }
  // Something to paste: a few letters, prose whose code is a long line, or a long digit line.
  QString Pastable() {
    switch (Below(4)) {
      case 0:
        return Prose(1 + Below(8));
      case 1:
        return Prose(300 + Below(500));
      case 2:
        return RandomDigits(TBox::LongLine - 2000 + Below(12000));
      default:
        return RandomDigits(1 + Below(TBox::ShortText));
    }
  }
};

TEST_P(HistoryModelTest, EveryStateStaysReachable) {
  std::vector<QString> States{QString()};
  std::size_t Now = 0;
  const auto Edited = [&](const QString& Text) {
    if (Text == States[Now]) return;
    States.resize(Now + 1);
    States.push_back(Text);
    ++Now;
  };
  // Switches seen, to know the run crossed the thresholds both ways.
  bool WasLong = false;
  int ToLong = 0;
  int ToRich = 0;
  for (int Step = 1; Step <= 200; ++Step) {
    const QString Before = States[Now];
    const qsizetype Size = Before.size();
    QString Done;
    switch (Below(9)) {
      case 0:
      case 1: {
        const qsizetype Pos = qsizetype(Below(std::size_t(Size) + 1));
        const QString Typed = Below(2) ? Prose(1 + Below(4)) : RandomDigits(1 + Below(4));
        Box().Select(Pos, 0);
        Type(Typed);
        Edited(QString(Before).insert(Pos, Typed));
        Done = QStringLiteral("type %1 at %2").arg(Typed).arg(Pos);
        break;
      }
      case 2: {
        if (Size == 0) continue;
        // Now and then nearly everything, so that a long line goes back to rich text.
        const qsizetype Length =
            Below(3) == 0 ? Size - qsizetype(Below(100)) : 1 + qsizetype(Below(std::size_t(Size)));
        const qsizetype Count = std::clamp<qsizetype>(Length, 1, Size);
        const qsizetype Pos = qsizetype(Below(std::size_t(Size - Count) + 1));
        Box().Select(Pos, Count);
        Key(Below(2) ? Qt::Key_Delete : Qt::Key_Backspace);
        Edited(QString(Before).remove(Pos, Count));
        Done = QStringLiteral("delete %1 from %2").arg(Count).arg(Pos);
        break;
      }
      case 3: {
        const QString Pasted = Pastable();
        const qsizetype Pos = qsizetype(Below(std::size_t(Size) + 1));
        const qsizetype Count = qsizetype(Below(std::size_t(Size - Pos) + 1)) / 2;
        Box().Select(Pos, Count);
        Paste(Pasted);
        Edited(QString(Before).replace(Pos, Count, Pasted));
        Done = QStringLiteral("paste %1 over %2 from %3").arg(Pasted.size()).arg(Count).arg(Pos);
        break;
      }
      case 4:
        // The digits of a text are dozens of times as long as the text: keep them bounded.
        if (Size > 2000) continue;
        Click("Encode");
        Edited(Encoded(Before));
        Done = "Encode";
        break;
      case 5:
        if (FindWrongDigit(Utf16View(Before))) continue;
        Click("Decode");
        Edited(Decoded(Before));
        Done = "Decode";
        break;
      case 6:
      case 7:
        Keys(QKeySequence::Undo);
        if (Now > 0) --Now;
        Done = "undo";
        break;
      default:
        Keys(QKeySequence::Redo);
        if (Now + 1 < States.size()) ++Now;
        Done = "redo";
        break;
    }
    ASSERT_TRUE(Settled());
    const QString Where = QStringLiteral("seed %1, step %2 (%3, %4 states, at %5)")
                              .arg(GetParam())
                              .arg(Step)
                              .arg(Done)
                              .arg(States.size())
                              .arg(Now);
    const QString Shown = Text();
    ASSERT_EQ(Shown.size(), States[Now].size()) << Where.toStdString();
    ASSERT_TRUE(Shown == States[Now]) << Where.toStdString();
    ASSERT_EQ(Box().CanUndo(), Now > 0) << Where.toStdString();
    ASSERT_EQ(Box().CanRedo(), Now + 1 < States.size()) << Where.toStdString();
    if (Box().IsLong() != WasLong) {
      WasLong = !WasLong;
      ++(WasLong ? ToLong : ToRich);
    }
  }
  EXPECT_GT(ToLong, 0) << "the run never reached the long-line view";
  EXPECT_GT(ToRich, 0) << "the run never came back to rich text";
}

INSTANTIATE_TEST_SUITE_P(Box, HistoryModelTest, testing::Values(1u, 2u, 3u));

// The context menu's Undo and Redo, read from the menu as it shows.
struct TMenuSeen {
  bool Shown = false;
  bool Undo = false;
  bool Redo = false;
  QString UndoText;
  QString RedoText;
};

class ContextMenuTest : public HistoryTest, public testing::WithParamInterface<bool> {
 protected:
  TMenuSeen Menu() {
    TMenuSeen Seen;
    Seen.Shown = Bincoder::Test::ReadContextMenu(Box().Shown(), [&](QMenu& Shown) {
      for (QAction* Action : Shown.actions()) {
        const QString Text = QString(Action->text()).remove(u'&');
        if (Text.startsWith("Undo")) {
          Seen.Undo = Action->isEnabled();
          Seen.UndoText = Text;
        } else if (Text.startsWith("Redo")) {
          Seen.Redo = Action->isEnabled();
          Seen.RedoText = Text;
        }
      }
    });
    return Seen;
  }
  static QString Hint(QKeySequence::StandardKey Key) {
    return u'\t' + QKeySequence(Key).toString(QKeySequence::NativeText);
  }
};

// Enabled exactly when the keys would do something, right after a paste that switched views too.
TEST_P(ContextMenuTest, UndoAndRedoAreEnabledWhenTheKeysWouldWork) {
  Paste(GetParam() ? QString(TBox::LongLine + 1, u'1') : QStringLiteral("abc"));
  ASSERT_TRUE(Settled());
  ASSERT_EQ(Box().IsLong(), GetParam());
  TMenuSeen Seen = Menu();
  ASSERT_TRUE(Seen.Shown);
  EXPECT_TRUE(Seen.Undo);
  EXPECT_FALSE(Seen.Redo);
  EXPECT_TRUE(Seen.UndoText.endsWith(Hint(QKeySequence::Undo))) << Seen.UndoText.toStdString();
  EXPECT_TRUE(Seen.RedoText.endsWith(Hint(QKeySequence::Redo))) << Seen.RedoText.toStdString();
  Keys(QKeySequence::Undo);
  ASSERT_TRUE(Settled());
  ASSERT_TRUE(Text().isEmpty());
  Seen = Menu();
  EXPECT_FALSE(Seen.Undo);
  EXPECT_TRUE(Seen.Redo);
  Keys(QKeySequence::Redo);
  ASSERT_TRUE(Settled());
  Seen = Menu();
  EXPECT_TRUE(Seen.Undo);
  EXPECT_FALSE(Seen.Redo);
}

INSTANTIATE_TEST_SUITE_P(Box, ContextMenuTest, testing::Bool(),
                         [](const auto& Info) { return Info.param ? "LongLine" : "Short"; });

}  // namespace
}  // namespace Bincoder

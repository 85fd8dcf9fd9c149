// Memory running out in the handling of an ordinary event, outside Encode and Decode: the message
// loop shows the error box and goes on, and the box keeps its text and its history.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QTextEdit>

#include "AllocationLimit.h"
#include "WindowTest.h"
#include "ui/Box.h"
#include "ui/TextBox.h"
#include "ui/Toolkit.h"
#include "ui/Unit1.h"

// An error that the application object catches has passed through Qt's event delivery, whose own
// clean-up it skips: the weak reference that the delivery held to the receiver stays counted.
// LeakSanitizer reads this list when the tests run under it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}

namespace Bincoder {
namespace {

using Test::TAllocationLimit;
using Test::TBoxCloser;
using Test::TBoxSeen;

enum class TEvent { Paste, Keypress, Undo };

QString Digits(qsizetype Count, char16_t Digit) {
  return QString(Count, QChar(Digit));
}

constexpr qsizetype Long = TBox::LongLine + 5000;

struct THandlerCase {
  const char* Name;
  TEvent Event;
  // Two steps of history behind the box's text.
  QString First;
  QString Second;
  // Inserted after the two steps as a third, at the middle or over all but the first character.
  QString Inserted;
  bool OverTheRest;
  bool Long;
  // Above the 12 KB that Qt's painting takes at once for a new gradient, which must not fail: Qt
  // holds a lock across it that an exception would leave locked. The undo in rich text needs
  // less; by then the gradients of the error box are cached.
  std::size_t Limit = 16 << 10;
  // The step needs nothing past the limit: it goes through, with no box.
  bool GoesThrough = false;
};

void PrintTo(const THandlerCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class HandlerErrorTest : public testing::TestWithParam<THandlerCase> {
 protected:
  void SetUp() override {
    Form1.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form1));
  }

  TBox& Box() { return *Form1.findChild<TBox*>(); }
  QString Text() { return ToQString(Box().Text()); }
  // Lets a switch of views that an edit asked for happen.
  void Settle() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
  }
  // A letter outside Latin-1, for which the long-line view widens its buffer of digits.
  static void TypeLetter(QWidget& Shown) {
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("я"));
    QApplication::sendEvent(&Shown, &Press);
  }
  // The step under test, delivered by the application as the user's keys are.
  void Step(TEvent Event) {
    QWidget& Shown = Box().Shown();
    Shown.setFocus();
    switch (Event) {
      case TEvent::Paste:
        QTest::keyClick(&Shown, Qt::Key_V, Qt::ControlModifier);
        break;
      case TEvent::Keypress:
        TypeLetter(Shown);
        break;
      case TEvent::Undo:
        QTest::keyClick(&Shown, Qt::Key_Z, Qt::ControlModifier);
        break;
    }
    Settle();
  }
  // The texts that undo steps back through, read by undoing every step and redoing them again.
  QStringList History() {
    QStringList Texts{Text()};
    int Steps = 0;
    for (; Steps < 10; ++Steps) {
      Box().Undo();
      Settle();
      if (Text() == Texts.back()) break;
      Texts.push_back(Text());
    }
    for (int Redone = 0; Redone < Steps; ++Redone) {
      Box().Redo();
      Settle();
    }
    return Texts;
  }

  TForm1 Form1;
};

// The limit refuses what the step itself needs (a copy of the pasted text, the long view's wider
// buffer, the switch to the long view, the text an undo takes out), and lets
// the rest of the program work.
TEST_P(HandlerErrorTest, ShowsTheErrorBoxAndKeepsTheTextAndItsHistory) {
  const THandlerCase& Case = GetParam();
  Box().Replace(Case.First.toStdU16String());
  Box().Replace(Case.Second.toStdU16String());
  const qsizetype Middle = Case.Second.size() / 2;
  Box().Select(Middle, 0);
  if (!Case.Inserted.isEmpty()) {
    if (Case.OverTheRest) Box().Select(1, Case.Second.size() - 1);
    Box().Long().InsertText(Case.Inserted);
    Settle();
    Box().Select(Middle, 0);
  }
  ASSERT_EQ(Box().IsLong(), Case.Long);
  const QString Pasted = Digits(TBox::LongLine + 1000, u'0');
  QGuiApplication::clipboard()->setText(Pasted);
  const QStringList Before = History();
  ASSERT_EQ(Before.size(), Case.Inserted.isEmpty() ? 3 : 4);
  ASSERT_EQ(Before.back(), "");
  Box().Select(Middle, 0);

  if (Case.GoesThrough) {
    TBoxCloser Closer;
    {
      const TAllocationLimit Limit(Case.Limit);
      Step(Case.Event);
      EXPECT_EQ(Limit.Refused(), 0u);
    }
    EXPECT_FALSE(Closer.Seen().Shown);
    EXPECT_EQ(Text(), Before[1]);
    return;
  }
  TBoxSeen Seen;
  {
    const TAllocationLimit Limit(Case.Limit);
    TBoxCloser Closer;
    Step(Case.Event);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Closer.Seen().Shown; }))
        << Limit.Refused() << " allocations refused";
    Seen = Closer.Seen();
  }
  EXPECT_EQ(Seen.Icon, QMessageBox::Critical);
  EXPECT_EQ(Seen.Title, ApplicationTitle());
  EXPECT_EQ(Seen.ButtonCount, 1);
  EXPECT_TRUE(Seen.HasOk);
  EXPECT_EQ(Box().IsLong(), Case.Long);
  QStringList Kept = Before;
  // A letter typed into rich text is in, as a step of its own: what failed was the move to the
  // long view that the longer line called for.
  if (Case.Event == TEvent::Keypress && !Case.Long) {
    Kept.prepend(Before[0].left(Middle) + QStringLiteral("я") + Before[0].mid(Middle));
  }
  const QStringList After = History();
  EXPECT_EQ(After.size(), Kept.size());
  EXPECT_TRUE(After == Kept) << "the text or its history changed";

  // The program goes on: with memory back, the same step works.
  TBoxCloser NoBox;
  Step(Case.Event);
  switch (Case.Event) {
    case TEvent::Paste:
      EXPECT_TRUE(Text().contains(Pasted));
      break;
    case TEvent::Keypress:
      EXPECT_TRUE(Text().contains(QStringLiteral("я")));
      break;
    case TEvent::Undo:
      EXPECT_EQ(Text(), Kept[1]);
      break;
  }
  EXPECT_FALSE(NoBox.Seen().Shown);
}

const THandlerCase HandlerCases[] = {
    {"PasteIntoRichText", TEvent::Paste, Digits(2000, u'0'), Digits(2000, u'1'), {}, false, false},
    {"PasteIntoLongLine", TEvent::Paste, Digits(Long, u'0'), Digits(Long, u'1'), {}, false, true},
    {"KeypressInRichText",
     TEvent::Keypress,
     Digits(2000, u'0'),
     Digits(TBox::LongLine, u'1'),
     {},
     false,
     false},
    {"KeypressInLongLine",
     TEvent::Keypress,
     Digits(Long, u'0'),
     Digits(Long, u'1'),
     {},
     false,
     true},
    // The letters that replaced the long line brought the text back to rich text; undo takes
    // them out in the long-line view. What an undo takes out is kept as the stretches of the
    // store it was, not copied: it needs no room of its own.
    {"UndoInRichText", TEvent::Undo, Digits(2000, u'1'), Digits(Long, u'0'),
     QString(TBox::ShortText - 100, QChar(0x44F)), true, false, 9 << 10, true},
    {"UndoInLongLine", TEvent::Undo, Digits(2000, u'0'), Digits(Long, u'1'),
     Digits(TBox::LongLine, u'0'), false, true, 16 << 10, true},
};

INSTANTIATE_TEST_SUITE_P(Form1, HandlerErrorTest, testing::ValuesIn(HandlerCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Bincoder

// Pastes from clipboard owners that hang, send slowly or exit in the middle, into both views of
// the real window under X and on Wayland, the owner being another process (SelectionOwner.cpp,
// wayland/SelectionOwner.cpp). The window goes
// on meanwhile: its timers fire and the wait cursor shows; Escape cancels; keys typed meanwhile
// go in after the paste; a transfer that breaks, or grows past the memory left, shows the error
// box. Whatever does not land leaves the text and its history as they were. Large texts land in a
// memory cgroup far smaller than a whole copy of them.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "WindowTest.h"
#include "coding/Memory.h"
#include "tests/Helpers.h"
#include "ui/Box.h"
#include "ui/longline/selection/PasteReader.h"
#include "ui/longline/text/Document.h"

extern char** environ;

namespace Bincoder {
namespace {

bool OnWayland() {
  return QGuiApplication::platformName() == QLatin1String("wayland");
}

// Another program that owns the clipboard and the primary selection, until the test ends. The
// arguments name X's types; on Wayland UTF-8 text goes by its MIME type.
class TOwner {
 public:
  explicit TOwner(std::vector<std::string> Arguments) {
    if (OnWayland())
      std::replace(Arguments.begin(), Arguments.end(), std::string("UTF8_STRING"),
                   std::string("text/plain;charset=utf-8"));
    std::vector<char*> Argv = {const_cast<char*>(OnWayland() ? BINCODER_WAYLAND_SELECTION_OWNER
                                                             : BINCODER_SELECTION_OWNER)};
    for (const std::string& Argument : Arguments)
      Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);
    int Ends[2];
    EXPECT_EQ(pipe(Ends), 0);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Ends[1], STDOUT_FILENO);
    EXPECT_EQ(posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&Actions);
    close(Ends[1]);
    // It says "ready" once it owns both.
    char Ready[6] = {};
    EXPECT_EQ(read(Ends[0], Ready, 5), 5);
    close(Ends[0]);
  }
  ~TOwner() {
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
  }
  TOwner(const TOwner&) = delete;
  TOwner& operator=(const TOwner&) = delete;

 private:
  pid_t Pid = -1;
};

enum class TEnd { Lands, Nothing, Escape, ErrorBox };

struct TOwnerCase {
  const char* Name;
  std::vector<std::string> Owner;
  // The answer time of the test's run, in milliseconds.
  int AnswerTime;
  TEnd End;
  bool Waits = true;
  // On Wayland the owner's exit closes the pipe just as the end of its text does: there is no
  // telling them apart.
  bool XOnly = false;
};

void PrintTo(const TOwnerCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

// Eight parts in increments.
const std::string Sent = "12345678901234567890123456789012";

const TOwnerCase OwnerCases[] = {
    {"NeverAnswers", {"--silent", "UTF8_STRING", Sent}, 1000, TEnd::Nothing},
    // Every part comes well within the answer time, the whole well beyond it.
    {"SendsSlowlyInIncrements", {"--incr", "250", "UTF8_STRING", Sent}, 700, TEnd::Lands},
    {"CancelledWhileItSends", {"--incr", "300", "UTF8_STRING", Sent}, 700, TEnd::Escape},
    {"StopsSendingMidway", {"--incr", "3000", "UTF8_STRING", Sent}, 1000, TEnd::ErrorBox},
    {"ExitsMidway",
     {"--incr", "400", "--parts", "2", "UTF8_STRING", Sent},
     5000,
     TEnd::ErrorBox,
     true,
     true},
    {"OffersNoTextTarget", {"image/png", "\x89PNG"}, 700, TEnd::Nothing, false},
};

enum class TView { Rich, Long };
using TParam = std::tuple<TOwnerCase, TView>;

class SlowOwnerTest : public Test::TWindowTest<>, public testing::WithParamInterface<TParam> {
 protected:
  void SetUp() override {
    Bincoder::Test::TWindowTest<>::SetUp();
    TPasteReader::SetAnswerTime(Case().AnswerTime);
  }
  void TearDown() override { TPasteReader::SetAnswerTime(TPasteReader::AnswerTime); }

  const TOwnerCase& Case() const { return std::get<0>(GetParam()); }
  bool Long() const { return std::get<1>(GetParam()) == TView::Long; }
  QString Text() { return ToQString(Box().Text()); }
};

TEST_P(SlowOwnerTest, TheWindowGoesOnAndOnlyAWholeTextLands) {
  const TOwnerCase& Case = this->Case();
  if (Case.XOnly && OnWayland()) GTEST_SKIP() << "an owner's exit is the end of its text there";
  const std::string Before = Long() ? "abc" + std::string(TBox::LongLine, '1') : "abc";
  Box().Replace(Before);
  ASSERT_EQ(Box().IsLong(), Long());
  QWidget& Shown = Box().Shown();
  Shown.setFocus();
  Box().Select(std::ptrdiff_t(Before.size()), 0);
  const TOwner Owner(Case.Owner);

  // A timer of the window's that fires while the wait cursor shows: the event loop runs.
  bool TickedWhileWaiting = false;
  QTimer Tick;
  QObject::connect(&Tick, &QTimer::timeout, [&] {
    const QCursor* Cursor = QApplication::overrideCursor();
    if (Cursor != nullptr && Cursor->shape() == Qt::WaitCursor) TickedWhileWaiting = true;
  });
  Tick.start(10);
  Bincoder::Test::TBoxCloser Closer;
  QTest::keyClick(&Shown, Qt::Key_V, Qt::ControlModifier);
  // Typed while the paste runs: held, and put after what it brings.
  QTest::keyClicks(&Shown, "xy");
  if (Case.End == TEnd::Escape) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return TickedWhileWaiting; }));
    QTest::keyClick(&Shown, Qt::Key_Escape);
  }
  ASSERT_TRUE(QTest::qWaitFor([] { return !TPasteReader::Running(); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
  // An owner without text is known at once, with no wait.
  EXPECT_EQ(TickedWhileWaiting, Case.Waits);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  const QString Old = QString::fromStdString(Before);
  const QString Pasted = Case.End == TEnd::Lands ? QString::fromStdString(Sent) : QString();
  EXPECT_EQ(Text(), Old + Pasted + "xy");
  EXPECT_EQ(Closer.Seen().Shown, Case.End == TEnd::ErrorBox);
  if (Case.End == TEnd::ErrorBox) {
    EXPECT_EQ(Closer.Seen().Icon, QMessageBox::Critical);
    EXPECT_EQ(Closer.Seen().Text,
              "The other program stopped sending its text before the end. Nothing was pasted.");
  }
  // The history: the typing, then the paste where it landed, then the text before.
  Box().Undo();
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
  if (Case.End == TEnd::Lands) {
    EXPECT_EQ(Text(), Old + Pasted);
    Box().Undo();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
  }
  EXPECT_EQ(Text(), Old);
  Box().Undo();
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
  EXPECT_EQ(Text(), "");
  EXPECT_FALSE(Box().CanUndo());
}

INSTANTIATE_TEST_SUITE_P(Owners, SlowOwnerTest,
                         testing::Combine(testing::ValuesIn(OwnerCases),
                                          testing::Values(TView::Rich, TView::Long)),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Name) +
                                  (std::get<1>(Info.param) == TView::Long ? "IntoLongLineView"
                                                                          : "IntoRichBox");
                         });

// An owner of Digits digits "0101...", sent as fast as the reader takes them.
std::vector<std::string> DigitsOwner(std::size_t Digits) {
  std::vector<std::string> Arguments = {"--repeat", std::to_string(Digits / 2), "UTF8_STRING",
                                        "01"};
  // X sends so much in increments; Wayland's pipe takes it whole.
  if (!OnWayland()) Arguments.insert(Arguments.begin(), {"--incr", "0"});
  return Arguments;
}

std::string Before(TView View) {
  std::string Text = "abc";
  if (View == TView::Long) Text.append(TBox::LongLine, '1');
  return Text;
}

// The memory check refuses the rest of a text that came in part: the paste ends with the error
// box, nothing of it pasted, the keys typed meanwhile after the text as it was.
class PastTheMemoryTest : public Test::TWindowTest<>, public testing::WithParamInterface<TView> {
 protected:
  void TearDown() override { SetMemorySource({}); }
};

TEST_P(PastTheMemoryTest, EndsWithTheErrorBoxAndKeepsTheText) {
  const std::string Old = Before(GetParam());
  Box().Replace(Old);
  QWidget& Shown = Box().Shown();
  Shown.setFocus();
  Box().Select(std::ptrdiff_t(Old.size()), 0);
  const TOwner Owner(DigitsOwner(10'000'000));
  // Room for the first blocks of digits, not for those of four million.
  SetMemorySource([] { return std::optional<std::uint64_t>(256 << 10); });
  Bincoder::Test::TBoxCloser Closer;
  QTest::keyClick(&Shown, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClicks(&Shown, "xy");
  ASSERT_TRUE(QTest::qWaitFor([] { return !TPasteReader::Running(); }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
  SetMemorySource({});
  EXPECT_TRUE(Closer.Seen().Shown);
  EXPECT_EQ(Closer.Seen().Icon, QMessageBox::Critical);
  EXPECT_EQ(Closer.Seen().Text, "Out of memory.");
  EXPECT_EQ(ToQString(Box().Text()), QString::fromStdString(Old + "xy"));
  Box().Undo();
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
  EXPECT_EQ(ToQString(Box().Text()), QString::fromStdString(Old));
}

INSTANTIATE_TEST_SUITE_P(Views, PastTheMemoryTest, testing::Values(TView::Rich, TView::Long),
                         [](const auto& Info) {
                           return Info.param == TView::Long ? "IntoLongLineView" : "IntoRichBox";
                         });

// Large digit strings from another program, pasted in a memory cgroup of the test's own whose limit
// is far below a whole copy of them in bytes (a tenth of the sizes at which the window was killed
// before, in a tenth of the memory): they land one bit a digit, after the text that was there.
struct TLargeCase {
  const char* Name;
  TView View;
  std::size_t Digits;
  std::uint64_t GroupMiB;
};

void PrintTo(const TLargeCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

const TLargeCase LargeCases[] = {
    {"IntoTheRichBox", TView::Rich, 60'000'000, 100},
    {"MoreThanTheGroupIntoTheRichBox", TView::Rich, 150'000'000, 100},
    {"MoreThanTheGroupIntoTheLongLineView", TView::Long, 200'000'000, 150},
};

class LargePasteTest : public Test::TWindowTest<>,
                       public testing::WithParamInterface<TLargeCase> {};

TEST_P(LargePasteTest, LandsInAGroupSmallerThanItsBytes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "ASan's quarantine keeps freed memory, which the group counts";
#endif
  const TLargeCase& Case = GetParam();
  const std::string Old = Before(Case.View);
  Box().Replace(Old);
  QWidget& Shown = Box().Shown();
  Shown.setFocus();
  Box().Select(std::ptrdiff_t(Old.size()), 0);
  // The owner is started first: its copy of the text is no part of the group.
  const TOwner Owner(DigitsOwner(Case.Digits));
  const std::string Limit = std::to_string(Case.GroupMiB << 20);
  const Testing::TOwnCgroup Group("memory", {"memory.limit_in_bytes", Limit},
                                  {"memory.max", Limit});
  if (Group.Path.empty()) GTEST_SKIP() << Group.Why;
  Group.Enter();
  QTest::keyClick(&Shown, Qt::Key_V, Qt::ControlModifier);
  const bool Ended = QTest::qWaitFor([] { return !TPasteReader::Running(); }, 60000);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
  Group.Leave();
  ASSERT_TRUE(Ended);
  ASSERT_TRUE(Box().IsLong());
  const TDocument& Doc = Box().Long().Document();
  const auto Size = std::ptrdiff_t(Old.size() + Case.Digits);
  EXPECT_EQ(Doc.Size(), Size);
  EXPECT_EQ(Doc.Caret(), Size);
  EXPECT_EQ(Doc.TextAt(0, 3), "abc");
  EXPECT_EQ(Doc.Store().Counts()['1'], std::ptrdiff_t(Old.size() - 3 + Case.Digits / 2));
  EXPECT_EQ(Doc.TextAt(Size - 4, 4), "0101");
  Box().Undo();
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
  EXPECT_EQ(ToQString(Box().Text()), QString::fromStdString(Old));
}

INSTANTIATE_TEST_SUITE_P(Digits, LargePasteTest, testing::ValuesIn(LargeCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Another program's UTF-8 text pasted into the rich box: a line too long for it goes to the
// long-line view, spliced into the text around the selection; a short one stays in the rich box,
// and so do many short lines, however long the text.
struct TLandCase {
  const char* Name;
  std::string Before;
  std::string After;
  // What leads the text, and what parts its words.
  std::string Lead;
  std::size_t Words;
  const char* Gap;
  bool Long;
};

void PrintTo(const TLandCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

const TLandCase LandCases[] = {
    {"LongIntoEmptyBox", "", "", "", 4000, " ", true},
    {"LongBetweenText", "ab", "cd", "", 4000, " ", true},
    {"ShortBetweenText", "ab", "cd", "", 3, " ", false},
    // The digits are decoded with the rest: the mark after them is a character.
    {"LongAfterDigitsAndAMark", "ab", "cd", "01\xEF\xBB\xBF", 4000, " ", true},
    {"ManyShortLinesBetweenText", "ab", "cd", "", 4000, "\r\n", false},
};

class OwnersTextTest : public Test::TWindowTest<>, public testing::WithParamInterface<TLandCase> {};

TEST_P(OwnersTextTest, LandsAsQtDecodesIt) {
  const TLandCase& Case = GetParam();
  // Each ill-formed sequence a U+FFFD, a byte order mark kept past the start.
  std::string Sent = Case.Lead + "line\r\n";
  for (std::size_t Word = 0; Word < Case.Words; ++Word) {
    Sent += Word % 3 == 0 ? "слово" : Word % 3 == 1 ? "日本\xEF\xBB\xBF\xC3" : "word";
    Sent += Case.Gap;
  }
  Box().Replace(PlainChunk(Case.Before + Case.After));
  Box().Select(std::ptrdiff_t(Case.Before.size()), 0);
  Box().Shown().setFocus();
  const TOwner Owner({"UTF8_STRING", Sent});
  QTest::keyClick(&Box().Shown(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([] { return !TPasteReader::Running(); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Box().SwitchPending(); }));
  // The box gives its breaks as CR LF.
  const QString Pasted = QString::fromUtf8(Sent.data(), qsizetype(Sent.size()));
  EXPECT_EQ(ToQString(Box().Text()),
            QString::fromStdString(Case.Before) + Pasted + QString::fromStdString(Case.After));
  EXPECT_EQ(Box().IsLong(), Case.Long);
  // The caret after the paste, each break one character.
  EXPECT_EQ(Box().Selection().first,
            std::ptrdiff_t(Case.Before.size()) + Pasted.size() - Pasted.count(u"\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Texts, OwnersTextTest, testing::ValuesIn(LandCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Bincoder

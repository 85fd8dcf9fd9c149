// The long-line view's clipboard and primary selection on Wayland, against wl-clipboard's
// wl-copy and wl-paste as the other program. Runs under a headless sway (UnderSway.sh).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "ui/longline/LongLineView.h"
#include "ui/longline/selection/CopiedText.h"
#include "ui/longline/selection/PlatformSelection.h"
#include "ui/longline/selection/SelectionPipe.h"
#include "ui/longline/selection/WaylandSelection.h"

extern char** environ;

namespace Bincoder {
namespace {

struct TModeCase {
  const char* Name;
  QClipboard::Mode Mode;
};

const TModeCase Modes[] = {{"Clipboard", QClipboard::Clipboard},
                           {"Primary", QClipboard::Selection}};

const char* PrimaryFlag(QClipboard::Mode Mode) {
  return Mode == QClipboard::Selection ? " --primary" : "";
}

// Digits larger than a widened pipe, then letters beyond Latin-1 and a pair.
std::string Utf8Text() {
  std::string Text(3 << 20, '0');
  for (std::size_t Index = 0; Index < Text.size(); Index += 3) Text[Index] = '1';
  return Text + "жы\xF0\x9F\x98\x80" + "0";
}

// Another program takes the selection with Bytes, as wl-copy does; it waits in the background.
void OfferFromAnotherProgram(QClipboard::Mode Mode, const std::string& Bytes) {
  QTemporaryFile File;
  ASSERT_TRUE(File.open());
  File.write(Bytes.data(), qint64(Bytes.size()));
  File.flush();
  const std::string Command =
      "wl-copy" + std::string(PrimaryFlag(Mode)) + " < " + File.fileName().toStdString();
  ASSERT_EQ(std::system(Command.c_str()), 0);
}

class WaylandSelectionTest : public ::testing::TestWithParam<TModeCase> {
 protected:
  void SetUp() override {
    View = std::make_unique<TLongLineView>();
    View->resize(400, 300);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
  }
  std::unique_ptr<TLongLineView> View;
};

TEST_P(WaylandSelectionTest, ReadsAnotherProgramsTextWholeAndPastesIt) {
  const QClipboard::Mode Mode = GetParam().Mode;
  for (const std::string& Sent : {std::string(1'000'001, '1'), Utf8Text()}) {
    OfferFromAnotherProgram(Mode, Sent);
    std::optional<std::string> Got;
    // wl-copy takes the selection a moment after it starts.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      Got = ReadWaylandSelection(Mode);
      return Got && Got->size() == Sent.size();
    }));
    EXPECT_TRUE(*Got == Sent);
    View->SetText(std::string("ab"));
    View->SetSelection(1, 1);
    // Another program's text is read while the loop turns: it lands a moment later.
    if (Mode == QClipboard::Selection) {
      QTest::mouseClick(View->viewport(), Qt::MiddleButton, {}, QPoint(1, 1));
      const QString Want = QString::fromStdString(Sent) + "ab";
      EXPECT_TRUE(QTest::qWaitFor([&] { return View->PlainText() == Want; }));
    } else {
      View->Paste();
      const QString Want = "a" + QString::fromStdString(Sent);
      EXPECT_TRUE(QTest::qWaitFor([&] { return View->PlainText() == Want; }));
    }
  }
}

TEST_P(WaylandSelectionTest, LeavesQtsOwnSelectionToQt) {
  const QClipboard::Mode Mode = GetParam().Mode;
  OfferFromAnotherProgram(Mode, "other");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ReadWaylandSelection(Mode) == "other"; }));
  QGuiApplication::clipboard()->setText("Qt's", Mode);
  EXPECT_EQ(ReadWaylandSelection(Mode), std::nullopt);
  EXPECT_EQ(OwnWaylandCopy(Mode), nullptr);
  // The compositor takes no selection from a client that has had no input, so Qt would go on
  // thinking it owns this one.
  QGuiApplication::clipboard()->clear(Mode);
}

// A reader of its own that reads nothing until told: wl-paste writing into a pipe of the test's.
class TSlowReader {
 public:
  explicit TSlowReader(QClipboard::Mode Mode) {
    int Ends[2];
    EXPECT_EQ(pipe2(Ends, O_CLOEXEC), 0);
    Read = Ends[0];
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Ends[1], STDOUT_FILENO);
    std::vector<char*> Arguments = {const_cast<char*>("wl-paste"), const_cast<char*>("-n")};
    if (Mode == QClipboard::Selection) Arguments.push_back(const_cast<char*>("--primary"));
    Arguments.push_back(nullptr);
    EXPECT_EQ(posix_spawnp(&Pid, "wl-paste", &Actions, nullptr, Arguments.data(), environ), 0);
    posix_spawn_file_actions_destroy(&Actions);
    close(Ends[1]);
    // Were the window to block until the reader is done, it would wait here for the watchdog.
    Watchdog = std::thread([this] {
      for (int Tenth = 0; Tenth < 300 && !Reading; ++Tenth) usleep(100'000);
      if (!Reading) {
        Drained = true;
        Text = ReadPipe(Read, 5000);
      }
    });
  }
  ~TSlowReader() {
    Reading = true;
    if (Watchdog.joinable()) Watchdog.join();
    close(Read);
    int Status = 0;
    waitpid(Pid, &Status, 0);
  }

  bool HasBytes() const {
    pollfd Ready{Read, POLLIN, 0};
    return poll(&Ready, 1, 0) > 0;
  }
  std::optional<std::string> ReadAll() {
    Reading = true;
    Watchdog.join();
    if (!Drained) Text = ReadPipe(Read, 5000);
    return Text;
  }

  std::atomic<bool> Drained = false;

 private:
  int Read = -1;
  pid_t Pid = 0;
  std::atomic<bool> Reading = false;
  std::optional<std::string> Text;
  std::thread Watchdog;
};

TEST_P(WaylandSelectionTest, AnswersWhileAnotherProgramReadsItsCopySlowly) {
  const QClipboard::Mode Mode = GetParam().Mode;
  // Several times what a pipe holds, digits and letters beyond Latin-1 in runs of both widths.
  View->SetText(std::string(8 << 20, '0'));
  View->SetSelection(View->Length(), 0);
  View->InsertText(QString::fromUtf8("\u00e9\u0436\U0001F600"));
  View->SelectAll();
  if (Mode == QClipboard::Clipboard) View->Copy();
  const auto* Own = dynamic_cast<const TCopiedText*>(SelectionData(Mode));
  ASSERT_NE(Own, nullptr);
  EXPECT_EQ(Own, OwnWaylandCopy(Mode));
  const QByteArray Expected = View->PlainText().toUtf8();

  TSlowReader Reader(Mode);
  // The reader has asked and been answered in part, and the window's loop goes on turning.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Reader.HasBytes(); }, 40000));
  bool Answered = false;
  QTimer::singleShot(0, [&] { Answered = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return Answered; }));
  EXPECT_FALSE(Reader.Drained) << "the window answered only once the reader had read all";
  const std::optional<std::string> Got = Reader.ReadAll();
  ASSERT_TRUE(Got);
  EXPECT_TRUE(QByteArray::fromStdString(*Got) == Expected);

  // Once another program takes the selection, the copy is no longer this program's.
  OfferFromAnotherProgram(Mode, "taken");
  EXPECT_TRUE(QTest::qWaitFor([&] { return OwnWaylandCopy(Mode) == nullptr; }));
  EXPECT_EQ(ReadWaylandSelection(Mode), "taken");
}

TEST_P(WaylandSelectionTest, PastesItsOwnCopyFromItsOwnMemory) {
  const QClipboard::Mode Mode = GetParam().Mode;
  View->SetText(std::string(2'000'000, '1'));
  View->SelectAll();
  if (Mode == QClipboard::Clipboard) View->Copy();
  ASSERT_NE(OwnWaylandCopy(Mode), nullptr);
  // Its own copy never goes through a pipe: a read of it as another program's gives nothing.
  EXPECT_EQ(ReadWaylandSelection(Mode), std::nullopt);
  View->SetSelection(View->Length(), 0);
  if (Mode == QClipboard::Selection) {
    QTest::mouseClick(View->viewport(), Qt::MiddleButton, {}, QPoint(1, 1));
  } else {
    View->Paste();
  }
  EXPECT_EQ(View->Length(), 4'000'000);
}

INSTANTIATE_TEST_SUITE_P(Modes, WaylandSelectionTest, ::testing::ValuesIn(Modes),
                         [](const auto& Info) { return Info.param.Name; });

}  // namespace
}  // namespace Bincoder

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication Application(argc, argv);
  // Anywhere else the view would fall back to Qt and the test would prove nothing.
  if (QGuiApplication::platformName() != QLatin1String("wayland")) {
    std::fprintf(stderr, "not on Wayland (run it through UnderSway.sh)\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}

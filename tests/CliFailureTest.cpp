// The filter never reports a failure as success: every input or output that fails gives a message
// on standard error and the exit status 1, but for a reader that has gone, which ends it quietly by
// SIGPIPE as it ends the other filters of a pipeline, unless the caller ignores that signal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/Helpers.h"

extern char** environ;

namespace Bincoder {
namespace {

enum class TInput { Text, Directory, Closed };
// ReaderGoneSigpipeIgnored: as `trap '' PIPE` leaves the filter.
enum class TOutput { Full, ReaderGone, ReaderGoneSigpipeIgnored, Closed };

struct TFailureCase {
  const char* Name;
  std::vector<std::string> Args;
  TInput Input;
  TOutput Output;
  int Status;
  std::string Err;
};

void PrintTo(const TFailureCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

// Far more output than a pipe holds, so the filter is still writing when the reader goes.
std::string LargeInput(const std::vector<std::string>& Args) {
  const bool Decode = std::find(Args.begin(), Args.end(), "decode") != Args.end();
  return Decode ? std::string(4 << 20, '0') : std::string(1 << 20, 'a');
}

class CliFailureTest : public ::testing::TestWithParam<TFailureCase> {
 protected:
  void SetUp() override { ASSERT_FALSE(Temp.Path.empty()); }

  Testing::TTempFolder Temp;
  const std::string& Folder = Temp.Path;
};

TEST_P(CliFailureTest, FailsWithAMessage) {
  const TFailureCase& Case = GetParam();
  const std::string In = Folder + "/in", Err = Folder + "/err", Directory = Folder + "/folder";
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  switch (Case.Input) {
    case TInput::Text:
      std::ofstream(In, std::ios::binary) << LargeInput(Case.Args);
      posix_spawn_file_actions_addopen(&Actions, 0, In.c_str(), O_RDONLY, 0);
      break;
    case TInput::Directory:
      ASSERT_EQ(mkdir(Directory.c_str(), 0700), 0);
      posix_spawn_file_actions_addopen(&Actions, 0, Directory.c_str(), O_RDONLY, 0);
      break;
    case TInput::Closed:
      posix_spawn_file_actions_addclose(&Actions, 0);
      break;
  }
  int Pipe[2] = {-1, -1};
  switch (Case.Output) {
    case TOutput::Full:
      posix_spawn_file_actions_addopen(&Actions, 1, "/dev/full", O_WRONLY, 0);
      break;
    case TOutput::ReaderGone:
    case TOutput::ReaderGoneSigpipeIgnored:
      ASSERT_EQ(pipe2(Pipe, O_CLOEXEC), 0);
      posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
      break;
    case TOutput::Closed:
      posix_spawn_file_actions_addclose(&Actions, 1);
      break;
  }
  posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<std::string> Args = Case.Args;
  Args.insert(Args.begin(), BINCODER_CLI);
  std::vector<char*> Argv;
  for (std::string& Arg : Args) Argv.push_back(Arg.data());
  Argv.push_back(nullptr);
  pid_t Child;
  // An ignored signal stays ignored across exec.
  const bool Ignored = Case.Output == TOutput::ReaderGoneSigpipeIgnored;
  void (*const Before)(int) = Ignored ? std::signal(SIGPIPE, SIG_IGN) : SIG_DFL;
  const int Spawned = posix_spawn(&Child, BINCODER_CLI, &Actions, nullptr, Argv.data(), environ);
  if (Ignored) std::signal(SIGPIPE, Before);
  ASSERT_EQ(Spawned, 0);
  posix_spawn_file_actions_destroy(&Actions);
  if (Pipe[1] >= 0) {
    // The reader takes the first piece and goes away.
    close(Pipe[1]);
    char Piece[4096];
    EXPECT_GT(read(Pipe[0], Piece, sizeof Piece), 0);
    close(Pipe[0]);
  }
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);

  // As a shell gives it: 128 and the signal's number for a filter ended by a signal.
  EXPECT_EQ(WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status), Case.Status);
  std::ifstream File(Err, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(File), {}), Case.Err);
}

const std::string NoSpace = "bincoder-cli: write error: No space left on device\n";
const std::string BrokenPipe = "bincoder-cli: write error: Broken pipe\n";
const std::string NoOutput = "bincoder-cli: write error: Bad file descriptor\n";
const std::string IsDirectory = "bincoder-cli: read error: Is a directory\n";
const std::string NoInput = "bincoder-cli: read error: Bad file descriptor\n";

const TFailureCase FailureCases[] = {
    {"EncodeToAFullDisk", {"encode"}, TInput::Text, TOutput::Full, 1, NoSpace},
    {"DecodeToAFullDisk", {"decode"}, TInput::Text, TOutput::Full, 1, NoSpace},
    {"WrappedToAFullDisk", {"-w", "76"}, TInput::Text, TOutput::Full, 1, NoSpace},
    {"HelpToAFullDisk", {"--help"}, TInput::Text, TOutput::Full, 1, NoSpace},
    {"VersionToAFullDisk", {"--version"}, TInput::Text, TOutput::Full, 1, NoSpace},
    {"EncodeToAClosedPipe", {"--bytes", "encode"}, TInput::Text, TOutput::ReaderGone, 141, ""},
    {"DecodeToAClosedPipe", {"decode"}, TInput::Text, TOutput::ReaderGone, 141, ""},
    {"EncodeToAClosedPipeWithSigpipeIgnored",
     {"--bytes", "encode"},
     TInput::Text,
     TOutput::ReaderGoneSigpipeIgnored,
     1,
     BrokenPipe},
    {"DecodeToAClosedPipeWithSigpipeIgnored",
     {"decode"},
     TInput::Text,
     TOutput::ReaderGoneSigpipeIgnored,
     1,
     BrokenPipe},
    {"EncodeWithoutOutput", {"encode"}, TInput::Text, TOutput::Closed, 1, NoOutput},
    {"EncodeFromADirectory", {"encode"}, TInput::Directory, TOutput::Full, 1, IsDirectory},
    {"DecodeFromADirectory", {"decode"}, TInput::Directory, TOutput::Full, 1, IsDirectory},
    {"DashFromADirectory", {"-d", "-"}, TInput::Directory, TOutput::Full, 1, IsDirectory},
    {"EncodeWithoutInput", {"encode"}, TInput::Closed, TOutput::Full, 1, NoInput},
    {"DecodeWithoutInput", {"-b", "decode"}, TInput::Closed, TOutput::Full, 1, NoInput},
};

INSTANTIATE_TEST_SUITE_P(Streams, CliFailureTest, ::testing::ValuesIn(FailureCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A writer that sends a wrong symbol and keeps the pipe open still gets the message and the exit
// status, whatever bytes of a character it has sent so far.
struct TOpenInputCase {
  const char* Name;
  std::string Input;
  std::string Err;
};

void PrintTo(const TOpenInputCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class CliOpenInputTest : public ::testing::TestWithParam<TOpenInputCase> {};

TEST_P(CliOpenInputTest, ReportsAWrongSymbolWithoutWaitingForTheEnd) {
  int In[2], Err[2];
  ASSERT_EQ(pipe2(In, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(Err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, In[0], 0);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&Actions, Err[1], 2);
  std::string Program = BINCODER_CLI, Command = "decode";
  char* Argv[] = {Program.data(), Command.data(), nullptr};
  pid_t Child;
  ASSERT_EQ(posix_spawn(&Child, BINCODER_CLI, &Actions, nullptr, Argv, environ), 0);
  posix_spawn_file_actions_destroy(&Actions);
  close(In[0]);
  close(Err[1]);
  const std::string& Input = GetParam().Input;
  EXPECT_EQ(write(In[1], Input.data(), Input.size()), static_cast<ssize_t>(Input.size()));

  // The message comes while the input is still open; the bound only keeps a hang from blocking.
  std::string Message;
  pollfd Wait{Err[0], POLLIN, 0};
  while (Message.find('\n') == std::string::npos && poll(&Wait, 1, 60000) == 1) {
    char Piece[256];
    const ssize_t Got = read(Err[0], Piece, sizeof Piece);
    if (Got <= 0) break;
    Message.append(Piece, static_cast<std::size_t>(Got));
  }
  close(In[1]);
  close(Err[0]);
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  EXPECT_EQ(Message, GetParam().Err);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 1);
}

const std::string Wrong = "There is some wrong symbol in your code";

const TOpenInputCase OpenInputCases[] = {
    {"Latin", "01x", Wrong + "120 at position 2\n"},
    {"Cyrillic", "0\xD0\x99", Wrong + "201 at position 1\n"},
    {"LeadOfThreeThenLatin", "0\xE2x", Wrong + "226 at position 1\n"},
    {"LeadOfTwoThenLatin", "0\xD0x", Wrong + "208 at position 1\n"},
    {"FourBytes", "0😀", Wrong + "128512 at position 1\n"},
    {"FourBytesOfTheLastPlane", "0\xF4\x80\x80\x80", Wrong + "1048576 at position 1\n"},
    {"LeadC2Degree", "0°", Wrong + "176 at position 1\n"},
    {"LeadC2NoBreakSpace", "0\xC2\xA0", Wrong + "160 at position 1\n"},
    {"Blank", "0 ", Wrong + "32 at position 1\n"},
};

INSTANTIATE_TEST_SUITE_P(Pipes, CliOpenInputTest, ::testing::ValuesIn(OpenInputCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace Bincoder

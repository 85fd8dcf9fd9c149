#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "coding/Cp1251.h"
#include "coding/Encoder.h"
#include "tests/Helpers.h"

extern char** environ;

namespace Bincoder {
namespace {

using Testing::RankCode;

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// In one read: a character at a time takes minutes for megabytes under valgrind.
std::string ReadFile(const std::string& Path) {
  std::ifstream File(Path, std::ios::binary | std::ios::ate);
  std::string Text(static_cast<std::size_t>(std::max<std::streamoff>(File.tellg(), 0)), '\0');
  File.seekg(0);
  File.read(Text.data(), static_cast<std::streamsize>(Text.size()));
  return Text;
}

// Runs the filter with Input on standard input, through files so that any size works.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(Temp.Path.empty()); }

  TRun Run(std::vector<std::string> Args, const std::string& Input,
           const std::string& OutPath = "") {
    const std::string In = Folder + "/in", Out = OutPath.empty() ? Folder + "/out" : OutPath,
                      Err = Folder + "/err";
    std::ofstream(In, std::ios::binary) << Input;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 0, In.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Args.insert(Args.begin(), BINCODER_CLI);
    std::vector<char*> Argv;
    for (std::string& Arg : Args) Argv.push_back(Arg.data());
    Argv.push_back(nullptr);
    pid_t Child;
    TRun Result;
    if (posix_spawn(&Child, BINCODER_CLI, &Actions, nullptr, Argv.data(), environ) == 0) {
      int Status = 0;
      waitpid(Child, &Status, 0);
      Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }
    posix_spawn_file_actions_destroy(&Actions);
    if (OutPath.empty()) Result.Out = ReadFile(Out);
    Result.Err = ReadFile(Err);
    return Result;
  }

  Testing::TTempFolder Temp;
  const std::string& Folder = Temp.Path;
};

struct TCliCase {
  const char* Name;
  std::vector<std::string> Args;
  std::string Input;
  int Status;
  std::string Out;
  std::string Err;
};

const std::string Message = "There is some wrong symbol in your code";

const TCliCase CliCases[] = {
    {"EncodeUtf8",
     {"encode"},
     "Еще раз\n",
     0,
     EncodeText(ProgramEncoder(), "\xC5\xF9\xE5\xF0\xE0\xE7") + "\n",
     ""},
    {"EncodeBytes",
     {"--bytes", "encode"},
     "test",
     0,
     RankCode(5) + RankCode(82) + RankCode(6) + RankCode(5) + "\n",
     ""},
    {"EncodeEmpty", {"encode"}, "", 0, "\n", ""},
    {"CharacterWithoutByteVanishes", {"encode"}, "漢?", 0, RankCode(73) + "\n", ""},
    {"DecodeUtf8SkipsLineBreaks", {"decode"}, "0\r\n10\n110\n", 0, "ЕАИ", ""},
    {"DecodeBytes", {"-b", "decode"}, "010", 0, "\xC5\xC0", ""},
    {"WrongBlank", {"decode"}, "01 10", 1, "Е", Message + "32 at position 2\n"},
    {"WrongCyrillicGivesItsByte", {"decode"}, "0Й", 1, "Е", Message + "201 at position 1\n"},
    {"WrongOutsideTheCodePageGivesItsCodePoint",
     {"decode"},
     "漢",
     1,
     "",
     Message + "28450 at position 0\n"},
    {"WrongByteInBytesMode",
     {"--bytes", "decode"},
     "00\xC9",
     1,
     "\xC5\xC5",
     Message + "201 at position 2\n"},
    {"PositionCountsLineBreaks", {"decode"}, "0\r\n0\n2", 1, "ЕЕ", Message + "50 at position 5\n"},
    {"NoCommand", {}, "", 2, "", "usage: bincoder-cli [--bytes] encode|decode\n"},
    {"UnknownCommand", {"frobnicate"}, "", 2, "", "usage: bincoder-cli [--bytes] encode|decode\n"},
    {"TwoCommands",
     {"encode", "decode"},
     "",
     2,
     "",
     "usage: bincoder-cli [--bytes] encode|decode\n"},
    {"Version", {"--version"}, "", 0, "bincoder-cli 1.1\n", ""},
};

class CliCaseTest : public CliTest, public ::testing::WithParamInterface<TCliCase> {};

TEST_P(CliCaseTest, WritesWhatItShould) {
  const TCliCase& Case = GetParam();
  const TRun Result = Run(Case.Args, Case.Input);
  EXPECT_EQ(Result.Status, Case.Status);
  EXPECT_EQ(Result.Out, Case.Out);
  EXPECT_EQ(Result.Err, Case.Err);
}

INSTANTIATE_TEST_SUITE_P(Calls, CliCaseTest, ::testing::ValuesIn(CliCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(CliTest, HelpNamesBothCommands) {
  const TRun Result = Run({"--help"}, "");
  EXPECT_EQ(Result.Status, 0);
  EXPECT_NE(Result.Out.find("encode"), std::string::npos);
  EXPECT_NE(Result.Out.find("decode"), std::string::npos);
}

// Megabytes of Cyrillic cross the read buffers at odd offsets, so characters are cut there.
TEST_F(CliTest, ALargeTextPipesThroughEncodeAndDecode) {
  std::mt19937 Random(3);
  std::uniform_int_distribution<int> Letter(0, 31);
  std::string Text = "x";
  for (int Index = 0; Index < 600000; ++Index) {
    Text += Utf8FromCp1251(std::string(1, static_cast<char>(0xE0 + Letter(Random))));
    if (Index % 50 == 0) Text += "\n";
  }
  const TRun Encoded = Run({"encode"}, Text);
  ASSERT_EQ(Encoded.Status, 0) << Encoded.Err;
  const TRun Decoded = Run({"decode"}, Encoded.Out);
  ASSERT_EQ(Decoded.Status, 0) << Decoded.Err;
  std::string Expected;
  for (char Byte : Cp1251FromUtf8(Text)) {
    if (!ProgramEncoder().Code(static_cast<std::uint8_t>(Byte)).empty()) Expected += Byte;
  }
  EXPECT_EQ(Decoded.Out, Utf8FromCp1251(Expected));
}

TEST_F(CliTest, AWriteErrorFailsWithAMessage) {
  const TRun Result = Run({"encode"}, "abc", "/dev/full");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_NE(Result.Err.find("write error"), std::string::npos) << Result.Err;
}

}  // namespace
}  // namespace Bincoder

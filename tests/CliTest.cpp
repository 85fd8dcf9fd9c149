#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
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

  // The filter runs in the folder, so that file operands name files there.
  TRun Run(std::vector<std::string> Args, const std::string& Input, const std::string& OutPath = "",
           const char* Program = BINCODER_CLI) {
    const std::string In = Folder + "/in", Out = OutPath.empty() ? Folder + "/out" : OutPath,
                      Err = Folder + "/err";
    std::ofstream(In, std::ios::binary) << Input;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addchdir_np(&Actions, Folder.c_str());
    posix_spawn_file_actions_addopen(&Actions, 0, In.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Args.insert(Args.begin(), Program);
    std::vector<char*> Argv;
    for (std::string& Arg : Args) Argv.push_back(Arg.data());
    Argv.push_back(nullptr);
    pid_t Child;
    TRun Result;
    if (posix_spawnp(&Child, Program, &Actions, nullptr, Argv.data(), environ) == 0) {
      // A filter that waits for input past the end fails here, not at the test runner's timeout;
      // the bound is loose enough for a run under valgrind.
      const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
      int Status = 0;
      while (waitpid(Child, &Status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > Deadline) {
          ADD_FAILURE() << "the filter still runs after 300 s";
          kill(Child, SIGKILL);
          waitpid(Child, &Status, 0);
          break;
        }
        usleep(1000);
      }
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

// A file for the call's operands: a folder when the content is null.
struct TFile {
  const char* Name;
  const char* Content;
};

// A text of a row, or a function that makes it when the row runs: GoogleTest copies each row
// several times while it registers the tests, which megabytes of text would make slow.
struct TRowText {
  TRowText(std::string Literal) : Literal(std::move(Literal)) {}
  TRowText(const char* Literal) : Literal(Literal) {}
  TRowText(std::string (*Make)()) : Make(Make) {}
  std::string Get() const { return Make != nullptr ? Make() : Literal; }

  std::string Literal;
  std::string (*Make)() = nullptr;
};

struct TCliCase {
  const char* Name;
  std::vector<std::string> Args;
  TRowText Input;
  int Status;
  TRowText Out;
  std::string Err;
  std::vector<TFile> Files = {};
};

const std::string Message = "There is some wrong symbol in your code";
const std::string TryHelp = "Try 'bincoder-cli --help' for more information.\n";

std::string Repeat(std::string_view Piece, std::size_t Count) {
  std::string Text;
  for (std::size_t Index = 0; Index < Count; ++Index) Text += Piece;
  return Text;
}

// The filter's read size: a character cut by the end of the first read lies across this offset.
constexpr std::size_t ReadSize = 64 * 1024;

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
    {"EncodeEmpty", {"encode"}, "", 0, "", ""},
    {"NoDigitsNoLine", {"encode"}, " \n", 0, "", ""},
    {"EncodeIsTheDefault", {}, "ЕАИ", 0, "010110\n", ""},
    {"EncodeIgnoresIgnoreGarbage", {"-i"}, "ЕА", 0, "010\n", ""},
    {"CharacterWithoutByteVanishes", {"encode"}, "漢?", 0, RankCode(73) + "\n", ""},
    // The tree's inner mark matches at the root, so it gets no digits.
    {"StarVanishes", {"encode"}, "Е*Е", 0, "00\n", ""},
    {"InvalidUtf8Vanishes",
     {"encode"},
     "Е\xFF\xC0\x80\xE2(Е",
     0,
     EncodeText(ProgramEncoder(), "\xC5(\xC5") + "\n",
     ""},
    {"WrapBreaksLines", {"-w", "4"}, "ЕАИ", 0, "0101\n10\n", ""},
    {"WrapOfAFullLastLineEndsOnce", {"--wrap=3"}, "ЕАИ", 0, "010\n110\n", ""},
    {"WrapOfOneDigit", {"-w1"}, "ЕА", 0, "0\n1\n0\n", ""},
    {"WrapZeroIsOneLineWithoutABreak", {"-w", "0"}, "ЕАИ", 0, "010110", ""},
    {"WrapWiderThanTheOutput", {"-w", "7"}, "ЕАИ", 0, "010110\n", ""},
    {"WrapPastAnyNumberIsOneLine", {"-w", "99999999999999999999999"}, "ЕА", 0, "010", ""},
    {"WrapWithBlankAndSign", {"-w", " +2"}, "ЕА", 0, "01\n0\n", ""},
    {"WrapOfNothingIsNothing", {"-w", "3"}, "", 0, "", ""},
    {"DecodeUtf8SkipsLineBreaks", {"decode"}, "0\r\n10\n110\n", 0, "ЕАИ", ""},
    {"DecodeBytes", {"-b", "decode"}, "010", 0, "\xC5\xC0", ""},
    {"DecodeOption", {"-d"}, "010", 0, "ЕА", ""},
    {"DecodeLongOption", {"--decode"}, "010", 0, "ЕА", ""},
    {"DecodeWordAndOption", {"-d", "decode"}, "010", 0, "ЕА", ""},
    {"CombinedShortOptions", {"-bd"}, "010", 0, "\xC5\xC0", ""},
    {"OptionsAfterOperands", {"decode", "-", "--bytes"}, "010", 0, "\xC5\xC0", ""},
    {"DecodeIgnoresWrap", {"-dw", "2"}, "0110", 0, "ЕИ", ""},
    {"IgnoreGarbageSkipsAllButDigits", {"-di"}, "0x1 漢0\n1\t10", 0, "ЕАИ", ""},
    {"IgnoreGarbageLongOption", {"--ignore-garbage", "decode"}, "°0", 0, "Е", ""},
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
    {"WrongCharacterCutByTheEnd", {"decode"}, "0\xE6\xBC", 1, "Е", Message + "230 at position 1\n"},
    {"WrongCharacterCutByTheFirstRead",
     {"decode"},
     std::string(ReadSize - 2, '0') + "漢",
     1,
     Repeat("Е", ReadSize - 2),
     Message + "28450 at position " + std::to_string(ReadSize - 2) + "\n"},
    {"WrongSymbolBeyondTwoReads",
     {"decode"},
     std::string(300000, '0') + "x",
     1,
     Repeat("Е", 300000),
     Message + "120 at position 300000\n"},
    {"FilesAreReadInOrder",
     {"encode", "a", "-", "b"},
     "А",
     0,
     "010110\n",
     "",
     {{"a", "Е"}, {"b", "И"}}},
    {"DashIsStandardInput", {"decode", "-"}, "010", 0, "ЕА", ""},
    {"ACodeRunsAcrossFiles", {"-d", "a", "b"}, "", 0, "И", "", {{"a", "1"}, {"b", "10"}}},
    {"PositionCountsAcrossFiles",
     {"-d", "a", "b"},
     "",
     1,
     "ЕА",
     Message + "120 at position 3\n",
     {{"a", "01"}, {"b", "0x"}}},
    {"MissingFileIsNamedAfterWhatCameBefore",
     {"encode", "a", "missing"},
     "",
     1,
     "0\n",
     "bincoder-cli: missing: No such file or directory\n",
     {{"a", "Е"}}},
    {"FolderIsNamed",
     {"-d", "folder"},
     "",
     1,
     "",
     "bincoder-cli: folder: Is a directory\n",
     {{"folder", nullptr}}},
    {"OnlyTheFirstOperandIsACommand",
     {"encode", "decode"},
     "",
     1,
     "",
     "bincoder-cli: decode: No such file or directory\n"},
    {"UnknownCommandIsAFile",
     {"frobnicate"},
     "",
     1,
     "",
     "bincoder-cli: frobnicate: No such file or directory\n"},
    {"EncodeConflictsWithDecode",
     {"encode", "-d"},
     "",
     2,
     "",
     "bincoder-cli: encode conflicts with --decode\n" + TryHelp},
    {"UnknownShortOption", {"-dq"}, "", 2, "", "bincoder-cli: invalid option -- 'q'\n" + TryHelp},
    {"UnknownLongOption",
     {"--frob"},
     "",
     2,
     "",
     "bincoder-cli: unrecognized option '--frob'\n" + TryHelp},
    {"WrapWithoutColumns",
     {"--wrap"},
     "",
     2,
     "",
     "bincoder-cli: option '--wrap' requires an argument\n" + TryHelp},
    {"ShortWrapWithoutColumns",
     {"-w"},
     "",
     2,
     "",
     "bincoder-cli: option requires an argument -- 'w'\n" + TryHelp},
    {"WrapNotANumber", {"-w", "x"}, "", 2, "", "bincoder-cli: invalid wrap size: 'x'\n" + TryHelp},
    {"WrapNegative", {"-w", "-1"}, "", 2, "", "bincoder-cli: invalid wrap size: '-1'\n" + TryHelp},
    {"WrapWithTrailingLetters",
     {"--wrap=12x"},
     "",
     2,
     "",
     "bincoder-cli: invalid wrap size: '12x'\n" + TryHelp},
    {"WrapEmpty", {"--wrap="}, "", 2, "", "bincoder-cli: invalid wrap size: ''\n" + TryHelp},
    {"HelpTakesNoArgument",
     {"--help=x"},
     "",
     2,
     "",
     "bincoder-cli: option '--help' doesn't allow an argument\n" + TryHelp},
    {"Version", {"--version"}, "", 0, "bincoder-cli 1.1\n", ""},
    {"VersionBeforeAWrongOption", {"--version", "--frob"}, "", 0, "bincoder-cli 1.1\n", ""},
    // Many reads from a file, with characters cut between them; the pieces must join as one
    // read would.
    {"LargeUtf8ReadsInPieces",
     {"encode"},
     +[] { return Repeat("Пример ab 😀 ", 120000); },
     0,
     +[] {
       return EncodeText(ProgramEncoder(), Cp1251FromUtf8(Repeat("Пример ab 😀 ", 120000))) + "\n";
     },
     ""},
    {"WrongDeepInALargeRead",
     {"decode"},
     +[] { return Repeat("10", 1100000) + "x"; },
     1,
     +[] { return Repeat("А", 1100000); },
     Message + "120 at position 2200000\n"},
};

void PrintTo(const TCliCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class CliCaseTest : public CliTest, public ::testing::WithParamInterface<TCliCase> {};

TEST_P(CliCaseTest, WritesWhatItShould) {
  const TCliCase& Case = GetParam();
  for (const TFile& File : Case.Files) {
    const std::string Path = Folder + "/" + File.Name;
    if (File.Content == nullptr) {
      ASSERT_TRUE(std::filesystem::create_directory(Path));
    } else {
      std::ofstream(Path, std::ios::binary) << File.Content;
    }
  }
  const TRun Result = Run(Case.Args, Case.Input.Get());
  EXPECT_EQ(Result.Status, Case.Status);
  EXPECT_EQ(Result.Out, Case.Out.Get());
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

// The filter writing into a pipe: what it wrote, and the pipe's size before and once it has ended.
struct TPipeRun {
  std::string Out;
  int SizeBefore = 0;
  int SizeAfter = 0;
};
TPipeRun RunIntoPipe(const std::string& InPath) {
  int Ends[2];
  if (pipe(Ends) != 0) return {};
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 0, InPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&Actions, Ends[1], 1);
  posix_spawn_file_actions_addclose(&Actions, Ends[0]);
  std::string Program = BINCODER_CLI;
  char* Argv[] = {Program.data(), nullptr};
  pid_t Child;
  TPipeRun Result;
  Result.SizeBefore = fcntl(Ends[0], F_GETPIPE_SZ);
  const bool Started = posix_spawnp(&Child, Program.c_str(), &Actions, nullptr, Argv, environ) == 0;
  posix_spawn_file_actions_destroy(&Actions);
  close(Ends[1]);
  char Buffer[64 * 1024];
  for (ssize_t Got; Started && (Got = read(Ends[0], Buffer, sizeof Buffer)) != 0;) {
    if (Got > 0) Result.Out.append(Buffer, static_cast<std::size_t>(Got));
  }
  if (Started) waitpid(Child, nullptr, 0);
  Result.SizeAfter = fcntl(Ends[0], F_GETPIPE_SZ);
  close(Ends[0]);
  return Result;
}

// A pipe on standard output grows to a megabyte once more than a megabyte has gone through it;
// a short output leaves it as it is. (A pipe made larger before is left so too, but a process
// without CAP_SYS_RESOURCE cannot make one larger than the filter's.)
TEST_F(CliTest, APipeGrowsForALongOutputOnly) {
  struct TPipeCase {
    const char* Name;
    std::size_t Letters;
    bool Grows;
  };
  const TPipeCase Cases[] = {
      {"OneWord", 6, false},
      {"JustUnderAMegabyte", 15000, false},
      {"JustOverAMegabyte", 17000, true},
      {"Megabytes", 60000, true},
  };
  for (const TPipeCase& Case : Cases) {
    std::string Text;
    for (std::size_t Index = 0; Index < Case.Letters; ++Index) Text += Index % 7 == 0 ? "Ы" : "о";
    const std::string In = Folder + "/in";
    std::ofstream(In, std::ios::binary) << Text;
    const TPipeRun Piped = RunIntoPipe(In);
    EXPECT_EQ(Piped.Out, Run({}, Text).Out) << Case.Name;
    EXPECT_EQ(Piped.SizeAfter, Case.Grows ? 1 << 20 : Piped.SizeBefore)
        << Case.Name << ", " << Piped.Out.size() << " bytes";
    EXPECT_EQ(Piped.Out.size() > (1u << 20), Case.Grows) << Case.Name;
  }
}

// The output is written in pieces, and a line runs across them wherever a piece ends.
TEST_F(CliTest, WrappedLinesRunAcrossWrites) {
  std::string Text;
  for (int Index = 0; Index < 200000; ++Index) Text += Index % 7 == 0 ? "Ы" : "о";
  const TRun Line = Run({"encode"}, Text);
  const TRun Wrapped = Run({"--wrap=76"}, Text);
  ASSERT_EQ(Wrapped.Status, 0) << Wrapped.Err;
  ASSERT_GT(Line.Out.size(), 1000000u);
  std::string Joined;
  std::size_t Start = 0;
  while (Start < Wrapped.Out.size()) {
    const std::size_t End = Wrapped.Out.find('\n', Start);
    ASSERT_NE(End, std::string::npos);
    if (End + 1 < Wrapped.Out.size()) {
      ASSERT_EQ(End - Start, 76u) << "line at " << Start;
    }
    Joined.append(Wrapped.Out, Start, End - Start);
    Start = End + 1;
  }
  EXPECT_EQ(Joined + "\n", Line.Out);
}

TEST_F(CliTest, AWriteErrorFailsWithAMessage) {
  const TRun Result = Run({"encode"}, "abc", "/dev/full");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_NE(Result.Err.find("write error"), std::string::npos) << Result.Err;
}

// basenc is the reference for -w: the same values taken and refused, and the same lines, on
// output of the same length (40 digits: 5 bytes for basenc, 40 of the code "0" here).
TEST_F(CliTest, WrapIsReadAsBasencReadsIt) {
  const char* const Widths[] = {"0",
                                "7",
                                "40",
                                "41",
                                " 7",
                                "\t+7",
                                "+7",
                                "07",
                                "-0",
                                " -0",
                                "-7",
                                "7 ",
                                "",
                                " ",
                                "x",
                                "0x7",
                                "+-7",
                                "1e3",
                                "7.",
                                "9223372036854775807",
                                "9223372036854775808",
                                "99999999999999999999999",
                                "-99999999999999999999999"};
  const std::string Digits(40, '0');
  for (const char* Width : Widths) {
    const TRun Basenc = Run({"--base2msbf", "-w", Width}, "\x01\x02\x03\x04\x05", "", "basenc");
    ASSERT_NE(Basenc.Status, 127) << "basenc did not run";
    const TRun Ours = Run({"--bytes", "-w", Width}, std::string(40, '\xC5'));
    EXPECT_EQ(Ours.Status == 0, Basenc.Status == 0) << "-w '" << Width << "': " << Ours.Err;
    if (Ours.Status != 0 || Basenc.Status != 0) continue;
    std::string Shape = Basenc.Out;
    std::replace(Shape.begin(), Shape.end(), '1', '0');
    EXPECT_EQ(Ours.Out, Shape) << "-w '" << Width << "'";
  }
}

// cat and base64 write all they read before an error: here the digits of a file far larger than
// the filter's buffers, ahead of the file that is missing.
TEST_F(CliTest, WritesEverythingReadBeforeAMissingFile) {
  std::string Text;
  for (int Index = 0; Index < 20000; ++Index) Text += "Пример. ";
  const std::string Digits = EncodeText(ProgramEncoder(), Cp1251FromUtf8(Text));
  std::ofstream(Folder + "/text", std::ios::binary) << Text;
  std::ofstream(Folder + "/digits", std::ios::binary) << Digits;
  const std::string Missing = "bincoder-cli: missing: No such file or directory\n";
  struct TCall {
    std::vector<std::string> Args;
    std::string Out;
  };
  const TCall Calls[] = {
      {{"text", "missing"}, Digits + "\n"},
      {{"-w", "76", "text", "missing"}, Run({"-w", "76", "text"}, "").Out},
      {{"-d", "digits", "missing"}, Run({"-d", "digits"}, "").Out},
  };
  for (const TCall& Call : Calls) {
    const TRun Result = Run(Call.Args, "");
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out.size(), Call.Out.size()) << Call.Args[0];
    EXPECT_TRUE(Result.Out == Call.Out) << Call.Args[0];
    EXPECT_EQ(Result.Err, Missing);
  }
}

// Each symbol has a code of its own, so the work can be split over processes or machines: a text
// cut between characters encodes, and digits cut right after a "0" decode, piece by piece to the
// whole. Random cuts through the real filter, as GNU parallel's --pipe would make them.
TEST_F(CliTest, PiecesCodedApartJoinToTheWhole) {
  std::mt19937 Random(7);
  std::string Text;
  const char* const Words[] = {"Пример", "ещё", "раз", "1", "0", "*", "ab", "😀", "漢", "\n"};
  std::uniform_int_distribution<std::size_t> Word(0, std::size(Words) - 1);
  for (int Index = 0; Index < 3000; ++Index) Text += std::string(Words[Word(Random)]) + " ";
  const TRun Whole = Run({"-w", "0"}, Text);
  ASSERT_EQ(Whole.Status, 0) << Whole.Err;
  const TRun Wrapped = Run({"-w", "76"}, Text);
  // Some thirty pieces, cut at random places where MayCut allows.
  auto Cuts = [&](const std::string& Input, auto MayCut) {
    std::vector<std::size_t> Places;
    for (std::size_t At = 1; At < Input.size(); ++At) {
      if (MayCut(At)) Places.push_back(At);
    }
    std::shuffle(Places.begin(), Places.end(), Random);
    Places.resize(std::min<std::size_t>(Places.size(), 30));
    std::sort(Places.begin(), Places.end());
    Places.push_back(Input.size());
    std::vector<std::string> Pieces;
    std::size_t From = 0;
    for (const std::size_t To : Places) {
      Pieces.push_back(Input.substr(From, To - From));
      From = To;
    }
    return Pieces;
  };
  const auto Encoded = Cuts(Text, [&](std::size_t At) { return (Text[At] & 0xC0) != 0x80; });
  ASSERT_GT(Encoded.size(), 10u);
  std::string Joined;
  for (const std::string& Piece : Encoded) Joined += Run({"-w", "0"}, Piece).Out;
  EXPECT_TRUE(Joined == Whole.Out) << "encoding in " << Encoded.size() << " pieces";

  const TRun Decoded = Run({"-d"}, Whole.Out);
  ASSERT_EQ(Decoded.Status, 0) << Decoded.Err;
  for (const std::string* Digits : {&Whole.Out, &Wrapped.Out}) {
    const auto Pieces = Cuts(*Digits, [&](std::size_t At) { return (*Digits)[At - 1] == '0'; });
    ASSERT_GT(Pieces.size(), 10u);
    std::string Back;
    for (const std::string& Piece : Pieces) {
      const TRun Part = Run({"-d"}, Piece);
      ASSERT_EQ(Part.Status, 0) << Part.Err;
      Back += Part.Out;
    }
    EXPECT_TRUE(Back == Decoded.Out) << "decoding in " << Pieces.size() << " pieces";
  }
}

}  // namespace
}  // namespace Bincoder

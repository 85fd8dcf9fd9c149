// bincoder-cli: the encoder and the decoder as a filter from files or standard input to standard
// output, with the options of the coreutils encoders.

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Version.h"
#include "cli/Filter.h"

namespace {

using namespace Bincoder;

// getopt names the program by argv[0], which is a path when the filter is called by one.
char ProgramName[] = "bincoder-cli";
constexpr const char* Help =
    "Usage: bincoder-cli [OPTION]... [encode|decode] [FILE]...\n"
    "Turn text into a string of the digits 0 and 1, or such a string back into text.\n"
    "\n"
    "With no FILE, or when FILE is -, read standard input. Several FILEs are read\n"
    "one after another as one input.\n"
    "\n"
    "Mandatory arguments to long options are mandatory for short options too.\n"
    "  encode                encode text into digits (the default)\n"
    "  decode                decode digits into text, as -d does\n"
    "  -b, --bytes           read and write Windows-1251 bytes instead of UTF-8\n"
    "  -d, --decode          decode digits into text\n"
    "  -i, --ignore-garbage  when decoding, skip every character other than 0 and 1\n"
    "  -w, --wrap=COLS       when encoding, break lines after COLS digits;\n"
    "                          0 writes one line with no line break after it\n"
    "                          (without -w: one line and a line break)\n"
    "  -h, --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Line breaks in the digits are skipped. Without --ignore-garbage, decoding stops\n"
    "at the first other character that is neither 0 nor 1, and names its value and\n"
    "position.\n"
    "\n"
    "Exit status: 0 on success, 1 on a wrong symbol or an input/output error,\n"
    "2 on a wrong call.\n";
enum TExit { Success = 0, Failure = 1, WrongCall = 2 };

struct TFailure {
  std::string Message;
};

// A call that cannot run; an empty Reason when getopt has already printed it.
struct TWrongCall {
  std::string Reason;
};

[[noreturn]] void Fail(const std::string& What) {
  throw TFailure{std::string("bincoder-cli: ") + What + ": " + std::strerror(errno)};
}

// The named files one after another as one stream; standard input for "-" and for no name.
class TInput {
 public:
  explicit TInput(std::vector<std::string> Files) : Names(std::move(Files)) {
    if (Names.empty()) Names.emplace_back("-");
  }
  ~TInput() { CloseCurrent(); }
  TInput(const TInput&) = delete;
  TInput& operator=(const TInput&) = delete;

  // Reads up to Size bytes; 0 only at the end of the last file.
  std::size_t Read(char* Buffer, std::size_t Size) {
    while (true) {
      if (Fd < 0 && !OpenNext()) return 0;
      const ssize_t Got = read(Fd, Buffer, Size);
      if (Got > 0) return static_cast<std::size_t>(Got);
      if (Got == 0) {
        CloseCurrent();
      } else if (errno != EINTR) {
        Fail(Fd == STDIN_FILENO ? std::string("read error") : Names[Next - 1]);
      }
    }
  }

 private:
  bool OpenNext() {
    if (Next == Names.size()) return false;
    const std::string& Name = Names[Next++];
    if (Name == "-") {
      Fd = STDIN_FILENO;
    } else if ((Fd = open(Name.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
      Fail(Name);
    }
    return true;
  }
  void CloseCurrent() {
    if (Fd > STDIN_FILENO) close(Fd);
    Fd = -1;
  }

  std::vector<std::string> Names;
  std::size_t Next = 0;
  int Fd = -1;
};

// A pipe of 64 KiB wakes its reader and its writer for every 64 KiB; once the output passes
// GrowAfter, a pipe on standard output is grown to PipeSize where the system allows it, so that
// a short output costs no call.
constexpr std::size_t GrowAfter = std::size_t(1) << 20;
constexpr int PipeSize = 1 << 20;

void GrowPipe() {
  struct stat Status;
  if (fstat(STDOUT_FILENO, &Status) != 0 || !S_ISFIFO(Status.st_mode)) return;
  // Never shrunk: whoever made it larger knew why. A refusal (above the user's share of pipe
  // memory) leaves it as it is.
  if (fcntl(STDOUT_FILENO, F_GETPIPE_SZ) < PipeSize) fcntl(STDOUT_FILENO, F_SETPIPE_SZ, PipeSize);
}

void WriteAll(std::string_view Data) {
  static std::size_t Written = 0;
  if (Written < GrowAfter && (Written += Data.size()) >= GrowAfter) GrowPipe();
  while (!Data.empty()) {
    const ssize_t Put = write(STDOUT_FILENO, Data.data(), Data.size());
    if (Put < 0) {
      if (errno == EINTR) continue;
      Fail("write error");
    }
    Data.remove_prefix(static_cast<std::size_t>(Put));
  }
}

// Help and version go through stdio, whose failed write only shows when the buffer is flushed.
TExit PrintInfo(const char* Text) {
  if (std::fputs(Text, stdout) == EOF || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "bincoder-cli: write error: %s\n", std::strerror(errno));
    return Failure;
  }
  return Success;
}

struct TOptions {
  bool Decode = false;
  bool Bytes = false;
  bool IgnoreGarbage = false;
  // One line ended by a line break unless -w says otherwise.
  TDigitLines Lines;
  std::vector<std::string> Files;
};

// As basenc reads it: blanks and a sign may lead. A width past any line is no wrap at all, and
// that and 0 write one line with no line break after it.
TDigitLines ParseWrap(const char* Text) {
  errno = 0;
  char* End = nullptr;
  const std::intmax_t Wrap = std::strtoimax(Text, &End, 10);
  if (End == Text || *End != '\0' || Wrap < 0) {
    throw TWrongCall{"invalid wrap size: '" + std::string(Text) + "'"};
  }
  if (errno == ERANGE || Wrap == 0 || static_cast<std::uintmax_t>(Wrap) > PTRDIFF_MAX) {
    return TDigitLines(0, false);
  }
  return TDigitLines(static_cast<std::size_t>(Wrap));
}

enum TLongOnly { VersionOption = 256 };

constexpr option LongOptions[] = {
    {"bytes", no_argument, nullptr, 'b'},
    {"decode", no_argument, nullptr, 'd'},
    {"ignore-garbage", no_argument, nullptr, 'i'},
    {"wrap", required_argument, nullptr, 'w'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VersionOption},
    {nullptr, 0, nullptr, 0},
};

// The options in the order given, so that --help and --version answer as soon as they come;
// Info is set to their text.
TOptions ParseOptions(int Argc, char** Argv, const char*& Info) {
  TOptions Options;
  Argv[0] = ProgramName;
  int Option;
  while ((Option = getopt_long(Argc, Argv, "bdiw:h", LongOptions, nullptr)) != -1) {
    switch (Option) {
      case 'b':
        Options.Bytes = true;
        break;
      case 'd':
        Options.Decode = true;
        break;
      case 'i':
        Options.IgnoreGarbage = true;
        break;
      case 'w':
        Options.Lines = ParseWrap(optarg);
        break;
      case 'h':
        Info = Help;
        return Options;
      case VersionOption: {
        static const std::string VersionText = std::string(ProgramName) + ' ' + Version + '\n';
        Info = VersionText.c_str();
        return Options;
      }
      default:
        throw TWrongCall{};
    }
  }
  int First = optind;
  if (First < Argc) {
    const std::string_view Command = Argv[First];
    if (Command == "encode" || Command == "decode") {
      if (Command == "encode" && Options.Decode) {
        throw TWrongCall{"encode conflicts with --decode"};
      }
      Options.Decode = Command == "decode";
      ++First;
    }
  }
  Options.Files.assign(Argv + First, Argv + Argc);
  return Options;
}

}  // namespace

int main(int Argc, char** Argv) {
  // SIGPIPE is left as the caller set it, as coreutils leaves it: by default a closed pipe ends
  // the filter quietly, and where it is ignored the write fails and is reported.
  TOptions Options;
  const char* Info = nullptr;
  try {
    Options = ParseOptions(Argc, Argv, Info);
  } catch (const TWrongCall& Call) {
    if (!Call.Reason.empty()) std::fprintf(stderr, "bincoder-cli: %s\n", Call.Reason.c_str());
    std::fputs("Try 'bincoder-cli --help' for more information.\n", stderr);
    return WrongCall;
  }
  if (Info != nullptr) return PrintInfo(Info);
  try {
    TInput Input(Options.Files);
    const TRead Read = [&](char* Buffer, std::size_t Size) { return Input.Read(Buffer, Size); };
    if (!Options.Decode) {
      EncodeStream(Read, WriteAll, Options.Bytes, Options.Lines);
      return Success;
    }
    const std::optional<TWrongSymbol> Wrong =
        DecodeStream(Read, WriteAll, Options.Bytes, Options.IgnoreGarbage);
    if (!Wrong) return Success;
    std::fprintf(stderr, "There is some wrong symbol in your code%u at position %zu\n",
                 Wrong->Value, Wrong->Position);
    return Failure;
  } catch (const TFailure& Error) {
    std::fprintf(stderr, "%s\n", Error.Message.c_str());
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "bincoder-cli: %s\n", Error.what());
  }
  return Failure;
}

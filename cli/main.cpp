// bincoder-cli: the encoder and the decoder as a filter from files or standard input to standard
// output, with the options of the coreutils encoders.

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Version.h"
#include "coding/Cp1251.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"
#include "coding/Machine.h"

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
    "                          0 (the default) writes one line\n"
    "  -h, --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Line breaks in the digits are skipped. Without --ignore-garbage, decoding stops\n"
    "at the first other character that is neither 0 nor 1, and names its value and\n"
    "position.\n"
    "\n"
    "Exit status: 0 on success, 1 on a wrong symbol or an input/output error,\n"
    "2 on a wrong call.\n";
constexpr std::size_t ReadSize = 128 * 1024;
// Reads grow up to these sizes while they come back full, as they do from a file, so that the
// coder gets inputs worth splitting over the cores.
constexpr std::size_t LargeTextRead = 512 * 1024;
constexpr std::size_t LargeDigitRead = 4 * 1024 * 1024;
// Digits are written once this many have gathered, and one read's digits are encoded at once
// while they fit in DigitRoom.
constexpr std::size_t FlushSize = 96 * 1024;
constexpr std::size_t DigitRoom = 16 * 1024 * 1024;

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

void WriteAll(std::string_view Data) {
  while (!Data.empty()) {
    const ssize_t Put = write(STDOUT_FILENO, Data.data(), Data.size());
    if (Put < 0) {
      if (errno == EINTR) continue;
      Fail("write error");
    }
    Data.remove_prefix(static_cast<std::size_t>(Put));
  }
}

// The digit string to standard output, broken into lines of Wrap digits unless Wrap is 0, and
// ended by a line break.
class TDigitOutput {
 public:
  explicit TDigitOutput(std::size_t Wrap) : Wrap(Wrap) {}

  void Write(std::string_view Digits) {
    if (Wrap == 0 || Digits.empty()) {
      Column += Digits.size();
      WriteAll(Digits);
      return;
    }
    Lines.clear();
    while (!Digits.empty()) {
      const std::size_t Take = std::min(Wrap - Column % Wrap, Digits.size());
      Lines.append(Digits.substr(0, Take));
      Digits.remove_prefix(Take);
      Column += Take;
      if (Column % Wrap == 0) Lines += '\n';
    }
    WriteAll(Lines);
  }

  // The last line break, unless a full last line has written it.
  void Finish() {
    if (Wrap == 0 || Column == 0 || Column % Wrap != 0) WriteAll("\n");
  }

 private:
  const std::size_t Wrap;
  // Digits written so far; only its remainder by Wrap matters once lines are broken.
  std::size_t Column = 0;
  std::string Lines;
};

// Converts a large read in one piece per core. The pieces are cut between two ASCII bytes, where
// no sequence can be open, so each but the first starts afresh; the last one's converter, with
// the sequence the read leaves open, goes on with the stream.
void ConvertOnCores(std::unique_ptr<TUtf8ToCp1251>& Converter, std::string_view Utf8,
                    std::string& Bytes) {
  const std::size_t Pieces = Utf8.size() < LargeTextRead / 2 ? 1 : MachineThreads();
  std::vector<std::size_t> Starts{0};
  for (std::size_t Index = 1; Index < Pieces; ++Index) {
    std::size_t Cut = std::max(Starts.back() + 1, Utf8.size() / Pieces * Index);
    auto Ascii = [&](std::size_t At) { return static_cast<unsigned char>(Utf8[At]) < 0x80; };
    while (Cut < Utf8.size() && !(Ascii(Cut - 1) && Ascii(Cut))) ++Cut;
    if (Cut < Utf8.size()) Starts.push_back(Cut);
  }
  Starts.push_back(Utf8.size());
  if (Starts.size() == 2) {
    Converter->ConvertAppend(Utf8, Bytes);
    return;
  }
  std::vector<std::unique_ptr<TUtf8ToCp1251>> Converters(Starts.size() - 1);
  std::vector<std::string> Parts(Converters.size());
  Converters[0] = std::move(Converter);
  RunPieces(Converters.size(), [&](std::size_t Index) {
    if (!Converters[Index]) Converters[Index] = std::make_unique<TUtf8ToCp1251>();
    Converters[Index]->ConvertAppend(Utf8.substr(Starts[Index], Starts[Index + 1] - Starts[Index]),
                                     Parts[Index]);
  });
  for (const std::string& Part : Parts) Bytes += Part;
  Converter = std::move(Converters.back());
}

// The read, encode and write loop of the whole input.
void EncodeStream(TInput& Input, TDigitOutput& Output, bool Bytes) {
  const TEncoder& Encoder = ProgramEncoder();
  auto Converter = std::make_unique<TUtf8ToCp1251>();
  // Left uninitialised: filling them first would cost as much as the encoding.
  const std::unique_ptr<char[]> Buffer(new char[LargeTextRead]);
  const std::unique_ptr<char[]> Digits(new char[DigitRoom + TEncoder::Slack]);
  std::string Converted;
  // The most text whose digits always fit.
  const std::size_t SafeSlice = DigitRoom / std::max<std::size_t>(1, Encoder.LongestCode());
  char* Out = Digits.get();
  auto Used = [&] { return static_cast<std::size_t>(Out - Digits.get()); };
  auto Flush = [&] {
    Output.Write({Digits.get(), Used()});
    Out = Digits.get();
  };
  std::size_t Want = ReadSize;
  while (const std::size_t Got = Input.Read(Buffer.get(), Want)) {
    if (Got == Want) Want = std::min(2 * Want, LargeTextRead);
    std::string_view Text(Buffer.get(), Got);
    if (!Bytes) {
      Converted.clear();
      ConvertOnCores(Converter, Text, Converted);
      Text = Converted;
    }
    const std::vector<std::size_t> Plan = Encoder.Plan(Text);
    const std::size_t Length = Plan.back();
    if (Length > DigitRoom - Used()) Flush();
    if (Length <= DigitRoom) {
      Out = Encoder.EncodeTo(Text, Out, Plan);
    } else {
      // The rarest codes could make one read's digits too many for the room.
      for (std::size_t Start = 0; Start < Text.size(); Start += SafeSlice) {
        if (Start > 0) Flush();
        Out = Encoder.EncodeTo(Text.substr(Start, SafeSlice), Out);
      }
    }
    if (Used() >= FlushSize) Flush();
  }
  Flush();
  Output.Finish();
}

// The character at a wrong position may be cut by the end of the buffer: reads the rest of it and
// no more, since a writer that keeps the input open would wait for the message for ever.
std::uint32_t WrongValue(TInput& Input, std::string_view Rest, bool Bytes) {
  const auto Lead = static_cast<unsigned char>(Rest[0]);
  if (Bytes) return Lead;
  const std::size_t Length = Lead >= 0xC2 && Lead <= 0xDF   ? 2
                             : Lead >= 0xE0 && Lead <= 0xEF ? 3
                             : Lead >= 0xF0 && Lead <= 0xF4 ? 4
                                                            : 1;
  std::string Char(Rest.substr(0, Length));
  auto Continues = [&] {
    for (std::size_t Index = 1; Index < Char.size(); ++Index) {
      if ((static_cast<unsigned char>(Char[Index]) & 0xC0) != 0x80) return false;
    }
    return true;
  };
  while (Char.size() < Length && Continues()) {
    char More[4];
    const std::size_t Got = Input.Read(More, Length - Char.size());
    if (Got == 0) break;
    Char.append(More, Got);
  }
  return WrongSymbolValueUtf8(Char);
}

// The read, check, decode and write loop of the whole input.
TExit DecodeStream(TInput& Input, bool Bytes, bool IgnoreGarbage) {
  TDecoder Decoder(ProgramCodeTable());
  const std::unique_ptr<char[]> Buffer(new char[LargeDigitRead]);
  std::string Text;
  std::size_t Offset = 0;
  auto Flush = [&] {
    WriteAll(Bytes ? Text : Utf8FromCp1251(Text));
    Text.clear();
  };
  std::size_t Want = ReadSize;
  while (const std::size_t Got = Input.Read(Buffer.get(), Want)) {
    if (Got == Want) Want = std::min(2 * Want, LargeDigitRead);
    std::string_view Digits(Buffer.get(), Got);
    while (!Digits.empty()) {
      // Checked and decoded in one pass, up to the first character other than a digit.
      const std::size_t Wrong = Decoder.DecodeValid(Digits, Text);
      if (Wrong == Digits.size()) break;
      const char Character = Digits[Wrong];
      // Line breaks are skipped, so that encode's output pipes straight back.
      if (IgnoreGarbage || Character == '\r' || Character == '\n') {
        Digits.remove_prefix(Wrong + 1);
        continue;
      }
      Flush();
      // Everything in front of it is ASCII, so its byte offset counts characters.
      const std::size_t Position =
          Offset + static_cast<std::size_t>(Digits.data() - Buffer.get()) + Wrong;
      std::fprintf(stderr, "There is some wrong symbol in your code%u at position %zu\n",
                   WrongValue(Input, Digits.substr(Wrong), Bytes), Position);
      return Failure;
    }
    Flush();
    Offset += Got;
  }
  return Success;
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
  std::size_t Wrap = 0;
  std::vector<std::string> Files;
};

// Digits only, as the coreutils encoders take it; a width past any line is no wrap at all.
std::size_t ParseWrap(std::string_view Text) {
  std::size_t Wrap = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Wrap);
  if (Error == std::errc::invalid_argument || End != Text.data() + Text.size()) {
    throw TWrongCall{"invalid wrap size: '" + std::string(Text) + "'"};
  }
  return Error == std::errc::result_out_of_range ? 0 : Wrap;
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
        Options.Wrap = ParseWrap(optarg);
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
  // A closed pipe ends the filter quietly by the signal, as it does the rest of a pipeline, even
  // when the caller left it ignored; every other write error is reported.
  std::signal(SIGPIPE, SIG_DFL);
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
    if (Options.Decode) return DecodeStream(Input, Options.Bytes, Options.IgnoreGarbage);
    TDigitOutput Output(Options.Wrap);
    EncodeStream(Input, Output, Options.Bytes);
    return Success;
  } catch (const TFailure& Error) {
    std::fprintf(stderr, "%s\n", Error.Message.c_str());
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "bincoder-cli: %s\n", Error.what());
  }
  return Failure;
}

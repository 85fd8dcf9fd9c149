// bincoder-cli: the encoder and the decoder as a filter over standard input and output.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "coding/Cp1251.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"

namespace {

using namespace Bincoder;

constexpr const char* Usage = "usage: bincoder-cli [--bytes] encode|decode";
constexpr std::size_t ReadSize = 128 * 1024;
// Encoded in slices this small, so that the longest codes keep the output within a few MB.
constexpr std::size_t EncodeSlice = 1024;
constexpr std::size_t FlushSize = 96 * 1024;

enum TExit { Success = 0, Failure = 1, WrongCall = 2 };

struct TFailure {
  std::string Message;
};

[[noreturn]] void Fail(const char* What) {
  throw TFailure{std::string("bincoder-cli: ") + What + ": " + std::strerror(errno)};
}

// Reads up to Size bytes; 0 at the end of the input.
std::size_t ReadSome(char* Buffer, std::size_t Size) {
  while (true) {
    const ssize_t Got = read(STDIN_FILENO, Buffer, Size);
    if (Got >= 0) return static_cast<std::size_t>(Got);
    if (errno != EINTR) Fail("read error");
  }
}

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

void Encode(bool Bytes) {
  const TEncoder& Encoder = ProgramEncoder();
  TUtf8ToCp1251 Converter;
  std::string Input(ReadSize, '\0');
  std::string Converted;
  // Left uninitialised: filling it first would cost as much as the encoding.
  const std::size_t Capacity = FlushSize + EncodeSlice * Encoder.LongestCode() + TEncoder::Slack;
  const std::unique_ptr<char[]> Output(new char[Capacity]);
  char* Out = Output.get();
  while (const std::size_t Got = ReadSome(Input.data(), Input.size())) {
    std::string_view Text(Input.data(), Got);
    if (!Bytes) {
      Converted.clear();
      Converter.ConvertAppend(Text, Converted);
      Text = Converted;
    }
    for (std::size_t Start = 0; Start < Text.size(); Start += EncodeSlice) {
      Out = Encoder.EncodeTo(Text.substr(Start, EncodeSlice), Out);
      if (static_cast<std::size_t>(Out - Output.get()) >= FlushSize) {
        WriteAll({Output.get(), static_cast<std::size_t>(Out - Output.get())});
        Out = Output.get();
      }
    }
  }
  *Out++ = '\n';
  WriteAll({Output.get(), static_cast<std::size_t>(Out - Output.get())});
}

// The character at a wrong position may be cut by the end of the buffer: reads the rest of it and
// no more, since a writer that keeps the input open would wait for the message for ever.
std::uint32_t WrongValue(std::string_view Rest, bool Bytes) {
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
    const std::size_t Got = ReadSome(More, Length - Char.size());
    if (Got == 0) break;
    Char.append(More, Got);
  }
  return WrongSymbolValueUtf8(Char);
}

TExit Decode(bool Bytes) {
  TDecoder Decoder(ProgramCodeTable());
  std::string Input(ReadSize, '\0');
  std::string Text;
  std::size_t Offset = 0;
  auto Flush = [&] {
    WriteAll(Bytes ? Text : Utf8FromCp1251(Text));
    Text.clear();
  };
  while (const std::size_t Got = ReadSome(Input.data(), Input.size())) {
    std::string_view Digits(Input.data(), Got);
    while (!Digits.empty()) {
      const auto Wrong = FindWrongDigit(Digits);
      Decoder.DecodeAppend(Digits.substr(0, Wrong.value_or(Digits.size())), Text);
      if (!Wrong) break;
      const char Character = Digits[*Wrong];
      // Line breaks are skipped, so that encode's output pipes straight back.
      if (Character == '\r' || Character == '\n') {
        Digits.remove_prefix(*Wrong + 1);
        continue;
      }
      Flush();
      // Everything in front of it is ASCII, so its byte offset counts characters.
      const std::size_t Position =
          Offset + static_cast<std::size_t>(Digits.data() - Input.data()) + *Wrong;
      std::fprintf(stderr, "There is some wrong symbol in your code%u at position %zu\n",
                   WrongValue(Digits.substr(*Wrong), Bytes), Position);
      return Failure;
    }
    Flush();
    Offset += Got;
  }
  return Success;
}

// Help and version go through stdio, whose failed write only shows when the buffer is flushed.
TExit PrintInfo(const std::string& Text) {
  if (std::fputs(Text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "bincoder-cli: write error: %s\n", std::strerror(errno));
    return Failure;
  }
  return Success;
}

}  // namespace

int main(int Argc, char** Argv) {
  bool Bytes = false;
  std::string_view Command;
  for (int Index = 1; Index < Argc; ++Index) {
    const std::string_view Arg = Argv[Index];
    if (Arg == "--help" || Arg == "-h") {
      return PrintInfo(
          std::string(Usage) +
          "\n\n"
          "Turns text into a string of the digits 0 and 1, and such a string back into text.\n\n"
          "  encode       read text on standard input, write its digit string\n"
          "  decode       read a digit string on standard input, write its text;\n"
          "               line breaks in it are skipped\n"
          "  -b, --bytes  read and write Windows-1251 bytes instead of UTF-8\n"
          "  -h, --help   show this help\n"
          "  --version    show the version\n\n"
          "Exit status: 0 on success, 1 on a wrong symbol or an input/output error,\n"
          "2 on a wrong call.\n");
    }
    if (Arg == "--version") return PrintInfo("bincoder-cli 1.1\n");
    if (Arg == "--bytes" || Arg == "-b") {
      Bytes = true;
    } else if ((Arg == "encode" || Arg == "decode") && Command.empty()) {
      Command = Arg;
    } else {
      std::fprintf(stderr, "%s\n", Usage);
      return WrongCall;
    }
  }
  if (Command.empty()) {
    std::fprintf(stderr, "%s\n", Usage);
    return WrongCall;
  }
  // A closed pipe is reported as a write error rather than ending the process without a word.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    if (Command == "encode") {
      Encode(Bytes);
      return Success;
    }
    return Decode(Bytes);
  } catch (const TFailure& Error) {
    std::fprintf(stderr, "%s\n", Error.Message.c_str());
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "bincoder-cli: %s\n", Error.what());
  }
  return Failure;
}

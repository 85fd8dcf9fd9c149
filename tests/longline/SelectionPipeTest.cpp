#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QString>
#include <thread>

#include "ui/longline/selection/SelectionPipe.h"

namespace Bincoder {
namespace {

// Both ends of a pipe, closed at the end.
struct TPipe {
  TPipe() {
    int Ends[2];
    EXPECT_EQ(pipe2(Ends, O_CLOEXEC), 0);
    Read = Ends[0];
    Write = Ends[1];
  }
  ~TPipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (Read >= 0) close(std::exchange(Read, -1));
  }
  void CloseWrite() {
    if (Write >= 0) close(std::exchange(Write, -1));
  }
  int Read = -1;
  int Write = -1;
};

std::string Bytes(std::size_t Size) {
  std::string Text(Size, '0');
  for (std::size_t Index = 0; Index < Size; Index += 7) Text[Index] = char('a' + Index % 26);
  return Text;
}

// Sizes around the first room of a read (1 MiB) and its doublings.
class ReadPipeTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReadPipeTest, ReadsAllThatComesInPieces) {
  const std::string Sent = Bytes(GetParam());
  TPipe Pipe;
  std::thread Writer([&] {
    // Small and uneven pieces, as a slow owner writes.
    for (std::size_t At = 0; At < Sent.size();) {
      const std::size_t Take = std::min<std::size_t>(Sent.size() - At, 65'521);
      ASSERT_EQ(write(Pipe.Write, Sent.data() + At, Take), ssize_t(Take));
      At += Take;
    }
    Pipe.CloseWrite();
  });
  const std::optional<std::string> Got = ReadPipe(Pipe.Read, 5000);
  Writer.join();
  ASSERT_TRUE(Got);
  EXPECT_EQ(Got->size(), Sent.size());
  EXPECT_TRUE(*Got == Sent);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadPipeTest,
                         ::testing::Values(0, 1, (1 << 20) - 1, 1 << 20, (1 << 20) + 1,
                                           (5 << 20) + 3));

TEST(ReadPipeTest, GivesUpOnAnOwnerThatStopsWriting) {
  TPipe Pipe;
  ASSERT_EQ(write(Pipe.Write, "01", 2), 2);
  EXPECT_FALSE(ReadPipe(Pipe.Read, 50));
}

// How a read ends where the owner stalls, before or after its first bytes, or this side stops it;
// what came of a text that did not end is never handed on.
struct TStallCase {
  const char* Name;
  std::string Sent;
  bool Stopped;
  TReadOutcome Outcome;
};

class ReadPipeStallTest : public ::testing::TestWithParam<TStallCase> {};

TEST_P(ReadPipeStallTest, EndsAsItStopped) {
  TPipe Pipe;
  const TStallCase& Case = GetParam();
  if (!Case.Sent.empty()) {
    ASSERT_EQ(write(Pipe.Write, Case.Sent.data(), Case.Sent.size()), ssize_t(Case.Sent.size()));
  }
  const int Stop = eventfd(Case.Stopped ? 1 : 0, EFD_CLOEXEC);
  const TSelectionRead Read = ReadPipe(Pipe.Read, TReadControl{Stop, 50});
  close(Stop);
  EXPECT_EQ(Read.Outcome, Case.Outcome);
  EXPECT_EQ(Read.Text.Size(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, ReadPipeStallTest,
    ::testing::Values(TStallCase{"NeverWrites", "", false, TReadOutcome::Nothing},
                      TStallCase{"StopsAfterItsFirstBytes", "01", false, TReadOutcome::Broken},
                      TStallCase{"StoppedFromThisSide", "", true, TReadOutcome::Cancelled}),
    [](const auto& Info) { return Info.param.Name; });

struct TTypeCase {
  const char* Name;
  std::vector<std::string> Types;
  // X's STRING is Latin-1 there; elsewhere it is no known text.
  bool X;
  std::string Chosen;
  std::string Format;
};

class TextTypeTest : public ::testing::TestWithParam<TTypeCase> {};

TEST_P(TextTypeTest, ChoosesUtf8ThenLatin1ThenHtmlThenMarkdown) {
  const TPickedType Picked = PickTextType(GetParam().Types, GetParam().X);
  EXPECT_EQ(Picked.Type, GetParam().Chosen);
  EXPECT_EQ(Picked.Format, GetParam().Format);
  EXPECT_EQ(Picked.Latin1, GetParam().Chosen == "STRING");
}

const std::string Utf8(Utf8Format);

INSTANTIATE_TEST_SUITE_P(
    Offers, TextTypeTest,
    ::testing::Values(
        TTypeCase{"MimeBeforeX",
                  {"UTF8_STRING", "text/plain;charset=utf-8"},
                  false,
                  "text/plain;charset=utf-8",
                  Utf8},
        TTypeCase{"XNameAlone", {"TEXT", "UTF8_STRING"}, true, "UTF8_STRING", Utf8},
        TTypeCase{"Utf8BeforeLatin1", {"STRING", "UTF8_STRING"}, true, "UTF8_STRING", Utf8},
        TTypeCase{"Latin1UnderX", {"text/html", "text/plain", "STRING"}, true, "STRING", Utf8},
        TTypeCase{"NoLatin1OnWayland", {"STRING", "text/html"}, false, "text/html", "text/html"},
        TTypeCase{"PlainOfNoCharsetAsUtf8", {"text/html", "text/plain"}, false, "text/plain", Utf8},
        TTypeCase{
            "HtmlBeforeMarkdown", {"text/markdown", "text/html"}, false, "text/html", "text/html"},
        TTypeCase{"Markdown", {"text/markdown"}, false, "text/markdown", "text/markdown"},
        TTypeCase{"OtherCharset", {"text/plain;charset=utf-16"}, true, "", ""},
        TTypeCase{"Picture", {"image/png"}, true, "", ""}, TTypeCase{"Nothing", {}, true, "", ""}),
    [](const auto& Info) { return Info.param.Name; });

std::string IrregularDigits(std::size_t Size) {
  std::string Digits;
  for (std::size_t Index = 0; Index < Size; ++Index) Digits += "01"[Index * Index % 7 < 3];
  return Digits;
}

TSharedRun RunOf(TTextBuffer Text) {
  const std::ptrdiff_t Size = BufferSize(Text);
  return {std::make_shared<const TTextBuffer>(std::move(Text)), 0, Size};
}

// Digits held as bits, from Offset of a string of them that is that much longer.
TSharedRun BitsRunOf(const std::string& Digits, std::ptrdiff_t Offset) {
  TSharedRun Run = RunOf(*PackDigits(Digits));
  Run.Offset = Offset;
  Run.Length -= Offset;
  return Run;
}

QString QtText(const std::vector<TSharedRun>& Runs) {
  QString Text;
  for (const TSharedRun& Run : Runs) {
    if (const auto* Bits = std::get_if<TDigitBits>(Run.Buffer.get())) {
      for (std::ptrdiff_t Index = 0; Index < Run.Length; ++Index) {
        Text += QChar(DigitAt(Bits->Span(), std::size_t(Run.Offset + Index)));
      }
    } else if (const auto* Narrow = std::get_if<std::string>(Run.Buffer.get())) {
      Text += QLatin1StringView(Narrow->data() + Run.Offset, qsizetype(Run.Length));
    } else {
      const auto& Wide = std::get<std::u16string>(*Run.Buffer);
      Text += QStringView(Wide.data() + Run.Offset, qsizetype(Run.Length));
    }
  }
  return Text;
}

struct TUtf8Case {
  const char* Name;
  std::vector<TSharedRun> Runs;
};

class Utf8PieceTest : public ::testing::TestWithParam<TUtf8Case> {};

TEST_P(Utf8PieceTest, GivesWhatQtConvertsInBoundedPieces) {
  const std::vector<TSharedRun>& Runs = GetParam().Runs;
  const QByteArray Expected = QtText(Runs).toUtf8();
  for (const std::ptrdiff_t PieceChars : {1, 2, 3, 1 << 20}) {
    std::string Got;
    EXPECT_TRUE(ForEachUtf8Piece(Runs, PieceChars, [&](std::string_view Piece) {
      EXPECT_FALSE(Piece.empty());
      // A character is at most 3 bytes, a pair 4, and a held high surrogate joins the next piece.
      EXPECT_LE(Piece.size(), std::size_t(3 * PieceChars + 4)) << PieceChars;
      Got += Piece;
      return true;
    }));
    EXPECT_EQ(QByteArray::fromStdString(Got), Expected) << PieceChars;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Utf8PieceTest,
    ::testing::Values(
        TUtf8Case{"Digits", {RunOf(std::string("0110101"))}},
        TUtf8Case{"Latin1", {RunOf(std::string("caf\xE9 \xFF\x80"))}},
        TUtf8Case{"WideWithPair", {RunOf(u"ж\U0001F600ы\U0001F601")}},
        // A pair whose halves lie in two runs, and runs of both widths after one another.
        TUtf8Case{"PairAcrossRuns",
                  {RunOf(u"a\xD83D"),
                   RunOf(u"\xDE00"
                         u"b"),
                   RunOf(std::string("\xE9z"))}},
        TUtf8Case{"LoneHighBeforeNarrow", {RunOf(u"x\xD83D"), RunOf(std::string("01"))}},
        TUtf8Case{"LoneHighAtTheEnd", {RunOf(std::string("01")), RunOf(u"\xD83D")}},
        TUtf8Case{"OffsetIntoABuffer",
                  {{std::make_shared<const TTextBuffer>(std::string("skip0110")), 4, 3}}},
        // Digits held one bit each, from the middle of a word over the next ones, then letters.
        TUtf8Case{"DigitsAsBits", {BitsRunOf(IrregularDigits(150), 5), RunOf(u"ж\xe9")}}),
    [](const auto& Info) { return Info.param.Name; });

TEST(Utf8PieceTest, StopsWhenThePieceIsRefused) {
  int Calls = 0;
  EXPECT_FALSE(ForEachUtf8Piece({RunOf(std::string(10, '0'))}, 3, [&](std::string_view) {
    ++Calls;
    return false;
  }));
  EXPECT_EQ(Calls, 1);
}

class WriteUtf8Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // A reader that goes away must end the write, not the test.
    signal(SIGPIPE, SIG_IGN);
    Stop = eventfd(0, EFD_CLOEXEC);
  }
  void TearDown() override {
    close(Stop);
    signal(SIGPIPE, SIG_DFL);
  }
  int Stop = -1;
};

TEST_F(WriteUtf8Test, WritesTheWholeTextToASlowReader) {
  // Larger than a widened pipe, in more than one piece, a wide run in the middle.
  const std::vector<TSharedRun> Runs = {RunOf(Bytes(3 << 20)), RunOf(u"жж\U0001F600"),
                                        RunOf(Bytes(1 << 20))};
  TPipe Pipe;
  std::optional<std::string> Got;
  std::thread Reader([&] { Got = ReadPipe(Pipe.Read, 5000); });
  EXPECT_TRUE(WriteUtf8(Runs, Pipe.Write, Stop));
  Pipe.CloseWrite();
  Reader.join();
  ASSERT_TRUE(Got);
  EXPECT_TRUE(QByteArray::fromStdString(*Got) == QtText(Runs).toUtf8());
}

TEST_F(WriteUtf8Test, EndsWhenTheReaderGoesAway) {
  TPipe Pipe;
  Pipe.CloseRead();
  EXPECT_FALSE(WriteUtf8({RunOf(Bytes(1 << 16))}, Pipe.Write, Stop));
}

TEST_F(WriteUtf8Test, EndsOnStopWhileTheReaderWaits) {
  TPipe Pipe;
  const std::uint64_t One = 1;
  ASSERT_EQ(write(Stop, &One, sizeof(One)), ssize_t(sizeof(One)));
  // More than any pipe holds, and no one reads.
  EXPECT_FALSE(WriteUtf8({RunOf(Bytes(4 << 20))}, Pipe.Write, Stop));
}

}  // namespace
}  // namespace Bincoder

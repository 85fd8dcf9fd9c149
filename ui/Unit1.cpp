#include "ui/Unit1.h"

#include <QApplication>
#include <QPushButton>
#include <QSemaphore>
#include <QTextEdit>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "codetable/CodeTable.h"
#include "coding/Cp1251.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"
#include "coding/LargeBuffer.h"
#include "coding/Machine.h"
#include "coding/Memory.h"
#include "ui/Box.h"
#include "ui/TextBox.h"
#include "ui/Toolkit.h"
#include "ui/Unit2.h"
#include "ui/longline/WaitCursor.h"
#include "ui_Unit1.h"

namespace Bincoder {

namespace {

constexpr QPoint DesignedPlace(619, 162);
constexpr QSize DesignedSize(610, 536);

// Qt's raster engine fills a tall gradient, a scroll bar's groove among them, on the threads of
// the global pool, which it starts on first use and ends after 30 s idle. Starting them costs more
// than 15 ms here, in the middle of the repaint after an action. So they start once the window is
// idle after it is built, and stay.
void KeepPaintThreads() {
  static bool Kept = false;
  if (Kept) return;
  Kept = true;
  QThreadPool& Pool = *QThreadPool::globalInstance();
  Pool.setExpiryTimeout(-1);
  QTimer::singleShot(0, [&Pool] {
    // Each waits for the others, so that every thread starts, but never for long.
    const int Count = Pool.maxThreadCount();
    auto Started = std::make_shared<QSemaphore>();
    for (int Index = 0; Index < Count; ++Index) {
      Pool.start([Started, Count] {
        Started->release();
        (void)Started->tryAcquire(Count, 1000);
        Started->release(Count);
      });
    }
  });
}

const TCodeTable& EmptyTable() {
  static const TCodeTable Empty({});
  return Empty;
}

// The first character of a digit string that is not a digit, and where it is.
struct TStop {
  std::size_t Position = 0;
  unsigned char Byte = 0;
};

// The "0"s of a run: counted at the memory's speed, on every core for a long string of bytes.
std::uint64_t ZerosOf(const TDigitRun& Run, const TMachine& Machine) {
  if (const auto* Bits = std::get_if<TBitSpan>(&Run)) return Bits->Size - OnesOf(*Bits);
  const std::string_view Chars = std::get<std::string_view>(Run);
  const std::size_t Pieces = PiecesFor(Machine, Chars.size(), Machine.ParallelDigits);
  std::vector<std::uint64_t> Counts(Pieces);
  RunPieces(Pieces, [&](std::size_t Index) {
    const std::string_view Piece =
        Chars.substr(Chars.size() / Pieces * Index,
                     Index + 1 == Pieces ? std::string_view::npos : Chars.size() / Pieces);
    Counts[Index] = std::uint64_t(std::count(Piece.begin(), Piece.end(), '0'));
  });
  std::uint64_t Zeros = 0;
  for (const std::uint64_t Count : Counts) Zeros += Count;
  return Zeros;
}

std::size_t SizeOf(const TDigitRun& Run) {
  if (const auto* Bits = std::get_if<TBitSpan>(&Run)) return Bits->Size;
  return std::get<std::string_view>(Run).size();
}

// The most letters that Runs decode to: every code ends in one "0" but the rarest, which is as
// many "1"s as the table has symbols less one. Where one letter a digit would refuse strings of
// "1"s a hundred times too soon.
std::uint64_t MostLetters(const TCodeTable& Table, const std::vector<TDigitRun>& Runs,
                          const TMachine& Machine) {
  std::uint64_t Digits = 0, Zeros = 0;
  for (const TDigitRun& Run : Runs) {
    Zeros += ZerosOf(Run, Machine);
    Digits += SizeOf(Run);
  }
  const std::int32_t Symbols = Table.SymbolCount();
  const std::uint64_t Rarest = Symbols >= 2 ? std::uint64_t(Symbols - 1) : 1;
  return Zeros + (Digits - Zeros) / Rarest;
}

// Checks and decodes one digit string, cut into Runs, appending its text to Decoded, which is of
// no use when a character that is not a digit stops it. Digits held as bits are never wrong.
std::optional<TStop> CheckAndDecodeRuns(const TCodeTable& Table, const std::vector<TDigitRun>& Runs,
                                        std::string& Decoded, const TMachine& Machine) {
  // In 8 bits and then in UTF-16. Linux would end the program, not refuse them, where they do
  // not fit; a wrong symbol is still told before that.
  if (!MemoryFits(MostLetters(Table, Runs, Machine) * (1 + sizeof(char16_t)))) {
    std::size_t At = 0;
    for (const TDigitRun& Run : Runs) {
      if (const auto* Chars = std::get_if<std::string_view>(&Run)) {
        if (const std::optional<std::size_t> Wrong = FindWrongDigit(*Chars)) {
          return TStop{At + *Wrong, static_cast<unsigned char>((*Chars)[*Wrong])};
        }
      }
      At += SizeOf(Run);
    }
    throw std::bad_alloc();
  }
  // Checked and decoded in one pass; the decoder carries a code from one run into the next.
  TDecoder Decoder(Table);
  std::size_t At = 0;
  for (const TDigitRun& Run : Runs) {
    if (const auto* Bits = std::get_if<TBitSpan>(&Run)) {
      Decoder.DecodeAppend(*Bits, Decoded, Machine);
    } else {
      const std::string_view Chars = std::get<std::string_view>(Run);
      const std::size_t Stop = Decoder.DecodeValid(Chars, Decoded, Machine);
      if (Stop < Chars.size()) return TStop{At + Stop, static_cast<unsigned char>(Chars[Stop])};
    }
    At += SizeOf(Run);
  }
  return std::nullopt;
}

}  // namespace

const QString TForm1::BlankTitle = QString(QChar(0x200B));

TForm1::TForm1(QWidget* Parent) : TForm1(ProgramCodeTable, Parent) {}

TForm1::TForm1(TTableSource TableSource, QWidget* Parent)
    : QWidget(Parent), Ui(std::make_unique<Ui::TForm1>()), TableSource(std::move(TableSource)) {
  PrepareWindows();
  Ui->setupUi(this);
  setWindowIcon(WindowIcon());
  // Scroll bars show only when the client area is smaller than the controls' extent.
  QWidget& ClientArea = *Ui->ClientArea;
  const QRect Controls = ClientArea.childrenRect();
  ClientArea.resize(Controls.right() + 1, Controls.bottom() + 1);
  QTextEdit& Edit1 = *Ui->Edit1;
  Edit1.setTabChangesFocus(true);
  // The selection shows only while the box has the focus.
  QPalette Palette = Edit1.palette();
  Palette.setBrush(QPalette::Inactive, QPalette::Highlight,
                   Palette.brush(QPalette::Inactive, QPalette::Base));
  Palette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                   Palette.brush(QPalette::Inactive, QPalette::Text));
  Edit1.setPalette(Palette);
  Box = new TBox(*Ui->Edit1);
  // The box's long-line view is among the controls to mirror.
  new TMirroredPlaces(ClientArea);

  connect(Ui->Encode, &QPushButton::clicked, this, &TForm1::EncodeClick);
  connect(Ui->Decode, &QPushButton::clicked, this, &TForm1::DecodeClick);
  connect(Ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

  new TDesignedPlace(*this, DesignedPlace, DesignedSize);
  // The first control in tab order takes the focus when the window first becomes active.
  Ui->Encode->setFocus();
  KeepPaintThreads();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
  setWindowTitle(BlankTitle);
  // The task list names the program even though the title bar is empty.
  setWindowIconText(ApplicationTitle());
  Guarded([this] {
    Table = &TableSource();
    if (Table->RankingIsEmpty()) ShowMessage(QStringLiteral("there is no item in our list"));
    Encoder = std::make_unique<TEncoder>(*Table);
  });
}

void TForm1::EncodeClick() {
  Guarded([this] {
    // Gone before any message box shows.
    const TWaitCursor Wait(true);
    std::string Bytes = Box->Cp1251Text();
    // The digits' length is known before they are written; Linux would end the program, not
    // refuse them, where they do not fit.
    const TMachine& Machine = ActionMachine();
    const std::vector<std::size_t> Plan = Coder().Plan(Bytes, Machine);
    // One bit a digit, as the long-line view holds them.
    RequireMemory(WordsFor(Plan.back()) * sizeof(std::uint64_t));
    TDigitBits Digits = Coder().EncodeBits(Bytes, Plan, Machine);
    Bytes = std::string();
    Box->Replace(std::move(Digits));
  });
}

void TForm1::DecodeClick() {
  Guarded([this] {
    TWrongSymbol Wrong;
    {
      const TWaitCursor Wait(true);
      // Every character in front of a wrong one is a digit, so reading a break as CR LF does
      // not move its position: the position found is the box's position to select. A digit
      // string in the long-line view is read where it is, without a copy.
      TTextChunk Held;
      std::optional<std::vector<TDigitRun>> Runs = Box->DigitRuns();
      if (!Runs) {
        Held = Box->Text();
        if (const auto* Narrow = std::get_if<std::string>(&Held)) {
          Runs = std::vector<TDigitRun>{std::string_view(*Narrow)};
        }
      }
      if (Runs) {
        std::string Decoded8;
        const std::optional<TStop> Stop =
            CheckAndDecodeRuns(CodeTable(), *Runs, Decoded8, ActionMachine());
        if (!Stop) {
          Runs.reset();
          Held = TTextChunk();
          std::u16string Decoded = Utf16FromCp1251(Decoded8);
          Decoded8 = std::string();
          Box->Replace(std::move(Decoded));
          return;
        }
        Wrong = {static_cast<int>(Stop->Position), 1, WrongSymbolValue(Stop->Byte)};
      } else {
        // A text that is not all ASCII always holds a wrong symbol.
        const std::u16string& Wide = std::get<std::u16string>(Held);
        const std::size_t Position = FindWrongDigit(std::u16string_view(Wide)).value_or(0);
        Wrong = WrongSymbolAt(Wide, static_cast<int>(Position));
      }
    }
    ShowMessage(QStringLiteral("There is some wrong symbol in your code") +
                QString::number(Wrong.Value));
    Box->Select(Wrong.Position, Wrong.Length);
  });
}

void TForm1::Button1Click() {
  if (Form2 == nullptr) return;
  // A window manager may minimise even a tool window; show() alone leaves it so.
  Form2->setWindowState(Form2->windowState() & ~Qt::WindowMinimized);
  Form2->showNormal();
  Form2->raise();
  Form2->activateWindow();
}

const TMachine& TForm1::ActionMachine() {
  static const TMachine Machine = [] {
    TMachine Chosen;
    // Encoding writes some forty digits a byte, and one core writes them as fast as the memory
    // takes them until the text is some megabytes.
    Chosen.ParallelText = std::size_t(4) << 20;
    // Below a large room the split saves less than waking the other cores costs.
    Chosen.ParallelDigits = LargeBuffer;
    return Chosen;
  }();
  return Machine;
}

const TCodeTable& TForm1::CodeTable() {
  if (Table == nullptr) Table = &EmptyTable();
  return *Table;
}

const TEncoder& TForm1::Coder() {
  if (Encoder == nullptr) Encoder = std::make_unique<TEncoder>(CodeTable());
  return *Encoder;
}

void TForm1::Guarded(const std::function<void()>& Action) {
  try {
    Action();
  } catch (...) {
    ShowCurrentError();
  }
}

}  // namespace Bincoder

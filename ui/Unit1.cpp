#include "ui/Unit1.h"

#include <QApplication>
#include <QPushButton>
#include <QTextEdit>
#include <new>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "codetable/CodeTable.h"
#include "coding/Cp1251.h"
#include "coding/Decoder.h"
#include "coding/Encoder.h"
#include "coding/Memory.h"
#include "ui/Box.h"
#include "ui/TextBox.h"
#include "ui/Toolkit.h"
#include "ui/Unit2.h"
#include "ui_Unit1.h"

namespace Bincoder {

namespace {

constexpr QPoint DesignedPlace(619, 162);
constexpr QSize DesignedSize(610, 536);

// The wait cursor while an action runs; gone before any message box shows.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

const TCodeTable& EmptyTable() {
  static const TCodeTable Empty({});
  return Empty;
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

  connect(Ui->Encode, &QPushButton::clicked, this, &TForm1::EncodeClick);
  connect(Ui->Decode, &QPushButton::clicked, this, &TForm1::DecodeClick);
  connect(Ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

  new TDesignedPlace(*this, DesignedPlace, DesignedSize);
  // The first control in tab order takes the focus when the window first becomes active.
  Ui->Encode->setFocus();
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
    const TWaitCursor Wait;
    std::string Bytes;
    {
      TTextChunk Text = Box->Text();
      // A digit string, as any ASCII text, is its own Windows-1251 bytes.
      if (auto* Ascii = std::get_if<std::string>(&Text)) {
        Bytes = std::move(*Ascii);
      } else {
        Bytes = Cp1251FromUtf16(std::get<std::u16string>(Text));
      }
    }
    // The digits' length is known before they are written; Linux would end the program, not
    // refuse them, where they do not fit.
    RequireMemory(Coder().EncodedLength(Bytes));
    std::string Digits;
    Coder().EncodeAppend(Bytes, Digits);
    Bytes = std::string();
    Box->Replace(std::move(Digits));
  });
}

void TForm1::DecodeClick() {
  Guarded([this] {
    TWrongSymbol Wrong;
    {
      const TWaitCursor Wait;
      // Every character in front of a wrong one is a digit, so reading a break as CR LF does
      // not move its position: the position found is the box's position to select.
      TTextChunk Text = Box->Text();
      if (auto* Digits = std::get_if<std::string>(&Text)) {
        // At most one letter a digit, in 8 bits and then in UTF-16.
        RequireMemory(Digits->size() * (1 + sizeof(char16_t)));
        // Checked and decoded in one pass, on every core when the string is long.
        std::string Decoded8;
        const std::optional<std::size_t> Position = CheckAndDecode(CodeTable(), *Digits, Decoded8);
        if (!Position) {
          Text = std::string();
          std::u16string Decoded = Utf16FromCp1251(Decoded8);
          Decoded8 = std::string();
          Box->Replace(std::move(Decoded));
          return;
        }
        Wrong = {static_cast<int>(*Position), 1,
                 WrongSymbolValue(static_cast<unsigned char>((*Digits)[*Position]))};
      } else {
        // A text that is not all ASCII always holds a wrong symbol.
        const std::u16string& Wide = std::get<std::u16string>(Text);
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

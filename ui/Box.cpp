#include "ui/Box.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFont>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "coding/Cp1251.h"
#include "coding/Decoder.h"
#include "coding/LargeBuffer.h"
#include "coding/Machine.h"
#include "coding/Memory.h"
#include "ui/TextBox.h"
#include "ui/longline/Characters.h"
#include "ui/longline/WaitCursor.h"
#include "ui/longline/selection/OfferedData.h"
#include "ui/longline/selection/PasteReader.h"
#include "ui/longline/view/KeyMap.h"

namespace Bincoder {

namespace {

// Raises a flag of the box (moving its views, typing) for as long as it lives, an exception's way
// out included.
class TRaised {
 public:
  explicit TRaised(bool& Flag) : Flag(Flag), Was(Flag) { Flag = true; }
  ~TRaised() { Flag = Was; }
  TRaised(const TRaised&) = delete;
  TRaised& operator=(const TRaised&) = delete;

 private:
  bool& Flag;
  bool Was;
};

// A long text's Windows-1251 bytes are made on every core from this many characters on.
constexpr std::size_t ParallelText = std::size_t(4) << 20;

template <class TChar>
std::basic_string_view<TChar> ViewOf(const std::basic_string<TChar>& Text) {
  return Text;
}

// The length of the longest line of Text; a digit string is one line, known by the digit check
// without looking for breaks.
std::ptrdiff_t LongestLine(const TTextChunk& Text) {
  const auto* Narrow = std::get_if<std::string>(&Text);
  if (Narrow != nullptr && !FindWrongDigit(*Narrow)) return std::ptrdiff_t(Narrow->size());
  return std::visit([](const auto& Chars) { return LinesOf(ViewOf(Chars)).Longest; }, Text);
}

// Piece between Before and After, in the width of Piece; Before and After fit in it.
template <class TChar>
std::basic_string<TChar> Spliced(std::u16string_view Before, const std::basic_string<TChar>& Piece,
                                 std::u16string_view After) {
  std::basic_string<TChar> Text;
  ReserveLarge(Text, Before.size() + Piece.size() + After.size());
  const auto Put = [&Text](std::u16string_view Part) {
    const std::size_t At = Text.size();
    Text.resize(At + Part.size());
    std::transform(Part.begin(), Part.end(), Text.begin() + std::ptrdiff_t(At),
                   [](char16_t Char) { return TChar(Char); });
  };
  Put(Before);
  Text.append(Piece);
  Put(After);
  return Text;
}

bool HasLongBlock(QTextBlock Block, int Until) {
  for (; Block.isValid() && Block.position() <= Until; Block = Block.next()) {
    if (Block.length() - 1 > TBox::LongLine) return true;
  }
  return false;
}

}  // namespace

TRichBox::TRichBox(QWidget* Parent) : QTextEdit(Parent) {}

bool TRichBox::canInsertFromMimeData(const QMimeData* Source) const {
  // Asked for the context menu's Paste: another program's clipboard is not asked what it holds,
  // as an owner that hangs would hang the menu.
  if (Source == QGuiApplication::clipboard()->mimeData() &&
      TPasteReader::Reads(QClipboard::Clipboard)) {
    return true;
  }
  // A drop takes what a paste takes: Qt's own check refuses UTF-8 text without plain
  // text/plain, and Markdown, which its paste takes.
  return CarriesText(Source) &&
         (QTextEdit::canInsertFromMimeData(Source) || !TextOf(*Source).isEmpty());
}

void TRichBox::insertFromMimeData(const QMimeData* Source) {
  const TOfferedData Offered(Source);
  // Nothing is pasted, the text and its history stay. Qt's own reads past an empty list of
  // formats, which comes where no one owns the selection, and under X where the owner refuses
  // or does not answer.
  if (!CarriesText(&Offered)) {
    if (Owner != nullptr) Owner->Seal();
    return;
  }
  if (Owner != nullptr && Offered.hasText()) {
    const QString Text = Offered.text();
    // Laying such a line out as rich text takes seconds, so it never gets here.
    if (JoinedLine(LinesOf(Utf16View(Text))) > TBox::LongLine) {
      const TWaitCursor Wait(Text.size() >= TLongLineView::BigPaste);
      Owner->LongPaste(Text.toStdU16String());
      return;
    }
  }
  QTextEdit::insertFromMimeData(&Offered);
  // A paste is a step of its own: typing after it does not join it.
  if (Owner != nullptr) Owner->Seal();
}

std::ptrdiff_t TRichBox::JoinedLine(const TLines& Lines) const {
  const QTextCursor Cursor = textCursor();
  const QTextBlock First = document()->findBlock(Cursor.selectionStart());
  const QTextBlock Last = document()->findBlock(Cursor.selectionEnd());
  const std::ptrdiff_t Before = Cursor.selectionStart() - First.position();
  const std::ptrdiff_t After = Last.position() + Last.length() - 1 - Cursor.selectionEnd();
  return Lines.Broken ? std::max({Before + Lines.First, Lines.Longest, Lines.Last + After})
                      : Before + Lines.First + After;
}

void TRichBox::PasteRead(TSelectionRead& Read) {
  TPastedText& Pasted = Read.Text;
  // Small texts, and other formats than UTF-8, as Qt's box takes them.
  if (Owner == nullptr || Read.Format != Utf8Format ||
      Pasted.Size() <= std::size_t(TBox::LongLine)) {
    insertFromMimeData(MimeDataOf(Read).get());
    return;
  }
  const TWaitCursor Wait(std::ptrdiff_t(Pasted.Size()) >= TLongLineView::BigPaste);
  const std::string& Others = Pasted.Others();
  const bool Ascii = std::all_of(Others.begin(), Others.end(),
                                 [](char Byte) { return static_cast<unsigned char>(Byte) < 0x80; });
  // Digits as many lead the text's first line: it goes to the long-line view however it goes on.
  // So does ASCII whose lines are too long, without a UTF-16 copy of it.
  if (Pasted.DigitCount() > std::size_t(TBox::LongLine) || Ascii) {
    TPartedText Parts = Pasted.TakeParts();
    const TLines Lines =
        std::visit([](const auto& Chars) { return LinesOf(ViewOf(Chars)); }, Parts.Rest);
    if (!Parts.Digits.empty() || JoinedLine(Lines) > TBox::LongLine) {
      Owner->LongPaste(std::move(Parts));
      return;
    }
    QMimeData Data;
    Data.setText(ToQString(Parts.Rest));
    insertFromMimeData(&Data);
    return;
  }
  // Other text is decoded once, on every core, into the room the long-line view keeps: a QString
  // of it and copies of that cost more than the transfer itself. Room for it and for a QString
  // copy where its lines are short enough for Qt's box.
  RequireMemory(std::uint64_t(Pasted.Size()) * 2 * sizeof(char16_t));
  // A few digits may lead it: decoded with the rest, a byte order mark after them is a character.
  std::u16string Text =
      Pasted.DigitCount() == 0 ? Utf16OfUtf8(Pasted.Others()) : Utf16OfUtf8(Pasted.Bytes());
  Pasted = TPastedText();
  if (JoinedLine(LinesOf(std::u16string_view(Text))) > TBox::LongLine) {
    Owner->LongPaste(std::move(Text));
    return;
  }
  // As Qt's box takes it, line and paragraph separators and all.
  QMimeData Data;
  Data.setText(QString::fromStdU16String(Text));
  Text = std::u16string();
  insertFromMimeData(&Data);
}

void TRichBox::PasteFrom(QClipboard::Mode Mode) {
  // A paste is a step of its own even when it brings nothing: typing before and after it join
  // nothing across it.
  if (Owner != nullptr) Owner->Seal();
  const bool Read =
      TPasteReader::Start(*this, Mode, [this](TSelectionRead& Read) { PasteRead(Read); });
  if (Read) return;
  if (const QMimeData* Data = QGuiApplication::clipboard()->mimeData(Mode)) {
    insertFromMimeData(Data);
  }
}

void TRichBox::keyPressEvent(QKeyEvent* Event) {
  if (Owner != nullptr && Event->matches(QKeySequence::Undo)) {
    Owner->Undo();
  } else if (Owner != nullptr && Event->matches(QKeySequence::Redo)) {
    Owner->Redo();
  } else if (!isReadOnly() && Event->matches(QKeySequence::Paste)) {
    // As Qt's box takes the key: Ctrl+Shift+Insert pastes the primary selection.
    const bool Primary = QGuiApplication::clipboard()->supportsSelection() &&
                         Event->key() == Qt::Key_Insert &&
                         Event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    PasteFrom(Primary ? QClipboard::Selection : QClipboard::Clipboard);
  } else {
    // The box hears which edits are typing: typing that makes a line too long goes on as one
    // step in the long-line view.
    std::optional<TRaised> Typing;
    if (Owner != nullptr && !CommandOf(*Event) && TypesText(*Event)) Typing.emplace(Owner->Typing);
    QTextEdit::keyPressEvent(Event);
    return;
  }
  Event->accept();
}

void TRichBox::mouseReleaseEvent(QMouseEvent* Event) {
  // A middle click pastes the primary selection where it is, as in Qt's box.
  if (Event->button() != Qt::MiddleButton || isReadOnly() ||
      !QGuiApplication::clipboard()->supportsSelection()) {
    QTextEdit::mouseReleaseEvent(Event);
    return;
  }
  setTextCursor(cursorForPosition(Event->position().toPoint()));
  PasteFrom(QClipboard::Selection);
  Event->accept();
}

void TRichBox::inputMethodEvent(QInputMethodEvent* Event) {
  // An input method's commit is typing too, which typing after it joins across a switch of
  // views as the rich box's document joins it.
  std::optional<TRaised> Typing;
  if (Owner != nullptr && !Event->commitString().isEmpty()) Typing.emplace(Owner->Typing);
  QTextEdit::inputMethodEvent(Event);
}

void TRichBox::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu* Menu = createStandardContextMenu(Event->pos());
  if (Owner != nullptr) {
    for (QAction* Action : Menu->actions()) {
      const bool IsUndo = Action->objectName() == QLatin1String("edit-undo");
      const bool IsRedo = Action->objectName() == QLatin1String("edit-redo");
      if (!IsUndo && !IsRedo) continue;
      // The document's own stacks know only the steps of the rich segments.
      disconnect(Action, &QAction::triggered, nullptr, nullptr);
      connect(Action, &QAction::triggered, Owner, IsUndo ? &TBox::Undo : &TBox::Redo);
      Action->setEnabled(IsUndo ? Owner->CanUndo() : Owner->CanRedo());
    }
  }
  for (QAction* Action : Menu->actions()) {
    if (Action->objectName() != QLatin1String("edit-paste")) continue;
    disconnect(Action, &QAction::triggered, nullptr, nullptr);
    connect(Action, &QAction::triggered, this, [this] { PasteFrom(QClipboard::Clipboard); });
  }
  Menu->exec(Event->globalPos());
  delete Menu;
}

TLongBox::TLongBox(TBox& Owner, QWidget* Parent) : TLongLineView(Parent), Owner(Owner) {}

bool TLongBox::Undo() {
  const bool Could = Owner.CanUndo();
  Owner.Undo();
  return Could;
}

bool TLongBox::Redo() {
  const bool Could = Owner.CanRedo();
  Owner.Redo();
  return Could;
}

bool TLongBox::CanUndo() const {
  return Owner.CanUndo();
}

bool TLongBox::CanRedo() const {
  return Owner.CanRedo();
}

TBox::TBox(TRichBox& Rich) : QObject(&Rich), RichBox(Rich) {
  RichBox.Owner = this;
  // Kerning would make a digit string's width depend on its digits' order: without it, the rows
  // of a long one follow by arithmetic in the long-line view, and are the same in both.
  QFont Font = RichBox.font();
  Font.setKerning(false);
  RichBox.setFont(Font);
  LongView = new TLongBox(*this, RichBox.parentWidget());
  LongView->setObjectName(RichBox.objectName() + QStringLiteral("Long"));
  LongView->hide();
  QWidget::setTabOrder(&RichBox, LongView);

  connect(RichBox.document(), &QTextDocument::contentsChange, this, &TBox::RichChanged);
  connect(RichBox.document(), &QTextDocument::undoCommandAdded, this, [this] {
    if (!Moving) DropAbove();
  });
  connect(LongView, &TLongLineView::TextChanged, this, &TBox::LongChanged);
  connect(LongView, &TLongLineView::Edited, this, [this] {
    if (!Moving) DropAbove();
  });
}

// The box dies with the rich box, while that is being destroyed: it touches neither view.
TBox::~TBox() = default;

bool TBox::IsLong() const {
  return Segments[Current].Long;
}

QWidget& TBox::Shown() {
  if (IsLong()) return *LongView;
  return RichBox;
}

TTextChunk TBox::Text() const {
  if (IsLong()) {
    const TDocument& Document = LongView->Document();
    if (std::optional<std::string> Ascii = Document.AsciiTextCrLf()) return std::move(*Ascii);
    return Document.Utf16TextCrLf();
  }
  const QString Text = BoxText(*RichBox.document());
  const std::u16string_view Chars = Utf16View(Text);
  if (std::all_of(Chars.begin(), Chars.end(), [](char16_t Char) { return Char < 0x80; })) {
    return *Narrowed(Chars);
  }
  std::u16string Wide;
  ReserveLarge(Wide, Chars.size());
  Wide.assign(Chars);
  return Wide;
}

std::string TBox::Cp1251Text() const {
  if (!IsLong()) {
    TTextChunk Chunk = Text();
    // A digit string, as any ASCII text, is its own Windows-1251 bytes.
    if (auto* Ascii = std::get_if<std::string>(&Chunk)) return std::move(*Ascii);
    return Cp1251FromUtf16(std::get<std::u16string>(Chunk));
  }
  const TTextStore& Store = LongView->Document().Store();
  const auto Breaks = std::size_t(Store.Counts()['\n']);
  // Shares of a long text are converted on every core, each into its place, and joined after.
  const std::ptrdiff_t Size = Store.Size();
  const std::size_t Pieces = PiecesFor(TMachine(), std::size_t(Size), ParallelText);
  std::vector<std::vector<TSharedRun>> Shares(Pieces);
  for (std::size_t Index = 0; Index < Pieces; ++Index) {
    const std::ptrdiff_t From = Size * std::ptrdiff_t(Index) / std::ptrdiff_t(Pieces);
    Shares[Index] =
        Store.Share(From, Size * std::ptrdiff_t(Index + 1) / std::ptrdiff_t(Pieces) - From);
  }
  std::string Bytes;
  ReserveLarge(Bytes, std::size_t(Size) + Breaks);
  Bytes.resize(std::size_t(Size));
  std::vector<std::size_t> Ends(Pieces);
  RunPieces(Pieces, [&](std::size_t Index) {
    char* const Start =
        Bytes.data() + std::size_t(Size * std::ptrdiff_t(Index) / std::ptrdiff_t(Pieces));
    char* Out = Start;
    std::u16string Wide;
    for (const TSharedRun& Run : Shares[Index]) {
      ForEachRunOf(*Run.Buffer, Run.Offset, Run.Length, [&](auto Chars) {
        if constexpr (std::is_same_v<decltype(Chars), std::string_view>) {
          // Latin-1 is its own UTF-16, a block at a time.
          constexpr std::size_t Step = 4096;
          for (std::size_t At = 0; At < Chars.size(); At += Step) {
            const std::string_view Part = Chars.substr(At, Step);
            Wide.resize(Part.size());
            std::transform(Part.begin(), Part.end(), Wide.begin(),
                           [](char Byte) { return char16_t(static_cast<unsigned char>(Byte)); });
            Out = Cp1251FromUtf16To(Wide, Out);
          }
        } else {
          // The code page has no surrogate, so a pair cut between runs loses nothing.
          Out = Cp1251FromUtf16To(Chars, Out);
        }
      });
    }
    Ends[Index] = std::size_t(Out - Bytes.data());
  });
  // Characters that the code page lacks leave gaps behind each share.
  std::size_t Joined = Ends[0];
  for (std::size_t Index = 1; Index < Pieces; ++Index) {
    const std::size_t Start = std::size_t(Size * std::ptrdiff_t(Index) / std::ptrdiff_t(Pieces));
    std::memmove(Bytes.data() + Joined, Bytes.data() + Start, Ends[Index] - Start);
    Joined += Ends[Index] - Start;
  }
  Bytes.resize(Joined);
  if (Breaks == 0) return Bytes;
  // Each break as CR LF, written from the back in place.
  std::size_t From = Bytes.size();
  Bytes.resize(From + Breaks);
  for (std::size_t To = Bytes.size(); From > 0;) {
    const char Byte = Bytes[--From];
    Bytes[--To] = Byte;
    if (Byte == '\n') Bytes[--To] = '\r';
  }
  return Bytes;
}

std::optional<std::vector<TDigitRun>> TBox::DigitRuns() const {
  if (!IsLong()) return std::nullopt;
  const TTextStore& Store = LongView->Document().Store();
  if (Store.Counts()['\n'] != 0) return std::nullopt;
  return Store.DigitRuns();
}

void TBox::Replace(TTextChunk Text) {
  const bool NeedsLong = LongestLine(Text) > LongLine;
  if (IsLong()) {
    const bool Same = std::visit(
        [this](const auto& Chars) { return LongView->Document().Equals(ViewOf(Chars)); }, Text);
    if (Same) return;
    if (NeedsLong) {
      std::visit([this](auto& Chars) { LongView->ReplaceAll(std::move(Chars)); }, Text);
    } else {
      const QString Rich = ToQString(Text);
      const std::ptrdiff_t End = LongView->Length();
      Open(false, false, [&] { ReplaceRich(Rich); });
      Segments[Current].CaretBack = End;
    }
  } else if (NeedsLong) {
    TDocument New;
    New.SetText(std::visit([](auto& Chars) { return PlainChunk(std::move(Chars)); }, Text));
    OpenLong(std::move(New));
  } else {
    ReplaceRich(ToQString(Text));
  }
}

void TBox::Replace(TDigitBits Digits) {
  if (std::ptrdiff_t(Digits.Size()) <= LongLine) {
    Replace(TTextChunk(ExpandDigits(Digits.Span())));
    return;
  }
  if (IsLong()) {
    if (!LongView->Document().Equals(Digits.Span())) LongView->ReplaceAll(std::move(Digits));
    return;
  }
  TDocument New;
  New.SetText(std::move(Digits));
  OpenLong(std::move(New));
}

void TBox::OpenLong(TDocument New) {
  const std::ptrdiff_t End = RichBox.document()->characterCount() - 1;
  Open(true, false, [&] { LongView->SetDocument(std::move(New)); });
  Segments[Current].CaretBack = End;
}

void TBox::Select(std::ptrdiff_t Start, std::ptrdiff_t Length) {
  if (IsLong()) {
    LongView->SetSelection(Start, Length);
    return;
  }
  SelectInBox(RichBox, int(Start), int(Length));
  Seal();
}

std::pair<std::ptrdiff_t, std::ptrdiff_t> TBox::Selection() const {
  if (IsLong()) return {LongView->SelectionStart(), LongView->SelectionLength()};
  const QTextCursor Cursor = RichBox.textCursor();
  return {Cursor.selectionStart(), Cursor.selectionEnd() - Cursor.selectionStart()};
}

bool TBox::RichAtBase() const {
  return RichBox.document()->availableUndoSteps() <= Segments[Current].Base;
}

bool TBox::RichAtExit() const {
  return RichBox.document()->availableUndoSteps() >= Segments[Current].Exit;
}

bool TBox::CanUndo() const {
  if (Current > 0) return true;
  return IsLong() ? LongView->Document().CanUndo() : !RichAtBase();
}

bool TBox::CanRedo() const {
  if (Current + 1 < Segments.size()) return true;
  return IsLong() ? LongView->Document().CanRedo() : RichBox.document()->isRedoAvailable();
}

void TBox::Undo() {
  if (IsLong()) {
    // Typing that went on after it switched views is taken back with the switch.
    const bool Joined = LongView->Document().UndoJoinsBefore();
    if (!LongView->TLongLineView::Undo() || Joined) Back();
  } else if (Current > 0 && RichAtBase()) {
    Back();
  } else {
    RichBox.undo();
    Seal();
  }
}

void TBox::Redo() {
  if (IsLong()) {
    if (!LongView->TLongLineView::Redo()) Forward();
  } else if (Current + 1 < Segments.size() && RichAtExit()) {
    Forward();
  } else {
    RichBox.redo();
    Seal();
  }
}

void TBox::Seal() {
  // The document joins typing to the step before only while it counts as modified.
  RichBox.document()->setModified(false);
}

void TBox::ReplaceRich(const QString& Text) {
  ReplaceBoxText(RichBox, Text);
  Seal();
}

void TBox::Show(bool Long) {
  QWidget& From = Long ? static_cast<QWidget&>(RichBox) : *LongView;
  QWidget& To = Long ? static_cast<QWidget&>(*LongView) : RichBox;
  if (Long) {
    // The view takes the box's place and looks, so that the switch does not show.
    LongView->setGeometry(RichBox.geometry());
    LongView->setFont(RichBox.font());
    LongView->setPalette(RichBox.palette());
    LongView->setFrameStyle(RichBox.frameStyle());
    LongView->setVerticalScrollBarPolicy(RichBox.verticalScrollBarPolicy());
  } else {
    RichBox.setGeometry(LongView->geometry());
  }
  const bool HadFocus = From.hasFocus();
  if (!From.isHidden()) To.show();
  if (HadFocus) To.setFocus();
  From.hide();
}

void TBox::DropAbove() {
  if (Current + 1 >= Segments.size()) return;
  Segments.resize(Current + 1);
  // Redo in the document now leads only into dropped segments.
  if (IsLong()) RichBox.document()->clearUndoRedoStacks(QTextDocument::RedoStack);
}

void TBox::Leave() {
  TSegment& Segment = Segments[Current];
  if (!Segment.Long) return;
  Segment.TopPos = LongView->FirstVisiblePosition();
  Segment.Stash = LongView->TakeDocument();
}

void TBox::Enter(std::size_t Index) {
  Current = Index;
  TSegment& Segment = Segments[Current];
  if (!Segment.Long) return;
  LongView->SetDocument(std::move(*Segment.Stash), Segment.TopPos);
  Segment.Stash.reset();
}

void TBox::Open(bool Long, bool ByEdit, const std::function<void()>& Fill) {
  // Room for the new segment first: past this point nothing that can run out of memory comes
  // before the old segment is left.
  Segments.reserve(std::max(Segments.size(), Current + 2));
  const TRaised Guard(Moving);
  DropAbove();
  QTextDocument& Document = *RichBox.document();
  if (!IsLong()) {
    Document.clearUndoRedoStacks(QTextDocument::RedoStack);
    Segments[Current].Exit = Document.availableUndoSteps();
  }
  Leave();
  Segments.push_back(TSegment{Long, ByEdit, 0, 0, std::nullopt, 0, std::nullopt});
  Current = Segments.size() - 1;
  Fill();
  if (!Long) Segments[Current].Base = Document.availableUndoSteps();
  Show(Long);
  Seal();
}

void TBox::Back() {
  if (Current == 0) return;
  const TRaised Guard(Moving);
  const bool ByEdit = Segments[Current].ByEdit;
  const std::optional<std::ptrdiff_t> CaretBack = Segments[Current].CaretBack;
  Leave();
  Enter(Current - 1);
  const TSegment& Segment = Segments[Current];
  if (Segment.Long) {
    if (ByEdit) {
      try {
        LongView->TLongLineView::Undo();
      } catch (...) {
        // The undo changed nothing: the segment that was shown stays so.
        Leave();
        Enter(Current + 1);
        throw;
      }
    }
  } else {
    QTextDocument& Document = *RichBox.document();
    while (Document.availableUndoSteps() > Segment.Exit && Document.isUndoAvailable()) {
      RichBox.undo();
    }
    if (ByEdit) RichBox.undo();
  }
  if (CaretBack && Segment.Long) {
    LongView->SetSelection(*CaretBack, 0);
  } else if (CaretBack) {
    QTextCursor Cursor = RichBox.textCursor();
    Cursor.setPosition(
        int(std::min<std::ptrdiff_t>(*CaretBack, RichBox.document()->characterCount() - 1)));
    RichBox.setTextCursor(Cursor);
  }
  Show(Segment.Long);
  Seal();
}

void TBox::Forward() {
  if (Current + 1 >= Segments.size()) return;
  const TRaised Guard(Moving);
  Leave();
  Enter(Current + 1);
  const TSegment& Segment = Segments[Current];
  if (!Segment.Long) {
    QTextDocument& Document = *RichBox.document();
    while (Document.availableUndoSteps() < Segment.Base && Document.isRedoAvailable()) {
      RichBox.redo();
    }
  } else if (LongView->Document().RedoJoinsBefore()) {
    LongView->TLongLineView::Redo();
  }
  Show(Segment.Long);
  Seal();
}

void TBox::RichChanged(int From, int, int Added) {
  if (Moving || IsLong() || RichCheckQueued) return;
  const QTextDocument& Document = *RichBox.document();
  if (!HasLongBlock(Document.findBlock(From), From + Added)) return;
  // Not inside the document's own change: switch once the edit is over.
  RichCheckQueued = true;
  SwitchByTyping = Typing;
  QTimer::singleShot(0, this, &TBox::CheckRich);
}

void TBox::CheckRich() {
  RichCheckQueued = false;
  if (Moving || IsLong()) return;
  if (Current + 1 < Segments.size() && Segments[Current + 1].ByEdit) {
    Forward();
    return;
  }
  const QTextDocument& Document = *RichBox.document();
  if (!HasLongBlock(Document.begin(), Document.characterCount())) return;
  const std::ptrdiff_t Caret = RichBox.textCursor().position();
  TDocument New;
  New.SetText(PlainChunk(PlainBoxText(Document).toStdU16String()));
  Open(true, true, [&] {
    LongView->SetDocument(std::move(New));
    LongView->SetSelection(Caret, 0);
    // Typing goes on across the switch as one step, as in the rich box alone.
    if (SwitchByTyping) LongView->ContinueTyping();
  });
}

void TBox::LongChanged() {
  if (Moving || !IsLong() || LongCheckQueued || LongView->Length() >= ShortText) return;
  LongCheckQueued = true;
  QTimer::singleShot(0, this, &TBox::CheckLong);
}

void TBox::CheckLong() {
  LongCheckQueued = false;
  if (Moving || !IsLong() || LongView->Length() >= ShortText) return;
  if (Current + 1 < Segments.size() && Segments[Current + 1].ByEdit) {
    Forward();
    return;
  }
  const QString Text = QString::fromStdU16String(LongView->Utf16TextCrLf());
  const std::ptrdiff_t Caret = LongView->CaretPosition();
  Open(false, true, [&] {
    ReplaceRich(Text);
    QTextCursor Cursor = RichBox.textCursor();
    Cursor.setPosition(int(Caret));
    RichBox.setTextCursor(Cursor);
  });
}

void TBox::LongPaste(std::u16string Pasted) {
  const QString Raw = PlainBoxText(*RichBox.document());
  // The joined text, in UTF-16 where it does not fit in 8 bits.
  RequireMemory((std::uint64_t(Raw.size()) + std::uint64_t(Pasted.size())) * sizeof(char16_t));
  const QTextCursor Cursor = RichBox.textCursor();
  const std::u16string_view Chars = Utf16View(Raw);
  const std::u16string_view Before = Chars.substr(0, std::size_t(Cursor.selectionStart()));
  const std::u16string_view After = Chars.substr(std::size_t(Cursor.selectionEnd()));
  // A paste that fits in 8 bits, as digits do, is joined to the text in 8 bits, without a
  // UTF-16 copy of it.
  std::optional<std::string> Narrow;
  if (FitsLatin1(Before) && FitsLatin1(After)) Narrow = Narrowed(Pasted);
  std::ptrdiff_t Caret = 0;
  TTextChunk Text;
  if (Narrow) {
    NormaliseBreaks(*Narrow);
    Caret = std::ptrdiff_t(Before.size() + Narrow->size());
    Text = Spliced(Before, *Narrow, After);
  } else {
    NormaliseBreaks(Pasted);
    Caret = std::ptrdiff_t(Before.size() + Pasted.size());
    // Into an empty box, or over all of its text, the paste is the whole text: no copy of it.
    Text = NarrowIfPossible(Before.empty() && After.empty() ? std::move(Pasted)
                                                            : Spliced(Before, Pasted, After));
  }
  Narrow.reset();
  TDocument New;
  New.SetText(std::move(Text));
  OpenPasted(std::move(New), Caret, Cursor.selectionEnd());
}

void TBox::OpenPasted(TDocument New, std::ptrdiff_t Caret, std::ptrdiff_t Replaced) {
  Open(true, false, [&] {
    LongView->SetDocument(std::move(New));
    LongView->SetSelection(Caret, 0);
  });
  Segments[Current].CaretBack = Replaced;
}

void TBox::LongPaste(TPartedText Pasted) {
  const QString Raw = PlainBoxText(*RichBox.document());
  // The text around the paste, copied beside it; the paste's own memory is taken as it is.
  RequireMemory(std::uint64_t(Raw.size()) * 2 * sizeof(char16_t));
  const QTextCursor Cursor = RichBox.textCursor();
  const std::u16string_view Chars = Utf16View(Raw);
  const std::u16string_view Before = Chars.substr(0, std::size_t(Cursor.selectionStart()));
  const std::u16string_view After = Chars.substr(std::size_t(Cursor.selectionEnd()));
  TTextStore Whole(NarrowIfPossible(std::u16string(Before)));
  for (TDigitBits& Block : Pasted.Digits) Whole.InsertDigits(Whole.Size(), std::move(Block));
  Whole.InsertChunk(Whole.Size(), std::move(Pasted.Rest));
  const std::ptrdiff_t Caret = Whole.Size();
  Whole.InsertChunk(Whole.Size(), NarrowIfPossible(std::u16string(After)));
  TDocument New;
  New.SetText(std::move(Whole));
  OpenPasted(std::move(New), Caret, Cursor.selectionEnd());
}

}  // namespace Bincoder

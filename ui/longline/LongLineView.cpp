#include "ui/longline/LongLineView.h"

#include <sys/mman.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace Bincoder {

namespace {

// Room for one more item, grown geometrically, so that the push that follows a change cannot fail.
template <class TItem>
void MakeRoomForOne(std::vector<TItem>& Items) {
  if (Items.size() == Items.capacity()) Items.reserve(std::max<std::size_t>(16, 2 * Items.size()));
}

// The same margin as QTextDocument's, so that the text stays in place when the box changes view.
constexpr int Margin = 4;

bool IsHighSurrogate(char16_t Char) {
  return Char >= 0xD800 && Char < 0xDC00;
}
bool IsLowSurrogate(char16_t Char) {
  return Char >= 0xDC00 && Char < 0xE000;
}

std::u16string Utf16Of(const QString& Text) {
  return std::u16string(reinterpret_cast<const char16_t*>(Text.utf16()), Text.size());
}

bool IsWordChar(char16_t Char) {
  return Char != u'\n' && !IsBlank(Char);
}

QString QStringOf(const TTextChunk& Chunk) {
  if (const auto* Narrow = std::get_if<std::string>(&Chunk)) {
    return QString::fromLatin1(Narrow->data(), qsizetype(Narrow->size()));
  }
  const auto& Wide = std::get<std::u16string>(Chunk);
  return QString(reinterpret_cast<const QChar*>(Wide.data()), qsizetype(Wide.size()));
}

// A block of memory for a large copy. Huge pages make filling it one page fault per 2 MB instead
// of one per 4 KB, which is most of the cost of copying a hundred million characters.
class TBigBlock {
 public:
  explicit TBigBlock(std::size_t Size) : Size(Size) {
    if (Size == 0) return;
    void* Memory = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Memory == MAP_FAILED) throw std::bad_alloc();
    madvise(Memory, Size, MADV_HUGEPAGE);
    Data = static_cast<char*>(Memory);
  }
  ~TBigBlock() {
    if (Data != nullptr) munmap(Data, Size);
  }
  TBigBlock(const TBigBlock&) = delete;
  TBigBlock& operator=(const TBigBlock&) = delete;

  char* Data = nullptr;
  std::size_t Size = 0;
};

// A copy keeps the selection in its compact form and makes the clipboard's string only when it
// is read, so that copying a hundred million digits costs one copy of their bytes.
class TCopiedText : public QMimeData {
 public:
  TCopiedText(const TTextStore& Store, std::ptrdiff_t Pos, std::ptrdiff_t Count)
      : Narrow(Store.IsNarrow()), Block(std::size_t(Count) * (Narrow ? 1 : 2)) {
    Length = Count;
    Store.Visit([&](const auto& Gap) {
      char* Out = Block.Data;
      for (std::ptrdiff_t Done = 0; Done < Count;) {
        const auto Run = Gap.Run(Pos + Done, Count - Done);
        const std::size_t Bytes = Run.size() * sizeof(Run[0]);
        std::memcpy(Out, Run.data(), Bytes);
        Out += Bytes;
        Done += std::ptrdiff_t(Run.size());
      }
    });
  }

  bool hasFormat(const QString& Format) const override { return IsText(Format); }
  QStringList formats() const override {
    return {QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8")};
  }

 protected:
  QVariant retrieveData(const QString& Format, QMetaType Type) const override {
    if (!IsText(Format)) return {};
    const QString Plain = Narrow ? QString::fromLatin1(Block.Data, Length)
                                 : QString(reinterpret_cast<const QChar*>(Block.Data), Length);
    if (Type.id() == QMetaType::QByteArray) return Plain.toUtf8();
    return Plain;
  }

 private:
  static bool IsText(const QString& Format) {
    return Format == QLatin1String("text/plain") ||
           Format == QLatin1String("text/plain;charset=utf-8");
  }

  bool Narrow;
  TBigBlock Block;
  qsizetype Length = 0;
};

}  // namespace

TLongLineView::TLongLineView(QWidget* Parent) : QAbstractScrollArea(Parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  MeasureFont();
}

TLongLineView::~TLongLineView() = default;

void TLongLineView::MeasureFont() {
  // Kerning would move glyphs away from the sums of advances that place the caret.
  TextFont = font();
  TextFont.setKerning(false);
  const QFontMetricsF Metrics(TextFont);
  Advances = TAdvances([Metrics](char32_t CodePoint) {
    const QString Char = QString::fromUcs4(&CodePoint, 1);
    return std::int32_t(std::lround(Metrics.horizontalAdvance(Char) * 64));
  });
  const QFontMetrics IntMetrics(TextFont);
  RowHeight = std::max(1, IntMetrics.lineSpacing());
  Ascent = IntMetrics.ascent();
}

std::int32_t TLongLineView::TextWidth() const {
  return std::max(1, viewport()->width() - 2 * Margin) * 64;
}

void TLongLineView::Rewrap() {
  const std::ptrdiff_t TopPos = Layout.RowStart(FirstVisibleRow());
  Layout.Rebuild(TextWidth());
  UpdateScrollBar();
  verticalScrollBar()->setValue(int(Layout.RowOf(TopPos)));
}

std::ptrdiff_t TLongLineView::FirstVisibleRow() const {
  return std::min<std::ptrdiff_t>(verticalScrollBar()->value(), Layout.RowCount() - 1);
}

std::ptrdiff_t TLongLineView::VisibleRows() const {
  return std::max(1, (viewport()->height() - Margin) / RowHeight);
}

void TLongLineView::UpdateScrollBar() {
  QScrollBar* Bar = verticalScrollBar();
  const auto Rows = VisibleRows();
  Bar->setRange(0, int(std::max<std::ptrdiff_t>(0, Layout.RowCount() - Rows)));
  Bar->setPageStep(int(Rows));
  Bar->setSingleStep(1);
}

void TLongLineView::EnsureVisible(std::ptrdiff_t Pos) {
  const std::ptrdiff_t Row = Layout.RowOf(Pos);
  const std::ptrdiff_t Top = FirstVisibleRow();
  if (Row < Top) {
    verticalScrollBar()->setValue(int(Row));
  } else if (Row >= Top + VisibleRows()) {
    verticalScrollBar()->setValue(int(Row - VisibleRows() + 1));
  }
}

QString TLongLineView::RowText(std::ptrdiff_t From, std::ptrdiff_t To) const {
  const std::u16string Chars = Store.ExtractUtf16(From, To - From);
  QString Text(reinterpret_cast<const QChar*>(Chars.data()), qsizetype(Chars.size()));
  // Tabs are drawn as the four blanks that the row was wrapped with.
  if (Text.contains(u'\t')) Text.replace(u'\t', QStringLiteral("    "));
  return Text;
}

std::int64_t TLongLineView::XOf(std::ptrdiff_t Pos) const {
  std::int64_t X = 0;
  for (std::ptrdiff_t Index = Layout.RowStart(Layout.RowOf(Pos)); Index < Pos; ++Index) {
    const char16_t Char = Store.At(Index);
    if (IsHighSurrogate(Char) && Index + 1 < Store.Size() && IsLowSurrogate(Store.At(Index + 1))) {
      X += Advances.Of(QChar::surrogateToUcs4(Char, Store.At(Index + 1)));
      ++Index;
    } else {
      X += Advances.Of(Char);
    }
  }
  return X;
}

std::ptrdiff_t TLongLineView::PositionInRow(std::ptrdiff_t Row, std::int64_t X) const {
  const std::ptrdiff_t End = Layout.RowEnd(Row);
  std::int64_t Used = 0;
  std::ptrdiff_t Index = Layout.RowStart(Row);
  while (Index < End) {
    const char16_t Char = Store.At(Index);
    std::ptrdiff_t Step = 1;
    std::int32_t Advance = 0;
    if (IsHighSurrogate(Char) && Index + 1 < End && IsLowSurrogate(Store.At(Index + 1))) {
      Advance = Advances.Of(QChar::surrogateToUcs4(Char, Store.At(Index + 1)));
      Step = 2;
    } else {
      Advance = Advances.Of(Char);
    }
    if (X < Used + Advance / 2) return Index;
    Used += Advance;
    Index += Step;
  }
  return End;
}

std::ptrdiff_t TLongLineView::PositionAt(QPoint Point) const {
  const std::ptrdiff_t Offset = Point.y() < Margin ? -1 : (Point.y() - Margin) / RowHeight;
  const std::ptrdiff_t Row =
      std::clamp<std::ptrdiff_t>(FirstVisibleRow() + Offset, 0, Layout.RowCount() - 1);
  return PositionInRow(Row, std::int64_t(Point.x() - Margin) * 64);
}

void TLongLineView::paintEvent(QPaintEvent*) {
  QPainter Painter(viewport());
  Painter.setFont(TextFont);
  // Without the focus the selection takes the inactive colours, as in QTextEdit.
  QPalette Colours = palette();
  Colours.setCurrentColorGroup(hasFocus() ? QPalette::Active : QPalette::Inactive);
  const std::ptrdiff_t SelStart = SelectionStart();
  const std::ptrdiff_t SelEnd = SelStart + SelectionLength();
  const int Width = viewport()->width();
  const std::ptrdiff_t Top = FirstVisibleRow();
  const std::ptrdiff_t Last = std::min(Layout.RowCount(), Top + VisibleRows() + 1);
  for (std::ptrdiff_t Row = Top; Row < Last; ++Row) {
    const int Y = Margin + int(Row - Top) * RowHeight;
    const std::ptrdiff_t Start = Layout.RowStart(Row);
    const std::ptrdiff_t End = Layout.RowEnd(Row);
    const QString Text = RowText(Start, End);
    Painter.setPen(Colours.color(QPalette::Text));
    Painter.drawText(Margin, Y + Ascent, Text);
    if (SelEnd > Start && SelStart <= End && SelEnd > SelStart) {
      const std::ptrdiff_t From = std::max(SelStart, Start);
      const std::ptrdiff_t To = std::min(SelEnd, End);
      const int X1 = Margin + int(XOf(From) / 64);
      // A selected line break shows as a little room after the row's text.
      const int X2 = To == End && SelEnd > End ? Margin + int(XOf(End) / 64) + RowHeight / 3
                                               : Margin + int(XOf(To) / 64);
      const QRect Band(X1, Y, std::max(1, std::min(X2, Width) - X1), RowHeight);
      Painter.fillRect(Band, Colours.color(QPalette::Highlight));
      Painter.save();
      Painter.setClipRect(Band);
      Painter.setPen(Colours.color(QPalette::HighlightedText));
      Painter.drawText(Margin, Y + Ascent, Text);
      Painter.restore();
    }
  }
  if (hasFocus() && CaretShown) {
    const std::ptrdiff_t Row = Layout.RowOf(Caret);
    if (Row >= Top && Row < Last) {
      const int X = std::min(Margin + int(XOf(Caret) / 64), Width - 1);
      Painter.fillRect(QRect(X, Margin + int(Row - Top) * RowHeight, 1, RowHeight),
                       Colours.color(QPalette::Text));
    }
  }
}

void TLongLineView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  Rewrap();
}

void TLongLineView::scrollContentsBy(int, int) {
  viewport()->update();
}

void TLongLineView::changeEvent(QEvent* Event) {
  QAbstractScrollArea::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) {
    MeasureFont();
    Rewrap();
    viewport()->update();
  }
}

// --- The text ---

std::u16string TLongLineView::Utf16TextCrLf() const {
  const auto Breaks = Store.Counts()['\n'];
  std::u16string Text;
  Text.reserve(Store.Size() + Breaks);
  Store.Visit([&](const auto& Gap) {
    for (std::ptrdiff_t Index = 0; Index < Gap.Size(); ++Index) {
      const char16_t Char = char16_t(std::make_unsigned_t<decltype(Gap.At(0))>(Gap.At(Index)));
      if (Char == u'\n') Text.push_back(u'\r');
      Text.push_back(Char);
    }
  });
  return Text;
}

std::optional<std::string> TLongLineView::AsciiTextCrLf() const {
  const auto& Counts = Store.Counts();
  for (unsigned Value = 128; Value < 257; ++Value) {
    if (Counts[Value] != 0) return std::nullopt;
  }
  std::string Text;
  if (Counts['\n'] == 0 && Store.IsNarrow()) {
    return std::get<std::string>(Store.Extract(0, Store.Size()));
  }
  Text.reserve(Store.Size() + Counts['\n']);
  for (std::ptrdiff_t Index = 0; Index < Store.Size(); ++Index) {
    const char Char = char(Store.At(Index));
    if (Char == '\n') Text.push_back('\r');
    Text.push_back(Char);
  }
  return Text;
}

QString TLongLineView::PlainText() const {
  return QStringOf(Store.Extract(0, Store.Size()));
}

template <class TChar>
static bool EqualsCrLf(const TTextStore& Store, std::basic_string_view<TChar> Text) {
  if (std::ptrdiff_t(Text.size()) != Store.Size() + Store.Counts()['\n']) return false;
  std::size_t Index = 0;
  for (std::ptrdiff_t Pos = 0; Pos < Store.Size(); ++Pos) {
    const char16_t Char = Store.At(Pos);
    if (Char == u'\n' && Text[Index++] != TChar('\r')) return false;
    if (char16_t(std::make_unsigned_t<TChar>(Text[Index++])) != Char) return false;
  }
  return true;
}

bool TLongLineView::Equals(std::string_view Text) const {
  return EqualsCrLf(Store, Text);
}
bool TLongLineView::Equals(std::u16string_view Text) const {
  return EqualsCrLf(Store, Text);
}

std::ptrdiff_t TLongLineView::LongestLine() const {
  if (Store.Counts()['\n'] == 0) return Store.Size();
  std::ptrdiff_t Longest = 0;
  std::ptrdiff_t Start = 0;
  for (std::ptrdiff_t Index = 0; Index < Store.Size(); ++Index) {
    if (Store.At(Index) == u'\n') {
      Longest = std::max(Longest, Index - Start);
      Start = Index + 1;
    }
  }
  return std::max(Longest, Store.Size() - Start);
}

QString TLongLineView::SelectedText() const {
  return QStringOf(Store.Extract(SelectionStart(), SelectionLength()));
}

void TLongLineView::ReplaceAll(std::string Latin1) {
  NormaliseBreaks(Latin1);
  MakeRoomForOne(UndoSteps);
  Caret = Anchor = 0;
  TypingOpen = false;
  const std::ptrdiff_t NewSize = std::ptrdiff_t(Latin1.size());
  TTextChunk Old = ReplaceRange(0, Store.Size(), std::move(Latin1));
  PushStep({0, NewSize, std::move(Old)});
  AfterChange();
}

void TLongLineView::ReplaceAll(std::u16string Utf16) {
  NormaliseBreaks(Utf16);
  TTextChunk Text = NarrowIfPossible(std::move(Utf16));
  if (auto* Narrow = std::get_if<std::string>(&Text)) {
    ReplaceAll(std::move(*Narrow));
    return;
  }
  MakeRoomForOne(UndoSteps);
  Caret = Anchor = 0;
  TypingOpen = false;
  const std::ptrdiff_t NewSize = ChunkSize(Text);
  TTextChunk Old = ReplaceRange(0, Store.Size(), std::move(Text));
  PushStep({0, NewSize, std::move(Old)});
  AfterChange();
}

void TLongLineView::ReplaceAll(const QString& Text) {
  ReplaceAll(Utf16Of(Text));
}

void TLongLineView::TakeText(TTextChunk Text, bool KeepHistory) {
  if (!KeepHistory) ClearHistory();
  Caret = Anchor = 0;
  ReplaceRange(0, Store.Size(), std::move(Text));
  AfterChange();
}

void TLongLineView::SetText(std::string Latin1) {
  NormaliseBreaks(Latin1);
  TakeText(std::move(Latin1), false);
}

void TLongLineView::SetText(std::u16string Utf16) {
  NormaliseBreaks(Utf16);
  TakeText(NarrowIfPossible(std::move(Utf16)), false);
}

void TLongLineView::SetPlainText(const QString& Text) {
  SetText(Utf16Of(Text));
}

TTextChunk TLongLineView::ReplaceRange(std::ptrdiff_t Pos, std::ptrdiff_t Count,
                                       TTextChunk&& Text) {
  TTextChunk Removed;
  const std::ptrdiff_t Inserted = ChunkSize(Text);
  if (Pos == 0 && Count == Store.Size()) {
    // The whole text changes hands without a copy: the old one goes to the history.
    Removed = Store.Take();
    Store = TTextStore(std::move(Text));
    Layout.Rebuild(TextWidth());
  } else {
    Removed = Store.Extract(Pos, Count);
    // Insert before erasing: only the insertion allocates, and it fails with nothing changed.
    Store.InsertChunk(Pos, Text);
    Store.Erase(Pos + Inserted, Count);
    Layout.Update(Pos, Count, Inserted);
  }
  return Removed;
}

void TLongLineView::PushStep(TStep Step) {
  const bool HadUndo = IsUndoAvailable();
  const bool HadRedo = IsRedoAvailable();
  UndoSteps.push_back(std::move(Step));
  RedoSteps.clear();
  if (!HadUndo) emit UndoAvailable(true);
  if (HadRedo) emit RedoAvailable(false);
  emit HistoryBranched();
}

TLongLineView::TState TLongLineView::TakeState() {
  TState State{std::move(Store),
               std::move(UndoSteps),
               std::move(RedoSteps),
               Caret,
               Anchor,
               Layout.RowStart(FirstVisibleRow())};
  Store = TTextStore();
  UndoSteps.clear();
  RedoSteps.clear();
  TypingOpen = false;
  Caret = Anchor = 0;
  Layout.Rebuild(TextWidth());
  UpdateScrollBar();
  viewport()->update();
  return State;
}

void TLongLineView::RestoreState(TState State) {
  Store = std::move(State.Store);
  UndoSteps = std::move(State.UndoSteps);
  RedoSteps = std::move(State.RedoSteps);
  Caret = std::clamp<std::ptrdiff_t>(State.Caret, 0, Store.Size());
  Anchor = std::clamp<std::ptrdiff_t>(State.Anchor, 0, Store.Size());
  TypingOpen = false;
  Layout.Rebuild(TextWidth());
  UpdateScrollBar();
  verticalScrollBar()->setValue(int(Layout.RowOf(std::min(State.TopPos, Store.Size()))));
  viewport()->update();
  emit UndoAvailable(IsUndoAvailable());
  emit RedoAvailable(IsRedoAvailable());
  emit TextChanged();
  emit SelectionChanged();
}

void TLongLineView::ClearHistory() {
  const bool HadUndo = IsUndoAvailable();
  const bool HadRedo = IsRedoAvailable();
  UndoSteps.clear();
  RedoSteps.clear();
  TypingOpen = false;
  if (HadUndo) emit UndoAvailable(false);
  if (HadRedo) emit RedoAvailable(false);
}

void TLongLineView::ReplaceSelection(TTextChunk Text, bool Typing) {
  const std::ptrdiff_t Pos = SelectionStart();
  const std::ptrdiff_t Count = SelectionLength();
  const std::ptrdiff_t Inserted = ChunkSize(Text);
  if (Count == 0 && Inserted == 0) return;
  if (Typing && TypingOpen && Count == 0 && !UndoSteps.empty() &&
      UndoSteps.back().Pos + UndoSteps.back().Length == Pos) {
    ReplaceRange(Pos, 0, std::move(Text));
    UndoSteps.back().Length += Inserted;
    if (IsRedoAvailable()) {
      RedoSteps.clear();
      emit RedoAvailable(false);
      emit HistoryBranched();
    }
  } else {
    MakeRoomForOne(UndoSteps);
    TTextChunk Removed = ReplaceRange(Pos, Count, std::move(Text));
    PushStep({Pos, Inserted, std::move(Removed)});
  }
  TypingOpen = Typing;
  Caret = Anchor = Pos + Inserted;
  AfterChange();
}

void TLongLineView::ApplyStep(std::vector<TStep>& From, std::vector<TStep>& To) {
  // The step leaves From only once it is done, so that a failed allocation loses nothing.
  MakeRoomForOne(To);
  TStep& Step = From.back();
  const std::ptrdiff_t Pos = Step.Pos;
  const std::ptrdiff_t Restored = ChunkSize(Step.Text);
  TTextChunk Removed = ReplaceRange(Pos, Step.Length, std::move(Step.Text));
  From.pop_back();
  To.push_back({Pos, Restored, std::move(Removed)});
  Caret = Anchor = Pos + Restored;
  TypingOpen = false;
  AfterChange();
}

void TLongLineView::Undo() {
  if (UndoSteps.empty()) {
    emit UndoPastFirst();
    return;
  }
  const bool HadRedo = IsRedoAvailable();
  ApplyStep(UndoSteps, RedoSteps);
  if (UndoSteps.empty()) emit UndoAvailable(false);
  if (!HadRedo) emit RedoAvailable(true);
}

void TLongLineView::Redo() {
  if (RedoSteps.empty()) {
    emit RedoPastLast();
    return;
  }
  const bool HadUndo = IsUndoAvailable();
  ApplyStep(RedoSteps, UndoSteps);
  if (RedoSteps.empty()) emit RedoAvailable(false);
  if (!HadUndo) emit UndoAvailable(true);
}

void TLongLineView::AfterChange() {
  UpdateScrollBar();
  EnsureVisible(Caret);
  PreferredX = -1;
  RestartBlink();
  viewport()->update();
  emit TextChanged();
  emit SelectionChanged();
}

void TLongLineView::InsertText(const QString& Text) {
  std::u16string Chars = Utf16Of(Text);
  NormaliseBreaks(Chars);
  ReplaceSelection(NarrowIfPossible(std::move(Chars)), false);
}

void TLongLineView::DeleteBackward() {
  if (SelectionLength() == 0) {
    if (Caret == 0) return;
    Anchor = ClusterBefore(Caret);
  }
  ReplaceSelection(std::string(), false);
}

void TLongLineView::DeleteForward() {
  if (SelectionLength() == 0) {
    if (Caret == Store.Size()) return;
    Anchor = ClusterAfter(Caret);
  }
  ReplaceSelection(std::string(), false);
}

// --- Selection and clipboard ---

void TLongLineView::SetSelection(std::ptrdiff_t Start, std::ptrdiff_t Count) {
  Anchor = std::clamp<std::ptrdiff_t>(Start, 0, Store.Size());
  Caret = std::clamp<std::ptrdiff_t>(Start + std::max<std::ptrdiff_t>(Count, 0), 0, Store.Size());
  TypingOpen = false;
  PreferredX = -1;
  EnsureVisible(Anchor);
  EnsureVisible(Caret);
  viewport()->update();
  emit SelectionChanged();
}

void TLongLineView::SelectAll() {
  Anchor = 0;
  Caret = Store.Size();
  TypingOpen = false;
  viewport()->update();
  emit SelectionChanged();
}

void TLongLineView::Copy() {
  if (SelectionLength() == 0) return;
  QApplication::clipboard()->setMimeData(
      new TCopiedText(Store, SelectionStart(), SelectionLength()));
}

void TLongLineView::Cut() {
  if (SelectionLength() == 0) return;
  Copy();
  ReplaceSelection(std::string(), false);
}

void TLongLineView::Paste() {
  const QMimeData* Data = QApplication::clipboard()->mimeData();
  if (Data == nullptr || !Data->hasText()) return;
  InsertText(Data->text());
}

// --- Caret movement ---

std::ptrdiff_t TLongLineView::ClusterBefore(std::ptrdiff_t Pos) const {
  if (Pos <= 0) return 0;
  if (Pos >= 2 && IsLowSurrogate(Store.At(Pos - 1)) && IsHighSurrogate(Store.At(Pos - 2))) {
    return Pos - 2;
  }
  return Pos - 1;
}

std::ptrdiff_t TLongLineView::ClusterAfter(std::ptrdiff_t Pos) const {
  if (Pos >= Store.Size()) return Store.Size();
  if (Pos + 1 < Store.Size() && IsHighSurrogate(Store.At(Pos)) &&
      IsLowSurrogate(Store.At(Pos + 1))) {
    return Pos + 2;
  }
  return Pos + 1;
}

// A word ends at a blank or a line break; a digit string is one word, so word steps there are
// bounded to a row to stay quick.
std::ptrdiff_t TLongLineView::WordBefore(std::ptrdiff_t Pos) const {
  const std::ptrdiff_t Limit = Layout.RowStart(Layout.RowOf(ClusterBefore(Pos)));
  Pos = ClusterBefore(Pos);
  while (Pos > Limit && !IsWordChar(Store.At(Pos))) --Pos;
  while (Pos > Limit && IsWordChar(Store.At(Pos - 1))) --Pos;
  return Pos;
}

std::ptrdiff_t TLongLineView::WordAfter(std::ptrdiff_t Pos) const {
  const std::ptrdiff_t Limit = Layout.RowEnd(Layout.RowOf(Pos));
  if (Pos >= Limit) return ClusterAfter(Pos);
  while (Pos < Limit && IsWordChar(Store.At(Pos))) ++Pos;
  while (Pos < Limit && !IsWordChar(Store.At(Pos))) ++Pos;
  return Pos;
}

void TLongLineView::MoveCaret(std::ptrdiff_t Pos, bool KeepAnchor) {
  Caret = std::clamp<std::ptrdiff_t>(Pos, 0, Store.Size());
  if (!KeepAnchor) Anchor = Caret;
  TypingOpen = false;
  EnsureVisible(Caret);
  RestartBlink();
  viewport()->update();
  emit SelectionChanged();
}

bool TLongLineView::MoveByKey(QKeyEvent* Event) {
  struct TMove {
    QKeySequence::StandardKey Move;
    QKeySequence::StandardKey Select;
  };
  const auto Matches = [Event](QKeySequence::StandardKey Move, QKeySequence::StandardKey Select,
                               bool& KeepAnchor) {
    if (Event->matches(Select)) {
      KeepAnchor = true;
      return true;
    }
    KeepAnchor = false;
    return Event->matches(Move);
  };
  bool Keep = false;
  const std::ptrdiff_t Row = Layout.RowOf(Caret);
  const auto Vertical = [&](std::ptrdiff_t Rows) {
    if (PreferredX < 0) PreferredX = XOf(Caret);
    const std::int64_t X = PreferredX;
    const std::ptrdiff_t Target = Row + Rows;
    if (Target < 0) {
      MoveCaret(0, Keep);
    } else if (Target >= Layout.RowCount()) {
      MoveCaret(Store.Size(), Keep);
    } else {
      MoveCaret(PositionInRow(Target, X), Keep);
    }
    PreferredX = X;
  };
  const std::ptrdiff_t Page = std::max<std::ptrdiff_t>(1, VisibleRows() - 1);
  if (Matches(QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Keep)) {
    MoveCaret(
        !Keep && SelectionLength() > 0 ? SelectionStart() + SelectionLength() : ClusterAfter(Caret),
        Keep);
  } else if (Matches(QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Keep)) {
    MoveCaret(!Keep && SelectionLength() > 0 ? SelectionStart() : ClusterBefore(Caret), Keep);
  } else if (Matches(QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Keep)) {
    MoveCaret(WordAfter(Caret), Keep);
  } else if (Matches(QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Keep)) {
    MoveCaret(WordBefore(Caret), Keep);
  } else if (Matches(QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Keep)) {
    MoveCaret(Layout.RowStart(Row), Keep);
  } else if (Matches(QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Keep)) {
    MoveCaret(Layout.RowEnd(Row), Keep);
  } else if (Matches(QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
                     Keep)) {
    MoveCaret(0, Keep);
  } else if (Matches(QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Keep)) {
    MoveCaret(Store.Size(), Keep);
  } else if (Matches(QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Keep)) {
    Vertical(1);
  } else if (Matches(QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Keep)) {
    Vertical(-1);
  } else if (Matches(QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Keep)) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(Page));
    Vertical(Page);
  } else if (Matches(QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Keep)) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() - int(Page));
    Vertical(-Page);
  } else {
    return false;
  }
  return true;
}

// --- Events ---

bool TLongLineView::event(QEvent* Event) {
  if (Event->type() == QEvent::ShortcutOverride) {
    // Editing keys belong to the box, not to shortcuts of the window around it.
    auto* Key = static_cast<QKeyEvent*>(Event);
    const bool Ours = Key->matches(QKeySequence::Copy) || Key->matches(QKeySequence::Cut) ||
                      Key->matches(QKeySequence::Paste) || Key->matches(QKeySequence::Undo) ||
                      Key->matches(QKeySequence::Redo) || Key->matches(QKeySequence::SelectAll) ||
                      Key->matches(QKeySequence::Delete) ||
                      (!Key->text().isEmpty() && Key->text().at(0).isPrint() &&
                       !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
    if (Ours) {
      Event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(Event);
}

void TLongLineView::keyPressEvent(QKeyEvent* Event) {
  if (Event->matches(QKeySequence::SelectAll)) {
    SelectAll();
  } else if (Event->matches(QKeySequence::Copy)) {
    Copy();
  } else if (Event->matches(QKeySequence::Cut)) {
    Cut();
  } else if (Event->matches(QKeySequence::Paste)) {
    Paste();
  } else if (Event->matches(QKeySequence::Undo)) {
    Undo();
  } else if (Event->matches(QKeySequence::Redo)) {
    Redo();
  } else if (Event->matches(QKeySequence::DeleteStartOfWord)) {
    if (SelectionLength() == 0) Anchor = WordBefore(Caret);
    ReplaceSelection(std::string(), false);
  } else if (Event->matches(QKeySequence::DeleteEndOfWord)) {
    if (SelectionLength() == 0) Anchor = WordAfter(Caret);
    ReplaceSelection(std::string(), false);
  } else if (Event->key() == Qt::Key_Backspace) {
    DeleteBackward();
  } else if (Event->matches(QKeySequence::Delete)) {
    DeleteForward();
  } else if (MoveByKey(Event)) {
  } else if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    ReplaceSelection(std::string("\n"), true);
  } else if (!Event->text().isEmpty() && Event->text().at(0).isPrint() &&
             !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    ReplaceSelection(NarrowIfPossible(Utf16Of(Event->text())), true);
  } else {
    Event->ignore();
    return;
  }
  Event->accept();
}

void TLongLineView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  Dragging = true;
  PreferredX = -1;
  MoveCaret(PositionAt(Event->position().toPoint()),
            Event->modifiers().testFlag(Qt::ShiftModifier));
}

void TLongLineView::mouseMoveEvent(QMouseEvent* Event) {
  if (!Dragging || !(Event->buttons() & Qt::LeftButton)) return;
  DragPoint = Event->position().toPoint();
  MoveCaret(PositionAt(DragPoint), true);
  // Outside the rows the selection goes on growing, row by row, while the button is held.
  if (viewport()->rect().contains(DragPoint)) {
    DragTimer.stop();
  } else if (!DragTimer.isActive()) {
    DragTimer.start(50, this);
  }
}

void TLongLineView::mouseReleaseEvent(QMouseEvent*) {
  Dragging = false;
  DragTimer.stop();
}

void TLongLineView::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  const std::ptrdiff_t Pos = PositionAt(Event->position().toPoint());
  const std::ptrdiff_t Row = Layout.RowOf(Pos);
  std::ptrdiff_t Start = Pos;
  std::ptrdiff_t End = Pos;
  const std::ptrdiff_t RowStart = Layout.RowStart(Row);
  const std::ptrdiff_t RowEnd = Layout.RowEnd(Row);
  while (Start > RowStart && IsWordChar(Store.At(Start - 1))) --Start;
  while (End < RowEnd && IsWordChar(Store.At(End))) ++End;
  Anchor = Start;
  MoveCaret(End, true);
}

void TLongLineView::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu Menu(this);
  const bool Selected = SelectionLength() > 0;
  Menu.addAction(tr("&Undo"), this, &TLongLineView::Undo)->setEnabled(IsUndoAvailable());
  Menu.addAction(tr("&Redo"), this, &TLongLineView::Redo)->setEnabled(IsRedoAvailable());
  Menu.addSeparator();
  Menu.addAction(tr("Cu&t"), this, &TLongLineView::Cut)->setEnabled(Selected);
  Menu.addAction(tr("&Copy"), this, &TLongLineView::Copy)->setEnabled(Selected);
  const QMimeData* Data = QApplication::clipboard()->mimeData();
  Menu.addAction(tr("&Paste"), this, &TLongLineView::Paste)
      ->setEnabled(Data != nullptr && Data->hasText());
  Menu.addAction(tr("Delete"), this, [this] { ReplaceSelection(std::string(), false); })
      ->setEnabled(Selected);
  Menu.addSeparator();
  Menu.addAction(tr("Select All"), this, &TLongLineView::SelectAll)->setEnabled(Store.Size() > 0);
  Menu.exec(Event->globalPos());
}

void TLongLineView::focusInEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusInEvent(Event);
  RestartBlink();
  viewport()->update();
}

void TLongLineView::focusOutEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusOutEvent(Event);
  BlinkTimer.stop();
  viewport()->update();
}

void TLongLineView::RestartBlink() {
  CaretShown = true;
  const int Flash = QApplication::cursorFlashTime();
  if (hasFocus() && Flash > 0) {
    BlinkTimer.start(Flash / 2, this);
  } else {
    BlinkTimer.stop();
  }
}

void TLongLineView::timerEvent(QTimerEvent* Event) {
  if (Event->timerId() == BlinkTimer.timerId()) {
    CaretShown = !CaretShown;
    viewport()->update();
  } else if (Event->timerId() == DragTimer.timerId()) {
    const int Step = DragPoint.y() < 0 ? -1 : (DragPoint.y() >= viewport()->height() ? 1 : 0);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + Step);
    MoveCaret(PositionAt(DragPoint), true);
  } else {
    QAbstractScrollArea::timerEvent(Event);
  }
}

void TLongLineView::inputMethodEvent(QInputMethodEvent* Event) {
  if (!Event->commitString().isEmpty()) {
    ReplaceSelection(NarrowIfPossible(Utf16Of(Event->commitString())), true);
  }
  Event->accept();
}

QVariant TLongLineView::inputMethodQuery(Qt::InputMethodQuery Query) const {
  switch (Query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle: {
      const std::ptrdiff_t Row = Layout.RowOf(Caret);
      return QRect(Margin + int(XOf(Caret) / 64), Margin + int(Row - FirstVisibleRow()) * RowHeight,
                   1, RowHeight);
    }
    case Qt::ImFont:
      return TextFont;
    default:
      return QAbstractScrollArea::inputMethodQuery(Query);
  }
}

}  // namespace Bincoder

#include "ui/longline/Document.h"

#include <algorithm>
#include <type_traits>

namespace Bincoder {

namespace {

// Room for one more element, got before anything changes, so that the push after the change
// cannot fail. Grows by doubling, as push_back would.
template <class T>
void ReserveOneMore(std::vector<T>& Steps) {
  if (Steps.size() < Steps.capacity()) return;
  Steps.reserve(std::max<std::size_t>(16, 2 * Steps.capacity()));
}

// A character of a run of the store as its code unit.
template <class TChar>
char16_t UnitOf(TChar Char) {
  return char16_t(std::make_unsigned_t<TChar>(Char));
}

// Calls Put with each character of the store, a line break as CR and then LF.
template <class TPut>
void ForEachCharCrLf(const TTextStore& Store, TPut&& Put) {
  Store.ForEachRun(0, Store.Size(), [&](auto Run) {
    for (const auto Char : Run) {
      if (Char == '\n') Put(u'\r');
      Put(UnitOf(Char));
    }
  });
}

template <class TChar>
bool EqualsCrLf(const TTextStore& Store, std::basic_string_view<TChar> Text) {
  if (std::ptrdiff_t(Text.size()) != Store.Size() + Store.Counts()['\n']) return false;
  std::size_t Index = 0;
  bool Same = true;
  Store.ForEachRun(0, Store.Size(), [&](auto Run) {
    for (std::size_t At = 0; Same && At < Run.size(); ++At) {
      const char16_t Char = UnitOf(Run[At]);
      if (Char == u'\n' && Text[Index++] != TChar('\r')) Same = false;
      if (UnitOf(Text[Index++]) != Char) Same = false;
    }
  });
  return Same;
}

}  // namespace

QString ToQString(const TTextChunk& Chunk) {
  if (const auto* Narrow = std::get_if<std::string>(&Chunk)) {
    return QString::fromLatin1(Narrow->data(), qsizetype(Narrow->size()));
  }
  const auto& Wide = std::get<std::u16string>(Chunk);
  return QString(reinterpret_cast<const QChar*>(Wide.data()), qsizetype(Wide.size()));
}

std::u16string TDocument::Utf16TextCrLf() const {
  std::u16string Out;
  Out.reserve(std::size_t(Text.Size() + Text.Counts()['\n']));
  ForEachCharCrLf(Text, [&](char16_t Char) { Out.push_back(Char); });
  return Out;
}

std::optional<std::string> TDocument::AsciiTextCrLf() const {
  const auto& Counts = Text.Counts();
  for (unsigned Value = 128; Value < 257; ++Value) {
    if (Counts[Value] != 0) return std::nullopt;
  }
  if (Counts['\n'] == 0 && Text.IsNarrow()) {
    return std::get<std::string>(Text.Extract(0, Text.Size()));
  }
  std::string Out;
  Out.reserve(std::size_t(Text.Size() + Counts['\n']));
  ForEachCharCrLf(Text, [&](char16_t Char) { Out.push_back(char(Char)); });
  return Out;
}

QString TDocument::PlainText() const {
  return ToQString(Text.Extract(0, Text.Size()));
}

QString TDocument::TextAt(std::ptrdiff_t Pos, std::ptrdiff_t Count) const {
  return ToQString(Text.Extract(Pos, Count));
}

bool TDocument::Equals(std::string_view Other) const {
  return EqualsCrLf(Text, Other);
}

bool TDocument::Equals(std::u16string_view Other) const {
  return EqualsCrLf(Text, Other);
}

void TDocument::Select(std::ptrdiff_t Anchor, std::ptrdiff_t Caret) {
  AnchorPos = std::clamp<std::ptrdiff_t>(Anchor, 0, Text.Size());
  CaretPos = std::clamp<std::ptrdiff_t>(Caret, 0, Text.Size());
  OpenKind = TEditKind::Other;
  ContinuesAt.reset();
}

void TDocument::Place(std::ptrdiff_t Anchor, std::ptrdiff_t Caret) {
  const TEditKind Open = OpenKind;
  const std::optional<std::ptrdiff_t> Continues = ContinuesAt;
  Select(Anchor, Caret);
  OpenKind = Open;
  ContinuesAt = Continues;
}

std::ptrdiff_t TDocument::SizeOf(const TStepText& Text) {
  if (const auto* Store = std::get_if<std::unique_ptr<TTextStore>>(&Text)) {
    return (*Store)->Size();
  }
  return ChunkSize(std::get<TTextChunk>(Text));
}

TDocument::TStepText TDocument::ReplaceRange(std::ptrdiff_t Pos, std::ptrdiff_t Count,
                                             TStepText& New, TChange& Change) {
  const std::ptrdiff_t Inserted = SizeOf(New);
  Change = {Pos, Count, Inserted, false};
  TTextStore* NewStore = nullptr;
  if (auto* Held = std::get_if<std::unique_ptr<TTextStore>>(&New)) NewStore = Held->get();
  if (Pos == 0 && Count == Text.Size()) {
    // The whole text changes hands without a copy: the old store, pieces and all, goes to the
    // history. Its place there and the new store are made first, as making them may run out of
    // memory.
    auto Old = std::make_unique<TTextStore>();
    TTextStore Fresh = NewStore != nullptr ? std::move(*NewStore)
                                           : TTextStore(std::move(std::get<TTextChunk>(New)));
    *Old = std::move(Text);
    Text = std::move(Fresh);
    Change.Whole = true;
    return TStepText(std::move(Old));
  }
  // A whole text kept by a step comes back only in place of a whole text; anywhere else its
  // characters are copied.
  TTextChunk Chunk =
      NewStore != nullptr ? NewStore->Extract(0, Inserted) : TTextChunk(std::in_place_index<0>);
  TTextChunk& Piece = NewStore != nullptr ? Chunk : std::get<TTextChunk>(New);
  // What may fail comes first: the copy of what goes, then the insertion behind it, which either
  // happens or leaves the store as it was. Erasing after an insertion allocates nothing, and
  // alone it fails before it changes anything.
  TStepText Removed(std::in_place_type<TTextChunk>, Text.Extract(Pos, Count));
  if (Inserted > 0) Text.InsertChunk(Pos + Count, std::move(Piece));
  if (Count > 0) Text.Erase(Pos, Count);
  return Removed;
}

std::optional<TChange> TDocument::ReplaceSelection(TTextChunk New, TEditKind Kind) {
  const std::ptrdiff_t Pos = SelectionStart();
  const std::ptrdiff_t Count = SelectionLength();
  const std::ptrdiff_t Added = ChunkSize(New);
  if (Count == 0 && Added == 0) return std::nullopt;
  TStep* Last = UndoSteps.empty() || OpenKind != Kind ? nullptr : &UndoSteps.back();
  // A deletion joins one on its right (Backspace) or at its place (Delete); one that takes a
  // line break joins nothing.
  const auto TakesBreak = [&](std::ptrdiff_t From, std::ptrdiff_t Length) {
    return Text.Counts()['\n'] != 0 && ToQString(Text.Extract(From, Length)).contains(u'\n');
  };
  // The characters to remove as the store's stretches; a deletion's, with their order of coming
  // in, when they came in one stretch.
  std::vector<TSharedRun> Taken = Text.Share(Pos, Count);
  TSharedRun Gone;
  if (Kind == TEditKind::Deleting && Added == 0 && Taken.size() == 1) Gone = Taken.front();
  bool Joins = false;
  if (Last != nullptr && Kind == TEditKind::Typing) {
    Joins = Count == 0 && Last->Pos + Last->Length == Pos;
  } else if (Last != nullptr && Kind == TEditKind::Deleting) {
    const auto* Earlier = std::get_if<TTextChunk>(&Last->Text);
    const TSharedRun& Before = Last->Gone;
    const bool Back = Pos + Count == Last->Pos && Gone.Serial + Gone.Length == Before.Serial;
    const bool On = Pos == Last->Pos && Gone.Serial == Before.Serial + Before.Length;
    Joins = Added == 0 && Last->Length == 0 && Earlier != nullptr && Gone.Buffer != nullptr &&
            (Back || On) && !ToQString(*Earlier).contains(u'\n') && !TakesBreak(Pos, Count);
  }
  if (!Joins) ReserveOneMore(UndoSteps);
  // The characters a joined deletion has taken so far, in their order in the text, put together
  // before anything changes.
  std::optional<TTextChunk> Joined;
  std::vector<TSharedRun> JoinedBack;
  if (Joins && Kind == TEditKind::Deleting) {
    TTextStore Gone(Text.Extract(Pos, Count));
    Gone.InsertChunk(Pos == Last->Pos ? 0 : Count, TTextChunk(std::get<TTextChunk>(Last->Text)));
    Joined = Gone.Take();
    if (!Last->Back.empty()) {
      const bool After = Pos == Last->Pos;
      const std::vector<TSharedRun>& Earlier = After ? Last->Back : Taken;
      const std::vector<TSharedRun>& Later = After ? Taken : Last->Back;
      JoinedBack.reserve(Earlier.size() + Later.size());
      JoinedBack.insert(JoinedBack.end(), Earlier.begin(), Earlier.end());
      JoinedBack.insert(JoinedBack.end(), Later.begin(), Later.end());
    }
  }
  TChange Change;
  TStepText Inserted(std::in_place_type<TTextChunk>, std::move(New));
  TStepText Removed = ReplaceRange(Pos, Count, Inserted, Change);
  if (Joined) {
    Last->Text = std::move(*Joined);
    Last->Back = std::move(JoinedBack);
    if (Pos != Last->Pos) Last->Gone.Serial = Gone.Serial;
    Last->Gone.Length += Gone.Length;
    Last->Pos = Pos;
  } else if (Joins) {
    Last->Length += Added;
  } else {
    const bool Continues = Kind == TEditKind::Typing && Count == 0 && ContinuesAt == Pos;
    UndoSteps.push_back(
        {Pos, Added, std::move(Removed), std::move(Gone), Continues, std::move(Taken)});
  }
  RedoSteps.clear();
  OpenKind = Kind;
  ContinuesAt.reset();
  CaretPos = AnchorPos = Pos + Added;
  return Change;
}

TChange TDocument::ReplaceAll(TTextChunk New) {
  ReserveOneMore(UndoSteps);
  const std::ptrdiff_t NewSize = ChunkSize(New);
  TChange Change;
  TStepText Whole(std::in_place_type<TTextChunk>, std::move(New));
  TStepText Old = ReplaceRange(0, Text.Size(), Whole, Change);
  UndoSteps.push_back({0, NewSize, std::move(Old), {}});
  RedoSteps.clear();
  OpenKind = TEditKind::Other;
  ContinuesAt.reset();
  CaretPos = AnchorPos = 0;
  return Change;
}

TChange TDocument::SetText(TTextChunk New) {
  TChange Change;
  TStepText Whole(std::in_place_type<TTextChunk>, std::move(New));
  ReplaceRange(0, Text.Size(), Whole, Change);
  UndoSteps.clear();
  RedoSteps.clear();
  OpenKind = TEditKind::Other;
  ContinuesAt.reset();
  CaretPos = AnchorPos = 0;
  return Change;
}

std::optional<TChange> TDocument::ApplyStep(std::vector<TStep>& From, std::vector<TStep>& To) {
  if (From.empty()) return std::nullopt;
  ReserveOneMore(To);
  TStep& Step = From.back();
  const std::ptrdiff_t Pos = Step.Pos;
  const std::ptrdiff_t Restored = SizeOf(Step.Text);
  const bool JoinsBefore = Step.JoinsBefore;
  // A whole text changes hands as its store; anything else goes back as the very characters it
  // was, and what it takes out is kept so.
  const bool Whole = Pos == 0 && Step.Length == Text.Size();
  std::vector<TSharedRun> Taken;
  if (!Whole) Taken = Text.Share(Pos, Step.Length);
  TChange Change;
  TStepText Removed;
  if (!Whole && !Step.Back.empty()) {
    Removed = TStepText(std::in_place_type<TTextChunk>, Text.Extract(Pos, Step.Length));
    Text.InsertShared(Pos + Step.Length, Step.Back);
    Text.Erase(Pos, Step.Length);
    Change = {Pos, Step.Length, Restored, false};
  } else {
    Removed = ReplaceRange(Pos, Step.Length, Step.Text, Change);
  }
  From.pop_back();
  To.push_back({Pos, Restored, std::move(Removed), {}, JoinsBefore, std::move(Taken)});
  CaretPos = AnchorPos = Pos + Restored;
  OpenKind = TEditKind::Other;
  ContinuesAt.reset();
  return Change;
}

std::optional<TChange> TDocument::Undo() {
  return ApplyStep(UndoSteps, RedoSteps);
}

std::optional<TChange> TDocument::Redo() {
  return ApplyStep(RedoSteps, UndoSteps);
}

}  // namespace Bincoder

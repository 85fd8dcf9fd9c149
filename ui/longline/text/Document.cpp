#include "ui/longline/text/Document.h"

#include <algorithm>
#include <type_traits>

#include "ui/longline/Characters.h"

namespace Bincoder {

namespace {

// Room for Count more elements, got before anything changes, so that the pushes after the change
// cannot fail. Grows by doubling, as push_back would.
template <class T>
void ReserveMore(std::vector<T>& Steps, std::size_t Count) {
  if (Steps.size() + Count <= Steps.capacity()) return;
  Steps.reserve(std::max({std::size_t(16), 2 * Steps.capacity(), Steps.size() + Count}));
}

// A character of a run of the store as its code unit.
template <class TChar>
char16_t UnitOf(TChar Char) {
  return char16_t(std::make_unsigned_t<TChar>(Char));
}

// The breaks of the text read back: line breaks and, as the rich box reads them, U+2028.
std::ptrdiff_t BreaksOf(const TTextStore& Store) {
  return Store.Counts()['\n'] + Store.LineSeparators();
}

// A character of a run as the text read back has it: a U+2028, which only UTF-16 holds, as a
// line break.
template <class TChar>
char16_t ReadBack(TChar Char) {
  if constexpr (sizeof(TChar) > 1) {
    if (Char == LineSeparatorChar) return u'\n';
  }
  return UnitOf(Char);
}

// Calls Put with each character of the store, a line break (or a U+2028) as CR and then LF.
template <class TPut>
void ForEachCharCrLf(const TTextStore& Store, TPut&& Put) {
  Store.ForEachRun(0, Store.Size(), [&](auto Run) {
    for (const auto Char : Run) {
      const char16_t Unit = ReadBack(Char);
      if (Unit == u'\n') Put(u'\r');
      Put(Unit);
    }
  });
}

template <class TChar>
bool EqualsCrLf(const TTextStore& Store, std::basic_string_view<TChar> Text) {
  if (std::ptrdiff_t(Text.size()) != Store.Size() + BreaksOf(Store)) return false;
  std::size_t Index = 0;
  bool Same = true;
  Store.ForEachRun(0, Store.Size(), [&](auto Run) {
    for (std::size_t At = 0; Same && At < Run.size(); ++At) {
      const char16_t Char = ReadBack(Run[At]);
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
  Out.reserve(std::size_t(Text.Size() + BreaksOf(Text)));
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
  QString Plain = ToQString(Text.Extract(0, Text.Size()));
  // As QTextDocument::toPlainText reads a U+2028.
  if (Text.LineSeparators() > 0) Plain.replace(QChar(LineSeparatorChar), u'\n');
  return Plain;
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

bool TDocument::Equals(const TBitSpan& Digits) const {
  const auto& Counts = Text.Counts();
  if (Text.Size() != std::ptrdiff_t(Digits.Size) || Counts['0'] + Counts['1'] != Text.Size() ||
      Counts['1'] != std::ptrdiff_t(OnesOf(Digits))) {
    return false;
  }
  // The same counts: as likely as not the same digits, compared a block at a time.
  std::size_t At = 0;
  bool Same = true;
  char Block[ExpandedBlock];
  Text.ForEachRun(0, Text.Size(), [&](auto Run) {
    for (std::size_t Done = 0; Same && Done < Run.size();) {
      const std::size_t Take = std::min(Run.size() - Done, std::size_t(ExpandedBlock));
      ExpandDigits({Digits.Words, Digits.Offset + At, Take}, Block);
      Same = std::equal(Block, Block + Take, Run.begin() + std::ptrdiff_t(Done),
                        [](char Digit, auto Char) { return char16_t(Digit) == UnitOf(Char); });
      Done += Take;
      At += Take;
    }
  });
  return Same;
}

void TDocument::Select(std::ptrdiff_t Anchor, std::ptrdiff_t Caret) {
  AnchorPos = std::clamp<std::ptrdiff_t>(Anchor, 0, Text.Size());
  CaretPos = std::clamp<std::ptrdiff_t>(Caret, 0, Text.Size());
  OpenKind = TEditKind::Other;
  ContinuesAt.reset();
  JoinsAt.reset();
}

void TDocument::SetStepCarets(std::ptrdiff_t Undone, std::ptrdiff_t Redone) {
  if (UndoSteps.empty()) return;
  UndoSteps.back().Caret = Undone;
  UndoSteps.back().CaretThen = Redone;
}

void TDocument::Place(std::ptrdiff_t Anchor, std::ptrdiff_t Caret) {
  const TEditKind Open = OpenKind;
  const std::optional<std::ptrdiff_t> Continues = ContinuesAt;
  const std::optional<std::ptrdiff_t> Joins = JoinsAt;
  Select(Anchor, Caret);
  OpenKind = Open;
  ContinuesAt = Continues;
  JoinsAt = Joins;
}

std::ptrdiff_t TDocument::SizeOf(const TStepText& Text) {
  if (const auto* Store = std::get_if<std::unique_ptr<TTextStore>>(&Text)) {
    return (*Store)->Size();
  }
  return ChunkSize(std::get<TTextChunk>(Text));
}

TDocument::TStepText TDocument::ReplaceRange(std::ptrdiff_t Pos, std::ptrdiff_t Count,
                                             TStepText& New, TChange& Change, bool Fresh) {
  const std::ptrdiff_t Inserted = SizeOf(New);
  Change = {Pos, Count, Inserted, false};
  TTextStore* NewStore = nullptr;
  if (auto* Held = std::get_if<std::unique_ptr<TTextStore>>(&New)) NewStore = Held->get();
  if (Pos == 0 && Count == Text.Size()) {
    // The whole text changes hands without a copy: the old store, pieces and all, goes to the
    // history. Its place there and the new store are made first, as making them may run out of
    // memory.
    auto Old = std::make_unique<TTextStore>();
    // The order of coming in goes on through both, as through Qt's document.
    const std::ptrdiff_t Serial = Text.NextSerial();
    TTextStore Fresh = NewStore != nullptr
                           ? std::move(*NewStore)
                           : TTextStore(std::move(std::get<TTextChunk>(New)), Serial);
    *Old = std::move(Text);
    Text = std::move(Fresh);
    Text.SkipSerialsTo(Serial);
    Change.Whole = true;
    return TStepText(std::move(Old));
  }
  if (NewStore != nullptr && Fresh) {
    TStepText Removed(std::in_place_type<TTextChunk>, Text.Extract(Pos, Count));
    Text.InsertShared(Pos + Count, NewStore->Share(0, Inserted));
    Text.SkipSerialsTo(NewStore->NextSerial());
    if (Count > 0) Text.Erase(Pos, Count);
    return Removed;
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
  if (Kind == TEditKind::Deleting && Added == 0) return Delete(Pos, Count);
  TStep* Last = UndoSteps.empty() || OpenKind != Kind ? nullptr : &UndoSteps.back();
  // Typing where JoinTypingAt said joins the last step, wherever that step's stretch ends.
  const bool Resumes =
      Kind == TEditKind::Typing && Count == 0 && JoinsAt == Pos && !UndoSteps.empty();
  if (Resumes) Last = &UndoSteps.back();
  const bool Joins = Resumes || (Last != nullptr && Kind == TEditKind::Typing && Count == 0 &&
                                 Last->Pos + Last->Length == Pos);
  if (!Joins) ReserveMore(UndoSteps, 1);
  // The characters to remove as the store's stretches, for an undo to give those very ones back.
  std::vector<TSharedRun> Taken = Text.Share(Pos, Count);
  TChange Change;
  TStepText Inserted(std::in_place_type<TTextChunk>, std::move(New));
  TStepText Removed = ReplaceRange(Pos, Count, Inserted, Change);
  if (Joins) {
    Last->Length += Added;
  } else {
    const bool Continues = Kind == TEditKind::Typing && Count == 0 && ContinuesAt == Pos;
    UndoSteps.push_back({Pos, Added, std::move(Removed), {}, Continues, std::move(Taken)});
  }
  Finish(Kind, Pos + Added);
  if (Resumes) {
    JoinsAt = Pos + Added;
    // Redone, the step puts the caret after the typing that joined it.
    if (Last->CaretThen) Last->CaretThen = Pos + Added;
  }
  return Change;
}

std::optional<TChange> TDocument::ReplaceSelection(TPartedText New) {
  const std::ptrdiff_t Pos = SelectionStart();
  const std::ptrdiff_t Count = SelectionLength();
  auto Pasted = std::make_unique<TTextStore>(TTextChunk(), Text.NextSerial());
  for (TDigitBits& Block : New.Digits) Pasted->InsertDigits(Pasted->Size(), std::move(Block));
  Pasted->InsertChunk(Pasted->Size(), std::move(New.Rest));
  const std::ptrdiff_t Added = Pasted->Size();
  if (Count == 0 && Added == 0) return std::nullopt;
  ReserveMore(UndoSteps, 1);
  std::vector<TSharedRun> Taken = Text.Share(Pos, Count);
  TChange Change;
  TStepText Inserted(std::move(Pasted));
  TStepText Removed = ReplaceRange(Pos, Count, Inserted, Change, true);
  // Such a text is large: rows laid out afresh cost less than wrapping on through all of it.
  Change.Whole = true;
  UndoSteps.push_back({Pos, Added, std::move(Removed), {}, false, std::move(Taken)});
  Finish(TEditKind::Other, Pos + Added);
  return Change;
}

bool TDocument::JoinsDeletion(const TStep& Step, std::ptrdiff_t Pos, const TSharedRun& Gone,
                              const TTextChunk& Chars) const {
  const auto* Earlier = std::get_if<TTextChunk>(&Step.Text);
  if (Step.Length != 0 || Earlier == nullptr || Step.Gone.Buffer == nullptr) return false;
  const TSharedRun& Before = Step.Gone;
  // Backspace: the characters just before the step's, in the text and in their coming in; Delete:
  // those at its place that came in just after its own.
  const bool Back = Pos + Gone.Length == Step.Pos && Gone.Serial + Gone.Length == Before.Serial;
  const bool On = Pos == Step.Pos && Gone.Serial == Before.Serial + Before.Length;
  if (!Back && !On) return false;
  const auto HasBreak = [](const TTextChunk& Chars) { return ToQString(Chars).contains(u'\n'); };
  return !HasBreak(*Earlier) && !HasBreak(Chars);
}

std::optional<TChange> TDocument::Delete(std::ptrdiff_t Pos, std::ptrdiff_t Count) {
  // As Qt's document records a deletion: one step for each stretch of the characters that came
  // into the text one after another, at the same place, each joining the step before it when it
  // may. All of them are made before the text changes, the step that they join copied.
  const std::vector<TSharedRun> Taken = Text.Share(Pos, Count);
  std::vector<TStep> Made;
  bool JoinsLast = false;
  std::ptrdiff_t From = Pos;
  for (std::size_t First = 0; First < Taken.size();) {
    std::size_t End = First + 1;
    TSharedRun Gone = Taken[First];
    for (; End < Taken.size() && Taken[End].Serial == Gone.Serial + Gone.Length; ++End) {
      Gone.Length += Taken[End].Length;
    }
    std::vector<TSharedRun> Back(Taken.begin() + std::ptrdiff_t(First),
                                 Taken.begin() + std::ptrdiff_t(End));
    TTextChunk Chars = Text.Extract(From, Gone.Length);
    From += Gone.Length;
    First = End;
    const bool MayJoinLast = OpenKind == TEditKind::Deleting && !UndoSteps.empty();
    const TStep* Top = !Made.empty() ? &Made.back() : MayJoinLast ? &UndoSteps.back() : nullptr;
    if (Top == nullptr || !JoinsDeletion(*Top, Pos, Gone, Chars)) {
      Made.push_back({Pos, 0, std::move(Chars), Gone, false, std::move(Back)});
      continue;
    }
    if (Made.empty()) {
      Made.push_back(
          {Top->Pos, 0, std::get<TTextChunk>(Top->Text), Top->Gone, Top->JoinsBefore, Top->Back});
      JoinsLast = true;
    }
    TStep& Step = Made.back();
    const bool After = Pos == Step.Pos;
    TTextStore Joined(std::move(Chars));
    Joined.InsertChunk(After ? 0 : Joined.Size(), std::move(std::get<TTextChunk>(Step.Text)));
    Step.Text = Joined.Take();
    Step.Back.insert(After ? Step.Back.end() : Step.Back.begin(), Back.begin(), Back.end());
    if (!After) Step.Gone.Serial = Gone.Serial;
    Step.Gone.Length += Gone.Length;
    Step.Pos = Pos;
  }
  ReserveMore(UndoSteps, Made.size());
  Text.Erase(Pos, Count);
  if (JoinsLast) UndoSteps.pop_back();
  for (TStep& Step : Made) UndoSteps.push_back(std::move(Step));
  Finish(TEditKind::Deleting, Pos);
  return TChange{Pos, Count, 0, false};
}

void TDocument::SkipSerialsOfBreaks() {
  // Qt's document, given a whole text in one insertion, puts a paragraph separator of its own
  // after it for each line break: what is typed next did not come in just after the text.
  Text.SkipSerialsTo(Text.NextSerial() + Text.Counts()['\n']);
}

void TDocument::Finish(TEditKind Kind, std::ptrdiff_t Caret) {
  RedoSteps.clear();
  OpenKind = Kind;
  ContinuesAt.reset();
  JoinsAt.reset();
  CaretPos = AnchorPos = Caret;
}

TChange TDocument::ReplaceAll(TTextChunk New) {
  return ReplaceWhole(TStepText(std::in_place_type<TTextChunk>, std::move(New)));
}

TChange TDocument::ReplaceAll(TDigitBits Digits) {
  return ReplaceWhole(std::make_unique<TTextStore>(std::move(Digits), Text.NextSerial()));
}

TChange TDocument::ReplaceWhole(TStepText Whole) {
  ReserveMore(UndoSteps, 1);
  const std::ptrdiff_t NewSize = SizeOf(Whole);
  TChange Change;
  TStepText Old = ReplaceRange(0, Text.Size(), Whole, Change);
  SkipSerialsOfBreaks();
  UndoSteps.push_back({0, NewSize, std::move(Old), {}});
  RedoSteps.clear();
  OpenKind = TEditKind::Other;
  ContinuesAt.reset();
  JoinsAt.reset();
  CaretPos = AnchorPos = 0;
  return Change;
}

TChange TDocument::SetText(TTextChunk New) {
  return SetWhole(TStepText(std::in_place_type<TTextChunk>, std::move(New)));
}

TChange TDocument::SetText(TDigitBits Digits) {
  return SetWhole(std::make_unique<TTextStore>(std::move(Digits), Text.NextSerial()));
}

TChange TDocument::SetText(TTextStore Whole) {
  return SetWhole(std::make_unique<TTextStore>(std::move(Whole)));
}

TChange TDocument::SetWhole(TStepText Whole) {
  TChange Change;
  ReplaceRange(0, Text.Size(), Whole, Change);
  SkipSerialsOfBreaks();
  UndoSteps.clear();
  RedoSteps.clear();
  OpenKind = TEditKind::Other;
  ContinuesAt.reset();
  JoinsAt.reset();
  CaretPos = AnchorPos = 0;
  return Change;
}

std::optional<TChange> TDocument::ApplyStep(std::vector<TStep>& From, std::vector<TStep>& To) {
  if (From.empty()) return std::nullopt;
  ReserveMore(To, 1);
  TStep& Step = From.back();
  const std::ptrdiff_t Pos = Step.Pos;
  const std::ptrdiff_t Restored = SizeOf(Step.Text);
  const bool JoinsBefore = Step.JoinsBefore;
  // A whole text changes hands as its store; anything else goes back as the very characters it
  // was, and what it takes out is kept so. Into an empty text too: what a deletion took comes
  // back with its places in the order of coming in.
  const bool Whole =
      Pos == 0 && Step.Length == Text.Size() && (Text.Size() > 0 || Step.Back.empty());
  std::vector<TSharedRun> Taken;
  if (!Whole) Taken = Text.Share(Pos, Step.Length);
  TChange Change;
  TStepText Removed;
  if (!Whole) {
    // What goes is kept as the stretches of the store it was, not copied: undoing the paste of a
    // billion digits takes no room for them. Only their number counts until they come back,
    // through those stretches (Taken), or whole as this store.
    auto Kept = std::make_unique<TTextStore>();
    Kept->InsertShared(0, Taken);
    if (!Step.Back.empty()) {
      Text.InsertShared(Pos + Step.Length, Step.Back);
    } else if (auto* Chunk = std::get_if<TTextChunk>(&Step.Text)) {
      Text.InsertChunk(Pos + Step.Length, std::move(*Chunk));
    } else {
      const TTextStore& Store = *std::get<std::unique_ptr<TTextStore>>(Step.Text);
      Text.InsertChunk(Pos + Step.Length, Store.Extract(0, Store.Size()));
    }
    Text.Erase(Pos, Step.Length);
    Removed = std::move(Kept);
    Change = {Pos, Step.Length, Restored, false};
  } else {
    Removed = ReplaceRange(Pos, Step.Length, Step.Text, Change);
  }
  const std::optional<std::ptrdiff_t> Caret = Step.Caret;
  const std::optional<std::ptrdiff_t> CaretThen = Step.CaretThen;
  From.pop_back();
  To.push_back(
      {Pos, Restored, std::move(Removed), {}, JoinsBefore, std::move(Taken), CaretThen, Caret});
  CaretPos = AnchorPos = std::clamp<std::ptrdiff_t>(Caret.value_or(Pos + Restored), 0, Text.Size());
  OpenKind = TEditKind::Other;
  ContinuesAt.reset();
  JoinsAt.reset();
  return Change;
}

std::optional<TChange> TDocument::Undo() {
  return ApplyStep(UndoSteps, RedoSteps);
}

std::optional<TChange> TDocument::Redo() {
  return ApplyStep(RedoSteps, UndoSteps);
}

}  // namespace Bincoder

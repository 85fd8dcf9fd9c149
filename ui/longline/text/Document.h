#pragma once

#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ui/longline/text/TextStore.h"

namespace Bincoder {

// What an edit did to the text: Removed characters at Pos replaced by Inserted ones. Whole when
// the whole text changed hands, so that rows are laid out afresh.
struct TChange {
  std::ptrdiff_t Pos = 0;
  std::ptrdiff_t Removed = 0;
  std::ptrdiff_t Inserted = 0;
  bool Whole = false;
};

// How an edit joins the undo step before it, as in QTextDocument: typing joins typing that ends
// where it begins; a character deleted joins the deletions beside it in the text and in the order
// that characters came in, unless either took a line break; a key that deletes characters that
// came in apart (a cluster typed in parts) leaves a step for each stretch that came in together;
// any other edit, a line break typed among them, is a step of its own.
enum class TEditKind { Other, Typing, Deleting };

// A chunk of text as a QString.
QString ToQString(const TTextChunk& Chunk);

// The text of a long-line view with its edit history and selection, apart from any widget, so
// that a view can hand it over whole. Positions count UTF-16 code units with a line break as one,
// as QTextCursor does. Every edit either happens whole or, when memory runs out
// (std::bad_alloc), leaves text, history and selection as they were.
class TDocument {
 public:
  TDocument() = default;

  const TTextStore& Store() const { return Text; }
  std::ptrdiff_t Size() const { return Text.Size(); }

  // The whole text; a line break reads as CR LF.
  std::u16string Utf16TextCrLf() const;
  // The same as bytes when every character is ASCII (a digit string is), else nothing.
  std::optional<std::string> AsciiTextCrLf() const;
  // The whole text with "\n" between lines, as QTextEdit::toPlainText gives it.
  QString PlainText() const;
  // Count characters from Pos, line breaks as "\n".
  QString TextAt(std::ptrdiff_t Pos, std::ptrdiff_t Count) const;
  // True when the text read with CR LF breaks would equal Other.
  bool Equals(std::string_view Other) const;
  bool Equals(std::u16string_view Other) const;
  bool Equals(const TBitSpan& Digits) const;

  std::ptrdiff_t Caret() const { return CaretPos; }
  std::ptrdiff_t Anchor() const { return AnchorPos; }
  std::ptrdiff_t SelectionStart() const { return std::min(CaretPos, AnchorPos); }
  std::ptrdiff_t SelectionLength() const {
    return std::max(CaretPos, AnchorPos) - SelectionStart();
  }
  // Sets the selection (both clamped to the text); typing after it is a step of its own.
  void Select(std::ptrdiff_t Anchor, std::ptrdiff_t Caret);
  // The same for a move of the caret by the user, after which typing may still join the step
  // before where it goes on from its end.
  void Place(std::ptrdiff_t Anchor, std::ptrdiff_t Caret);

  // The text came from typing that ended at the caret, in another box: typing there next joins
  // it, and the step that this opens says so (UndoJoinsBefore), for the owner to take both back
  // as one. A selection, an edit or an undo ends it; a move of the caret, as Place does, does not.
  void ContinueTyping() { ContinuesAt = CaretPos; }
  // Typing at Pos, which the last step's stretch holds, next joins that step, as typing just
  // after a drop joins the drop in Qt's document. Ended as ContinueTyping is.
  void JoinTypingAt(std::ptrdiff_t Pos) { JoinsAt = Pos; }
  // Where the caret goes when the last step is undone, and when it is redone after that, in
  // place of the end of the text that each puts in: Qt's document puts it where an edit block
  // began, as a drop does it.
  void SetStepCarets(std::ptrdiff_t Undone, std::ptrdiff_t Redone);
  // Replaces the selection by Text (breaks already single "\n") and leaves the caret after it.
  // Kind says how it joins the step before. Nothing when neither removes nor inserts anything.
  std::optional<TChange> ReplaceSelection(TTextChunk Text, TEditKind Kind);
  // The same, as a step of its own, for a text in parts, which is large: its digit blocks become
  // pieces of the text as they are, without a copy, and so does what an undo of it takes out.
  // The change is Whole, so that rows are laid out afresh rather than wrapped on through it.
  std::optional<TChange> ReplaceSelection(TPartedText Text);
  // Replaces the whole text as one step, the caret at the start.
  TChange ReplaceAll(TTextChunk Text);
  TChange ReplaceAll(TDigitBits Digits);
  // Replaces the whole text and forgets the history.
  TChange SetText(TTextChunk Text);
  TChange SetText(TDigitBits Digits);
  TChange SetText(TTextStore Whole);

  bool CanUndo() const { return !UndoSteps.empty(); }
  bool CanRedo() const { return !RedoSteps.empty(); }
  // True when the step that Undo would take back, or Redo bring again, went on from the typing
  // before the text came here (ContinueTyping).
  bool UndoJoinsBefore() const { return !UndoSteps.empty() && UndoSteps.back().JoinsBefore; }
  bool RedoJoinsBefore() const { return !RedoSteps.empty() && RedoSteps.back().JoinsBefore; }
  // Nothing when there is no step to take back or to bring again.
  std::optional<TChange> Undo();
  std::optional<TChange> Redo();
  // The stretch of the text (start and length) that Undo or Redo would replace, if any.
  std::optional<std::pair<std::ptrdiff_t, std::ptrdiff_t>> UndoRange() const {
    return RangeOf(UndoSteps);
  }
  std::optional<std::pair<std::ptrdiff_t, std::ptrdiff_t>> RedoRange() const {
    return RangeOf(RedoSteps);
  }

 private:
  // What a step puts back: characters, or a whole text as the store that held it, whose pieces
  // are shared rather than copied (held apart, so that a step of typing stays small).
  using TStepText = std::variant<TTextChunk, std::unique_ptr<TTextStore>>;

  // One step of the history: put Text back at Pos in place of Length characters.
  struct TStep {
    std::ptrdiff_t Pos = 0;
    std::ptrdiff_t Length = 0;
    TStepText Text;
    // A deletion's characters, with the order they came into the store in: as in Qt's
    // document, a deletion joins only one of the characters that came in just before or after.
    TSharedRun Gone = {};
    bool JoinsBefore = false;
    // Text as the stretches of the store that it was taken from, when known: the step then gives
    // those very characters back, with their order of coming in, as Qt's document does.
    std::vector<TSharedRun> Back = {};
    // Where the caret goes when the step is taken, and when the step it then becomes is, if not
    // after the text put in (SetStepCarets).
    std::optional<std::ptrdiff_t> Caret = {};
    std::optional<std::ptrdiff_t> CaretThen = {};
  };

  static std::ptrdiff_t SizeOf(const TStepText& Text);
  TChange ReplaceWhole(TStepText Whole);
  TChange SetWhole(TStepText Whole);
  // Replaces Count characters from Pos by New and gives back what they were. When memory runs
  // out, the text and New stay as they were. A Fresh store in New, whose characters take their
  // places in the order of coming in from the text's next one, goes in as its pieces.
  TStepText ReplaceRange(std::ptrdiff_t Pos, std::ptrdiff_t Count, TStepText& New, TChange& Change,
                         bool Fresh = false);
  // A deletion by a key of Count characters from Pos.
  std::optional<TChange> Delete(std::ptrdiff_t Pos, std::ptrdiff_t Count);
  // True when a deletion of Chars at Pos, Gone in the store, joins Step, as Qt's document joins
  // a deletion to the one before.
  bool JoinsDeletion(const TStep& Step, std::ptrdiff_t Pos, const TSharedRun& Gone,
                     const TTextChunk& Chars) const;
  // After a whole text set, as Qt's document takes one.
  void SkipSerialsOfBreaks();
  // What follows every edit: the redo steps gone, the caret after the edit.
  void Finish(TEditKind Kind, std::ptrdiff_t Caret);
  std::optional<TChange> ApplyStep(std::vector<TStep>& From, std::vector<TStep>& To);
  static std::optional<std::pair<std::ptrdiff_t, std::ptrdiff_t>> RangeOf(
      const std::vector<TStep>& Steps) {
    if (Steps.empty()) return std::nullopt;
    return std::make_pair(Steps.back().Pos, Steps.back().Length);
  }

  TTextStore Text;
  std::vector<TStep> UndoSteps;
  std::vector<TStep> RedoSteps;
  // What the last step was, for the next edit to join it; Other once nothing may.
  TEditKind OpenKind = TEditKind::Other;
  // Where typing joins the typing that gave the text (ContinueTyping).
  std::optional<std::ptrdiff_t> ContinuesAt;
  // Where typing joins the last step (JoinTypingAt).
  std::optional<std::ptrdiff_t> JoinsAt;
  std::ptrdiff_t CaretPos = 0;
  std::ptrdiff_t AnchorPos = 0;
};

}  // namespace Bincoder

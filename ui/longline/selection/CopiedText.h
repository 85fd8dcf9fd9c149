#pragma once

#include <QMimeData>
#include <cstddef>
#include <vector>

#include "ui/longline/text/TextStore.h"

namespace Bincoder {

// The clipboard's payload for a copy out of a text store: Count characters from Pos. It shares the
// store's memory, which edits never change, and makes the clipboard's string only when it is read,
// so that copying a hundred million digits copies nothing.
class TCopiedText : public QMimeData {
 public:
  TCopiedText(const TTextStore& Store, std::ptrdiff_t Pos, std::ptrdiff_t Count);

  // The copied text in one piece, 8-bit when every part of it is, for a paste within the view;
  // other programs read a no-break space as a space, as the rich box's plain text has it.
  TTextChunk Chunk() const;
  qsizetype Size() const { return Length; }
  // The stretches of the store's memory that the copy shares; they never change.
  const std::vector<TSharedRun>& SharedRuns() const { return Runs; }

  bool hasFormat(const QString& Format) const override;
  QStringList formats() const override;

 protected:
  QVariant retrieveData(const QString& Format, QMetaType Type) const override;

 private:
  std::vector<TSharedRun> Runs;
  qsizetype Length = 0;
};

}  // namespace Bincoder

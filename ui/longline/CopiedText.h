#pragma once

#include <QMimeData>
#include <cstddef>

#include "ui/longline/TextStore.h"

namespace Bincoder {

// A block of memory for a large copy. Huge pages make filling it one page fault per 2 MB instead
// of one per 4 KB, which is most of the cost of copying a hundred million characters. Throws
// std::bad_alloc when the memory cannot be had.
class TBigBlock {
 public:
  explicit TBigBlock(std::size_t Size);
  ~TBigBlock();
  TBigBlock(const TBigBlock&) = delete;
  TBigBlock& operator=(const TBigBlock&) = delete;

  char* Data = nullptr;
  std::size_t Size = 0;
};

// The clipboard's payload for a copy out of a text store: Count characters from Pos, kept in the
// store's own width. The clipboard's string is made only when it is read, so that copying a
// hundred million digits costs one copy of their bytes.
class TCopiedText : public QMimeData {
 public:
  TCopiedText(const TTextStore& Store, std::ptrdiff_t Pos, std::ptrdiff_t Count);

  bool hasFormat(const QString& Format) const override;
  QStringList formats() const override;

 protected:
  QVariant retrieveData(const QString& Format, QMetaType Type) const override;

 private:
  bool Narrow;
  TBigBlock Block;
  qsizetype Length = 0;
};

}  // namespace Bincoder

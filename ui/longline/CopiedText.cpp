/*
 * Copies a stretch of the store into one mapped block at construction and builds a new string from
 * it at each read, so later edits to the store don't change what is pasted.
 */
#include "ui/longline/CopiedText.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

namespace Bincoder {

namespace {

bool IsText(const QString& Format) {
  return Format == QLatin1String("text/plain") ||
         Format == QLatin1String("text/plain;charset=utf-8");
}

}  // namespace

TBigBlock::TBigBlock(std::size_t Size) : Size(Size) {
  // mmap refuses a length of zero, so an empty block keeps Data null and has nothing to unmap.
  if (Size == 0) return;
  void* Memory = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Memory == MAP_FAILED) throw std::bad_alloc();
  madvise(Memory, Size, MADV_HUGEPAGE);
  Data = static_cast<char*>(Memory);
}

TBigBlock::~TBigBlock() {
  if (Data != nullptr) munmap(Data, Size);
}

// Narrow is declared before Block, so it is already set when the size is computed: 10 characters
// take 10 bytes narrow, 20 wide.
TCopiedText::TCopiedText(const TTextStore& Store, std::ptrdiff_t Pos, std::ptrdiff_t Count)
    : Narrow(Store.IsNarrow()), Block(std::size_t(Count) * (Narrow ? 1 : 2)), Length(Count) {
  Store.Visit([&](const auto& Gap) {
    char* Out = Block.Data;
    // A run may be shorter than asked for; Done counts characters while Out moves by bytes.
    for (std::ptrdiff_t Done = 0; Done < Count;) {
      const auto Run = Gap.Run(Pos + Done, Count - Done);
      const std::size_t Bytes = Run.size() * sizeof(Run[0]);
      std::memcpy(Out, Run.data(), Bytes);
      Out += Bytes;
      Done += std::ptrdiff_t(Run.size());
    }
  });
}

bool TCopiedText::hasFormat(const QString& Format) const {
  return IsText(Format);
}

QStringList TCopiedText::formats() const {
  return {QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8")};
}

QVariant TCopiedText::retrieveData(const QString& Format, QMetaType Type) const {
  if (!IsText(Format)) return {};
  const QString Plain = Narrow ? QString::fromLatin1(Block.Data, Length)
                               : QString(reinterpret_cast<const QChar*>(Block.Data), Length);
  if (Type.id() == QMetaType::QByteArray) return Plain.toUtf8();
  return Plain;
}

}  // namespace Bincoder

/*
 * Holds a copy as a list of shared runs, which are joined on demand: into a chunk with its
 * characters unchanged, or into a string with blanks and line ends made plain.
 */
#include "ui/longline/selection/CopiedText.h"

#include <type_traits>

namespace Bincoder {

namespace {

bool IsText(const QString& Format) {
  return Format == QLatin1String("text/plain") ||
         Format == QLatin1String("text/plain;charset=utf-8");
}

}  // namespace

TCopiedText::TCopiedText(const TTextStore& Store, std::ptrdiff_t Pos, std::ptrdiff_t Count)
    : Runs(Store.Share(Pos, Count)), Length(Count) {}

TTextChunk TCopiedText::Chunk() const {
  // A scratch store takes the runs by sharing, so that Extract does the joining.
  TTextStore Copy;
  Copy.InsertShared(0, Runs);
  return Copy.Extract(0, Copy.Size());
}

bool TCopiedText::hasFormat(const QString& Format) const {
  return IsText(Format);
}

QStringList TCopiedText::formats() const {
  return {QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8")};
}

QVariant TCopiedText::retrieveData(const QString& Format, QMetaType Type) const {
  if (!IsText(Format)) return {};
  QString Plain;
  Plain.reserve(Length);
  for (const TSharedRun& Run : Runs) {
    ForEachRunOf(*Run.Buffer, Run.Offset, Run.Length, [&](auto Chars) {
      // 8-bit runs come as std::string_view, one Latin-1 character a byte; others are read as
      // UTF-16.
      if constexpr (std::is_same_v<decltype(Chars), std::string_view>) {
        Plain += QLatin1StringView(Chars.data(), qsizetype(Chars.size()));
      } else {
        Plain += QStringView(Chars.data(), qsizetype(Chars.size()));
      }
    });
  }
  // As the rich box gives its text to other programs.
  Plain.replace(QChar::Nbsp, u' ');
  // Both replacements swap one character for one, so the string's length stays Length.
  Plain.replace(QChar::LineSeparator, u'\n');
  // Bytes are UTF-8 for either format, even where no charset is named.
  if (Type.id() == QMetaType::QByteArray) return Plain.toUtf8();
  return Plain;
}

}  // namespace Bincoder

#include "ui/longline/selection/CopiedText.h"

#include <type_traits>
#include <variant>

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
  TTextStore Copy;
  for (const TSharedRun& Run : Runs) {
    std::visit(
        [&](const auto& Chars) {
          using TString = std::decay_t<decltype(Chars)>;
          Copy.InsertChunk(Copy.Size(),
                           TString(Chars, std::size_t(Run.Offset), std::size_t(Run.Length)));
        },
        *Run.Buffer);
  }
  return Copy.Take();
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
    if (const auto* Narrow = std::get_if<std::string>(Run.Buffer.get())) {
      Plain += QLatin1StringView(Narrow->data() + Run.Offset, qsizetype(Run.Length));
    } else {
      const auto& Wide = std::get<std::u16string>(*Run.Buffer);
      Plain += QStringView(Wide.data() + Run.Offset, qsizetype(Run.Length));
    }
  }
  Plain.replace(QChar::Nbsp, u' ');
  if (Type.id() == QMetaType::QByteArray) return Plain.toUtf8();
  return Plain;
}

}  // namespace Bincoder

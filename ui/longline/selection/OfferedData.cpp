#include "ui/longline/selection/OfferedData.h"

#include <QTextDocumentFragment>

namespace Bincoder {

namespace {

const QLatin1String PlainFormat("text/plain");
const QLatin1String Utf8Format("text/plain;charset=utf-8");
const QLatin1String HtmlFormat("text/html");
const QLatin1String MarkdownFormat("text/markdown");

bool IsPlain(const QString& Format) {
  return Format == PlainFormat || Format == Utf8Format;
}

bool HasPlain(const QStringList& Formats) {
  return Formats.contains(PlainFormat) || Formats.contains(Utf8Format);
}

// Qt's box takes Markdown only where it comes first.
bool LeadsWithMarkdown(const QStringList& Formats) {
  return !Formats.isEmpty() && Formats.first() == MarkdownFormat;
}

}  // namespace

bool CarriesText(const QMimeData* Data) {
  if (Data == nullptr) return false;
  // QMimeData::hasText() counts a list of URIs as text.
  const QStringList Formats = Data->formats();
  return HasPlain(Formats) || Formats.contains(HtmlFormat) || LeadsWithMarkdown(Formats);
}

QString TextOf(const QMimeData& Data) {
  const QStringList Formats = Data.formats();
  if (HasPlain(Formats)) return Data.text();
  if (Formats.contains(HtmlFormat)) {
    return QTextDocumentFragment::fromHtml(Data.html()).toPlainText();
  }
  if (LeadsWithMarkdown(Formats)) {
    return QTextDocumentFragment::fromMarkdown(QString::fromUtf8(Data.data(MarkdownFormat)))
        .toPlainText();
  }
  return {};
}

TOfferedData::TOfferedData(const QMimeData* Source)
    : Source(Source), Formats(Source != nullptr ? Source->formats() : QStringList()) {}

bool TOfferedData::hasFormat(const QString& Format) const {
  return Formats.contains(Format);
}

QStringList TOfferedData::formats() const {
  return Formats;
}

QVariant TOfferedData::retrieveData(const QString& Format, QMetaType Type) const {
  if (!Formats.contains(Format)) return {};
  // Strings as the source gives them: passed on as bytes they would be decoded again, HTML by
  // the character set it names.
  if (Type.id() == QMetaType::QString && IsPlain(Format)) {
    if (!Plain) Plain = Source->text();
    if (Plain->isNull()) return {};
    return *Plain;
  }
  if (Type.id() == QMetaType::QString && Format == HtmlFormat) return Source->html();
  return Source->data(Format);
}

}  // namespace Bincoder

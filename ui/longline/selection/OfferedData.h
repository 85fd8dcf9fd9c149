#pragma once

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <optional>

namespace Bincoder {

// What another program offers for a paste or a drop, as both views of the box read it.

// True when Data offers text: plain text (text/plain, or text/plain;charset=utf-8 alone), HTML,
// or Markdown as its first format, as the rich box takes them. A list of URIs alone, an image, a
// text in another character set, or no format at all is no text; so is a null Data.
bool CarriesText(const QMimeData* Data);
// That text, plain: HTML's and Markdown's without their formatting, invalid UTF-8 as U+FFFD as
// Qt decodes it. Empty where Data carries no text.
QString TextOf(const QMimeData& Data);

// Another program's data with its list of formats read once, for Qt's text box to read. Under X
// each look at the formats asks the owner anew, and where it has gone meanwhile the list comes
// back empty, which Qt 6.4's QTextEdit reads the first entry of; here every look sees the list
// of the first. The plain text, too, is read from the owner once however often it is asked for.
// Source must outlive it; a null Source offers nothing.
class TOfferedData : public QMimeData {
 public:
  explicit TOfferedData(const QMimeData* Source);

  bool hasFormat(const QString& Format) const override;
  QStringList formats() const override;

 protected:
  QVariant retrieveData(const QString& Format, QMetaType Type) const override;

 private:
  const QMimeData* Source;
  QStringList Formats;
  mutable std::optional<QString> Plain;
};

}  // namespace Bincoder

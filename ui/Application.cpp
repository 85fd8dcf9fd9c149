#include "ui/Application.h"

#include <QLibraryInfo>

#include "ui/Toolkit.h"

namespace Bincoder {

std::unique_ptr<QTranslator> InstallQtTranslation(const QLocale& Locale) {
  auto Translation = std::make_unique<QTranslator>();
  if (!Translation->load(Locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(Translation.get())) {
    return nullptr;
  }
  return Translation;
}

TApplication::TApplication(int& Argc, char** Argv)
    : QApplication(Argc, Argv), QtTranslation(InstallQtTranslation(QLocale())) {}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    ShowCurrentError();
    // The event was dealt with: passing it on to a parent would run the failed step again.
    return true;
  }
}

}  // namespace Bincoder

#pragma once

#include <QApplication>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace Bincoder {

// Qt's own words (menus of text boxes, the buttons of message boxes) in Locale's language, from the
// translations installed beside Qt, installed into the application while the result lives; null
// where Qt has none for that language (English, for one).
std::unique_ptr<QTranslator> InstallQtTranslation(const QLocale& Locale);

// The application object of the program. Qt's own words follow the user's language. An error that
// escapes the handling of any event is shown in the error box, and the message loop goes on.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& Argc, char** Argv);

  bool notify(QObject* Receiver, QEvent* Event) override;

 private:
  std::unique_ptr<QTranslator> QtTranslation;
};

}  // namespace Bincoder

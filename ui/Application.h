#pragma once

#include <QApplication>

namespace Bincoder {

// The application object of the program. An error that escapes the handling of any event is shown
// in the error box, and the message loop goes on.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& Argc, char** Argv);

  bool notify(QObject* Receiver, QEvent* Event) override;
};

}  // namespace Bincoder

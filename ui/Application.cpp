#include "ui/Application.h"

#include "ui/Toolkit.h"

namespace Bincoder {

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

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

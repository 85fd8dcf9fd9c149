#pragma once

#include <QGuiApplication>

namespace Bincoder {

// The wait cursor while it lives, when On; restored on any way out, an exception included.
class TWaitCursor {
 public:
  explicit TWaitCursor(bool On) : On(On) {
    if (On) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TWaitCursor() {
    if (On) QGuiApplication::restoreOverrideCursor();
  }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

 private:
  bool On;
};

}  // namespace Bincoder

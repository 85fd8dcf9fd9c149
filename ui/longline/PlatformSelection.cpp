/*
 * Reads and offers a clipboard mode's data through Wayland first, with Qt's clipboard as the
 * fallback.
 */
#include "ui/longline/PlatformSelection.h"

#include <QGuiApplication>

#include "ui/longline/CopiedText.h"
#include "ui/longline/WaylandSelection.h"

namespace Bincoder {

const QMimeData* SelectionData(QClipboard::Mode Mode) {
  if (const TCopiedText* Own = OwnWaylandCopy(Mode)) return Own;
  return QGuiApplication::clipboard()->mimeData(Mode);
}

void OfferCopy(TCopiedText* Copy, QClipboard::Mode Mode) {
  // Qt's clipboard takes ownership of Copy, so it gets it only when the Wayland offer returns
  // false.
  if (!OfferWaylandCopy(Copy, Mode)) QGuiApplication::clipboard()->setMimeData(Copy, Mode);
}

}  // namespace Bincoder

/*
 * Tries this program's own Wayland connection first and falls back to Qt's clipboard.
 */
#include "ui/longline/selection/PlatformSelection.h"

#include <QGuiApplication>

#include "ui/longline/selection/CopiedText.h"
#include "ui/longline/selection/WaylandSelection.h"
#include "ui/longline/selection/XSelection.h"

namespace Bincoder {

const QMimeData* SelectionData(QClipboard::Mode Mode) {
  if (const TCopiedText* Own = OwnWaylandCopy(Mode)) return Own;
  return QGuiApplication::clipboard()->mimeData(Mode);
}

void OfferCopy(TCopiedText* Copy, QClipboard::Mode Mode) {
  // A false answer leaves Copy with this function, so Qt can still take it.
  if (!OfferWaylandCopy(Copy, Mode)) QGuiApplication::clipboard()->setMimeData(Copy, Mode);
}

}  // namespace Bincoder

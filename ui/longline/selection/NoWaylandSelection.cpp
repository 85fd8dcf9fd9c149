// Built where libwayland-client is not found: every selection goes through Qt.
#include "ui/longline/selection/WaylandSelection.h"

namespace Bincoder {

std::optional<std::string> ReadWaylandSelection(QClipboard::Mode) {
  return std::nullopt;
}

bool ReadsWaylandSelection(QClipboard::Mode) {
  return false;
}

TSelectionRead ReadWaylandSelection(QClipboard::Mode, const TReadControl&) {
  return {};
}

const TCopiedText* OwnWaylandCopy(QClipboard::Mode) {
  return nullptr;
}

bool OfferWaylandCopy(TCopiedText*, QClipboard::Mode) {
  return false;
}

}  // namespace Bincoder

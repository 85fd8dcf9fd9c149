#pragma once

#include <QClipboard>
#include <QMimeData>
#include <optional>
#include <string>

namespace Bincoder {

class TCopiedText;

// The clipboard and the primary selection as the long-line view uses them: through Qt, but
// another program's large text read and this program's large copy served by the platform's own
// means where they are faster (WaylandSelection; another program's text is read by PasteReader).

// What Mode's selection holds: this program's own copy where it serves it itself, else Qt's data.
const QMimeData* SelectionData(QClipboard::Mode Mode);

// Makes Copy the selection of Mode, and takes it.
void OfferCopy(TCopiedText* Copy, QClipboard::Mode Mode);

}  // namespace Bincoder

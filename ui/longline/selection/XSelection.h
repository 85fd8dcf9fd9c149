#pragma once

#include <QClipboard>

#include "ui/longline/selection/SelectionRead.h"

namespace Bincoder {

// True where the reader below serves Mode's selection: the platform is X and this program does not
// own it (its own event loop would have to answer; Qt serves it then). Call on the window's thread.
bool ReadsXSelection(QClipboard::Mode Mode);

// Another program's text on the X clipboard (or primary selection), read over a connection of its
// own into a buffer of its own, from any thread: UTF-8 text as the bytes it sends, Latin-1 text
// (STRING) made UTF-8, else HTML or Markdown as sent. Qt hands such a text over only as a QString:
// for a hundred million digits a byte buffer and a UTF-16 string of twice the size, each touched
// page by page. The owner is first asked what it offers: an owner without text gives Nothing at
// once. An owner that does not answer within the answer time gives Nothing; one that stops between
// the parts of a text sent in increments, or exits then, gives Broken.
TSelectionRead ReadXSelection(QClipboard::Mode Mode, const TReadControl& Control);

}  // namespace Bincoder

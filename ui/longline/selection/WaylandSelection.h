#pragma once

#include <QClipboard>
#include <optional>
#include <string>

#include "ui/longline/selection/SelectionRead.h"

namespace Bincoder {

class TCopiedText;

// The clipboard and the primary selection on Wayland, over a connection of this program's own
// to the compositor's data-control protocol (offered by wlroots' compositors and KDE's), which
// reaches the selections whichever window has the focus. Where the platform is not Wayland, the
// compositor does not offer the protocol or the program was built without Wayland, each call
// does nothing and says so; the caller then asks Qt.

// Another program's text as the UTF-8 bytes it sends, read through a pipe in large reads into a
// buffer of its own. Qt reads 4 KiB at a time and hands the text over only as a byte buffer and a
// UTF-16 string of it. Nothing when this program owns the selection, when no one owns it or offers
// UTF-8 text, or when the owner does not answer in time.
std::optional<std::string> ReadWaylandSelection(QClipboard::Mode Mode);

// True where the reader below serves Mode's selection: the compositor offers the protocol and this
// program does not own it. Call on the window's thread, which makes the connection.
bool ReadsWaylandSelection(QClipboard::Mode Mode);
// The same read from any thread, as its outcome: UTF-8 text, else HTML or Markdown as sent; it
// ends early by Control, and a wait for the answer time once bytes have come is Broken.
TSelectionRead ReadWaylandSelection(QClipboard::Mode Mode, const TReadControl& Control);

// This program's own copy when it serves Mode's selection itself (see OfferWaylandCopy), else
// null.
const TCopiedText* OwnWaylandCopy(QClipboard::Mode Mode);

// Makes Copy the selection of Mode, served from threads of its own: each reader is written to a
// piece at a time from the copy's shared memory, while the window goes on answering. Qt's own
// source writes the whole text in one blocking write on the window's thread. Takes Copy and
// returns true; returns false and leaves Copy to the caller where it cannot.
bool OfferWaylandCopy(TCopiedText* Copy, QClipboard::Mode Mode);

}  // namespace Bincoder

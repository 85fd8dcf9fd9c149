#pragma once

#include <QClipboard>
#include <optional>
#include <string>

namespace Bincoder {

// Another program's text on the X clipboard (or primary selection) as the UTF-8 bytes it sends,
// read over a connection of its own into a buffer of its own. Qt hands such a text over only as a
// QString: for a hundred million digits a byte buffer and a UTF-16 string of twice the size, each
// touched page by page. Nothing when the platform is not X, when this program owns the selection
// (its own event loop would have to answer), when no one owns it or offers UTF-8 text, or when
// the owner does not answer in time; the caller then asks Qt.
std::optional<std::string> ReadXSelection(QClipboard::Mode Mode);

}  // namespace Bincoder

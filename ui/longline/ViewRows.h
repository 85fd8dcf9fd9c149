#pragma once

#include <QString>
#include <cstdint>

#include "ui/longline/RowLayout.h"
#include "ui/longline/TextStore.h"

namespace Bincoder {

// Count characters of Text from From as drawn: tabs as the four blanks that rows are wrapped with.
QString DrawnText(const TTextStore& Text, std::ptrdiff_t From, std::ptrdiff_t To);

// The width of the characters of Text from From to To, in 1/64 pixel.
std::int64_t WidthOf(const TTextStore& Text, const TAdvances& Advances, std::ptrdiff_t From,
                     std::ptrdiff_t To);

}  // namespace Bincoder

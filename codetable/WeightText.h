#pragma once

#include <array>
#include <cstdint>

namespace Bincoder {

// The built-in weighting text, Windows-1251 bytes: a symbol's weight is how often its byte value
// occurs here. 117 byte values occur; the order of the bytes affects nothing.
extern const std::array<std::uint8_t, 1224> WeightText;

}  // namespace Bincoder

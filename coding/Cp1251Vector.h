#pragma once

// The vector path of the UTF-8 conversion. Private to coding/.

#include <cstddef>

namespace Bincoder {

// The conversion looks at windows of this many bytes, and reads this many from a window's start.
inline constexpr std::size_t CyrillicWindow = 16;
inline constexpr std::size_t CyrillicWindowReach = 18;

#if defined(__x86_64__)
// The AVX2 path's windows, and the bytes it reads from a window's start.
inline constexpr std::size_t CyrillicWideWindow = 32;
inline constexpr std::size_t CyrillicWideReach = 34;

// Converts whole windows of CyrillicWideWindow bytes from Text on, as long as each holds only
// ASCII, continuations and the leads of the letters А to я, Ё, ё and №, writing their bytes at
// Out, which it moves on, and up to 8 bytes past them; Out must not run ahead of Text. Returns
// the bytes done, a multiple of CyrillicWindow, at the first other window.
std::size_t ConvertCyrillicAvx2(const unsigned char* Text, std::size_t Size, char*& Out);
#endif

}  // namespace Bincoder

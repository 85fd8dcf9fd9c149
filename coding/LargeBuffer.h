#pragma once

#include <cstddef>

namespace Bincoder {

// Buffers of this many bytes or more are large.
constexpr std::size_t LargeBuffer = std::size_t(8) << 20;

// The first write to fresh memory costs a page fault per page, and on a virtual machine a fault
// is dear: a large buffer asks for huge pages before anything is written to it, so that it
// faults once per 2 MiB instead of once per 4 KiB. Smaller ranges, and systems without
// transparent huge pages, are left as they are.
void AdviseHugePages(void* Data, std::size_t Bytes);

// Reserves room for Size characters in Text; room newly taken for a large buffer gets huge
// pages (AdviseHugePages).
template <class TString>
void ReserveLarge(TString& Text, std::size_t Size) {
  const std::size_t Before = Text.capacity();
  Text.reserve(Size);
  if (Text.capacity() != Before) {
    AdviseHugePages(Text.data(), Text.capacity() * sizeof(typename TString::value_type));
  }
}

}  // namespace Bincoder

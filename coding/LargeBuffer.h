#pragma once

#include <cstddef>

namespace Bincoder {

// Buffers of this many bytes or more are large.
constexpr std::size_t LargeBuffer = std::size_t(8) << 20;

// The first write to fresh memory costs a page fault per page, and on a virtual machine a fault
// is dear. So the room of a large buffer, before anything is written to it, asks for huge pages
// (a fault per 2 MiB instead of per 4 KiB) and is faulted in at once on every core. Smaller
// ranges are left as they are, and so is all of it where the system has neither.
void PrepareLargeRoom(void* Data, std::size_t Bytes);

// Reserves room for Size characters in Text; room newly taken for a large buffer is prepared by
// PrepareLargeRoom. TString is a std::basic_string or a QString.
template <class TString>
void ReserveLarge(TString& Text, std::size_t Size) {
  const auto Before = Text.capacity();
  Text.reserve(decltype(Before)(Size));
  if (Text.capacity() != Before) {
    PrepareLargeRoom(Text.data(), std::size_t(Text.capacity()) * sizeof(*Text.data()));
  }
}

}  // namespace Bincoder

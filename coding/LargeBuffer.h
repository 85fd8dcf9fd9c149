#pragma once

#include <cstddef>

namespace Bincoder {

// Buffers of this many bytes or more are large.
constexpr std::size_t LargeBuffer = std::size_t(8) << 20;
// Rooms of this many bytes or more are prepared before anything is written to them.
constexpr std::size_t PreparedRoom = std::size_t(1) << 20;

// The first write to fresh memory costs a page fault per page, and on a virtual machine a fault
// is dear. So a room of PreparedRoom bytes or more, before anything is written to it, asks for
// huge pages (a fault per 2 MiB instead of per 4 KiB) and is faulted in by one call, which costs
// a third of the faults one by one; a large room is faulted in on every core at once. Smaller
// ranges are left as they are, and so is all of it where the system has neither.
void PrepareLargeRoom(void* Data, std::size_t Bytes);

// The threads that PrepareLargeRoom faults Bytes in on: none below PreparedRoom, the calling one
// below LargeBuffer, where waking others costs more than they save, and then every core.
std::size_t PreparePieces(std::size_t Bytes);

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

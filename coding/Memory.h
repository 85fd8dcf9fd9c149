#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Bincoder {

// Linux hands out large allocations without looking and ends the process when their pages are
// touched, so an action that builds a large result asks first whether it fits.

// The whole of a small file of /proc or /sys, empty where it cannot be read.
std::string FileText(const std::filesystem::path& Path);

// The MemAvailable figure of a /proc/meminfo text, in bytes.
std::optional<std::uint64_t> MemAvailableOf(std::string_view Meminfo);

// The room under a memory cgroup's limit: the texts of its limit file (a number, or "max" for
// none), of its usage file and of its memory.stat. The group's inactive file pages count as
// room, since the kernel drops them before it fails an allocation: the limit less the working
// set, as the kernel's own tools count it. Nothing where no limit applies.
std::optional<std::uint64_t> CgroupRoom(std::string_view Limit, std::string_view Usage,
                                        std::string_view Stat = {});

// The bytes this process may still take: MemAvailable, or less where its memory cgroup (v2, or
// v1's memory controller) leaves less room. Nothing where neither can be read.
std::optional<std::uint64_t> AvailableMemory();

// Where AvailableMemory's figure comes from; an empty source is the system.
using TMemorySource = std::function<std::optional<std::uint64_t>()>;
void SetMemorySource(TMemorySource Source);

// False where Bytes are more than AvailableMemory() reports.
bool MemoryFits(std::uint64_t Bytes);

// Throws std::bad_alloc, as an allocation that fails does, where Bytes do not fit.
void RequireMemory(std::uint64_t Bytes);

}  // namespace Bincoder

#pragma once

// How much physical memory this process may still take, as the kernel
// reports it: MemAvailable of /proc/meminfo, lowered to the room left under
// the cgroup v2 limits of the process (memory.max − memory.current of its
// group and of every group above it) where such a limit is set. A container
// or a systemd slice often allows far less than the machine has free.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::system {

// Where the reader looks; tests point it at a folder of fake files.
struct MemoryStatusFiles {
  std::string meminfo = "/proc/meminfo";
  std::string self_cgroup = "/proc/self/cgroup";
  std::string cgroup_mount = "/sys/fs/cgroup";
};

// Bytes available now; 0 when unknown (no readable MemAvailable and no
// cgroup limit). ZV_MEMORY_LIMIT_MB (a whole number of MiB) caps it like a
// group limit of that size: the limit less what this process holds, so a
// run can be tried as on a machine that has little.
uint64_t available_physical_memory();

// The room under a ZV_MEMORY_LIMIT_MB text for a process holding
// `resident` bytes (at least 1); none when the text is not a whole
// positive number.
std::optional<uint64_t> forced_limit_room(std::string_view limit_mib, uint64_t resident);

// MemAvailable of a /proc/meminfo text in bytes; none when absent.
std::optional<uint64_t> meminfo_available_bytes(std::string_view meminfo);
// The room under one group's limit: none when memory.max is "max" or
// unreadable; 0 when the group is at or above its limit.
std::optional<uint64_t> cgroup_room_bytes(std::string_view memory_max, std::string_view memory_current);

// Tests only: reads from these files instead (none restores the system's).
void testing_set_memory_status_files(std::optional<MemoryStatusFiles> files);

}  // namespace zv::system

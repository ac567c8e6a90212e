#pragma once

#include <cstdint>
#include <string>

namespace zv::system {

// Physical processor cores and logical processors the process may run on
// (its affinity); the core count is the logical count when the system does
// not tell cores apart. At least 1.
unsigned physical_core_count();
unsigned logical_processor_count();
// Total physical memory in bytes, read once (0 when unknown); logs
// "物理总内存: <MB> MB" at the first read.
uint64_t total_physical_memory();
// The line logged at that first read.
std::string physical_memory_line(uint64_t bytes);

}  // namespace zv::system

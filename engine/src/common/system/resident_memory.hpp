#pragma once

// The process's resident memory as the kernel counts it, and its highest
// value while one piece of work runs. The kernel's own high-water mark is
// left alone: resetting it would spoil every other reader's figure.

#include <cstdint>
#include <functional>

namespace zv::system {

// Resident bytes of this process now (/proc/self/statm); 0 when unreadable.
uint64_t resident_bytes();

// Runs `work` while a sampler reads the resident size every fraction of a
// millisecond, after the heap handed back its free pages; returns the rise
// of the highest reading above the one before `work` (0 when it fell or the
// size is unreadable). Memory other threads take meanwhile counts too, so
// the figure errs on the large side.
uint64_t peak_resident_rise(const std::function<void()>& work);

}  // namespace zv::system

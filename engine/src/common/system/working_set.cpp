#include "common/system/working_set.hpp"

#include <malloc.h>

#include <cstdlib>
#include <mutex>

#include "common/log/log.hpp"

namespace zv::system {

namespace {

// Side by side on 200 imported photos (engine RSS after the import and
// after a trim), 2 arenas held least with no loss of import time.
constexpr int kArenaLimit = 2;

}  // namespace

void release_free_heap() {
  // The allocator's free pages, in every thread's arena, are what a
  // working-set trim gives back here.
  ::malloc_trim(0);
}

void bound_allocator_arenas() {
  static std::once_flag once;
  std::call_once(once, [] {
    // An explicit MALLOC_ARENA_MAX (a measurement, a support case) wins.
    if (std::getenv("MALLOC_ARENA_MAX") != nullptr) return;
    ::mallopt(M_ARENA_MAX, kArenaLimit);
  });
}

void return_large_blocks_on_free() {
  // A worker thread's arena keeps its freed top and malloc_trim leaves it
  // there, and glibc raises these thresholds past a photo's size once one
  // mapped photo is freed: fixed values keep each photo its own mapping.
  static std::once_flag once;
  std::call_once(once, [] {
    constexpr int kLargeBlock = 4 << 20;
    ::mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    ::mallopt(M_TRIM_THRESHOLD, kLargeBlock);
  });
}

void trim_working_set() {
  release_free_heap();
  log::info("zorvik_ai_native::common::system", "已释放工作集内存");
}

}  // namespace zv::system

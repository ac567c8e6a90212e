#include "common/system/working_set.hpp"

#include <malloc.h>

#include "common/log/log.hpp"

namespace zv::system {

void release_free_heap() {
  // The allocator's free pages, in every thread's arena, are what a
  // working-set trim gives back here.
  ::malloc_trim(0);
}

void trim_working_set() {
  release_free_heap();
  log::info("zorvik_ai_native::common::system", "已释放工作集内存");
}

}  // namespace zv::system

#include "common/system/working_set.hpp"

#include <malloc.h>

#include "common/log/log.hpp"

namespace zv::system {

void trim_working_set() {
  // The allocator's free pages are what a working-set trim gives back here.
  ::malloc_trim(0);
  log::info("zorvik_ai_native::common::system", "已释放工作集内存");
}

}  // namespace zv::system

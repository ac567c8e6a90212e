/*
 * Asks the kernel to back the whole 2 MiB pages inside a large buffer with huge pages.
 */
#include "portrait_retouching/color_grading/frame_buffer.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace zv::color_grading {

void advise_huge_pages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  if (data == nullptr || bytes < 2 * kHuge) return;
  // Start rounds up and end down, so memory outside the buffer is never advised.
  const std::uintptr_t begin = (std::uintptr_t(data) + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (std::uintptr_t(data) + bytes) & ~(kHuge - 1);
  // Only advice: where the kernel declines, pages stay small.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace zv::color_grading

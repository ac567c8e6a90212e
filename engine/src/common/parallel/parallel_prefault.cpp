#include "common/parallel/parallel_prefault.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include "common/parallel/parallel_rows.hpp"

namespace zv {

void advise_huge_pages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  if (data == nullptr || bytes < 2 * kHuge) return;
  const std::uintptr_t begin = (std::uintptr_t(data) + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (std::uintptr_t(data) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void prefault_in_parallel(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // Below a few megabytes the pool's hand-off costs more than the faults.
  constexpr std::size_t kChunk = std::size_t(2) << 20;
  if (data == nullptr || bytes < 4 * kChunk) return;
  constexpr std::uintptr_t kPage = 4096;
  const std::uintptr_t begin = (std::uintptr_t(data) + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (std::uintptr_t(data) + bytes) & ~(kPage - 1);
  if (end <= begin) return;
  // Chunks on 2 MiB boundaries, so no huge page is shared by two tasks.
  const std::uintptr_t base = begin & ~std::uintptr_t(kChunk - 1);
  const std::size_t chunks = (end - base + kChunk - 1) / kChunk;
  parallel_rows(chunks, [&](std::size_t a, std::size_t b) {
    const std::uintptr_t from = std::max<std::uintptr_t>(begin, base + a * kChunk);
    const std::uintptr_t to = std::min<std::uintptr_t>(end, base + b * kChunk);
    // Advice only: a kernel without it leaves the faults to the fill.
    (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  });
#else
  (void)data, (void)bytes;
#endif
}

}  // namespace zv

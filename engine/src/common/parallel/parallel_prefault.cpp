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

namespace {

constexpr std::uintptr_t kPrefaultPage = 4096;

// The whole pages of [data, data + bytes); false when there are none.
bool whole_pages(void* data, std::size_t bytes, std::uintptr_t& begin, std::uintptr_t& end) {
  begin = (std::uintptr_t(data) + kPrefaultPage - 1) & ~(kPrefaultPage - 1);
  end = (std::uintptr_t(data) + bytes) & ~(kPrefaultPage - 1);
  return data != nullptr && end > begin;
}

}  // namespace

void prefault_here(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  std::uintptr_t begin = 0, end = 0;
  // Advice only: a kernel without it leaves the faults to the first writes.
  if (whole_pages(data, bytes, begin, end)) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data, (void)bytes;
#endif
}

void prefault_in_parallel(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // Below a few megabytes the pool's hand-off costs more than the faults.
  constexpr std::size_t kChunk = std::size_t(2) << 20;
  if (data == nullptr || bytes < 4 * kChunk) return;
  std::uintptr_t begin = 0, end = 0;
  if (!whole_pages(data, bytes, begin, end)) return;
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

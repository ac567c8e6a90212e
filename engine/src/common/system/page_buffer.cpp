/*
 * Maps private anonymous memory for a buffer that unmaps itself, and lets callers drop whole pages
 * early from a range.
 */
#include "common/system/page_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace zv::system {

namespace {

std::uintptr_t page_size() {
  static const std::uintptr_t size = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

Result<std::unique_ptr<PageBuffer>> PageBuffer::create(std::size_t bytes) {
  // mmap refuses a length of zero, so an empty buffer holds a null pointer, which the destructor
  // skips.
  if (bytes == 0) return std::unique_ptr<PageBuffer>(new PageBuffer(nullptr, 0));
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    return make_error("无法分配 " + std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB 内存（错误码 " +
                      std::to_string(errno) + "）");
  return std::unique_ptr<PageBuffer>(new PageBuffer(static_cast<std::byte*>(p), bytes));
}

PageBuffer::~PageBuffer() {
  if (data_) ::munmap(data_, size_);
}

void release_whole_pages(void* begin, std::size_t bytes) {
  const std::uintptr_t page = page_size();
  // Start rounds up and end rounds down. With 4096-byte pages, begin 5000 and 10000 bytes give
  // 8192 to 12288: one page goes, and neighbouring bytes survive.
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(begin) + bytes) / page * page;
  // Advice only: pages it cannot drop stay resident, never wrong.
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

}  // namespace zv::system

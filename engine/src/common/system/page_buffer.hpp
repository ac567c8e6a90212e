#pragma once

// Memory mapped straight from the system, so that the part of it no longer
// read can be given back while the rest is in use: an allocator keeps the
// pages of a live block, and may hand out a block whose pages are already
// resident.

#include <cstddef>
#include <memory>

#include "common/result.hpp"

namespace zv::system {

class PageBuffer {
 public:
  // Its pages cost nothing until first written.
  static Result<std::unique_ptr<PageBuffer>> create(std::size_t bytes);
  ~PageBuffer();
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  std::byte* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  PageBuffer(std::byte* data, std::size_t size) : data_(data), size_(size) {}
  std::byte* data_;
  std::size_t size_;
};

// Gives back the whole pages inside [begin, begin + bytes) of memory this
// process owns and will not read there again (they read as zeros if it
// does): the pages at either end that hold bytes outside stay.
void release_whole_pages(void* begin, std::size_t bytes);

}  // namespace zv::system

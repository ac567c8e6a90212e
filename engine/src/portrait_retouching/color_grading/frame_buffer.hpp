#pragma once

// Buffers of the grading stages. A fresh multi-megabyte buffer costs one
// page fault per 4 KiB on first touch, which on a full frame can cost as
// much as the pixel work; buffers of 4 MiB and more therefore ask for
// transparent huge pages and are faulted in on the pool before the fill.

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "common/parallel/parallel_prefault.hpp"

namespace zv::color_grading {

// n zero-filled values.
template <typename T = float>
std::vector<T> new_buffer(std::size_t n) {
  return huge_page_vector<T>(n);
}

// n values in `storage`'s memory when it holds enough (contents left as
// they are), else n fresh zero-filled ones.
template <typename T = float>
std::vector<T> reuse_buffer(std::vector<T> storage, std::size_t n) {
  if (storage.capacity() < n) return new_buffer<T>(n);
  storage.resize(n);
  return storage;
}

// Gives v's memory back at once. `v = {}` would pick the initializer-list
// assignment, which empties v but keeps its capacity.
template <typename T>
void free_buffer(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// A copy of src.
template <typename T>
std::vector<T> copy_buffer(std::span<const T> src) {
  std::vector<T> v;
  v.reserve(src.size());
  advise_huge_pages(v.data(), src.size() * sizeof(T));
  v.assign(src.begin(), src.end());
  return v;
}
inline std::vector<float> copy_buffer(const std::vector<float>& src) { return copy_buffer(std::span<const float>(src)); }

}  // namespace zv::color_grading

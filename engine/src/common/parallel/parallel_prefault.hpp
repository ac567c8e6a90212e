#pragma once

#include <cstddef>
#include <vector>

namespace zv {

// Faults in the pages of [data, data + bytes) on the data-parallel pool. The
// first write to a fresh page costs a trap and the kernel's clearing of the
// page; a large vector's value fill on one thread pays all of it serially,
// which on a full frame takes longer than the pixel work that follows.
// Memory the kernel cannot populate this way is left as it is.
void prefault_in_parallel(void* data, std::size_t bytes);

// n value-initialised elements whose pages were faulted in on the pool
// first, so the fill itself runs at memory speed.
template <typename T>
std::vector<T> prefaulted_vector(std::size_t n) {
  std::vector<T> v;
  v.reserve(n);
  prefault_in_parallel(v.data(), n * sizeof(T));
  v.resize(n);
  return v;
}

}  // namespace zv

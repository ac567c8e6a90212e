#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace zv {

// Faults in the pages of [data, data + bytes) on the data-parallel pool. The
// first write to a fresh page costs a trap and the kernel's clearing of the
// page; a large vector's value fill on one thread pays all of it serially,
// which on a full frame takes longer than the pixel work that follows.
// Memory the kernel cannot populate this way is left as it is.
void prefault_in_parallel(void* data, std::size_t bytes);
// The same on the calling thread alone: for a helper thread that faults
// pages in beside serial work, which the pool's threads would crowd.
void prefault_here(void* data, std::size_t bytes);

// Advises transparent huge pages for the 2 MiB-aligned part of
// [data, data + bytes); only advice, where the kernel declines pages stay
// small.
void advise_huge_pages(void* data, std::size_t bytes);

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

// A copy of `source` into pages faulted in on the pool first: the copy
// itself then runs at memory speed instead of trapping page by page.
template <typename T>
std::vector<T> prefaulted_copy(const std::vector<T>& source) {
  std::vector<T> v;
  v.reserve(source.size());
  prefault_in_parallel(v.data(), source.size() * sizeof(T));
  v.assign(source.begin(), source.end());
  return v;
}

// The same over huge pages where the kernel grants them: a fresh working
// plane of many megabytes then costs a few faults instead of one per 4 KiB.
template <typename T>
std::vector<T> huge_page_vector(std::size_t n) {
  std::vector<T> v;
  v.reserve(n);
  advise_huge_pages(v.data(), n * sizeof(T));
  prefault_in_parallel(v.data(), n * sizeof(T));
  v.resize(n);
  return v;
}

// n elements left uninitialised, on huge pages where granted, faulted in
// on the pool: a working plane written before it is read needs no zero
// fill on one thread first.
template <typename T>
std::unique_ptr<T[]> huge_page_buffer(std::size_t n) {
  std::unique_ptr<T[]> p(new T[n]);
  advise_huge_pages(p.get(), n * sizeof(T));
  prefault_in_parallel(p.get(), n * sizeof(T));
  return p;
}

}  // namespace zv

#pragma once

// Stable ordering by score, highest first. A score that is not a number
// never moves ahead of another entry; short lists are sorted by insertion,
// longer ones by a merge sort, both stable.

#include <cstddef>
#include <utility>
#include <vector>

namespace zv::insightface {

template <typename T, typename Score>
void sort_by_score_desc(std::vector<T>& items, Score score) {
  const auto ahead = [&](const T& a, const T& b) { return score(a) > score(b); };  // false for NaN
  const size_t n = items.size();
  if (n <= 20) {
    for (size_t i = 1; i < n; ++i) {
      T item = std::move(items[i]);
      size_t j = i;
      while (j > 0 && ahead(item, items[j - 1])) {
        items[j] = std::move(items[j - 1]);
        --j;
      }
      items[j] = std::move(item);
    }
    return;
  }
  std::vector<T> buffer(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t a = lo, b = mid, o = lo;
      while (a < mid && b < hi) buffer[o++] = ahead(items[b], items[a]) ? std::move(items[b++]) : std::move(items[a++]);
      while (a < mid) buffer[o++] = std::move(items[a++]);
      while (b < hi) buffer[o++] = std::move(items[b++]);
    }
    items.swap(buffer);
  }
}

}  // namespace zv::insightface

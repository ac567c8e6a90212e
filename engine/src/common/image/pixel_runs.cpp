/*
 * Stores kept pixels as runs that index one shared value array, joins such sets, and copies them
 * back onto a plane. Pasting searches the runs by row, so they must stay in row order.
 */
#include "common/image/pixel_runs.hpp"

#include <algorithm>
#include <utility>

namespace zv {

void PixelRuns::add(const float* dense_row, uint32_t row, uint32_t col, uint32_t length) {
  runs_.push_back({row, col, length, values_.size()});
  values_.insert(values_.end(), dense_row, dense_row + std::size_t(length) * channels_);
}

void PixelRuns::append(PixelRuns&& more) {
  // Taking the whole object also takes its channel count, which a default-made target lacks.
  if (runs_.empty()) {
    *this = std::move(more);
    return;
  }
  const std::size_t shift = values_.size();
  // Offsets count from the start of values_: after 12 existing values, an appended run at offset 3
  // moves to 15.
  for (Run& run : more.runs_) run.offset += shift;
  runs_.insert(runs_.end(), more.runs_.begin(), more.runs_.end());
  values_.insert(values_.end(), more.values_.begin(), more.values_.end());
}

void PixelRuns::paste(std::span<float> plane, uint32_t plane_width, uint32_t first, uint32_t rows) const {
  if (rows == 0 || plane.size() < std::size_t(plane_width) * rows * channels_) return;
  const uint64_t last = uint64_t(first) + rows;
  auto it = std::lower_bound(runs_.begin(), runs_.end(), first, [](const Run& r, uint32_t y) { return r.row < y; });
  for (; it != runs_.end() && it->row < last; ++it) {
    if (it->col >= plane_width) continue;
    // Clips the right end: a run of 8 from column 4 on a plane 6 wide copies 2 pixels.
    const std::size_t n = std::min<std::size_t>(it->length, plane_width - it->col);
    std::copy_n(values_.begin() + std::ptrdiff_t(it->offset), n * channels_,
                plane.begin() + std::ptrdiff_t((std::size_t(it->row - first) * plane_width + it->col) * channels_));
  }
}

}  // namespace zv

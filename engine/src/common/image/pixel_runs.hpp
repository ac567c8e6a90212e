#pragma once

// A patch of a float plane (`channels` values a pixel) kept only on the
// runs of columns that differ from what lies under it: pasted, it gives
// what its whole rectangle would, in the memory of the pixels it keeps.
// Runs closer than a gap are joined, so that scattered pixels cost few runs.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zv {

class PixelRuns {
 public:
  PixelRuns() = default;

  // The pixels (y, x) of `dense` (rows × cols × channels, whose first pixel
  // sits at row `top`, column `left` of the plane) for which keep(y, x)
  // holds, y and x counted in `dense`.
  template <typename Keep>
  static PixelRuns keep(std::span<const float> dense, uint32_t rows, uint32_t cols, uint32_t channels, uint32_t top,
                        uint32_t left, Keep&& keep, uint32_t gap = kJoinGap);

  // Takes `more`'s runs, all of them on rows below this one's; compact()
  // then gives back what the growth left spare.
  void append(PixelRuns&& more);
  void compact() {
    runs_.shrink_to_fit();
    values_.shrink_to_fit();
  }

  // Copies the runs over `plane` (plane_width pixels a row, its first row
  // the image's row `first`, `rows` rows), clipped to it.
  void paste(std::span<float> plane, uint32_t plane_width, uint32_t first, uint32_t rows) const;

  std::size_t bytes() const { return values_.size() * sizeof(float) + runs_.size() * sizeof(Run); }
  bool empty() const { return runs_.empty(); }

  static constexpr uint32_t kJoinGap = 32;

 private:
  struct Run {
    uint32_t row = 0, col = 0, length = 0;  // the plane's row and first column
    std::size_t offset = 0;                 // of its first value in values_
  };
  void add(const float* dense_row, uint32_t row, uint32_t col, uint32_t length);

  uint32_t channels_ = 1;
  std::vector<Run> runs_;  // by row, then column
  std::vector<float> values_;
};

template <typename Keep>
PixelRuns PixelRuns::keep(std::span<const float> dense, uint32_t rows, uint32_t cols, uint32_t channels, uint32_t top,
                          uint32_t left, Keep&& keep, uint32_t gap) {
  PixelRuns out;
  out.channels_ = channels;
  if (dense.size() < std::size_t(rows) * cols * channels) return out;
  for (uint32_t y = 0; y < rows; ++y) {
    const float* row = dense.data() + std::size_t(y) * cols * channels;
    uint32_t start = 0, end = 0;  // the open run, end exclusive; none while end == 0
    for (uint32_t x = 0; x < cols; ++x) {
      if (!keep(y, x)) continue;
      if (end != 0 && x - end > gap) {
        out.add(row + std::size_t(start) * channels, top + y, left + start, end - start);
        end = 0;
      }
      if (end == 0) start = x;
      end = x + 1;
    }
    if (end != 0) out.add(row + std::size_t(start) * channels, top + y, left + start, end - start);
  }
  out.compact();
  return out;
}

}  // namespace zv

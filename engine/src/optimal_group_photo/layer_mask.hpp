#pragma once

// The blend mask over a fusion layer's rectangle, one value a pixel, row by
// row. A mask warped from the 8-bit face template (the smart replacement's
// and the expression edit's) only ever holds the values 3k / 765 for a
// level k of 0..255, so it is kept as those levels, a byte a pixel instead
// of four: a step of two dozen replacements holds every layer until they
// are laid in order, and their masks were the larger half of them. Any
// other mask is kept as it is. Either way at() gives back the very floats.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace zv::optimal_group_photo {

// The value of template level k, computed as live_portrait::warp_mask_to_roi
// computes it from the three equal channels of the warped template.
inline constexpr std::array<float, 256> kTemplateLevelValues = [] {
  std::array<float, 256> t{};
  for (int k = 0; k < 256; ++k) t[std::size_t(k)] = std::min(float(3 * k) / 765.0f, 1.0f);
  return t;
}();

class LayerMask {
 public:
  LayerMask() = default;
  // `values` holds width × height values (shorter: covers() says so).
  LayerMask(uint32_t width, uint32_t height, std::vector<float> values);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  std::size_t size() const { return levels_.empty() ? values_.size() : levels_.size(); }
  // True when the mask holds at least rows × cols values of its width.
  bool covers(uint32_t cols, uint32_t rows) const {
    return width_ >= cols && height_ >= rows && size() >= std::size_t(width_) * height_;
  }
  float operator[](std::size_t i) const { return levels_.empty() ? values_[i] : kTemplateLevelValues[levels_[i]]; }
  float at(uint32_t row, uint32_t col) const { return (*this)[std::size_t(row) * width_ + col]; }
  // Whether the mask is kept as template levels.
  bool as_levels() const { return !levels_.empty(); }
  // The values, as floats (a copy when kept as levels).
  std::vector<float> values() const;

 private:
  uint32_t width_ = 0, height_ = 0;
  std::vector<float> values_;
  std::vector<uint8_t> levels_;
};

}  // namespace zv::optimal_group_photo

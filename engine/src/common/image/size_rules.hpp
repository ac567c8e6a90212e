#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace zv::image_utils {

// Nearest integer, halves away from zero, saturated into u32 (NaN -> 0).
inline uint32_t round_u32(double v) {
  if (!(v > 0.0)) return 0;
  const double r = std::round(v);
  if (r >= double(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return uint32_t(r);
}

// The size-bounded target: unchanged when it fits, else the longer side
// becomes max_side (single precision, at least 1 per side).
inline std::pair<uint32_t, uint32_t> fit_size_within(uint32_t width, uint32_t height, uint32_t max_side) {
  const uint32_t longest = width > height ? width : height;
  if (max_side >= longest) return {width, height};
  const float s = float(max_side) / float(longest);
  uint32_t w = round_u32(float(width) * s);
  w = w < 1 ? 1 : (w > max_side ? max_side : w);
  uint32_t h = round_u32(s * float(height));
  h = h < 1 ? 1 : h;
  return {w, h};
}

}  // namespace zv::image_utils

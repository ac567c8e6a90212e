#pragma once

// Float to integer conversions that clamp to the target's range instead of
// overflowing; a NaN becomes 0. Truncation toward zero, as a plain cast.

#include <cmath>
#include <cstdint>
#include <limits>

namespace zv {

inline uint32_t saturate_u32(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return uint32_t(v);
}

inline int32_t saturate_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

}  // namespace zv

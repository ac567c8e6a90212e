#pragma once

// The process-wide 500 × 500 feather mask, built once on first use (safe
// when several threads ask at once) and read-only afterwards:
// min(ramp(row), ramp(col)) with ramp(t) = t/20 up to 20, 1 to 480, then
// (500 − t)/20, so the top and left edges start at 0, the bottom and right
// end at 0.05.

#include "portrait_retouching/masks/float_mask.hpp"

namespace zv {

inline constexpr std::size_t kFeatherMaskSide = 500;

const FloatMask& feather_mask();

}  // namespace zv

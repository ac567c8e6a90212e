/*
 * Evaluates one trapezoid ramp for row and column and keeps the smaller value: pixel (10, 495)
 * gets min(0.5, 0.25) = 0.25, so corners fade along both axes.
 */
#include "common/image/masks/feather_mask.hpp"

#include <algorithm>

namespace zv {
namespace {

float ramp(std::size_t t) {
  if (t <= 20) return float(t) / 20.0f;
  if (t <= 480) return 1.0f;
  return float(kFeatherMaskSide - t) / 20.0f;
}

}  // namespace

const FloatMask& feather_mask() {
  static const FloatMask mask = [] {
    FloatMask m(kFeatherMaskSide, kFeatherMaskSide);
    for (std::size_t y = 0; y < kFeatherMaskSide; ++y)
      for (std::size_t x = 0; x < kFeatherMaskSide; ++x) m.at(y, x) = std::min(ramp(y), ramp(x));
    return m;
  }();
  return mask;
}

}  // namespace zv

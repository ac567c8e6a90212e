/*
 * Computes brush falloff and blur sigma as pure functions that share no state.
 */
#include "service/optimal_group_photo/ogp_retouch_stroke_semantics.h"

#include <algorithm>

namespace zv::ogp {

double ogpPsBrushCoverage(double distance, double radius, double hardness) {
  if (radius <= 0 || distance >= radius) return 0;
  const double h = std::clamp(hardness, 0.0, 1.0);
  if (h >= 0.99 || distance <= h * radius) return 1;
  const double soft = radius - h * radius;
  // Radius 10 and hardness 0.5 leave a ramp 5 wide; distance 7.5 gives 2.5 / 5 = 0.5.
  if (soft > 0.000001) return std::clamp((radius - distance) / soft, 0.0, 1.0);
  return 1;
}

double ogpBlurSigmaForStrength(double strength) {
  return std::clamp(std::clamp(strength, 0.0, 1.0) * 1.1 + 0.65, 0.5, 2.2);
}

}  // namespace zv::ogp

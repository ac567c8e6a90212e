/*
 * Turns a stored crop scale of either format into one within the allowed range.
 */
#include "data/optimal_group_photo/ogp_defaults.h"

#include <algorithm>

namespace zv::ogp {

double ogpClampCropScale(double x) { return std::clamp(x, kOgpCropScaleMin, kOgpCropScaleMax); }

double ogpCropScaleFromLegacyReplaceRange(double v) {
  const double p = std::clamp(v, 0.0, 100.0);
  // A percentage of 50 gives 1.5 + 0.5 * 1.3 = 2.15.
  return ogpClampCropScale(kOgpCropScaleMin + (p / 100.0) * (kOgpCropScaleMax - kOgpCropScaleMin));
}

double ogpNormalizeCropScale(std::optional<double> value) {
  if (!value) return kOgpCropScaleDefault;
  // Values above 2.8 up to 10 are still scales and clamp to 2.8.
  if (*value > 10) return ogpCropScaleFromLegacyReplaceRange(*value);
  return ogpClampCropScale(*value);
}

}  // namespace zv::ogp

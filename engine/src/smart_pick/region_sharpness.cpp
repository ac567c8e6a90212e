/*
 * Rates how much fine detail a grey region holds against a sensitivity threshold, where 1 means
 * the measurements together sit right at it. region_sharpness takes the mean off each plane, then
 * runs the Laplacian and Sobel passes over the pixels that have all their neighbours. An unusable
 * primary plane ends early with kind Invalid; an unusable or absent secondary one only drops its
 * factor.
 */
#include "smart_pick/region_sharpness.hpp"

#include <algorithm>
#include <cmath>

namespace zv::smart_pick::analysis {

namespace {

// Both filters have weights that sum to zero, so this shift leaves their results alone apart from
// rounding; it brings the values nearer 0 before the float sums.
std::vector<float> minus_mean(const GrayPlane& plane) {
  std::vector<float> v = plane.values;
  double sum = 0;
  for (float x : v) sum += x;
  const float mean = v.empty() ? 0.0f : float(sum / double(v.size()));
  for (float& x : v) x -= mean;
  return v;
}

float mean_sobel(const std::vector<float>& v, uint32_t w, uint32_t h) {
  if (w < 3 || h < 3) return 0;
  double sum = 0;
  for (uint32_t y = 1; y + 1 < h; ++y) {
    const float* up = v.data() + size_t(y - 1) * w;
    const float* mid = up + w;
    const float* down = mid + w;
    for (uint32_t x = 1; x + 1 < w; ++x) {
      const float gx = (up[x + 1] + 2 * mid[x + 1] + down[x + 1]) - (up[x - 1] + 2 * mid[x - 1] + down[x - 1]);
      const float gy = (down[x - 1] + 2 * down[x] + down[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
      sum += std::sqrt(gx * gx + gy * gy);
    }
  }
  return float(sum / (double(w - 2) * double(h - 2)));
}

}  // namespace

// Mean of the squares less the square of the mean. In float that can round to just below 0, hence
// the clamp. The size check also keeps width - 2 from wrapping.
LaplacianStats laplacian_variance(const float* values, uint32_t width, uint32_t height) {
  if (width < 3 || height < 3) return {};
  float sum = 0, sum_sq = 0;
  for (uint32_t y = 1; y + 1 < height; ++y) {
    const float* up = values + size_t(y - 1) * width;
    const float* mid = up + width;
    const float* down = mid + width;
    for (uint32_t x = 1; x + 1 < width; ++x) {
      const float l = up[x] + down[x] + mid[x - 1] + mid[x + 1] - 4 * mid[x];
      sum += l;
      sum_sq += l * l;
    }
  }
  const float count = float(width - 2) * float(height - 2);
  const float mean = sum / count;
  return {std::max(sum_sq / count - mean * mean, 0.0f), mean};
}

RegionSharpness region_sharpness(const GrayPlane& primary, const std::optional<GrayPlane>& secondary,
                                 float lap_threshold, uint32_t primary_target, uint32_t secondary_target) {
  RegionSharpness out;
  if (!primary.usable()) return out;
  const float t = std::max(lap_threshold, 0.001f);
  // Targets 400 and 200 give 0.5, so a threshold of 120 becomes 30 for the secondary plane. A
  // primary target of 0 gives 1.
  const float ratio = primary_target == 0 ? 1.0f
                                          : std::clamp(float(std::min(secondary_target, primary_target)) /
                                                           float(primary_target),
                                                       0.03125f, 1.0f);
  const float t2 = std::max(t * ratio * ratio, 1e-6f);
  const std::vector<float> p = minus_mean(primary);
  out.lap1 = laplacian_variance(p.data(), primary.width, primary.height).variance;
  out.ten = mean_sobel(p, primary.width, primary.height);
  // Doubling the contrast multiplies the Laplacian variance by 4 but the Sobel mean by 2, so the
  // latter is divided by the root of the threshold.
  double product = double(out.lap1 / t) * double(out.ten / std::sqrt(t));
  if (secondary && secondary->usable()) {
    const std::vector<float> s = minus_mean(*secondary);
    out.lap2 = laplacian_variance(s.data(), secondary->width, secondary->height).variance;
    product *= double(out.lap2 / t2);
    out.n = 3;
    out.kind = SharpnessKind::ThreeFactors;
  } else {
    out.n = 2;
    out.kind = SharpnessKind::TwoFactors;
  }
  out.fused = float(std::pow(std::max(product, 0.0), 1.0 / double(out.n)));
  return out;
}

}  // namespace zv::smart_pick::analysis

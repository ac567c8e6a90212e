/*
 * Sets the exposure flags for an interleaved float RGB buffer at its full size. Each enabled test
 * makes its own pass: luminance, local deviation, mask, then the share held by large regions,
 * which is compared with the threshold of that test's sensitivity. Clipping is judged on the
 * colour channels and flatness on the luminance.
 */
#include "smart_pick/raw_exposure.hpp"

#include <algorithm>

#include "common/log/log.hpp"
#include "smart_pick/exposure_common.hpp"
#include "smart_pick/log_text.hpp"

namespace zv::smart_pick::raw_exposure {

namespace {

template <typename Clipped>
float raw_fraction(const std::vector<float>& rgb, uint32_t width, uint32_t height, float std_limit,
                   float min_region_fraction, Clipped clipped) {
  const size_t n = size_t(width) * height;
  // A short buffer gives a share of 0, which sets no flag because the thresholds are all above 0.
  if (n == 0 || rgb.size() < 3 * n) return 0;
  const std::vector<float> y = prophoto_luminance(rgb, n);
  const std::vector<float> std = exposure_common::local_std_5x5(y, width, height);
  std::vector<uint8_t> mask(n);
  // The predicate gets a pointer to the pixel's first channel and may read three values from it.
  for (size_t i = 0; i < n; ++i) mask[i] = clipped(&rgb[3 * i]) && std[i] < std_limit;
  return exposure_common::large_region_fraction(mask, width, height,
                                                exposure_common::min_region_size(n, min_region_fraction));
}

}  // namespace

std::vector<float> prophoto_luminance(const std::vector<float>& rgb, size_t pixel_count) {
  std::vector<float> y(pixel_count);
  // Pixels without all three channels in the buffer keep a luminance of 0. The weights add up to
  // 1, so a neutral pixel keeps its own value.
  for (size_t i = 0; i < pixel_count && 3 * i + 2 < rgb.size(); ++i)
    y[i] = std::max(0.2880402f * rgb[3 * i] + 0.7118741f * rgb[3 * i + 1] + 0.0000857f * rgb[3 * i + 2], 0.0f);
  return y;
}

analysis::ExposureFlags raw_exposure_flags(const std::vector<float>& rgb, uint32_t width, uint32_t height,
                                           const analysis::ExposureRequest& request) {
  analysis::ExposureFlags flags;
  const bool log_on = log::enabled(log::Level::Info, kRawExposureTarget);
  if (request.over_enabled) {
    const auto& l = exposure_common::exposure_limits(request.over_sensitivity);
    const float min_clip = l.raw_min_clip;
    // Taking the smallest channel means all three must reach the level: at sensitivity 1, a white
    // of 0.99 passes 0.975, while (1.0, 0.4, 0.3) fails on 0.3.
    const float fraction = raw_fraction(rgb, width, height, l.raw_std_limit, l.min_region_fraction,
                                        [min_clip](const float* p) { return std::min({p[0], p[1], p[2]}) >= min_clip; });
    flags.over = fraction >= l.over_flag;
    if (log_on)
      log::info(kRawExposureTarget, "[smart_pick_exposure_raw] over_frac=" + fixed(fraction, 4) + " th=" +
                                        fixed(l.over_flag, 4) + " min_clip=" + fixed(min_clip, 3) +
                                        " sens=" + std::to_string(request.over_sensitivity));
  }
  if (request.under_enabled) {
    const auto& l = exposure_common::exposure_limits(request.under_sensitivity);
    const float max_clip = l.raw_max_clip;
    // Here the largest channel decides, so one brighter channel is enough to keep a pixel out: at
    // sensitivity 1, 0.0005 in all three is within 0.0011.
    const float fraction = raw_fraction(rgb, width, height, l.raw_std_limit, l.min_region_fraction,
                                        [max_clip](const float* p) { return std::max({p[0], p[1], p[2]}) <= max_clip; });
    flags.under = fraction >= l.under_flag;
    if (log_on)
      log::info(kRawExposureTarget, "[smart_pick_exposure_raw] under_frac=" + fixed(fraction, 4) + " th=" +
                                        fixed(l.under_flag, 4) + " max_clip=" + fixed(max_clip, 4) +
                                        " sens=" + std::to_string(request.under_sensitivity));
  }
  return flags;
}

}  // namespace zv::smart_pick::raw_exposure

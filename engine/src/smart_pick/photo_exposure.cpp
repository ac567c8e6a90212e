/*
 * Judges a decoded photo in two steps. Measuring shrinks it to a luma plane, derives one deviation
 * plane and computes the clipped share for each enabled test; the verdict compares those shares
 * with the flag thresholds. Both steps read the sensitivities from the request, so the verdict
 * needs the same request that the measuring used, or a share is held against another sensitivity's
 * threshold.
 */
#include "smart_pick/photo_exposure.hpp"

#include <algorithm>
#include <cmath>

#include "common/log/log.hpp"
#include "smart_pick/exposure_common.hpp"
#include "smart_pick/log_text.hpp"

namespace zv::smart_pick::analysis {

namespace {

constexpr double kExposureSide = 512;

uint32_t exposure_side(uint32_t side, double scale) {
  // A very thin photo would otherwise lose its short side: 5000 × 1 has a scale of 0.1024, and its
  // height would round to 0.
  return std::max<uint32_t>(uint32_t(std::round(double(side) * scale)), 1);
}

template <typename Picture>
GrayPlane luma_within_side(const Picture& photo) {
  if (photo.width == 0 || photo.height == 0) return {};
  // The cap of 1 leaves photos whose longer side is 512 or less at their own size.
  const double s = std::min(kExposureSide / double(std::max(photo.width, photo.height)), 1.0);
  return gray_resized(photo, exposure_side(photo.width, s), exposure_side(photo.height, s));
}

template <typename Picture>
ExposureFractions measure_of(const Picture& photo, const ExposureRequest& request) {
  ExposureFractions out;
  // Returns before the resampling, with both shares unset, which the verdict treats differently
  // from a measured share of 0.
  if (photo.width == 0 || photo.height == 0 || (!request.over_enabled && !request.under_enabled)) return out;
  const GrayPlane luma = luma_within_side(photo);
  // Computed once, since both tests need the same deviations; only their clip levels and limits
  // differ.
  const std::vector<float> std = exposure_common::local_std_5x5(luma.values, luma.width, luma.height);
  if (request.over_enabled)
    out.over =
        exposure_common::overexposed_fraction(luma.values, std, luma.width, luma.height, request.over_sensitivity);
  if (request.under_enabled)
    out.under =
        exposure_common::underexposed_fraction(luma.values, std, luma.width, luma.height, request.under_sensitivity);
  return out;
}

}  // namespace

GrayPlane exposure_luma(const DecodedImage& photo) { return luma_within_side(photo); }
GrayPlane exposure_luma(const Rgb8Image& photo) { return luma_within_side(photo); }

ExposureFractions measure_photo_exposure(const DecodedImage& photo, const ExposureRequest& request) {
  return measure_of(photo, request);
}

ExposureFractions measure_photo_exposure(const Rgb8Image& photo, const ExposureRequest& request) {
  return measure_of(photo, request);
}

ExposureFlags exposure_verdict(const ExposureFractions& fractions, const std::string& path,
                               const ExposureRequest& request) {
  ExposureFlags flags;
  // An unset share leaves its flag false and writes no log line, while a measured 0 is logged.
  if (fractions.over) {
    const float flag = exposure_common::exposure_limits(request.over_sensitivity).over_flag;
    // The threshold itself counts: at the weak sensitivity a share of 0.088 sets the flag, and
    // 0.087 does not.
    flags.over = *fractions.over >= flag;
    if (log::enabled(log::Level::Info, kAnalysisTarget))
      log::info(kAnalysisTarget, "[smart_pick_exposure_jpg] path=" + path + " over_frac=" + fixed(*fractions.over, 4) +
                                     " th=" + fixed(flag, 4) + " sens=" + std::to_string(request.over_sensitivity));
  }
  if (fractions.under) {
    const float flag = exposure_common::exposure_limits(request.under_sensitivity).under_flag;
    flags.under = *fractions.under >= flag;
    if (log::enabled(log::Level::Info, kAnalysisTarget))
      log::info(kAnalysisTarget, "[smart_pick_exposure_jpg] path=" + path + " under_frac=" +
                                     fixed(*fractions.under, 4) + " th=" + fixed(flag, 4) +
                                     " sens=" + std::to_string(request.under_sensitivity));
  }
  return flags;
}

// The path is used only for the log lines and has no effect on the flags.
ExposureFlags photo_exposure_flags(const DecodedImage& photo, const std::string& path, const ExposureRequest& request) {
  return exposure_verdict(measure_photo_exposure(photo, request), path, request);
}

}  // namespace zv::smart_pick::analysis

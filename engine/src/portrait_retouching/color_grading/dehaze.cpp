/*
 * Estimates the haze colour strength of a frame and removes or adds haze per pixel. The airlight
 * comes from a reduced copy, taken from a whole image or gathered by AirlightSample from bands,
 * and both end in the same calculation. prepare_dehaze joins that value with the slider, and
 * dehaze_pixel uses the result.
 */
#include "portrait_retouching/color_grading/dehaze.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "portrait_retouching/color_grading/calibration.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/stage_checks.hpp"
#include "portrait_retouching/color_grading/white_balance.hpp"
#include "portrait_retouching/color_grading/frame_buffer.hpp"

namespace zv::color_grading {

namespace {

// The airlight of the reduced copy.
float airlight_of_reduced(WorkingRgb copy, const ColorGradeParams& params) {
  // The copy is taken by value because calibration and white balance overwrite it. Exposure is
  // multiplied in later, as each pixel is read.
  const std::size_t n = copy.data.size() / 3;
  if (n == 0) return 1.0f;
  const CalibrationPrepared calib = prepare_calibration(params.calibration);
  if (calib.active) calibrate_pixels(calib, copy.data.data(), copy.data.data(), n);
  const WhiteBalancePrepared wb = prepare_white_balance(params.global_temperature, params.global_tint);
  if (wb.active) white_balance_pixels(wb, copy.data.data(), copy.data.data(), n);
  const float m = std::fabs(params.exposure) > 1e-5f ? std::exp2(params.exposure) : 1.0f;

  const Mat3& to_srgb = pp_to_lin_srgb();
  std::vector<float> dark = new_buffer<float>(n), lum = new_buffer<float>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float px[3] = {m * copy.data[3 * i], m * copy.data[3 * i + 1], m * copy.data[3 * i + 2]};
    dark[i] = std::min({px[0], px[1], px[2]});
    float lin[3];
    working_rgb::mul(to_srgb, px, lin);
    lum[i] = 0.2126f * lin[0] + 0.7152f * lin[1] + 0.0722f * lin[2];
  }
  // Only a copy is sorted: dark must stay index-aligned with lum for the averaging below.
  std::vector<float> sorted = dark;
  std::sort(sorted.begin(), sorted.end());
  // The top thousandth, at least one pixel: n = 500 gives 1, n = 700000 gives 700.
  const std::size_t k = std::max<std::size_t>(1, n / 1000);
  const float threshold = sorted[n - k];
  float sum = 0.0f;
  std::size_t count = 0;
  // Ties with the threshold count too, so a flat image averages all its pixels rather than k of
  // them.
  for (std::size_t i = 0; i < n; ++i)
    if (dark[i] >= threshold) sum += lum[i], ++count;
  const float a = count ? sum / float(count) : 1.0f;
  return std::clamp(a, 0.2f, 1.0f);
}

}  // namespace

float estimate_airlight(const WorkingRgb& image, const ColorGradeParams& params) {
  if (!check_frame("dehaze", image.data.size(), image.width, image.height)) return 1.0f;
  return airlight_of_reduced(working_rgb::downscale_to_1024(image), params);
}

// copy_ is sized from reduction_, so reduction_ must stay declared before it. Pixels start black
// and stay so until a band covers them; hand in all rows before asking for the airlight.
AirlightSample::AirlightSample(uint32_t frame_width, uint32_t frame_height)
    : frame_width_(frame_width),
      frame_height_(frame_height),
      reduction_(working_rgb::reduction_to_1024(frame_width, frame_height)),
      copy_{std::vector<float>(std::size_t(reduction_.width) * reduction_.height * 3, 0.0f), reduction_.width,
            reduction_.height} {}

// Each reduced pixel looks up its source index in the full frame and is copied only if this band
// holds it. With width 4000, 50 rows from row 100 cover indices 400000 up to, but not including,
// 600000. Bands of another width are ignored.
void AirlightSample::add_rows(const WorkingRgb& rows, uint32_t first_row) {
  if (rows.width != frame_width_ || frame_width_ == 0 || frame_height_ == 0) return;
  const std::size_t first = std::size_t(first_row) * frame_width_;
  const std::size_t end = first + rows.data.size() / 3;
  for (std::size_t i = 0; i < copy_.data.size() / 3; ++i) {
    const std::size_t src = working_rgb::nearest_source_index(i, frame_width_, frame_height_, reduction_.width,
                                                               reduction_.sx, reduction_.sy);
    if (src >= first && src < end) std::copy_n(rows.data.data() + (src - first) * 3, 3, copy_.data.data() + i * 3);
  }
}

float AirlightSample::airlight(const ColorGradeParams& params) const {
  if (frame_width_ == 0 || frame_height_ == 0) return 1.0f;
  return airlight_of_reduced(copy_, params);
}

DehazePrepared prepare_dehaze(float dehaze, float airlight) {
  DehazePrepared prep;
  // NaN is caught first because clamp would pass it through.
  prep.dehaze = std::isnan(dehaze) ? 0.0f : std::clamp(dehaze, -1.0f, 1.0f);
  prep.active = std::fabs(prep.dehaze) > 1e-5f ? 1 : 0;
  // A slider of 0.5 gives about 0.61, and from about 0.88 upwards the strength stays at 1.
  const float mag = std::min(std::pow(std::fabs(prep.dehaze), 0.88f) * 1.12f, 1.0f);
  prep.factor = prep.dehaze < 0.0f ? -mag : mag;
  prep.airlight = prep.active ? airlight : 1.0f;
  return prep;
}

void dehaze_pixel(const DehazePrepared& prep, float smoothed_dark, float* px) {
  const float a = std::max(prep.airlight, 1e-4f);
  const float dark_n = std::clamp(smoothed_dark / a, 1e-4f, 1.0f);
  const float f = prep.factor;
  if (prep.dehaze < 0.0f) {
    const float s = -f * 0.58f;
    // At factor −1 and dark_n = 1 this is 0.58 × 1.45 = 0.841, capped to 0.82 so some of the pixel
    // remains.
    const float veil = std::min(s * 1.45f * (0.28f + 0.72f * dark_n), 0.82f);
    for (int c = 0; c < 3; ++c) px[c] = px[c] * (1.0f - veil) + a * veil;
    return;
  }
  const float amount = f * 0.58f;
  const float t = std::max(1.0f - 0.96f * amount * dark_n, 0.06f);
  // Inverts the haze blend px = clear × t + a × (1 − t). With a = 1 and full strength at dark_n =
  // 1, t = 0.4432 and a channel of 0.8 becomes about 0.549. Channels below a × (1 − t) turn
  // negative.
  for (int c = 0; c < 3; ++c) px[c] = (px[c] - a * (1.0f - t)) / t;
  if (!(prep.dehaze > 1e-5f)) return;
  const float kw = f * 0.07f * (1.0f - 0.4f * dark_n);
  if (kw < 1e-6f) return;
  float lin[3];
  working_rgb::mul(pp_to_lin_srgb(), px, lin);
  const float y = std::clamp(0.2126f * lin[0] + 0.7152f * lin[1] + 0.0722f * lin[2], 0.0f, 1.0f);
  const float w = kw * y;
  // Shifts the colour towards blue, more in bright pixels. As w is at most 0.07, red falls by up
  // to 3.5% and blue rises by up to 4.55%.
  const float warm[3] = {std::max(lin[0] * (1.0f - 0.5f * w), 0.0f), lin[1] * (1.0f - 0.08f * w),
                         std::min(lin[2] * (1.0f + 0.65f * w), 4.0f)};
  working_rgb::mul(lin_srgb_to_pp(), warm, px);
}

}  // namespace zv::color_grading

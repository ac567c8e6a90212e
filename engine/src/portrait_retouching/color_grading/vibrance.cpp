/*
 * Turns the two sliders into per-call constants, then runs finish_tone_pixel over the three planes
 * in parallel to give interleaved linear RGB.
 */
#include "portrait_retouching/color_grading/vibrance.hpp"

#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/frame_buffer.hpp"

namespace zv::color_grading {

VibrancePrepared prepare_vibrance(float vibrance, float saturation) {
  VibrancePrepared prep;
  prep.vibrance_active = std::fabs(vibrance) > 1e-5f;
  prep.active = prep.vibrance_active || std::fabs(saturation) > 1e-5f;
  prep.vibrance = vibrance;
  // At saturation −1 the factor is 0, which, without vibrance, puts all three channels at their
  // mean.
  prep.saturation_factor = std::fabs(saturation) > 1e-5f ? 1.0f + saturation : 1.0f;
  // Built once here so that vibrance_pixel looks the power up instead of calling pow.
  if (prep.vibrance_active) prep.distance_pow = std::make_shared<const PowTable>(std::fabs(vibrance));
  return prep;
}

void apply_vibrance_saturation(const VibrancePrepared& prep, const std::vector<float>& r, const std::vector<float>& g,
                               const std::vector<float>& b, std::vector<float>& frame) {
  // The red plane sets the pixel count; g and b must be at least as long.
  const std::size_t n = r.size();
  frame = new_buffer(3 * n);
  parallel_rows(n, [&](std::size_t lo, std::size_t hi) {
    for (std::size_t i = lo; i < hi; ++i) {
      float p[3] = {r[i], g[i], b[i]};
      finish_tone_pixel(prep, p, &frame[3 * i]);
    }
  }, 4096);
}

}  // namespace zv::color_grading

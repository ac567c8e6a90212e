#pragma once

// Vibrance and saturation on the gamma-1.8 planes, fused with the decoding
// back to linear and the interleaving that end the tone block.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/pow_table.hpp"

namespace zv::color_grading {

struct VibrancePrepared {
  uint32_t active = 0;             // |vibrance| > 1e-5 or |saturation| > 1e-5
  uint32_t vibrance_active = 0;    // |vibrance| > 1e-5
  float vibrance = 0.0f;
  float saturation_factor = 1.0f;  // 1 + saturation when |saturation| > 1e-5
  std::shared_ptr<const PowTable> distance_pow;  // d^|vibrance|, when vibrance is active
};
VibrancePrepared prepare_vibrance(float vibrance, float saturation);

// One pixel of gamma values, in place.
inline void vibrance_pixel(const VibrancePrepared& prep, float* p) {
  const float a = (p[0] + p[1] + p[2]) / 3.0f;
  float v = 0.0f;
  if (prep.vibrance_active) {
    const float d = std::sqrt((a - p[0]) * (a - p[0]) + (a - p[1]) * (a - p[1]) + (a - p[2]) * (a - p[2]));
    const float dv = prep.distance_pow ? (*prep.distance_pow)(d) : std::pow(d, std::fabs(prep.vibrance));
    v = prep.vibrance * (1.0f - dv);
  }
  const float f = prep.saturation_factor + v;
  for (int c = 0; c < 3; ++c) p[c] = clamp0(a + f * (p[c] - a));
}

// The end of the tone block on one pixel: vibrance and saturation when
// active, then gamma values decoded to linear into `linear`.
inline void finish_tone_pixel(const VibrancePrepared& prep, float* p, float* linear) {
  if (prep.active) vibrance_pixel(prep, p);
  const PowTable& decode = gamma_decode_table();
  for (int c = 0; c < 3; ++c) linear[c] = p[c] > 0.0f ? decode(p[c]) : 0.0f;
}

// Reads the planes and writes the interleaved linear frame (resized here).
void apply_vibrance_saturation(const VibrancePrepared& prep, const std::vector<float>& r, const std::vector<float>& g,
                               const std::vector<float>& b, std::vector<float>& frame);

}  // namespace zv::color_grading

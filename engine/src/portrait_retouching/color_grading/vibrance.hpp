#pragma once

// Vibrance and saturation on the gamma-1.8 planes, fused with the decoding
// back to linear and the interleaving that end the tone block.

#include <cstdint>
#include <memory>
#include <vector>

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
void vibrance_pixel(const VibrancePrepared& prep, float* gamma_rgb);

// The end of the tone block on one pixel: vibrance and saturation when
// active, then gamma values decoded to linear into `linear`.
void finish_tone_pixel(const VibrancePrepared& prep, float* gamma_rgb, float* linear);

// Reads the planes and writes the interleaved linear frame (resized here).
void apply_vibrance_saturation(const VibrancePrepared& prep, const std::vector<float>& r, const std::vector<float>& g,
                               const std::vector<float>& b, std::vector<float>& frame);

}  // namespace zv::color_grading

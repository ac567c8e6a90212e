#pragma once

// Vibrance and saturation on the gamma-1.8 planes, fused with the decoding
// back to linear and the interleaving that end the tone block.

#include <cstdint>
#include <vector>

namespace zv::color_grading {

struct VibrancePrepared {
  uint32_t active = 0;             // |vibrance| > 1e-5 or |saturation| > 1e-5
  uint32_t vibrance_active = 0;    // |vibrance| > 1e-5
  float vibrance = 0.0f;
  float saturation_factor = 1.0f;  // 1 + saturation when |saturation| > 1e-5
};
VibrancePrepared prepare_vibrance(float vibrance, float saturation);

// One pixel of gamma values, in place.
void vibrance_pixel(const VibrancePrepared& prep, float* gamma_rgb);

// Reads the planes and writes the interleaved linear frame (resized here).
void apply_vibrance_saturation(const VibrancePrepared& prep, const std::vector<float>& r, const std::vector<float>& g,
                               const std::vector<float>& b, std::vector<float>& frame);

}  // namespace zv::color_grading

#pragma once

// Working pixels (linear ProPhoto) to sRGB-encoded display values and back,
// without the highlight roll-off of the display conversion: linear sRGB is
// clamped to 0..1 and encoded; the way back clamps, decodes and converts.

#include <algorithm>

#include "common/image/working_rgb_kernels.hpp"

namespace zv::skin_colour {

inline void to_display(const float* working, float* display) {
  float lin[3];
  working_rgb::mul(working_rgb::working_to_linear_srgb(), working, lin);
  for (int c = 0; c < 3; ++c) display[c] = working_rgb::srgb_encode(std::clamp(lin[c], 0.0f, 1.0f));
}

inline void from_display(const float* display, float* working) {
  float lin[3];
  for (int c = 0; c < 3; ++c) lin[c] = working_rgb::srgb_decode(std::clamp(display[c], 0.0f, 1.0f));
  working_rgb::mul(working_rgb::linear_srgb_to_working(), lin, working);
}

}  // namespace zv::skin_colour

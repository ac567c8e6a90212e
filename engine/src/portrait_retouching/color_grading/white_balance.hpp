#pragma once

// White balance: a degree-5 polynomial in the encoded sRGB channels,
// temperature and tint (252 monomials per output channel), faded out near
// black and white so the extremes keep their values.

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"

namespace zv::color_grading {

inline constexpr std::size_t kWbTerms = 252;

// WB_R, WB_G, WB_B one after the other (3 × 252). The constant and linear
// terms are fixed; the others are fitted once, on first use, by weighted
// least squares to the model's warm/cool and magenta/green behaviour
// (pinned at mid grey), and never change afterwards.
const std::array<float, 3 * kWbTerms>& white_balance_coefficients();

// The 252 monomials of (R', G', B', t, s): 1, then degrees 1 to 5 with
// non-decreasing factor indices in lexicographic order.
void white_balance_features(const float v[5], float* features);

// One linear ProPhoto pixel through the model; temperature and tint are
// clamped to [-1, 1] here.
void white_balance_poly(const float* rgb, float temperature, float tint, float* out);

inline constexpr std::size_t kWbColourTerms = 56;  // monomials of degree <= 5 in R', G', B'

struct WhiteBalancePrepared {
  uint32_t active = 0;  // |temperature| > 1e-5 or |tint| > 1e-5
  float temperature = 0.0f;
  float tint = 0.0f;
  // The model with this call's temperature and tint folded in: one
  // polynomial in (R', G', B') per output channel, same value as the
  // 252-term form up to float rounding, a fifth of the work per pixel.
  float folded[3][kWbColourTerms] = {};
};
WhiteBalancePrepared prepare_white_balance(float temperature, float tint);

// One pixel through the folded model of `prep`.
void white_balance_pixel(const WhiteBalancePrepared& prep, const float* rgb, float* out);

void white_balance_pixels(const WhiteBalancePrepared& prep, const float* in, float* out, std::size_t pixels);

// The stage on a whole image; a new image. Errors: the frame length check,
// naming "white_balance".
Result<WorkingRgb> apply_white_balance(const WorkingRgb& image, float temperature, float tint);

}  // namespace zv::color_grading

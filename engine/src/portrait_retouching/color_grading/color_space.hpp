#pragma once

// The colour spaces every grading stage shares: linear ProPhoto (stored),
// its pure gamma-1.8 encoding (tone work), linear and encoded sRGB, and
// CIELAB relative to D50. All in single precision; the matrices are the
// engine's shared ones, built once on first use.

#include <algorithm>
#include <cmath>

#include "common/image/working_rgb.hpp"

namespace zv::color_grading {

using working_rgb::Mat3;

inline constexpr float kPpLumR = 0.2880402f;
inline constexpr float kPpLumG = 0.7118741f;
inline constexpr float kPpLumB = 0.0000857f;

// 0 for v <= 0 (and NaN), else v^(1/1.8).
inline float pp_to_gamma(float v) { return v > 0.0f ? std::pow(v, 0.5555556f) : 0.0f; }
// 0 for p <= 0 (and NaN), else p^1.8.
inline float pp_from_gamma(float p) { return p > 0.0f ? std::pow(p, 1.8f) : 0.0f; }
// ProPhoto luminance, summed as (R term + G term) + B term.
inline float pp_lum(float r, float g, float b) { return (kPpLumR * r + kPpLumG * g) + kPpLumB * b; }

// sRGB transfer curve; lin_to_srgb expects v already clamped to [0, 1].
inline float lin_to_srgb(float v) { return working_rgb::srgb_encode(v); }
inline float srgb_to_lin(float v) { return working_rgb::srgb_decode(v); }

inline float lab_f(float t) {
  return t > 0.008856452f ? std::cbrt(t) : t / 0.12841856f + 0.13793103f;
}
inline float lab_f_inv(float u) {
  return u > 0.20689656f ? u * u * u : 0.12841856f * (u - 0.13793103f);
}

const Mat3& pp_to_lin_srgb();
const Mat3& lin_srgb_to_pp();
const Mat3& xyz_d50_to_pp();

// Linear ProPhoto to CIELAB (D50 white 0.96422, 1, 0.82521) and back.
void prophoto_to_lab(const float* rgb, float* lab);
void lab_to_prophoto(const float* lab, float* rgb);

// max(v, 0) with NaN to 0.
inline float clamp0(float v) { return v > 0.0f ? v : 0.0f; }

}  // namespace zv::color_grading

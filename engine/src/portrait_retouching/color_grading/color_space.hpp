#pragma once

// The colour spaces every grading stage shares: linear ProPhoto (stored),
// its pure gamma-1.8 encoding (tone work), linear and encoded sRGB, and
// CIELAB relative to D50. All in single precision; the matrices are the
// engine's shared ones, built once on first use.

#include <algorithm>
#include <cmath>

#include "common/image/working_rgb.hpp"
#include "portrait_retouching/color_grading/pow_table.hpp"

namespace zv::color_grading {

using working_rgb::Mat3;

inline constexpr float kPpLumR = 0.2880402f;
inline constexpr float kPpLumG = 0.7118741f;
inline constexpr float kPpLumB = 0.0000857f;

// The powers below run several times per pixel in most stages: they come
// from tables within about one ulp (pow_table.hpp) instead of powf.

// 0 for v <= 0 (and NaN), else v^(1/1.8).
inline float pp_to_gamma(float v) { return v > 0.0f ? gamma_encode_table()(v) : 0.0f; }
// 0 for p <= 0 (and NaN), else p^1.8.
inline float pp_from_gamma(float p) { return p > 0.0f ? gamma_decode_table()(p) : 0.0f; }
// ProPhoto luminance, summed as (R term + G term) + B term.
inline float pp_lum(float r, float g, float b) { return (kPpLumR * r + kPpLumG * g) + kPpLumB * b; }

// sRGB transfer curve; lin_to_srgb expects v already clamped to [0, 1].
// The working image's curve (working_rgb::srgb_encode and srgb_decode) with
// its powers from tables.
inline const PowTable& srgb_encode_power() {  // v^(1/2.4)
  static const PowTable table(0.41666666f);
  return table;
}
inline const PowTable& srgb_decode_power() {  // v^2.4
  static const PowTable table(2.4f);
  return table;
}
inline const PowTable& cube_root_power() {
  static const PowTable table(1.0f / 3.0f);
  return table;
}
inline float lin_to_srgb(float v) { return v <= 0.0031308f ? 12.92f * v : 1.055f * srgb_encode_power()(v) - 0.055f; }
inline float srgb_to_lin(float v) { return v <= 0.04045f ? v / 12.92f : srgb_decode_power()((v + 0.055f) / 1.055f); }

inline float lab_f(float t) {
  return t > 0.008856452f ? cube_root_power()(t) : t / 0.12841856f + 0.13793103f;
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

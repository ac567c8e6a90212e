#pragma once

// The tone block's first pass: exposure, dehaze, brightness, then in the
// gamma-1.8 domain contrast and blacks/whites, written to three planes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "portrait_retouching/color_grading/color_grade_params.hpp"
#include "portrait_retouching/color_grading/dehaze.hpp"
#include "portrait_retouching/color_grading/pow_table.hpp"

namespace zv::color_grading {

// Processing-ready values of the first pass, computed once per call.
struct ToneFirstPassPrepared {
  uint32_t exposure_active = 0;  // |exposure| > 1e-5
  float exp_mul = 1.0f;          // 2^exposure
  uint32_t brightness_active = 0;
  float brightness_amt = 0.0f;  // 26 × color_brightness (L* units)
  uint32_t contrast_active = 0;
  float contrast_g = 1.0f;  // clamp(1 + 0.5 × contrast, 0.5, 2)
  std::shared_ptr<const PowTable> contrast_pow;  // x^contrast_g, when contrast is active
  uint32_t blacks_whites_active = 0;
  float blacks = 0.0f;
  float whites = 0.0f;
  DehazePrepared dehaze;
};
ToneFirstPassPrepared prepare_tone_first_pass(const ColorGradeParams& sanitized, float airlight);

// CIELAB lightness lift, luminance only (RGB proportions kept). Channels
// must already be >= 0.
void apply_brightness(float amount, float* rgb);
// S-curve about 0.5 on one gamma-1.8 value; linear with slope g above 1.
float apply_contrast(float p, float g);
// Perceptual luminance remap by the blacks and whites tables; gamma values
// in and out, chromaticity kept.
void apply_blacks_whites(float blacks, float whites, float* gamma_rgb);

// Table lookup of the blacks and whites deltas (units of 1/255, at a
// perceptual level t in [0, 1]); table 0 blacks raise, 1 blacks lower,
// 2 whites raise, 3 whites lower.
float blacks_whites_delta(int table, float t);

// The first pass of pixel (x, y) of the frame into px: gamma values, each
// >= 0. Powers come from tables (see pow_table.hpp).
void tone_first_pass_pixel(const ToneFirstPassPrepared& prep, const float* frame, uint32_t width, uint32_t height,
                           std::size_t x, std::size_t y, float* px);

// The first pass over a whole frame into the three planes (each
// width × height, resized here). Rows run in parallel.
void tone_first_pass(const ToneFirstPassPrepared& prep, const float* frame, uint32_t width, uint32_t height,
                     std::vector<float>& r, std::vector<float>& g, std::vector<float>& b);

}  // namespace zv::color_grading

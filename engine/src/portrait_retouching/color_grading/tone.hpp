#pragma once

// The tone block's first pass: exposure, dehaze, brightness, then in the
// gamma-1.8 domain contrast and blacks/whites, written to three planes.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "portrait_retouching/color_grading/color_grade_params.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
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

// The contrast S-curve with the power x^g given by pow_g.
template <typename Pow>
float contrast_with(float p, float g, const Pow& pow_g) {
  const float c = std::clamp(p, 0.0f, 1.0f);
  const float y = c <= 0.5f ? 0.5f * pow_g(2.0f * c) : 1.0f - 0.5f * pow_g(2.0f * (1.0f - c));
  return p > 1.0f ? y + (p - 1.0f) * g : y;
}

// The channel minimum of one input pixel after exposure: dehaze averages
// it over each pixel's nine neighbours.
inline float tone_dark_value(const ToneFirstPassPrepared& prep, const float* d) {
  const float m = prep.exp_mul;
  if (prep.exposure_active) return std::min({d[0] * m, d[1] * m, d[2] * m});
  return std::min({d[0], d[1], d[2]});
}

// The first pass of pixel x of a row into px: gamma values, each >= 0. `q`
// is the pixel's input; `dark`, read only when dehaze runs, holds the dark
// values of the rows above, at and below it (clamped to the frame). Powers
// come from tables (see pow_table.hpp). Inline: it runs once per pixel.
inline void tone_first_pass_pixel(const ToneFirstPassPrepared& prep, const float* q, const float* const* dark,
                                  uint32_t width, std::size_t x, float* px) {
  const float m = prep.exp_mul;
  px[0] = q[0], px[1] = q[1], px[2] = q[2];
  if (prep.exposure_active)
    for (int c = 0; c < 3; ++c) px[c] *= m;
  if (prep.dehaze.active) {
    float sum = 0.0f;
    for (int dy = 0; dy < 3; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        sum += dark[dy][std::clamp<int64_t>(int64_t(x) + dx, 0, width - 1)];
    dehaze_pixel(prep.dehaze, sum / 9.0f, px);
  }
  for (int c = 0; c < 3; ++c) px[c] = clamp0(px[c]);
  if (prep.brightness_active) apply_brightness(prep.brightness_amt, px);
  const PowTable& encode = gamma_encode_table();
  for (int c = 0; c < 3; ++c) px[c] = px[c] > 0.0f ? encode(px[c]) : 0.0f;
  if (prep.contrast_active) {
    for (int c = 0; c < 3; ++c)
      px[c] = prep.contrast_pow ? contrast_with(px[c], prep.contrast_g, *prep.contrast_pow)
                                : apply_contrast(px[c], prep.contrast_g);
  }
  if (prep.blacks_whites_active) apply_blacks_whites(prep.blacks, prep.whites, px);
  for (int c = 0; c < 3; ++c) px[c] = std::max(px[c], 0.0f);
}

// The first pass row by row for one task: each row's dark values are
// computed once and kept while the rows next to it need them.
class ToneFirstPassRows {
 public:
  ToneFirstPassRows(const ToneFirstPassPrepared& prep, const float* frame, uint32_t width, uint32_t height)
      : prep_(prep), frame_(frame), width_(width), height_(height) {}

  // Makes row y the one pixel() reads.
  void start_row(std::size_t y) {
    y_ = y;
    if (!prep_.dehaze.active) return;
    dark_[0] = dark_row(y > 0 ? y - 1 : 0);
    dark_[1] = dark_row(y);
    dark_[2] = dark_row(std::min<std::size_t>(y + 1, height_ - 1));
  }
  void pixel(std::size_t x, float* px) const {
    tone_first_pass_pixel(prep_, frame_ + 3 * (y_ * width_ + x), dark_, width_, x, px);
  }

 private:
  const float* dark_row(std::size_t y) {
    const std::size_t slot = y % 3;
    std::vector<float>& row = rows_[slot];
    if (held_[slot] != y + 1) {
      row.resize(width_);
      const float* in = frame_ + 3 * y * width_;
      for (std::size_t x = 0; x < width_; ++x) row[x] = tone_dark_value(prep_, in + 3 * x);
      held_[slot] = y + 1;
    }
    return row.data();
  }

  const ToneFirstPassPrepared& prep_;
  const float* frame_;
  uint32_t width_, height_;
  std::size_t y_ = 0;
  std::vector<float> rows_[3];
  std::size_t held_[3] = {0, 0, 0};  // row + 1 held in each slot, 0 for none
  const float* dark_[3] = {nullptr, nullptr, nullptr};
};

// The first pass over a whole frame into the three planes (each
// width × height, resized here). Rows run in parallel.
void tone_first_pass(const ToneFirstPassPrepared& prep, const float* frame, uint32_t width, uint32_t height,
                     std::vector<float>& r, std::vector<float>& g, std::vector<float>& b);

}  // namespace zv::color_grading

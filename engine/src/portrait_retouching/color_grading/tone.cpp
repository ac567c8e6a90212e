/*
 * Derives the tone constants once, then runs the first tone pass over a frame and writes the
 * result as three separate float planes. prepare_tone_first_pass has to run before
 * tone_first_pass, whose bands all read the same prepared values. The brightness and blacks/whites
 * steps change one pixel in place and share a method: work out a new luminance, then scale the
 * three channels by one ratio so their proportions hold.
 */
#include "portrait_retouching/color_grading/tone.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/frame_buffer.hpp"

namespace zv::color_grading {

namespace {

constexpr float kBwYMax = 1.0397539f;

struct BwTable {
  int count;
  float knots[7];
  float deltas[7];
};
// apply_blacks_whites picks the row by sign: 0 and 1 for raised and lowered blacks, 2 and 3 for
// raised and lowered whites. Deltas are unsigned sizes on the 0 … 255 scale; the zeros at both
// ends keep black and white in place.
constexpr BwTable kBwTables[4] = {
    {5, {0, 64, 128, 191, 255}, {0, 21, 18, 6.5f, 0}},
    {5, {0, 64, 128, 191, 255}, {0, 59.5f, 37.5f, 14.5f, 0}},
    {7, {0, 51, 102, 153, 204, 217, 255}, {0, 9, 35.5f, 54.5f, 50, 38, 0}},
    {7, {0, 51, 102, 153, 204, 242, 255}, {0, 1, 5, 12.5f, 21.5f, 23, 0}},
};

}  // namespace

ToneFirstPassPrepared prepare_tone_first_pass(const ColorGradeParams& p, float airlight) {
  ToneFirstPassPrepared prep;
  prep.exposure_active = std::fabs(p.exposure) > 1e-5f;
  prep.exp_mul = prep.exposure_active ? std::exp2(p.exposure) : 1.0f;
  prep.brightness_active = std::fabs(p.color_brightness) > 1e-5f;
  prep.brightness_amt = 26.0f * p.color_brightness;
  prep.contrast_active = std::fabs(p.contrast) > 1e-5f;
  prep.contrast_g = std::min(2.0f, std::max(0.5f, 1.0f + 0.5f * p.contrast));
  // Building the table takes three powers for each of its 2560 pieces, so it happens once here and
  // only when contrast is on. A contrast of 0.5 gives the exponent 1.25.
  if (prep.contrast_active) prep.contrast_pow = std::make_shared<const PowTable>(prep.contrast_g);
  prep.blacks_whites_active = std::fabs(p.whites) > 1e-5f || std::fabs(p.blacks) > 1e-5f;
  prep.blacks = std::clamp(p.blacks, -1.0f, 1.0f);
  prep.whites = std::clamp(p.whites, -1.0f, 1.0f);
  prep.dehaze = prepare_dehaze(p.dehaze, airlight);
  return prep;
}

void apply_brightness(float amount, float* px) {
  const float r = px[0], g = px[1], b = px[2];
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  if (mx < 1e-12f) return;
  if (mn > 0.999f && mx - mn < 0.001f) return;
  float lab[3];
  prophoto_to_lab(px, lab);
  const float y = pp_lum(r, g, b);
  const float t = std::clamp(lab[0] / 100.0f, 0.0f, 1.0f);
  // The weight 4t(1 − t) is 1 at lightness 50 and 0 at both ends: an amount of 13 moves 50 to 63
  // but leaves 0 and 100 alone.
  lab[0] = std::clamp(lab[0] + 4.0f * t * (1.0f - t) * amount, 0.0f, 100.0f);
  float out[3];
  lab_to_prophoto(lab, out);
  for (float& c : out) c = clamp0(c);
  // With almost no luminance to divide by, the Lab result is taken directly instead of a ratio.
  if (y < 1e-12f) {
    std::copy(out, out + 3, px);
    return;
  }
  const float ratio = pp_lum(out[0], out[1], out[2]) / y;
  px[0] = r * ratio, px[1] = g * ratio, px[2] = b * ratio;
}


float apply_contrast(float p, float g) {
  return contrast_with(p, g, [g](float x) { return std::pow(x, g); });
}

float blacks_whites_delta(int table, float t) {
  const BwTable& tb = kBwTables[table];
  // The knots over 255, divided once rather than on every pixel.
  static const auto levels = [] {
    std::array<std::array<float, 7>, 4> v{};
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < kBwTables[k].count; ++i) v[k][i] = kBwTables[k].knots[i] / 255.0f;
    return v;
  }();
  const std::array<float, 7>& level = levels[table];
  const float lo = level[0], hi = level[tb.count - 1];
  t = std::clamp(t, lo, hi);
  // The search stops at count − 2, so level[i + 1] is a real knot and not zero padding. For table
  // 0 and t = 32/255, u is 0.5 and the result 10.5/255.
  int i = 0;
  while (i < tb.count - 2 && !(t <= level[i + 1])) ++i;
  const float x0 = level[i], x1 = level[i + 1];
  const float u = (x1 - x0) <= 1e-9f ? 0.0f : (t - x0) / (x1 - x0);
  return (tb.deltas[i] + u * (tb.deltas[i + 1] - tb.deltas[i])) / 255.0f;
}

void apply_blacks_whites(float blacks, float whites, float* p) {
  float lin[3];
  for (int c = 0; c < 3; ++c) lin[c] = pp_from_gamma(p[c]);
  const float y0 = pp_lum(lin[0], lin[1], lin[2]);
  float y2;
  // Above the ceiling the ratio becomes 1, so brighter pixels are not pulled down to it.
  if (y0 > kBwYMax) {
    y2 = y0;
  } else if (std::fabs(blacks) < 1e-6f && std::fabs(whites) < 1e-6f) {
    y2 = std::max(y0, 0.0f);
  } else {
    float t = std::clamp(std::min(pp_to_gamma(y0), 1.0f), 0.0f, 1.0f);
    // Blacks go first and whites look up the t they leave, so the order matters. With blacks at
    // −1, t = 64/255 drops by 59.5/255 to 4.5/255.
    if (std::fabs(blacks) > 1e-6f) {
      const float d = blacks_whites_delta(blacks > 0.0f ? 0 : 1, t);
      t = blacks > 0.0f ? std::min(t + blacks * d, 1.0f) : std::max(t + blacks * d, 0.0f);
    }
    if (std::fabs(whites) > 1e-6f) {
      const float d = blacks_whites_delta(whites > 0.0f ? 2 : 3, t);
      t = whites > 0.0f ? std::min(t + whites * d, 1.0f) : std::max(t + whites * d, 0.0f);
    }
    y2 = std::min(pp_from_gamma(t), kBwYMax);
  }
  float ratio = y0 > 1e-9f ? y2 / y0 : 1.0f;
  if (ratio < 0.0f) ratio = 0.0f;
  for (int c = 0; c < 3; ++c) p[c] = pp_to_gamma(std::max(lin[c] * ratio, 0.0f));
}

void tone_first_pass(const ToneFirstPassPrepared& prep, const float* frame, uint32_t width, uint32_t height,
                     std::vector<float>& rp, std::vector<float>& gp, std::vector<float>& bp) {
  const std::size_t n = std::size_t(width) * height;
  rp = new_buffer(n), gp = new_buffer(n), bp = new_buffer(n);
  parallel_rows(height, [&](std::size_t y0, std::size_t y1) {
    // Each band has its own row reader, and start_row comes before that row's pixels. Bands write
    // separate rows of the planes, so they need no lock.
    ToneFirstPassRows rows(prep, frame, width, height);
    for (std::size_t y = y0; y < y1; ++y) {
      rows.start_row(y);
      for (std::size_t x = 0; x < width; ++x) {
        const std::size_t i = y * width + x;
        float px[3];
        rows.pixel(x, px);
        rp[i] = px[0], gp[i] = px[1], bp[i] = px[2];
      }
    }
  });
}

}  // namespace zv::color_grading

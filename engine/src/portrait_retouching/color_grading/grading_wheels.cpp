/*
 * Colour grading by wheels runs in two steps: the parameters are reduced once to tint vectors,
 * strengths and one luminance ramp, then each pixel is graded from that read-only state alone.
 * Pixels don't depend on each other, so chunks can run in parallel. The active flag is only set
 * here, not tested; with every wheel at zero the pass still runs and yields the frame through
 * clamp0.
 */
#include "portrait_retouching/color_grading/grading_wheels.hpp"

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/hsl_model.hpp"
#include "portrait_retouching/color_grading/frame_buffer.hpp"

namespace zv::color_grading {

WheelsPrepared prepare_wheels(const ColorGradeParams& p) {
  WheelsPrepared prep;
  const float hues[4] = {p.cg_shadow_hue, p.cg_midtone_hue, p.cg_highlight_hue, p.cg_global_hue};
  const float sats[4] = {p.cg_shadow_sat, p.cg_midtone_sat, p.cg_highlight_sat, p.cg_global_sat};
  const float lums[4] = {p.cg_shadow_lum, p.cg_midtone_lum, p.cg_highlight_lum, p.cg_global_lum};
  for (int k = 0; k < 4; ++k) {
    prep.sat[k] = sats[k], prep.lum[k] = lums[k];
    if (std::fabs(sats[k]) >= 1e-5f || std::fabs(lums[k]) >= 1e-5f) prep.active = 1;
    const float h = hues[k] / 360.0f;
    const float pure[3] = {hue_to_rgb(0, 1, h + 1.0f / 3.0f), hue_to_rgb(0, 1, h), hue_to_rgb(0, 1, h - 1.0f / 3.0f)};
    // Maps each channel from 0..1 to -1..1, so a tint raises some channels and lowers others: hue
    // 0 is pure red (1, 0, 0) and gives (1, -1, -1).
    for (int c = 0; c < 3; ++c) prep.tint[k][c] = 2.0f * (pure[c] - 0.5f);
  }
  const float mid = 0.5f - 0.35f * p.cg_balance;
  const float spread = 0.1f + 0.4f * p.cg_blending;
  // With cg_balance 0 and cg_blending 0.5, mid is 0.5 and spread 0.3, so the ramp runs from 0.2 to
  // 0.8.
  prep.lo = mid - spread;
  prep.span = 2.0f * spread;
  return prep;
}

void wheel_weights(const WheelsPrepared& prep, float y, float* sw, float* mw, float* hw) {
  const float t = std::clamp((y - prep.lo) / prep.span, 0.0f, 1.0f);
  // Quintic smoothstep, flat at both ends. Halfway up the ramp h and s are 0.5 and m is 1, which
  // normalise to 0.25, 0.5 and 0.25.
  float h = t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
  float s = 1.0f - h;
  float m = 4.0f * s * h;
  const float total = s + m + h;
  if (total > 1e-6f) s /= total, m /= total, h /= total;
  *sw = s, *mw = m, *hw = h;
}

void apply_tint_grading(float* px, const float* tint, float sat, float weight) {
  if (sat < 1e-5f || weight < 1e-5f) return;
  const float y0 = std::max(pp_lum(px[0], px[1], px[2]), 0.0f);
  // The floor of 0.03 lets a black pixel still take some tint; the cap of 1 stops bright values
  // from scaling it further.
  const float amount = weight * sat * std::clamp(y0, 0.03f, 1.0f) * 0.7f;
  for (int c = 0; c < 3; ++c) px[c] = clamp0(px[c] + tint[c] * amount);
  const float y1 = pp_lum(px[0], px[1], px[2]);
  if (y1 > 1e-6f) {
    // Scales the tinted pixel back towards its old luminance. The bounds keep a very dark or
    // strongly shifted pixel from being multiplied without limit.
    const float k = std::clamp(y0 / y1, 0.5f, 2.0f);
    for (int c = 0; c < 3; ++c) px[c] *= k;
  }
}

void wheels_pixel(const WheelsPrepared& prep, float* px) {
  float w[4];
  // Zone weights come from the luminance before any tint, so an earlier wheel can't move the pixel
  // into another zone for a later one.
  wheel_weights(prep, pp_lum(px[0], px[1], px[2]), &w[0], &w[1], &w[2]);
  w[3] = 1.0f;
  for (int k = 0; k < 4; ++k)
    if (std::fabs(prep.sat[k]) >= 1e-5f || std::fabs(prep.lum[k]) >= 1e-5f) apply_tint_grading(px, prep.tint[k], prep.sat[k], w[k]);
  float delta = 0.0f;
  // Offsets are summed and added after the tints, equally to all channels: a global lum of 0.5
  // alone adds 0.1.
  for (int k = 0; k < 4; ++k) delta += 0.2f * prep.lum[k] * w[k];
  if (std::fabs(delta) > 1e-5f)
    for (int c = 0; c < 3; ++c) px[c] += delta;
  for (int c = 0; c < 3; ++c) px[c] = clamp0(px[c]);
}

std::vector<float> apply_grading_wheels(const WheelsPrepared& prep, std::span<const float> frame,
                                        std::vector<float> storage) {
  // Each pixel is copied where it is graded: no serial copy of the frame.
  std::vector<float> out = reuse_buffer(std::move(storage), frame.size());
  parallel_rows(out.size() / 3, [&](std::size_t a, std::size_t b) {
    std::copy(frame.begin() + std::ptrdiff_t(3 * a), frame.begin() + std::ptrdiff_t(3 * b), out.begin() + std::ptrdiff_t(3 * a));
    for (std::size_t i = a; i < b; ++i) wheels_pixel(prep, out.data() + 3 * i);
  }, 4096);
  return out;
}

}  // namespace zv::color_grading

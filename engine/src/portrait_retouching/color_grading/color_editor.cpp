/*
 * Shifts hue, saturation and lightness of pixels near a chosen hue, fading the effect with hue
 * distance and with weak chroma. prepare_color_editor derives the band edges once, and
 * apply_color_editor runs color_editor_pixel over the frame in parallel. The active flag is set
 * but not consulted here, so skipping a neutral stage is left to the caller.
 */
#include "portrait_retouching/color_grading/color_editor.hpp"

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/hsl_model.hpp"
#include "portrait_retouching/color_grading/frame_buffer.hpp"

namespace zv::color_grading {

namespace {
}

ColorEditorPrepared prepare_color_editor(float hue_center, float hue_range, float smoothness, float hue_shift,
                                         float sat_shift, float lum_shift) {
  ColorEditorPrepared prep;
  prep.active = std::fabs(hue_shift) >= 1e-5f || std::fabs(sat_shift) >= 1e-5f || std::fabs(lum_shift) >= 1e-5f;
  prep.hue_center = hue_center;
  prep.hard = hue_range / 2.0f;
  prep.soft = hue_range * (1.0f + smoothness);
  prep.hue_shift = hue_shift, prep.sat_shift = sat_shift, prep.lum_shift = lum_shift;
  return prep;
}

float color_editor_band_weight(const ColorEditorPrepared& prep, float hue) {
  const float d = hue_distance(hue, prep.hue_center);
  if (d <= prep.hard) return 1.0f;
  if (d >= prep.soft) return 0.0f;
  // Half a cosine wave from 1 to 0: with edges 15 and 45, a distance of 30 gives 0.5. The two
  // returns above ensure soft > hard here, so the divisor is positive.
  return (std::cos(kPi * (d - prep.hard) / (prep.soft - prep.hard)) + 1.0f) / 2.0f;
}

void color_editor_pixel(const ColorEditorPrepared& prep, float* px) {
  const Hsl c = rgb_to_hsl(px[0], px[1], px[2]);
  // Written as a negation so that a NaN chroma also leaves the pixel alone.
  if (!(c.chroma >= 0.03f)) return;
  const float w = color_editor_band_weight(prep, c.hue);
  if (w < 1e-5f) return;
  // Chroma 0.03 starts at half weight and 0.06 reaches full weight.
  const float weight = w * std::min(c.chroma / 0.06f, 1.0f);
  const float hue = wrap_hue(c.hue + 30.0f * prep.hue_shift * weight);
  const float a = prep.sat_shift * weight;
  // A positive shift is scaled by the room left, so 0.5 with a = 1 becomes 0.75 and full
  // saturation stays put. A negative shift is proportional.
  const float sat = std::clamp(prep.sat_shift > 0.0f ? c.s * (1.0f + a * (1.0f - c.s)) : c.s * (1.0f + a), 0.0f, 1.0f);
  const float e = prep.lum_shift * weight;
  float light = c.l;
  // Brightening uses a power below 1, which keeps 0 to 1 within range; darkening scales, so e = -1
  // leaves 55 % of the lightness.
  if (std::fabs(e) > 1e-5f)
    light = e > 0.0f ? std::pow(std::max(c.l, 1e-6f), 1.0f / (1.0f + 0.8f * e)) : std::max(c.l * (1.0f + 0.45f * e), 0.0f);
  float rgb[3];
  hsl_to_rgb(hue, sat, light, rgb);
  for (int k = 0; k < 3; ++k) px[k] = clamp0_hsl(rgb[k]);
}

std::vector<float> apply_color_editor(const ColorEditorPrepared& prep, std::span<const float> frame,
                                      std::vector<float> storage) {
  // Each pixel is copied where it is graded: no serial copy of the frame.
  std::vector<float> out = reuse_buffer(std::move(storage), frame.size());
  parallel_rows(out.size() / 3, [&](std::size_t a, std::size_t b) {
    std::copy(frame.begin() + std::ptrdiff_t(3 * a), frame.begin() + std::ptrdiff_t(3 * b), out.begin() + std::ptrdiff_t(3 * a));
    for (std::size_t i = a; i < b; ++i) color_editor_pixel(prep, out.data() + 3 * i);
  }, 4096);
  return out;
}

}  // namespace zv::color_grading

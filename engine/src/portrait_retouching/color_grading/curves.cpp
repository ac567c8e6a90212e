/*
 * Turns tone curve settings into lookup tables and runs gamma RGB values through them.
 * prepare_curves builds the tables and their flags, curves_pixel applies them to one pixel, and
 * apply_tone_curves repeats that over three planes in parallel. curve_table_buffer flattens the
 * same prepared data into floats.
 */
#include "portrait_retouching/color_grading/curves.hpp"

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "zorvik/tone_curve/tone_curve_math.hpp"
#include "portrait_retouching/color_grading/color_grade_params.hpp"

namespace zv::color_grading {

namespace {

void identity(CurveTable& out) { tone_curve::identity_lut(out); }

float peak_low() {
  static const float p = tone_curve::zone_bump_peak(0.2f);
  return p;
}
float peak_high() {
  static const float p = tone_curve::zone_bump_peak(0.8f);
  return p;
}

// Dividing by the peak makes a slider's factor its full lift. Only the peaks for centres 0.2 and
// 0.8 are kept, so a new centre needs its own.
float zone_weight(float t, float c) {
  const float p = c < 0.5f ? peak_low() : peak_high();
  return p > 0.0f ? tone_curve::zone_bump(t, c) / p : 0.0f;
}

float soft(float u) { return u * u * (3.0f - 2.0f * u); }

}  // namespace

void build_point_curve_lut(CurveTable& out, const std::vector<CurvePoint>& points) {
  tone_curve::point_curve_lut(out, points);
}

void build_parametric_curve_lut(CurveTable& out, float highlights, float lights, float darks, float shadows) {
  for (int i = 0; i < 256; ++i) {
    const float x = float(i) / 255.0f;
    float y = x;
    y += 0.126f * shadows * zone_weight(x / 0.45f, 0.2f);
    y += 0.238f * darks * zone_weight(x / 0.85f, 0.2f);
    y += 0.238f * lights * zone_weight((x - 0.15f) / 0.85f, 0.8f);
    y += 0.126f * highlights * zone_weight((x - 0.55f) / 0.45f, 0.8f);
    // Both ends ease into the limits: y = 0.01 gives soft(0.5) = 0.5 and becomes 0.005, while 0.99
    // becomes 0.995. At 0.02 and 0.98 the eased and plain values meet, so there is no step.
    if (y <= 0.0f) y = 0.0f;
    else if (y >= 1.0f) y = 1.0f;
    else if (y < 0.02f) y = y * soft(y / 0.02f);
    else if (y > 0.98f) y = y + (1.0f - y) * soft((y - 0.98f) / 0.02f);
    out[i] = y;
  }
}

float lut_eval(const CurveTable& t, float v) { return tone_curve::lut_sample(t, v); }

CurvesPrepared prepare_curves(const ToneCurveSettings& c) {
  CurvesPrepared prep;
  prep.active = curves_are_neutral(c) ? 0 : 1;
  // Filled before the early return, so inactive settings still yield six valid tables.
  for (CurveTable& t : prep.tables) identity(t);
  if (!prep.active) return prep;
  // Sliders at rest must skip the builder, since its soft ends would bend the table even without a
  // bump.
  if (std::fabs(c.curve_highlights) >= 1e-5f || std::fabs(c.curve_lights) >= 1e-5f ||
      std::fabs(c.curve_darks) >= 1e-5f || std::fabs(c.curve_shadows) >= 1e-5f) {
    prep.apply[0] = 1;
    build_parametric_curve_lut(prep.tables[0], c.curve_highlights, c.curve_lights, c.curve_darks, c.curve_shadows);
  }
  const std::vector<CurvePoint>* lists[5] = {&c.curve_rgb_points, &c.curve_red_points, &c.curve_green_points,
                                             &c.curve_blue_points, &c.curve_luma_points};
  for (int k = 0; k < 5; ++k)
    if (!point_list_neutral(*lists[k])) {
      prep.apply[k + 1] = 1;
      build_point_curve_lut(prep.tables[k + 1], *lists[k]);
    }
  return prep;
}

std::vector<float> curve_table_buffer(const ToneCurveSettings& c) {
  CurvesPrepared prep = prepare_curves(c);
  std::vector<float> out;
  out.reserve(kCurveBufferValues);
  for (const CurveTable& t : prep.tables) out.insert(out.end(), t.begin(), t.end());
  for (uint32_t on : prep.apply) out.push_back(on ? 1.0f : 0.0f);
  return out;
}

void curves_pixel(const CurvesPrepared& prep, float* px) {
  float r = px[0], g = px[1], bl = px[2];
  // An unset flag must skip the lookup rather than read the identity table, because lut_eval
  // clamps and would cut 1.3 to 1.
  for (int k = 0; k < 2; ++k)
    if (prep.apply[k]) {
      r = lut_eval(prep.tables[k], r), g = lut_eval(prep.tables[k], g), bl = lut_eval(prep.tables[k], bl);
    }
  if (prep.apply[2]) r = lut_eval(prep.tables[2], r);
  if (prep.apply[3]) g = lut_eval(prep.tables[3], g);
  if (prep.apply[4]) bl = lut_eval(prep.tables[4], bl);
  if (prep.apply[5]) {
    const float y = pp_lum(r, g, bl);
    if (y > 1e-6f) {
      // One factor for all channels keeps their ratios: y = 0.4 looked up as 0.2 halves each. The
      // divisor is the unclamped y, so y = 1.25 with a table end of 1 gives 0.8.
      const float k = lut_eval(prep.tables[5], std::min(y, 1.0f)) / y;
      r *= k, g *= k, bl *= k;
    }
  }
  px[0] = r, px[1] = g, px[2] = bl;
}

void apply_tone_curves(const CurvesPrepared& prep, std::vector<float>& rp, std::vector<float>& gp,
                       std::vector<float>& bp) {
  if (!prep.active) return;
  // The red plane sets the length, so the other two must be at least as long.
  const std::size_t n = rp.size();
  parallel_rows(n, [&](std::size_t a, std::size_t b) {
    for (std::size_t i = a; i < b; ++i) {
      float px[3] = {rp[i], gp[i], bp[i]};
      curves_pixel(prep, px);
      rp[i] = px[0], gp[i] = px[1], bp[i] = px[2];
    }
  }, 4096);
}

}  // namespace zv::color_grading

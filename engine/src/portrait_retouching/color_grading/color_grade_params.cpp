/*
 * Brings raw grading values into the ranges the stages expect and tells whether a set of tone
 * curves changes anything. sanitize works in place: a table of member pointers drives the plain
 * scalars, while hues, arrays, curve splits and curve points each follow their own rule. NaN is
 * replaced before any clamp, so no float field still holds one afterwards. The neutrality checks
 * only read their argument, with a tolerance of 1e-5.
 */
#include "portrait_retouching/color_grading/color_grade_params.hpp"

#include <algorithm>
#include <cmath>

namespace zv::color_grading {

// Name and member pointer come from the same token, so a row cannot carry the name of another
// field.
#define ZV_RANGE(f, lo, hi) FloatRange{#f, &ColorGradeParams::f, lo, hi}

// The size is spelled out here and in the header. With fewer rows than 43 the rest would hold null
// member pointers, which sanitize would then dereference.
const std::array<FloatRange, 43> kFloatRanges = {
    ZV_RANGE(lens_distortion, -1.0f, 1.0f),       ZV_RANGE(lens_vignette, -1.0f, 1.0f),
    ZV_RANGE(lens_vignette_midpoint, 0.01f, 1.0f), ZV_RANGE(lens_defringe_purple, 0.0f, 1.0f),
    ZV_RANGE(lens_defringe_green, 0.0f, 1.0f),    ZV_RANGE(cg_shadow_sat, 0.0f, 1.0f),
    ZV_RANGE(cg_shadow_lum, -1.0f, 1.0f),         ZV_RANGE(cg_midtone_sat, 0.0f, 1.0f),
    ZV_RANGE(cg_midtone_lum, -1.0f, 1.0f),        ZV_RANGE(cg_highlight_sat, 0.0f, 1.0f),
    ZV_RANGE(cg_highlight_lum, -1.0f, 1.0f),      ZV_RANGE(cg_global_sat, 0.0f, 1.0f),
    ZV_RANGE(cg_global_lum, -1.0f, 1.0f),         ZV_RANGE(cg_blending, 0.0f, 1.0f),
    ZV_RANGE(cg_balance, -1.0f, 1.0f),            ZV_RANGE(ce_hue_range, 0.0f, 180.0f),
    ZV_RANGE(ce_smoothness, 0.0f, 1.0f),          ZV_RANGE(ce_hue_shift, -1.0f, 1.0f),
    ZV_RANGE(ce_sat_shift, -1.0f, 1.0f),          ZV_RANGE(ce_lum_shift, -1.0f, 1.0f),
    ZV_RANGE(global_temperature, -1.0f, 1.0f),    ZV_RANGE(global_tint, -1.0f, 1.0f),
    ZV_RANGE(exposure, -5.0f, 5.0f),              ZV_RANGE(contrast, -1.0f, 1.0f),
    ZV_RANGE(color_brightness, -1.0f, 1.0f),      ZV_RANGE(highlights, -1.0f, 1.0f),
    ZV_RANGE(shadows, -1.0f, 1.0f),               ZV_RANGE(whites, -1.0f, 1.0f),
    ZV_RANGE(blacks, -1.0f, 1.0f),                ZV_RANGE(clarity, -1.0f, 1.0f),
    ZV_RANGE(dehaze, -1.0f, 1.0f),                ZV_RANGE(vibrance, -1.0f, 1.0f),
    ZV_RANGE(color_saturation, -1.0f, 1.0f),      ZV_RANGE(sharpen_amount, 0.0f, 1.0f),
    ZV_RANGE(sharpen_radius, 0.5f, 3.0f),         ZV_RANGE(sharpen_detail, 0.0f, 1.0f),
    ZV_RANGE(noise_reduction, 0.0f, 1.0f),        ZV_RANGE(nr_detail, 0.0f, 1.0f),
    ZV_RANGE(nr_contrast, -1.0f, 1.0f),           ZV_RANGE(color_noise_reduction, 0.0f, 1.0f),
    ZV_RANGE(cnr_detail, 0.0f, 1.0f),             ZV_RANGE(cnr_smoothness, 0.0f, 1.0f),
    ZV_RANGE(grain_amount, 0.0f, 1.0f),
};

#undef ZV_RANGE

namespace {

float clamp_or(float v, float lo, float hi, float fallback) {
  // NaN has to be caught first: std::clamp compares false on both sides and would hand it back.
  // Infinities need no such test and land on lo or hi.
  if (std::isnan(v)) return fallback;
  return std::clamp(v, lo, hi);
}

float fold_hue(float v) {
  if (!std::isfinite(v)) return 0.0f;
  float h = std::fmod(v, 360.0f);
  if (h < 0.0f) h += 360.0f;
  // Adding 360 to a tiny negative such as -1e-6 rounds to exactly 360, which is outside the
  // half-open range, so it becomes 0.
  return h >= 360.0f ? 0.0f : h;
}

// Points are clamped one by one; their number and order stay as given, and an empty list stays
// empty.
void clamp_points(std::vector<CurvePoint>& points) {
  for (CurvePoint& p : points) {
    p.x = clamp_or(p.x, 0.0f, 1.0f, 0.0f);
    p.y = clamp_or(p.y, 0.0f, 1.0f, 0.0f);
  }
}

}  // namespace

bool point_list_neutral(const std::vector<CurvePoint>& pts) {
  // The size test comes first and guards the indexing. Order counts too: (1, 1) followed by (0, 0)
  // is not neutral.
  return pts.size() == 2 && std::fabs(pts[0].x) < 1e-5f && std::fabs(pts[0].y) < 1e-5f &&
         std::fabs(pts[1].x - 1.0f) < 1e-5f && std::fabs(pts[1].y - 1.0f) < 1e-5f;
}

void sanitize(ColorGradeParams& p) {
  const ColorGradeParams defaults;
  for (const FloatRange& r : kFloatRanges) p.*r.field = clamp_or(p.*r.field, r.min, r.max, defaults.*r.field);
  for (float& v : p.hsl) v = clamp_or(v, -1.0f, 1.0f, 0.0f);
  for (float& v : p.calibration) v = clamp_or(v, -1.0f, 1.0f, 0.0f);
  for (float* hue : {&p.cg_shadow_hue, &p.cg_midtone_hue, &p.cg_highlight_hue, &p.cg_global_hue, &p.ce_hue_center})
    *hue = fold_hue(*hue);

  ToneCurveSettings& c = p.curves;
  for (float* v : {&c.curve_highlights, &c.curve_lights, &c.curve_darks, &c.curve_shadows})
    *v = clamp_or(*v, -1.0f, 1.0f, 0.0f);
  // The splits go in this order because each lower bound is built from the split already clamped
  // before it. Inputs 0.6, 0.1, 0.2 become 0.45, 0.5, 0.55. The upper bounds leave room for the
  // 0.05 gap, so std::clamp gets lo <= hi, and the NaN fallbacks 0.5 and 0.75 fit even after the
  // largest earlier split.
  c.curve_shadow_split = clamp_or(c.curve_shadow_split, 0.05f, 0.45f, 0.25f);
  c.curve_midtone_split = clamp_or(c.curve_midtone_split, c.curve_shadow_split + 0.05f, 0.7f, 0.5f);
  c.curve_highlight_split = clamp_or(c.curve_highlight_split, c.curve_midtone_split + 0.05f, 0.95f, 0.75f);
  for (auto* list : {&c.curve_rgb_points, &c.curve_luma_points, &c.curve_red_points, &c.curve_green_points,
                     &c.curve_blue_points})
    clamp_points(*list);
}

bool curves_are_neutral(const ToneCurveSettings& c) {
  for (float v : {c.curve_highlights, c.curve_lights, c.curve_darks, c.curve_shadows})
    if (!(std::fabs(v) < 1e-5f)) return false;
  return point_list_neutral(c.curve_rgb_points) && point_list_neutral(c.curve_luma_points) &&
         point_list_neutral(c.curve_red_points) && point_list_neutral(c.curve_green_points) &&
         point_list_neutral(c.curve_blue_points);
}

ToneCurveSettings default_curves() { return ToneCurveSettings{}; }

std::vector<CurvePoint> curve_points_from_flat(std::vector<float> flat) {
  std::vector<CurvePoint> points;
  points.reserve(flat.size() / 2);
  // Testing i + 1 avoids size() - 1, which would wrap around on an empty vector. Five values give
  // two points.
  for (std::size_t i = 0; i + 1 < flat.size(); i += 2) points.push_back({flat[i], flat[i + 1]});
  return points;
}

}  // namespace zv::color_grading

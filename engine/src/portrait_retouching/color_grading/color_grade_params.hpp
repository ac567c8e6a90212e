#pragma once

// The colour values of a retouch, as the grading stages read them. Field
// names follow the preset columns that store the same values, so the
// retouch record maps onto this struct field for field.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zv::color_grading {

struct CurvePoint {
  float x = 0.0f;
  float y = 0.0f;
};

struct ToneCurveSettings {
  std::vector<CurvePoint> curve_rgb_points{{0, 0}, {1, 1}};
  std::vector<CurvePoint> curve_luma_points{{0, 0}, {1, 1}};
  std::vector<CurvePoint> curve_red_points{{0, 0}, {1, 1}};
  std::vector<CurvePoint> curve_green_points{{0, 0}, {1, 1}};
  std::vector<CurvePoint> curve_blue_points{{0, 0}, {1, 1}};
  float curve_highlights = 0.0f;
  float curve_lights = 0.0f;
  float curve_darks = 0.0f;
  float curve_shadows = 0.0f;
  float curve_shadow_split = 0.25f;
  float curve_midtone_split = 0.5f;
  float curve_highlight_split = 0.75f;
};

// Defaults are the neutral panel: grading with them copies the image.
struct ColorGradeParams {
  ToneCurveSettings curves;
  // lens
  float lens_distortion = 0.0f;
  int32_t lens_constrain_crop = 1;  // non-zero: zoom so pincushion leaves no black corners
  float lens_vignette = 0.0f;
  float lens_vignette_midpoint = 0.5f;
  float lens_defringe_purple = 0.0f;
  float lens_defringe_green = 0.0f;
  // HSL, zone by zone (red, orange, yellow, green, aqua, blue, purple,
  // magenta), each as hue, saturation, lightness offset.
  std::array<float, 24> hsl{};
  // grading wheels: hues in degrees [0, 360)
  float cg_shadow_hue = 0.0f, cg_shadow_sat = 0.0f, cg_shadow_lum = 0.0f;
  float cg_midtone_hue = 0.0f, cg_midtone_sat = 0.0f, cg_midtone_lum = 0.0f;
  float cg_highlight_hue = 0.0f, cg_highlight_sat = 0.0f, cg_highlight_lum = 0.0f;
  float cg_global_hue = 0.0f, cg_global_sat = 0.0f, cg_global_lum = 0.0f;
  float cg_blending = 0.5f;
  float cg_balance = 0.0f;
  // colour editor
  float ce_hue_center = 0.0f;
  float ce_hue_range = 30.0f;
  float ce_smoothness = 0.5f;
  float ce_hue_shift = 0.0f, ce_sat_shift = 0.0f, ce_lum_shift = 0.0f;
  // white balance
  float global_temperature = 0.0f;
  float global_tint = 0.0f;
  // tone
  float exposure = 0.0f;  // stops
  float contrast = 0.0f;
  float color_brightness = 0.0f;
  float highlights = 0.0f;
  float shadows = 0.0f;
  float whites = 0.0f;
  float blacks = 0.0f;
  float clarity = 0.0f;
  float dehaze = 0.0f;
  float vibrance = 0.0f;
  float color_saturation = 0.0f;
  // calibration, read as one block in this order
  std::array<float, 7> calibration{};  // shadow tint, red hue, red sat, green hue, green sat, blue hue, blue sat
  // detail
  float sharpen_amount = 0.0f;
  float sharpen_radius = 1.0f;
  float sharpen_detail = 0.25f;
  float noise_reduction = 0.0f;
  float nr_detail = 0.5f;
  float nr_contrast = 0.0f;
  float color_noise_reduction = 0.0f;
  float cnr_detail = 0.5f;
  float cnr_smoothness = 0.5f;
  // grain
  float grain_amount = 0.0f;
};

enum HslZone { kRed, kOrange, kYellow, kGreen, kAqua, kBlue, kPurple, kMagenta };
inline float& hsl_value(ColorGradeParams& p, int zone, int component) { return p.hsl[zone * 3 + component]; }

// Range of one scalar field; the entry check and any slider read this table.
struct FloatRange {
  std::string_view name;
  float ColorGradeParams::*field;
  float min;
  float max;
};

// Every plain scalar field with a fixed range. Hues (folded into [0, 360)),
// the HSL array ([-1, 1]), the calibration array ([-1, 1]), the curve
// splits (ordered) and the point lists ([0, 1]) are handled by sanitize.
extern const std::array<FloatRange, 43> kFloatRanges;

// Two points, (0, 0) and (1, 1): a curve that changes nothing.
bool point_list_neutral(const std::vector<CurvePoint>& pts);

// Clamps every field to its range in place: hues folded into [0, 360),
// NaN set to the field's default, splits ordered, curve points clamped to
// [0, 1]. Grading calls it on its own copy, so callers may pass raw values.
void sanitize(ColorGradeParams& params);

// Both x and y of each point within 1e-5 of the identity's two points, and
// the four zone amounts below 1e-5 in magnitude; the splits are not read.
bool curves_are_neutral(const ToneCurveSettings& curves);

// Five identity point lists, zone amounts 0, splits 0.25 / 0.5 / 0.75.
ToneCurveSettings default_curves();

// Flat x0, y0, x1, y1, … to points; a trailing odd value is dropped.
std::vector<CurvePoint> curve_points_from_flat(std::vector<float> flat);

}  // namespace zv::color_grading

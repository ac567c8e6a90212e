#pragma once

// Tone curves: five monotone point curves (master, luminance, red, green,
// blue) and a four-zone parametric curve, each turned into a 256-entry
// table over [0, 1] and applied to the gamma-1.8 planes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "portrait_retouching/color_grading/color_grade_params.hpp"

namespace zv::color_grading {

using CurveTable = std::array<float, 256>;

// Fritsch–Carlson monotone cubic through the points (sorted stably by x,
// near-duplicate x merged keeping the first); identity for fewer than two.
void build_point_curve_lut(CurveTable& out, const std::vector<CurvePoint>& points);
// x plus the four zone bumps, with soft ends below 0.02 and above 0.98.
void build_parametric_curve_lut(CurveTable& out, float highlights, float lights, float darks, float shadows);
// Linear interpolation in a table; input clamped to [0, 1].
float lut_eval(const CurveTable& table, float v);

// Which tables apply; tables[k] is valid when the flag of k is set.
// Order: 0 parametric, 1 master, 2 red, 3 green, 4 blue, 5 luminance.
struct CurvesPrepared {
  uint32_t active = 0;  // curves are not neutral
  uint32_t apply[6] = {};
  CurveTable tables[6];
};
CurvesPrepared prepare_curves(const ToneCurveSettings& curves);

// The GPU curve buffer: the six tables (identity where a curve is neutral
// or inactive), 1536 values, then one flag per table, 1 where it applies
// and 0 where not, so the kernel can skip a neutral table and keep values
// above 1 as the CPU does.
inline constexpr std::size_t kCurveTableEntries = 6 * 256;
inline constexpr std::size_t kCurveBufferValues = kCurveTableEntries + 6;
std::vector<float> curve_table_buffer(const ToneCurveSettings& curves);

// The curve step on one pixel of gamma values, in place.
void curves_pixel(const CurvesPrepared& prep, float* gamma_rgb);

// The CPU curve step on the three gamma planes, in place.
void apply_tone_curves(const CurvesPrepared& prep, std::vector<float>& r, std::vector<float>& g,
                       std::vector<float>& b);

}  // namespace zv::color_grading

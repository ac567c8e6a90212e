/*
 * Pins down the parameter rules: what sanitize does to values outside their range, that the
 * defaults pass through it unchanged, and where curve neutrality ends. The range table itself is
 * walked row by row, so a new row is covered without a new test.
 */
#include "portrait_retouching/color_grading/color_grade_params.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zv::color_grading {
namespace {

TEST(ColorGradeParams, SanitizeClampsFoldsAndOrders) {
  ColorGradeParams p;
  p.exposure = -9.0f;
  p.sharpen_radius = 0.1f;
  p.lens_vignette_midpoint = 0.0f;
  p.ce_hue_range = 500.0f;
  p.cg_shadow_hue = -30.0f;
  p.cg_global_hue = 720.0f;
  p.ce_hue_center = std::nanf("");
  p.nr_detail = std::nanf("");
  // Slot 5 is zone 1, component 2: the lightness offset of orange.
  p.hsl[5] = 3.0f;
  p.calibration[6] = -2.0f;
  // All three splits break their rule at once, so the results show that each is pushed up from the
  // one before it.
  p.curves.curve_shadow_split = 0.6f;
  p.curves.curve_midtone_split = 0.1f;
  p.curves.curve_highlight_split = 0.2f;
  p.curves.curve_rgb_points = {{-0.5f, 1.5f}, {1, 1}};
  sanitize(p);
  EXPECT_EQ(p.exposure, -5.0f);
  EXPECT_EQ(p.sharpen_radius, 0.5f);
  EXPECT_EQ(p.lens_vignette_midpoint, 0.01f);
  EXPECT_EQ(p.ce_hue_range, 180.0f);
  EXPECT_EQ(p.cg_shadow_hue, 330.0f);
  EXPECT_EQ(p.cg_global_hue, 0.0f);
  EXPECT_EQ(p.ce_hue_center, 0.0f);
  EXPECT_EQ(p.nr_detail, 0.5f);  // NaN takes the default
  EXPECT_EQ(p.hsl[5], 1.0f);
  EXPECT_EQ(p.calibration[6], -1.0f);
  EXPECT_FLOAT_EQ(p.curves.curve_shadow_split, 0.45f);
  EXPECT_FLOAT_EQ(p.curves.curve_midtone_split, 0.5f);
  EXPECT_FLOAT_EQ(p.curves.curve_highlight_split, 0.55f);
  EXPECT_EQ(p.curves.curve_rgb_points[0].x, 0.0f);
  EXPECT_EQ(p.curves.curve_rgb_points[0].y, 1.0f);
}

TEST(ColorGradeParams, RangeTableHoldsEveryDefault) {
  const ColorGradeParams defaults;
  for (const FloatRange& r : kFloatRanges) {
    SCOPED_TRACE(std::string(r.name));
    EXPECT_LT(r.min, r.max);
    EXPECT_GE(defaults.*r.field, r.min);
    EXPECT_LE(defaults.*r.field, r.max);
  }
  // Neutral settings must survive sanitize exactly, or an untouched panel would start to alter the
  // image.
  ColorGradeParams copy = defaults;
  sanitize(copy);
  for (const FloatRange& r : kFloatRanges) EXPECT_EQ(copy.*r.field, defaults.*r.field) << r.name;
}

TEST(ColorGradeParams, CurveNeutrality) {
  ToneCurveSettings c = default_curves();
  EXPECT_TRUE(curves_are_neutral(c));
  // Off by 9e-6 and 5e-6, both just within the tolerance.
  c.curve_luma_points = {{0.000009f, 0}, {1, 0.999995f}};
  EXPECT_TRUE(curves_are_neutral(c));
  // The comparison is strict, so an amount of exactly 1e-5 already counts as a change.
  c.curve_lights = 1e-5f;
  EXPECT_FALSE(curves_are_neutral(c));
  c = default_curves();
  // A repeated end point leaves the shape alone, yet the list no longer has two points and is
  // reported as not neutral.
  c.curve_green_points.push_back({1, 1});
  EXPECT_FALSE(curves_are_neutral(c));
  const auto pts = curve_points_from_flat({0, 0, 0.5f, 0.7f, 1, 1});
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[1].x, 0.5f);
  EXPECT_EQ(pts[1].y, 0.7f);
}

}  // namespace
}  // namespace zv::color_grading

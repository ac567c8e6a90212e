/*
 * Checks the curve tables against worked values, then the settings path from neutrality through
 * prepare_curves to the planes. The table tests call the builders directly, so the neutrality
 * thresholds play no part in them.
 */
#include "portrait_retouching/color_grading/curves.hpp"

#include <gtest/gtest.h>

#include "portrait_retouching/color_grading/color_space.hpp"

namespace zv::color_grading {
namespace {

CurveTable point_table(const std::vector<CurvePoint>& pts) {
  CurveTable t;
  build_point_curve_lut(t, pts);
  return t;
}

void expect_identity(const CurveTable& t) {
  for (int i = 0; i < 256; ++i) EXPECT_FLOAT_EQ(t[i], i / 255.0f) << i;
}

TEST(PointCurve, IdentityAndDegenerateLists) {
  expect_identity(point_table({{0, 0}, {1, 1}}));
  expect_identity(point_table({}));
  expect_identity(point_table({{0.4f, 0.9f}}));
  expect_identity(point_table({{0.5f, 0.1f}, {0.5f, 0.9f}}));  // merged to one point
}

TEST(PointCurve, WorkedExamples) {
  const CurveTable sorted = point_table({{0, 0}, {0.5f, 0.7f}, {1, 1}});
  const CurveTable shuffled = point_table({{1, 1}, {0, 0}, {0.5f, 0.7f}});
  // Exact equality holds because the points are sorted before any arithmetic, so both lists go
  // through the same steps.
  EXPECT_EQ(sorted, shuffled);
  EXPECT_NEAR(sorted[64], 0.37647f, 1e-4f);
  EXPECT_NEAR(sorted[128], 0.70195f, 1e-4f);
  EXPECT_NEAR(sorted[191], 0.87451f, 1e-4f);

  const CurveTable dup = point_table({{0, 0}, {0.5f, 0.2f}, {0.5f, 0.9f}, {1, 1}});
  EXPECT_EQ(dup, point_table({{0, 0}, {0.5f, 0.2f}, {1, 1}}));
  // 0.5 × 255 = 127.5 falls between two entries, so the lookup interpolates across the knot and
  // needs the wider tolerance.
  EXPECT_NEAR(lut_eval(dup, 0.5f), 0.2f, 2e-3f);

  const CurveTable line = point_table({{0.2f, 0.3f}, {0.8f, 0.6f}});
  for (int i = 0; i < 256; ++i) {
    const float x = i / 255.0f;
    // Two points give a straight line of slope (0.6 − 0.3) / (0.8 − 0.2) = 0.5, held flat outside
    // them.
    const float expect = x <= 0.2f ? 0.3f : x >= 0.8f ? 0.6f : 0.3f + (x - 0.2f) * 0.5f;
    EXPECT_NEAR(line[i], expect, 1e-5f) << i;
  }
}

TEST(PointCurve, StaysMonotoneAndInRange) {
  // The slope drops from 6 to 0.4 at the second point, the kind of bend where an unconstrained
  // cubic can overshoot.
  const CurveTable t = point_table({{0, 0}, {0.1f, 0.6f}, {0.15f, 0.62f}, {0.9f, 0.65f}, {1, 1}});
  for (int i = 1; i < 256; ++i) {
    EXPECT_GE(t[i], t[i - 1] - 1e-6f) << i;
    EXPECT_LE(t[i], 1.0f);
  }
}

TEST(ParametricCurve, WorkedExamples) {
  CurveTable t;
  build_parametric_curve_lut(t, 0, 0, 0, 1);  // shadows
  EXPECT_NEAR(t[51], 0.3235f, 1e-4f);
  EXPECT_NEAR(t[90], 0.3889f, 1e-4f);
  // 115 / 255 is just past 0.45, where the shadow bump has ended, and 249 / 255 is still below the
  // soft end at 0.98.
  for (int i = 115; i <= 249; ++i) EXPECT_FLOAT_EQ(t[i], i / 255.0f) << i;
  EXPECT_NEAR(t[250], 0.98041f, 1e-5f);
  build_parametric_curve_lut(t, 1, 0, 0, 0);  // highlights
  EXPECT_NEAR(t[200], 0.9032f, 1e-4f);
  EXPECT_NEAR(t[230], 0.9994f, 1e-4f);
  EXPECT_NEAR(t[250], 1.0f, 1e-5f);  // 0.999997 through the soft end
  build_parametric_curve_lut(t, 0, 0, 2e-5f, 0);  // barely active: soft ends show
  // 1 / 255 = 0.00392 is 0.196 of the way to 0.02; soft gives about 0.1, hence 0.00039.
  EXPECT_NEAR(t[1], 0.00039f, 1e-5f);
  EXPECT_NEAR(t[254], 0.99961f, 1e-5f);
}

TEST(ToneCurves, NeutralityAndFlatPoints) {
  ToneCurveSettings c = default_curves();
  EXPECT_TRUE(curves_are_neutral(c));
  EXPECT_FALSE(prepare_curves(c).active);
  c.curve_shadow_split = 0.1f;  // splits are not read
  EXPECT_TRUE(curves_are_neutral(c));
  c.curve_red_points = {};
  EXPECT_FALSE(curves_are_neutral(c));  // an empty list is never neutral
  // Three floats hold one full pair; the odd value is dropped.
  EXPECT_EQ(curve_points_from_flat({0.1f, 0.2f, 0.3f}).size(), 1u);
  EXPECT_TRUE(curve_points_from_flat({}).empty());
  EXPECT_EQ(curve_table_buffer(default_curves()).size(), kCurveBufferValues);
}

TEST(ToneCurves, EmptyChannelCurveClampsAndLumaCurveScales) {
  ToneCurveSettings c = default_curves();
  c.curve_red_points = {};
  std::vector<float> r{1.3f}, g{1.3f}, b{1.3f};
  apply_tone_curves(prepare_curves(c), r, g, b);
  // The empty list builds an identity table but still sets the red flag, so the lookup clamps 1.3
  // to 1.
  EXPECT_FLOAT_EQ(r[0], 1.0f);
  EXPECT_FLOAT_EQ(g[0], 1.3f);  // untouched channels keep values above 1

  ToneCurveSettings luma = default_curves();
  luma.curve_luma_points = {{0, 0}, {1, 0.5f}};
  std::vector<float> lr{0.4f}, lg{0.4f}, lb{0.4f};
  apply_tone_curves(prepare_curves(luma), lr, lg, lb);
  // Grey 0.4 has luminance 0.4, which the curve maps to 0.2, so each channel is halved.
  EXPECT_NEAR(lr[0], 0.2f, 1e-3f);
  std::vector<float> zr{0.0f}, zg{0.0f}, zb{1e-7f};
  apply_tone_curves(prepare_curves(luma), zr, zg, zb);
  EXPECT_EQ(zb[0], 1e-7f);  // Y <= 1e-6: unchanged
}

}  // namespace
}  // namespace zv::color_grading

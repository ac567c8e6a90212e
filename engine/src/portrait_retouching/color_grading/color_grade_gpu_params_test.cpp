/*
 * Checks the packed GPU values against their formulas, their byte positions and the functions they
 * are derived from. Most tests go through built, which sanitises a copy of the settings and packs
 * them for one small uniform frame. The helpers then read the curve buffer, where six tables of
 * 256 values are followed by one flag per table. Exact comparison is used where a neutral value
 * must stay untouched, and a tolerance where a curve was really built.
 */
#include "portrait_retouching/color_grading/color_grade_gpu_params.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "portrait_retouching/color_grading/curves.hpp"
#include "portrait_retouching/color_grading/dehaze.hpp"

namespace zv::color_grading {
namespace {

const WorkingRgb kFrame{std::vector<float>(4 * 3 * 3, 0.4f), 4, 3};

// Takes the settings by value, so sanitising them, which the builder requires, leaves the caller's
// copy unchanged.
ColorGradeGpuParams built(ColorGradeParams p) {
  sanitize(p);
  return build_color_grade_gpu_params(kFrame, p);
}

float table(const ColorGradeGpuParams& g, int t, int i) { return g.lut[size_t(t) * 256 + size_t(i)]; }

// The flags start straight after the last table, in the same order as the tables.
float applies_flag(const ColorGradeGpuParams& g, int t) { return g.lut[kCurveTableEntries + size_t(t)]; }

// Compares exactly, which suits a table filled directly with i / 255; a built curve may differ by
// rounding even when it is a straight line.
bool identity_table(const ColorGradeGpuParams& g, int t) {
  for (int i = 0; i < 256; ++i)
    if (table(g, t, i) != float(i) / 255.0f) return false;
  return true;
}

TEST(ColorGradeGpuParams, NeutralValuesGiveIdentityRowsUnitScalesAndIdentityTables) {
  const ColorGradeGpuParams g = built({});
  const ColorGradeUniform& u = g.block;
  EXPECT_EQ(u.width, 4u);
  EXPECT_EQ(u.height, 3u);
  const float rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int c = 0; c < 3; ++c) {
    // Exactly the identity: the kernel reads it as "calibration off".
    EXPECT_EQ(u.calib_0[c], rows[0][c]);
    EXPECT_EQ(u.calib_1[c], rows[1][c]);
    EXPECT_EQ(u.calib_2[c], rows[2][c]);
    EXPECT_EQ(u.wb_0[c], rows[0][c]);
    EXPECT_EQ(u.wb_1[c], rows[1][c]);
    EXPECT_EQ(u.wb_2[c], rows[2][c]);
  }
  EXPECT_EQ(u.exp_mul, 1.0f);
  EXPECT_EQ(u.contrast_g, 1.0f);
  EXPECT_EQ(u.dehaze_airlight, 1.0f);
  EXPECT_EQ(u.toe_gamma, 1.0f);
  ASSERT_EQ(g.lut.size(), kCurveBufferValues);
  for (int t = 0; t < 6; ++t) {
    EXPECT_TRUE(identity_table(g, t)) << t;
    EXPECT_EQ(applies_flag(g, t), 0.0f) << t;
  }
}

TEST(ColorGradeGpuParams, ScalarsFollowTheirFormulas) {
  struct Case {
    float exposure, contrast, brightness;
    float exp_mul, contrast_g, brightness_amt;
  } cases[] = {
      {1e-6f, 0, 0, 1.0f, 1.0f, 0.0f},  // below the threshold: exactly 1, not 2^1e-6
      {1, -1, 0.5f, 2.0f, 0.5f, 13.0f},
      {-2, 1, -1, 0.25f, 1.5f, -26.0f},
  };
  // For the second row, 2^1 = 2, 1 + 0.5 × -1 = 0.5 and 0.5 × 26 = 13. The exposure factors are
  // powers of two, so they can be compared exactly.
  for (const Case& c : cases) {
    ColorGradeParams p;
    p.exposure = c.exposure, p.contrast = c.contrast, p.color_brightness = c.brightness;
    const ColorGradeUniform u = built(p).block;
    EXPECT_EQ(u.exp_mul, c.exp_mul);
    EXPECT_EQ(u.contrast_g, c.contrast_g);
    EXPECT_FLOAT_EQ(u.brightness_amt, c.brightness_amt);
  }
}

TEST(ColorGradeGpuParams, HslAndWheelsLandAtTheirBytes) {
  ColorGradeParams p;
  // Every slot gets a different value, from 0.01 to 0.24, so a swapped or shifted component would
  // show.
  for (int i = 0; i < 24; ++i) p.hsl[size_t(i)] = float(i + 1) / 100.0f;
  p.cg_shadow_hue = 10, p.cg_global_lum = 0.3f, p.cg_balance = -0.2f;
  const ColorGradeUniform u = built(p).block;
  // Reads by byte offset and not by field name, since the kernel knows the block only by its
  // layout. The last hsl value is at 208 + 23 × 4 = 300.
  unsigned char bytes[sizeof u];
  std::memcpy(bytes, &u, sizeof u);
  auto at = [&](size_t offset) {
    float v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
  };
  EXPECT_EQ(at(208), p.hsl[0]);   // red hue: first component of the first vector
  EXPECT_EQ(at(300), p.hsl[23]);  // magenta lightness: last component of the sixth
  EXPECT_EQ(at(148), 10.0f);
  EXPECT_EQ(at(192), 0.3f);
  EXPECT_EQ(at(200), -0.2f);
}

TEST(ColorGradeGpuParams, OnlyANonIdentityCurveGoesThroughItsBuilder) {
  ColorGradeParams p;
  p.curves.curve_red_points = {{0, 0}, {0.5f, 0.7f}, {1, 1}};
  p.curves.curve_green_points = {{0, 0}, {0.5f, 0.5f}, {1, 1}};  // collinear, still built
  const ColorGradeGpuParams g = built(p);
  EXPECT_TRUE(identity_table(g, 1));
  // Entry 128 stands for about 0.502, just past the control point that lifts 0.5 to 0.7.
  EXPECT_GT(table(g, 2, 128), 0.6f);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(table(g, 3, i), float(i) / 255.0f, 1e-4f) << i;
  EXPECT_TRUE(identity_table(g, 4));
  // The flags after the tables mark the built ones, in table order.
  ASSERT_EQ(g.lut.size(), kCurveBufferValues);
  // The order is parametric, master, red, green, blue, luminance. Green is flagged although its
  // curve is a straight line, because its extra point makes it count as built.
  const float applies[6] = {0, 0, 1, 1, 0, 0};
  for (int t = 0; t < 6; ++t) EXPECT_EQ(applies_flag(g, t), applies[t]) << t;
}

TEST(ColorGradeGpuParams, CurveFlagsFollowTheCpuStepsTables) {
  ColorGradeParams p;
  p.curves.curve_shadows = 0.4f;
  p.curves.curve_luma_points = {{0, 0.1f}, {1, 0.9f}};
  p.curves.curve_rgb_points = {};  // never neutral: the CPU builds it and clamps
  // Sanitised here and not through built, so that the packer and prepare_curves see the same
  // curves.
  sanitize(p);
  const ColorGradeGpuParams g = build_color_grade_gpu_params(kFrame, p);
  const CurvesPrepared prep = prepare_curves(p.curves);
  for (int t = 0; t < 6; ++t) EXPECT_EQ(applies_flag(g, t), prep.apply[t] ? 1.0f : 0.0f) << t;
  EXPECT_EQ(applies_flag(g, 0), 1.0f);
  EXPECT_EQ(applies_flag(g, 1), 1.0f);
  EXPECT_EQ(applies_flag(g, 5), 1.0f);
}

TEST(ColorGradeGpuParams, DehazeEstimatesTheAirlightFromTheFrame) {
  ColorGradeParams p;
  p.dehaze = 0.5f;
  const ColorGradeUniform u = built(p).block;
  EXPECT_EQ(u.dehaze, 0.5f);
  // The estimate is compared exactly because both sides come from the same function on the same
  // frame.
  EXPECT_EQ(u.dehaze_airlight, estimate_airlight(kFrame, p));
}

}  // namespace
}  // namespace zv::color_grading

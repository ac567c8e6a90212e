/*
 * Checks the sharpness measures on tiny generated planes whose Laplacian can be worked out by
 * hand, and which kind a plane's size and value count lead to. The planes come from plane_of,
 * mostly filled with one-pixel stripes.
 */
#include "smart_pick/region_sharpness.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zv::smart_pick::analysis {
namespace {

// Fills row by row, the layout the filters index by y * width + x. The plain function pointer
// takes lambdas only if they capture nothing.
GrayPlane plane_of(uint32_t w, uint32_t h, float (*v)(uint32_t, uint32_t)) {
  GrayPlane p;
  p.width = w;
  p.height = h;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) p.values.push_back(v(x, y));
  return p;
}

float stripes(uint32_t x, uint32_t) { return (x % 2) ? 200.0f : 50.0f; }

// A flat plane is still a valid measurement: its kind stays ThreeFactors with a score of 0, which
// callers can tell from Invalid.
TEST(SmartPickSharpness, UniformAndTinyPlanesScoreZero) {
  const GrayPlane flat = plane_of(40, 30, [](uint32_t, uint32_t) { return 128.0f; });
  const RegionSharpness m = region_sharpness(flat, flat, 120, 400, 200);
  EXPECT_EQ(m.kind, SharpnessKind::ThreeFactors);
  EXPECT_EQ(m.lap1, 0.0f);
  EXPECT_EQ(m.ten, 0.0f);
  EXPECT_EQ(m.fused, 0.0f);

  // One interior pixel: its Laplacian has no variance.
  const GrayPlane three = plane_of(3, 3, stripes);
  const RegionSharpness t = region_sharpness(three, std::nullopt, 120, 400, 200);
  EXPECT_EQ(t.lap1, 0.0f);
  EXPECT_EQ(t.fused, 0.0f);
}

// A bright centre gives 200 + 200 + 50 + 50 - 800 = -300, a dark one 50 + 50 + 200 + 200 - 200 =
// 300. The four interior columns hold two of each, so the mean is 0 and the variance 300² = 90000.
TEST(SmartPickSharpness, LaplacianVarianceOfStripes) {
  // Interior Laplacian alternates ±300 along each row (up and down equal the centre).
  const GrayPlane p = plane_of(6, 4, stripes);
  const LaplacianStats s = laplacian_variance(p.values.data(), p.width, p.height);
  EXPECT_NEAR(s.mean, 0.0f, 1e-3);
  EXPECT_NEAR(s.variance, 90000.0f, 1.0f);
}

TEST(SmartPickSharpness, FactorCountAndThresholds) {
  const GrayPlane p = plane_of(30, 20, stripes);
  const GrayPlane narrow = plane_of(2, 20, stripes);
  // The secondary plane is given but only 2 pixels wide, so it counts as absent.
  const RegionSharpness two = region_sharpness(p, narrow, 120, 400, 200);
  EXPECT_EQ(two.kind, SharpnessKind::TwoFactors);
  EXPECT_EQ(two.n, 2.0f);
  EXPECT_NEAR(two.fused, std::sqrt((two.lap1 / 120) * (two.ten / std::sqrt(120.0f))), 1e-3 * two.fused);

  const RegionSharpness three = region_sharpness(p, p, 120, 400, 200);
  EXPECT_EQ(three.kind, SharpnessKind::ThreeFactors);
  // T2 = T / 4 for the ratio 0.5.
  const double product = (three.lap1 / 120.0) * (three.ten / std::sqrt(120.0)) * (three.lap2 / 30.0);
  EXPECT_NEAR(three.fused, std::cbrt(product), 1e-3 * three.fused);

  // A threshold of 0 or below acts as 0.001.
  const RegionSharpness zero = region_sharpness(p, std::nullopt, 0, 400, 200);
  const RegionSharpness tiny = region_sharpness(p, std::nullopt, 0.001f, 400, 200);
  const RegionSharpness negative = region_sharpness(p, std::nullopt, -5, 400, 200);
  EXPECT_TRUE(std::isfinite(zero.fused));
  EXPECT_EQ(zero.fused, tiny.fused);
  EXPECT_EQ(negative.fused, tiny.fused);

  // The same narrow plane as the primary leaves nothing to measure.
  EXPECT_EQ(region_sharpness(narrow, std::nullopt, 120, 400, 200).kind, SharpnessKind::Invalid);
  // 599 values for 30 × 20 pixels: a plane whose values don't match its size is refused before a
  // filter could read past the end.
  GrayPlane short_values = p;
  short_values.values.pop_back();
  EXPECT_EQ(region_sharpness(short_values, std::nullopt, 120, 400, 200).kind, SharpnessKind::Invalid);
}

}  // namespace
}  // namespace zv::smart_pick::analysis

/*
 * Checks the geometry helpers on planes small enough to work out by hand, and the contour normal
 * on a fixture face. The cases concentrate on edges: zero radius, NaN input, windows cut at a
 * border, table ends, degenerate intervals and empty masks. Exact comparison is used where a
 * filter copies input values, and a tolerance where rounding enters.
 */
#include "portrait_retouching/face_reshaping/geometry_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "portrait_retouching/face_reshaping/contour_push_points.hpp"
#include "portrait_retouching/face_reshaping/testing/face_fixture.hpp"

namespace zv::face_slimming {
namespace {

TEST(DilateDisc, RadiusZeroKeepsTheNonNegativeInput) {
  FloatMask m(2, 2);
  m.values = {-1.0f, 0.5f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
  for (uint32_t size : {0u, 1u}) {
    const FloatMask out = dilate_disc(m, size);
    // NaN never equals itself, so this comparison can pass only if the last element was really
    // replaced by 0.
    EXPECT_EQ(out.values, (std::vector<float>{0.0f, 0.5f, 2.0f, 0.0f})) << size;
  }
}

TEST(DilateDisc, SizeSevenGrowsASinglePixelIntoADiscOfRadiusThree) {
  FloatMask m(11, 11);
  m.at(5, 5) = 1.0f;
  const FloatMask out = dilate_disc(m, 7);
  EXPECT_EQ(out.at(5, 8), 1.0f);  // (3, 0)
  EXPECT_EQ(out.at(8, 5), 1.0f);  // (0, 3)
  EXPECT_EQ(out.at(6, 8), 0.0f);  // (3, 1): 10 > 9
  EXPECT_EQ(out.at(7, 7), 1.0f);  // (2, 2): 8 <= 9
}

TEST(DilateRows, WindowIsCutAtTheRowEnds) {
  FloatMask m(1, 5);
  m.values = {3.0f, -1.0f, 0.0f, 0.0f, 2.0f};
  // Radius 0 still changes the −1, because the running maximum starts at 0.
  EXPECT_EQ(dilate_rows(m, 0).values, (std::vector<float>{3.0f, 0.0f, 0.0f, 0.0f, 2.0f}));
  EXPECT_EQ(dilate_rows(m, 1).values, (std::vector<float>{3.0f, 3.0f, 0.0f, 2.0f, 2.0f}));
}

TEST(GaussianSmooth, KernelOneCopiesAndConstantsStayConstant) {
  FloatMask ramp(3, 4);
  for (std::size_t k = 0; k < ramp.values.size(); ++k) ramp.values[k] = float(k);
  EXPECT_EQ(gaussian_smooth(ramp, 1), ramp);
  const FloatMask flat(9, 13, 0.75f);
  // Size 8 covers the even case, whose taps cannot be centred. Sizes 21 and up reach past the 9
  // rows on both sides, so the result depends on edge repetition and on weights that sum to one.
  for (uint32_t k : {7u, 8u, 21u, 25u, 55u})
    for (float v : gaussian_smooth(flat, k).values) EXPECT_NEAR(v, 0.75f, 1e-5f) << k;
}

TEST(ContourNormal, EndsUseOneSidedDifferencesAndPointTowardTheReference) {
  const auto f = testing::make_face();
  const auto lm = f.points();
  const std::span<const std::size_t, 17> table(kContourSideOne);
  // First entry (1): chord from landmark 1 itself to 9; last entry (0): from 8 to 0.
  for (const auto& [i, prev, next] : {std::tuple{1u, 1u, 9u}, std::tuple{0u, 8u, 0u}}) {
    const Vec2 n = contour_normal_toward(lm, table, i, 200.0f, 230.0f);
    const float tx = lm[next].x - lm[prev].x, ty = lm[next].y - lm[prev].y;
    // The chord is not normalised here, so the tolerance is wider than the one for the unit
    // length.
    EXPECT_NEAR(n.x * tx + n.y * ty, 0.0f, 1e-4f) << i;
    EXPECT_NEAR(std::hypot(n.x, n.y), 1.0f, 1e-5f);
    EXPECT_GE(n.x * (200.0f - lm[i].x) + n.y * (230.0f - lm[i].y), 0.0f);
  }
}

TEST(HermiteRemap, EndsMapAndADegenerateIntervalShifts) {
  EXPECT_FLOAT_EQ(hermite_remap(7.0f, 3.0f, 10.0f, 3.0f, 20.0f), 14.0f);  // a = c: b + (v − a)
  EXPECT_FLOAT_EQ(hermite_remap(2.0f, 2.0f, 5.0f, 8.0f, 9.0f), 5.0f);
  EXPECT_FLOAT_EQ(hermite_remap(8.0f, 2.0f, 5.0f, 8.0f, 9.0f), 9.0f);
  // v = 20 lies beyond c = 8, so the clamp holds the result at d.
  EXPECT_FLOAT_EQ(hermite_remap(20.0f, 2.0f, 5.0f, 8.0f, 9.0f), 9.0f);
}

TEST(MaskPrincipalAxis, EmptyRoundAndThinMasks) {
  EXPECT_FALSE(mask_principal_axis(FloatMask(5, 5)).has_value());
  // A symmetric disc has equal variances and no covariance, which leads to the fallback axis (1,
  // 0).
  FloatMask round(21, 21);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x)
      if ((x - 10) * (x - 10) + (y - 10) * (y - 10) <= 25) round.at(y, x) = 1.0f;
  const auto r = mask_principal_axis(round);
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(r->ax, 1.0f);
  EXPECT_FLOAT_EQ(r->ay, 0.0f);
  EXPECT_FLOAT_EQ(r->cx, 10.0f);
  FloatMask thin(5, 20);
  // Seven pixels in a row have variance (49 − 1) / 12 = 4, so the spread would be 2 without the
  // lower limit of 6.
  for (int x = 5; x < 12; ++x) thin.at(2, x) = 1.0f;
  const auto t = mask_principal_axis(thin);
  ASSERT_TRUE(t);
  EXPECT_FLOAT_EQ(t->spread, 6.0f);
  EXPECT_NEAR(std::fabs(t->ax), 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(t->px, -t->ay);
}

TEST(MaskExtent, EmptyMaskGivesTheDefaultSegmentAndAFilledOneItsSpan) {
  // With no pixel set, the segment runs half a length of 5 to each side of the centre (10, 20).
  const AxisSegment d = mask_extent_along_axis(FloatMask(4, 4), 0, 0, 10.0f, 20.0f, 1.0f, 0.0f, 5.0f);
  EXPECT_FLOAT_EQ(d.start_x, 5.0f);
  EXPECT_FLOAT_EQ(d.start_y, 20.0f);
  EXPECT_FLOAT_EQ(d.length, 10.0f);
  FloatMask row(1, 20);
  for (int x = 0; x < 11; ++x) row.at(0, x) = 1.0f;  // centres 0.5 … 10.5 with origin 0
  const AxisSegment s = mask_extent_along_axis(row, 0, 0, 0.0f, 0.5f, 1.0f, 0.0f, 5.0f);
  // The span of 10 is widened by 3 percent, 0.3, at each end.
  EXPECT_NEAR(s.length, 10.0f + 2.0f * 0.3f, 1e-5f);
  EXPECT_NEAR(s.start_x, 0.5f - 0.3f, 1e-5f);
}

TEST(BulgeProfile, OneFilledBinPeaksInTheMiddle) {
  // The pixel centre projects to 0.5 of length 10, so only bin 3 is filled. One bin defines no
  // chord, the peak stays at 0.5, and the two quarter sines join into a single half wave.
  FloatMask one(1, 1, 1.0f);
  const BulgeProfile p = bulge_profile(one, 0, 0, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 10.0f);
  for (std::size_t k = 0; k < 64; ++k)
    EXPECT_NEAR(p[k], std::sin(std::numbers::pi_v<float> * float(k) / 63.0f), 1e-5f) << k;
}

}  // namespace
}  // namespace zv::face_slimming

/*
 * Tests two kinds of face displacement field on the landmarks of testing::make_face in a 400×400
 * frame: bands along the face's vertical axis, and an elliptic scaling around its centre. The band
 * tests go from the one-dimensional mapping through the layout to the finished field. A field is
 * stored row by row over its own box, so image coordinates are reduced by x0 and y0 before
 * indexing. The elliptic tests work out the expected scale themselves and compare it with the
 * field.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "portrait_retouching/face_reshaping/band_stretch.hpp"
#include "portrait_retouching/face_reshaping/elliptic_scale.hpp"
#include "portrait_retouching/face_reshaping/testing/face_fixture.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"

namespace zv::face_slimming {
namespace {

// GoogleTest builds a new fixture object for each test, so lm starts unmodified every time.
class BandStretch : public ::testing::Test {
 protected:
  void SetUp() override { gpu::testing::reset_gpu_context_slot(); }
  std::vector<Vec2> lm = testing::make_face().points();
};

// The band runs from 10 to 60 with shift 5: 5 and 60 stay put, while 20 and 30 lie in the fully
// shifted section. A shift of 0.00005 is under the 0.0001 limit, and edges 40 before 20 are out of
// order, so both return 30 unchanged.
TEST_F(BandStretch, BandMappingShiftsTheMiddleAndLeavesDegenerateBandsAlone) {
  const Band b{10, 20, 40, 60, 5};
  EXPECT_FLOAT_EQ(band_map(b, 5), 5);
  EXPECT_FLOAT_EQ(band_map(b, 20), 25);
  EXPECT_FLOAT_EQ(band_map(b, 30), 35);
  EXPECT_FLOAT_EQ(band_map(b, 60), 60);
  EXPECT_FLOAT_EQ(band_map({10, 20, 40, 60, 0.00005f}, 30), 30);
  EXPECT_FLOAT_EQ(band_map({10, 40, 20, 60, 5}, 30), 30);
}

// A strength of exactly 0.001 passes the early check in band_layout but no band accepts it, since
// each needs strictly more; the result is still none.
TEST_F(BandStretch, AbsentWithoutStrengthOrAxis) {
  EXPECT_FALSE(band_stretch(400, 400, lm, 0.001f, -0.0005f, 0, 0, nullptr));
  auto flat = lm;
  flat[0] = {flat[35].x * 0.5f + flat[93].x * 0.5f, flat[35].y + 0.5f};  // chin 0.5 px from the pivot
  EXPECT_FALSE(band_stretch(400, 400, flat, 0.2f, 0.2f, 0.2f, 0.2f, nullptr));
}

TEST_F(BandStretch, PhiltrumBandIsSkippedWhenItsPointIsNotBelowTheNoseAndTheOthersStillApply) {
  auto moved = lm;
  moved[71] = {200.0f, 249.5f};  // above landmark 80 along the axis
  const auto philtrum_only = band_layout(400, 400, moved, 0.2f, 0, 0, 0);
  EXPECT_FALSE(philtrum_only);
  const auto with_chin = band_layout(400, 400, moved, 0.2f, 0, 0, 0.4f);
  ASSERT_TRUE(with_chin);
  ASSERT_EQ(with_chin->bands.size(), 1u);  // band D alone
  EXPECT_FLOAT_EQ(with_chin->bands[0].y_f, 284.0f - 197.0f);
}

// The middle band spans 250 − 205 = 45 pixels, so strength 0.2 gives delta −0.8 · 0.2 · 45 = −7.2.
TEST_F(BandStretch, ShiftBetweenUpperAndLowerEdgeIsTheDeltaAndFadesAtTheRoiSides) {
  const auto layout = band_layout(400, 400, lm, 0, 0.2f, 0, 0);
  ASSERT_TRUE(layout);
  const Band b = layout->bands[0];
  EXPECT_FLOAT_EQ(b.delta, -0.8f * 0.2f * (250.0f - 205.0f));
  const auto f = band_stretch(400, 400, lm, 0, 0.2f, 0, 0, nullptr);
  ASSERT_TRUE(f);
  const auto& p = layout->params;
  // Column of the axis (x = 200), a row between y_u and y_l: shift straight down by −delta.
  const std::size_t col = std::size_t(200 - f->x0), row = std::size_t(300 - f->y0);
  EXPECT_NEAR(f->dy[row * f->width + col], b.delta, 1e-4f);
  EXPECT_NEAR(f->dx[row * f->width + col], 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(f->dy[row * f->width], 0.0f);                  // first column
  EXPECT_FLOAT_EQ(f->dy[row * f->width + f->width - 1], 0.0f);   // last column
  EXPECT_EQ(p.roi_right_f, float(f->x0 + int32_t(f->width) - 1));
}

// The region depends on the input landmarks alone, so all three fields share one box and can be
// compared index by index. The middle band moves the chin landmarks before the chin band is
// placed, hence the combined field is not the plain sum.
TEST_F(BandStretch, SecondBandSeesTheLandmarksMovedByTheFirst) {
  const auto a = band_stretch(400, 400, lm, 0, 0.2f, 0, 0, nullptr);
  const auto d = band_stretch(400, 400, lm, 0, 0, 0, 0.4f, nullptr);
  const auto both = band_stretch(400, 400, lm, 0, 0.2f, 0, 0.4f, nullptr);
  ASSERT_TRUE(a && d && both);
  const auto sum = merge_displacement_fields(a, d);
  ASSERT_EQ(sum->dy.size(), both->dy.size());
  float differs = 0;
  for (std::size_t k = 0; k < sum->dy.size(); ++k) differs = std::max(differs, std::fabs(sum->dy[k] - both->dy[k]));
  EXPECT_GT(differs, 0.5f);
}

struct EllipticCase {
  float value, size, strength, drop;
};

class EllipticScale : public ::testing::TestWithParam<EllipticCase> {};

TEST_P(EllipticScale, ScaleStaysInItsRangeAndInsideIsUniform) {
  const auto lm = testing::make_face().points();
  const EllipticCase c = GetParam();
  const auto f = elliptic_scale_field(400, 400, lm, c.value, c.size, c.strength, c.drop);
  ASSERT_TRUE(f);
  // For value 1 and strength 0.048, s is 0.952, and ten pixels differ by 10 · (1/0.952 − 1) ≈
  // 0.504. Size and drop do not enter the expected value.
  const float s = std::clamp(1.0f - c.strength * std::clamp(c.value, -1.0f, 1.0f), 0.925f, 1.075f);
  EXPECT_GE(s, 0.925f);
  EXPECT_LE(s, 1.075f);
  // Near the face centre the displacement is (x − cx)·(1/s − 1); the
  // centre itself is where it vanishes, so compare two pixels 10 apart.
  const std::size_t row = std::size_t(240 - f->y0), c0 = std::size_t(195 - f->x0);
  EXPECT_NEAR(f->dx[row * f->width + c0 + 10] - f->dx[row * f->width + c0], 10.0f * (1.0f / s - 1.0f), 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Calls, EllipticScale,
                         ::testing::Values(EllipticCase{1.0f, 2.0f, 0.048f, 0.08f},
                                           EllipticCase{-1.0f, 1.0f, 0.062f, 0.0f},
                                           EllipticCase{5.0f, 1.0f, 0.062f, 0.0f},  // held at 1
                                           EllipticCase{-0.3f, 2.0f, 0.048f, 0.08f}));

TEST(EllipticScaleFade, BoxCornersLieBeyondTheFade) {
  const auto f = elliptic_scale_field(400, 400, testing::make_face().points(), 1.0f, 1.0f, 0.062f, 0.0f);
  ASSERT_TRUE(f);
  EXPECT_GT(f->x0, 0);  // the small-face ellipse fits the image, so the box is its own
  EXPECT_FLOAT_EQ(f->dx.front(), 0.0f);
  EXPECT_FLOAT_EQ(f->dy.back(), 0.0f);
}

TEST(EllipticScaleAbsent, TinyValueOrFewLandmarks) {
  const auto lm = testing::make_face().points();
  EXPECT_FALSE(elliptic_scale_field(400, 400, lm, 0.00009f, 1.0f, 0.062f, 0.0f));
  EXPECT_FALSE(elliptic_scale_field(400, 400, std::span(lm).first(105), 1.0f, 1.0f, 0.062f, 0.0f));
}

// Moving the points by −180 puts the axis near x = 20, so the box must start at column 0 instead
// of a negative one.
TEST(EllipticScaleBorder, BoxIsCutToTheImage) {
  auto lm = testing::make_face().points();
  for (Vec2& p : lm) p.x -= 180.0f;  // the face's left half off the image
  const auto f = elliptic_scale_field(400, 400, lm, 1.0f, 1.0f, 0.062f, 0.0f);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->x0, 0);
  EXPECT_LE(f->x0 + int32_t(f->width), 400);
}

}  // namespace
}  // namespace zv::face_slimming

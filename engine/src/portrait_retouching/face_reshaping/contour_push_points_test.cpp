/*
 * Runs contour_push_points on one synthetic face and checks how many pushes come out, which way
 * they point and how strengths compare between runs. The expected counts follow from the landmark
 * tables, so a change of table length has to be carried over here. One test covers the face
 * measures on which the pushes depend.
 */
#include "portrait_retouching/face_reshaping/contour_push_points.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "portrait_retouching/face_reshaping/testing/face_fixture.hpp"

namespace zv::face_slimming {
namespace {

// `m` is initialised from `lm`, so the order of the two members matters. The optional is
// dereferenced directly, so the synthetic face must be one for which measures exist.
struct ContourPushes : ::testing::Test {
  std::vector<Vec2> lm = testing::make_face().points();
  FaceMeasures m = *compute_face_measures(lm);
};

TEST_F(ContourPushes, MeasuresTakeTheEyeSpanWhenItExceedsHalfTheWidth) {
  EXPECT_FLOAT_EQ(m.half_width, 110.0f);
  EXPECT_FLOAT_EQ(m.base, 110.0f);
  auto wide_eyes = lm;
  // Moves one landmark of each eye outward so that their distance, 360 − 40 = 320, exceeds the 110
  // of the half width and becomes the base. The expected push radius is 0.4 of that base.
  wide_eyes[35].x = 40.0f;
  wide_eyes[93].x = 360.0f;
  const auto w = compute_face_measures(wide_eyes);
  EXPECT_FLOAT_EQ(w->eye_span, 320.0f);
  EXPECT_FLOAT_EQ(w->base, 320.0f);
  EXPECT_FLOAT_EQ(w->push_radius, 128.0f);
  EXPECT_FALSE(compute_face_measures(std::span(lm).first(105)));
}

TEST_F(ContourPushes, SlimmingBelowTheThresholdOrNegativeEmitsNothing) {
  EXPECT_TRUE(contour_push_points(lm, m, nullptr, {.faceSlimmingDegree = 0.001f}).empty());
  EXPECT_TRUE(contour_push_points(lm, m, nullptr, {.faceSlimmingDegree = -1.0f}).empty());
  // 36 is 8 + 8 + 10 + 10, the lengths of the four slimming runs; landmarks shared by an upper and
  // a lower run count twice.
  EXPECT_EQ(contour_push_points(lm, m, nullptr, {.faceSlimmingDegree = 0.5f}).size(), 36u);
}

TEST_F(ContourPushes, SkinContourRaisesTheSlimmingWeightOnlyWhenItLiesOutside) {
  const auto bare = contour_push_points(lm, m, nullptr, {.faceSlimmingDegree = 1});
  // A contour 0.1 B or more outside every landmark: full weights, twice the strengths.
  auto scaled = [&](float s) {
    // Scales the outline about the face centre: a factor above 1 puts the contour outside the
    // landmarks, one below 1 inside.
    std::vector<Vec2> c;
    for (std::size_t i = 0; i <= 32; ++i)
      c.push_back({m.centre.x + s * (lm[i].x - m.centre.x), m.centre.y + s * (lm[i].y - m.centre.y)});
    return c;
  };
  const std::vector<Vec2> outside = scaled(1.5f), inside = scaled(0.9f);
  const auto full = contour_push_points(lm, m, &outside, {.faceSlimmingDegree = 1});
  const auto half = contour_push_points(lm, m, &inside, {.faceSlimmingDegree = 1});
  ASSERT_EQ(full.size(), bare.size());
  for (std::size_t k = 0; k < bare.size(); ++k) {
    EXPECT_FLOAT_EQ(full[k].strength, 2.0f * bare[k].strength);
    // An inside contour must give the same half weight as no contour at all.
    EXPECT_FLOAT_EQ(half[k].strength, bare[k].strength);
  }
  // Slimming moves the contour inward: side one's pushes point right.
  EXPECT_GT(bare.front().dir_x, 0.0f);
}

TEST_F(ContourPushes, CheekboneLeftAloneGivesFourPushesOnSideOne) {
  const auto pts = contour_push_points(lm, m, nullptr, {.cheekboneLeft = 1});
  ASSERT_EQ(pts.size(), 4u);
  for (const PushPt& p : pts) {
    // Points of side one lie left of x = 200 on this face, and the shift against the inward normal
    // moves the push centres farther left.
    EXPECT_LT(p.cx, 200.0f);
    EXPECT_LT(p.dir_x, 0.0f);  // outward for a positive value
  }
}

TEST_F(ContourPushes, FaceLengthSkipsPointsAboveTheEyeLine) {
  const auto pts = contour_push_points(lm, m, nullptr, {.faceShortAdjust = 1});
  // Undoes the emitter's shift to get the landmark back: the centre is p − shift · d, and this
  // section passes d already signed, so d equals the stored direction. The small slack absorbs
  // rounding.
  for (const PushPt& p : pts) EXPECT_GT(p.cy + m.shift * p.dir_y, m.eye_mid.y - 1e-3f);
  EXPECT_FALSE(pts.empty());
  for (const PushPt& p : pts) EXPECT_LT(p.dir_y, 0.0f);  // toward the eyes
}

TEST_F(ContourPushes, ChinAndPointedChinDirections) {
  const auto chin = contour_push_points(lm, m, nullptr, {.chinLengthAdjust = 1});
  ASSERT_EQ(chin.size(), 7u);
  for (const PushPt& p : chin) EXPECT_GT(p.dir_y, 0.0f);  // away from the eyes
  const auto point = contour_push_points(lm, m, nullptr, {.pointedChinRight = -1});
  ASSERT_EQ(point.size(), 5u);
  // Side two lies right of the chin point, so away from it means a positive x.
  for (const PushPt& p : point) EXPECT_GT(p.dir_x, 0.0f);  // a negative value pushes away from the chin point
}

}  // namespace
}  // namespace zv::face_slimming

// Brow, eye, nose and mouth fields and the eye protection on the generated
// face: worked examples, absent cases, and which brow each value moves.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "portrait_retouching/face_reshaping/brow_shape.hpp"
#include "portrait_retouching/face_reshaping/eye_protection.hpp"
#include "portrait_retouching/face_reshaping/eye_reshape.hpp"
#include "portrait_retouching/face_reshaping/nose_mouth.hpp"
#include "portrait_retouching/face_reshaping/testing/face_fixture.hpp"
#include "portrait_retouching/face_reshaping/testing/field_probe.hpp"

namespace zv::face_slimming {
namespace {

using testing::at;
using testing::magnitude_at;

struct Fields : ::testing::Test {
  testing::Fixture face = testing::make_face();
  std::vector<Vec2> lm = face.points();
  FaceParsingMasks masks = testing::make_masks(0.5f);
};

TEST_F(Fields, BrowFieldNeedsBothBrowClassesAndAValue) {
  BrowValues tilt;
  tilt.tiltLeft = 1;
  EXPECT_FALSE(brow_shape_field(400, 400, lm, BrowValues{}, &masks));
  EXPECT_FALSE(brow_shape_field(400, 400, lm, tilt, nullptr));
  const auto only_two = testing::make_masks(0.5f, {1, 2, 4, 5});
  EXPECT_FALSE(brow_shape_field(400, 400, lm, tilt, &only_two));
  auto faint = masks;
  for (float& v : faint.at(3).values) v *= 0.02f;  // every value at or below 0.02
  EXPECT_FALSE(brow_shape_field(400, 400, lm, tilt, &faint));
}

// Class 3, the brow over the left eye (landmarks 33 … 42), is the left brow
// for every brow value, as for the thickness.
TEST_F(Fields, LeftBrowValuesMoveOnlyTheClassThreeBrow) {
  const std::pair<int, int> class3{158, 160}, class2{242, 160};
  for (auto set : {+[](BrowValues& v) { v.tiltLeft = 1; }, +[](BrowValues& v) { v.distanceLeft = 1; },
                   +[](BrowValues& v) { v.positionLeft = 1; }, +[](BrowValues& v) { v.shapeLeft = 1; }}) {
    BrowValues v;
    set(v);
    const auto f = brow_shape_field(400, 400, lm, v, &masks);
    ASSERT_TRUE(f);
    EXPECT_GT(std::max(magnitude_at(*f, class3.first + 20, class3.second), magnitude_at(*f, class3.first, 158)),
              0.2f);
    EXPECT_EQ(magnitude_at(*f, class2.first, class2.second), 0.0f);
    EXPECT_EQ(magnitude_at(*f, class2.first + 20, class2.second), 0.0f);
  }
}

TEST_F(Fields, PositiveDistancesMoveTheBrowsApartWithOrWithoutEyeClasses) {
  BrowValues v;
  v.distanceLeft = v.distanceRight = 1;
  const auto no_eyes = testing::make_masks(0.5f, {1, 2, 3});
  for (const FaceParsingMasks* m : {static_cast<const FaceParsingMasks*>(&masks), &no_eyes}) {
    const auto f = brow_shape_field(400, 400, lm, v, m);
    ASSERT_TRUE(f);
    // Stored displacement is minus the motion: outward motion of the right
    // brow (class 2) is +x, so its dx is negative, and the reverse on the left.
    EXPECT_LT(at(*f, 242, 160).first, -0.5f);
    EXPECT_GT(at(*f, 158, 160).first, 0.5f);
  }
}

TEST_F(Fields, EyeFieldExamples) {
  EXPECT_FALSE(eye_reshape_field(400, 400, lm, EyeValues{.sizeLeft = 0.0000009f}, &masks));
  EyeValues size;
  size.sizeLeft = 1;
  const auto f = eye_reshape_field(400, 400, lm, size, nullptr);
  ASSERT_TRUE(f);
  // Enlarging: content right of the left eye's centre moves right (dx < 0).
  EXPECT_LT(at(*f, 167, 191).first, -0.5f);
  EXPECT_LT(magnitude_at(*f, 233, 191), 0.01f);  // the right eye barely
  EXPECT_NEAR(f->dx.front(), 0.0f, 1e-6f);        // the region's corner is faded out
  // Both eyes on one point: D is 4 and the field stays finite.
  auto together = lm;
  for (std::size_t i = 87; i <= 96; ++i) together[i] = together[i - 54];
  const auto g = eye_reshape_field(400, 400, together, EyeValues{.distanceLeft = 1, .distanceRight = 1}, nullptr);
  ASSERT_TRUE(g);
  for (float v : g->dx) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(Fields, NoseAndMouthNeedTheWholeMesh) {
  std::vector<Vec2> short_mesh(face.mesh.begin(), face.mesh.end() - 1);
  EXPECT_FALSE(nose_reshape_field(400, 400, short_mesh, lm, NoseValues{.size = 1}, nullptr));
  EXPECT_FALSE(mouth_reshape_field(400, 400, short_mesh, MouthValues{.size = 1}, nullptr));
  EXPECT_FALSE(nose_reshape_field(400, 400, face.mesh, lm, NoseValues{.tip = 0.0000005f}, nullptr));
  EXPECT_FALSE(mouth_reshape_field(400, 400, face.mesh, MouthValues{}, nullptr));
}

TEST_F(Fields, NoseRowsAtOrBelowLandmark71AreZeroAndWithout71BelowTheNoseNothingFades) {
  const auto f = nose_reshape_field(400, 400, face.mesh, lm, NoseValues{.size = 1, .lr = 1}, &masks);
  ASSERT_TRUE(f);
  const int y71 = int(lm[71].y);  // 270
  bool moved_above = false;
  for (int y = f->y0; y < f->y0 + int(f->height); ++y)
    for (int x = f->x0; x < f->x0 + int(f->width); ++x) {
      if (float(y) + 0.5f >= lm[71].y) {
        EXPECT_EQ(magnitude_at(*f, x, y), 0.0f) << x << "," << y;
      }
      if (y < y71 - 15 && magnitude_at(*f, x, y) > 0.1f) moved_above = true;
    }
  EXPECT_TRUE(moved_above);
  auto raised = lm;
  raised[71].y = raised[80].y - 1;
  const auto g = nose_reshape_field(400, 400, face.mesh, raised, NoseValues{.size = 1, .lr = 1}, &masks);
  ASSERT_TRUE(g);
  EXPECT_GT(magnitude_at(*g, 200, 264), 0.1f);
}

TEST_F(Fields, MouthTiltTurnsTheContentAboutTheMouthCentre) {
  const auto f = mouth_reshape_field(400, 400, face.mesh, MouthValues{.tilt = 1}, nullptr);
  ASSERT_TRUE(f);
  const float theta = 0.125f, dx = 204.5f - 200.0f, dy = 292.5f - 292.0f;
  const auto [sx, sy] = at(*f, 204, 292);
  EXPECT_NEAR(sx, -((std::cos(theta) - 1.0f) * dx - std::sin(theta) * dy), 1e-4f);
  EXPECT_NEAR(sy, -(std::sin(theta) * dx + (std::cos(theta) - 1.0f) * dy), 1e-4f);
  // Above the nose base everything is faded out.
  EXPECT_EQ(magnitude_at(*f, 200, 262), 0.0f);
}

TEST_F(Fields, EyeProtectionFromLandmarksAloneAndFromTheEyeClasses) {
  const std::uint32_t w = 120, h = 60;
  const int32_t x0 = 140, y0 = 160;
  auto planes = [&] { return DisplacementPlanes{std::vector<float>(w * h, 1.0f), std::vector<float>(w * h, 2.0f)}; };
  const auto bare = protect_eyes(planes(), x0, y0, w, h, 400, 400, nullptr, lm);
  // At the left eye group's box centre (160, 190) the landmark weight is 1 − g with g at the nearest pixel centre.
  const std::size_t k = std::size_t(190 - y0) * w + std::size_t(160 - x0);
  EXPECT_LT(bare.dx[k], 0.01f);
  EXPECT_FLOAT_EQ(bare.dy[k], 2.0f * bare.dx[k]);
  EXPECT_GT(bare.dx[w - 1], 0.95f);  // (259, 160): far from both eyes
  const FaceParsingMasks other_size{{4, FloatMask(10, 10, 1.0f)}};
  EXPECT_EQ(protect_eyes(planes(), x0, y0, w, h, 400, 400, &other_size, lm).dx, bare.dx);
  const auto parsed = protect_eyes(planes(), x0, y0, w, h, 400, 400, &masks, lm);
  // The eye classes only take more away, and clearly so around the eyes.
  float gained = 0.0f;
  for (std::size_t i = 0; i < parsed.dx.size(); ++i) {
    ASSERT_LE(parsed.dx[i], bare.dx[i] + 1e-6f);
    gained = std::max(gained, bare.dx[i] - parsed.dx[i]);
  }
  EXPECT_GT(gained, 0.3f);
  EXPECT_NEAR(parsed.dx[k], 0.0f, 1e-6f);
  // A coincident eye group still spreads over 3.2 × 1.5 pixels.
  auto point = lm;
  for (std::size_t i = 33; i <= 42; ++i) point[i] = {160.0f, 190.0f};
  const auto p = protect_eyes(planes(), x0, y0, w, h, 400, 400, nullptr, point);
  EXPECT_NEAR(p.dx[k], 1.0f - std::exp(-0.5f * ((0.5f / 3.2f) * (0.5f / 3.2f) + (0.5f / 1.5f) * (0.5f / 1.5f))),
              1e-5f);
}

}  // namespace
}  // namespace zv::face_slimming

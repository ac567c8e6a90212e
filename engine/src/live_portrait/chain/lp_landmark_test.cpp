/*
 * Tests the landmark crop geometry on its own, then the refinement with small models loaded
 * through the chain fixtures. The geometry tests move chosen eye and mouth points and look at the
 * sign of the roll. The refinement tests tell success from fallback by the has_203 flag together
 * with captured log lines, so the log wording is part of what they hold fixed.
 */
#include "live_portrait/chain/lp_landmark.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "common/log/log_capture.hpp"
#include "live_portrait/chain/testing/lp_chain_fixtures.hpp"

namespace zv::live_portrait {
namespace {

using chain_testing::face_106;
using chain_testing::load_set;
using chain_testing::photo;

TEST(LandmarkCrop, RollFollowsTheMouthAndDefaultsUpright) {
  EXPECT_NEAR(landmark_crop_geometry(face_106(100, 100, 40)).roll, 0.0f, 1e-5);
  auto same = face_106(100, 100, 40);
  // Puts the eye and mouth points on one spot, so the direction between them has zero length and
  // the upright default applies.
  for (int i : {33, 35, 39, 40, 87, 89, 93, 94, 52, 61}) same[i] = {100, 90};
  EXPECT_EQ(landmark_crop_geometry(same).roll, 0.0f);  // |v| ≤ 0.001: up is (0, 1)
  auto turned = face_106(100, 100, 40);
  for (int i : {52, 61}) turned[i].x += 20;  // the mouth right of the eyes' centre
  EXPECT_LT(landmark_crop_geometry(turned).roll, 0.0f);
  // The crop maps the box centre moved towards the eyes onto the middle.
  const auto g = landmark_crop_geometry(face_106(100, 100, 40));
  // Both entries are scale times cosine, so they agree for a crop without stretching.
  EXPECT_NEAR(g.to_crop[0], g.to_crop[4], 1e-6);
  // The face is upright, so the shift towards the eyes changes only y and the middle column x =
  // 100 must land on 112.
  EXPECT_NEAR(g.to_crop[0] * 100 + g.to_crop[2], 112.0f, 1e-3);
}

TEST(LandmarkCrop, NearlyEqualBoxesStayBelowEveryBound) {
  struct Case {
    double shift, size, angle;
    // After the first row, each false row puts one value exactly on its bound while the others
    // stay below, which shows that the bounds are strict and all needed.
    bool close;
  } cases[] = {{0.99, 0.99, 0.49, true}, {1.0, 0.99, 0.49, false}, {0.99, 1.0, 0.49, false},
               {0.99, 0.99, 0.5, false}, {0, 0, 0, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(crop_boxes_nearly_equal(c.shift, c.size, c.angle), c.close) << c.shift << " " << c.size << " " << c.angle;
  }
}

class LpLandmarkTest : public ::testing::Test {
 protected:
  // Starts each test without a loaded model set; the first fallback case depends on that.
  void SetUp() override { inference_testing::reset_registry(); }
  void TearDown() override { model_registry::release_deferred("live_portrait"); }
  const Rgb8Image image_ = photo(320, 300);
};

TEST_F(LpLandmarkTest, FallsBackTo106WithTheReason) {
  {
    log::testing::ScopedCapture capture;
    auto none = refine_crop_landmarks(face_106(160, 150, 50), "A", image_);
    EXPECT_FALSE(none.has_203);
    EXPECT_EQ(none.points_106.size(), 106u);
    EXPECT_EQ(capture.count(log::Level::Warn, "[ogp][lp_landmark] A 裁切点数=106 (LivePortrait 未加载)"), 1u);
  }

  struct Case {
    const char* variant;
    // The first variant must offer no output of 406 values or more, so the run fails; the second
    // must offer one, and the refinement has to find it.
    bool refined;
  } cases[] = {{"landmark_405.onnx", false}, {"landmark_405_406.onnx", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    ASSERT_TRUE(load_set(c.variant, {{"landmark.onnx", c.variant}}).ok());
    log::testing::ScopedCapture run;
    auto got = refine_crop_landmarks(face_106(160, 150, 50), "B", image_);
    EXPECT_EQ(got.has_203, c.refined);
    EXPECT_EQ(run.count(log::Level::Warn, "[ogp][lp_landmark] B 精修失败 infer_ms="), c.refined ? 0u : 1u);
    // The tag shows that the missing output is raised inside the guarded run and not after it.
    EXPECT_EQ(run.count(log::Level::Warn, "回退106: [AI_ENGINE_INFERENCE_FAILED"), c.refined ? 0u : 1u);
    EXPECT_EQ(run.count(log::Level::Warn, "landmark.onnx 无有效输出（期望 ≥406 维）"), c.refined ? 0u : 1u);
  }
}

TEST_F(LpLandmarkTest, RefinedPointsComeBackIntoThePhoto) {
  ASSERT_TRUE(load_set("landmark").ok());
  log::testing::ScopedCapture capture;
  auto got = refine_crop_landmarks(face_106(160, 150, 50), "C", image_);
  ASSERT_TRUE(got.has_203);
  ASSERT_EQ(got.points_203.size(), 203u);
  // The stand-in's points circle the crop centre at 0.3 of its side: in the
  // photo they circle the crop's centre at 0.3 × 224 / k pixels.
  const auto g = landmark_crop_geometry(got.points_106);
  // The first matrix row is (k cos, k sin), so its length gives the scale k whatever the roll.
  const float k = std::hypot(g.to_crop[0], g.to_crop[1]);
  float cx = 0, cy = 0;
  for (const auto& p : got.points_203) {
    cx += p.x / 203;
    cy += p.y / 203;
  }
  // Turning and even scaling keep a circle round, so a wrong inverse would show up as uneven
  // radii. The mean of the points serves as the centre.
  for (const auto& p : got.points_203) ASSERT_NEAR(std::hypot(p.x - cx, p.y - cy), 0.3f * 224 / k, 0.05f);
  EXPECT_EQ(capture.count("[ogp][lp_landmark] C 精修成功 infer_ms="), 1u);
  EXPECT_EQ(capture.count("[ogp][lp_landmark] C 106→203 裁切框差异: center_shift_px="), 1u);
}

}  // namespace
}  // namespace zv::live_portrait

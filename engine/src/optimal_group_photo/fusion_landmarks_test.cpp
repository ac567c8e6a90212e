/*
 * Checks the choice between a face's own points and the model, the eviction order of the landmark
 * cache and the exact text of its key. Every test starts with an empty model registry and landmark
 * cache, so a model is present only where the test loads one. The faces come from one builder,
 * which sets the length of the dense list and a sideways shift.
 */
#include "optimal_group_photo/fusion_landmarks.hpp"

#include <gtest/gtest.h>

#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "live_portrait/chain/testing/lp_chain_fixtures.hpp"

namespace zv::optimal_group_photo {
namespace {

namespace ct = live_portrait::chain_testing;

// The shift moves the box, the five points and the dense points together, so the face keeps its
// shape but gets another cache key. With dense 0 the list is left unset rather than empty.
bridge::FaceDetection face_with_points(std::size_t dense, float dx = 0) {
  bridge::FaceDetection f;
  f.box = {200 + dx, 150, 120, 150};
  f.score = 0.9f;
  f.landmarks = bridge::FaceLandmark{{240 + dx, 200}, {280 + dx, 200}, {260 + dx, 230},
                                     {245 + dx, 260}, {275 + dx, 260}, std::nullopt};
  if (dense > 0) {
    f.landmarks->densePoints.emplace();
    const auto pts = ct::face_106(260 + dx, 225, 60);
    // The index wraps at 106, so a list of 203 holds the 106 points and then the first 97 again.
    for (std::size_t i = 0; i < dense; ++i) f.landmarks->densePoints->push_back({pts[i % 106].x, pts[i % 106].y});
  }
  return f;
}

class FusionLandmarks : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_registry();
    // The cache is shared by the whole process; entries left by an earlier test would upset the
    // counts and the eviction order below.
    init_landmark_cache().clear();
  }
  void TearDown() override { inference_testing::reset_registry(); }
  const Rgb8Image image_ = ct::photo(640, 480);
};

TEST_F(FusionLandmarks, CachedPointsAreUsedOnlyWhenThereAreExactly106) {
  auto cached = landmarks_106_for_fusion(face_with_points(106), "底图目标脸", image_);
  ASSERT_TRUE(cached.ok()) << cached.message();
  ASSERT_EQ(cached->size(), 106u);
  EXPECT_FLOAT_EQ((*cached)[33].x, ct::face_106(260, 225, 60)[33].x);

  // No list, one point short and too many points: with no model loaded each must end in the error,
  // not in a padded or cut list.
  for (const std::size_t n : {std::size_t(0), std::size_t(105), std::size_t(203)}) {
    SCOPED_TRACE(n);
    auto missing = landmarks_106_for_fusion(face_with_points(n), "目标人脸", image_);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.message(), "目标人脸：无 106 点缓存且 landmark_106 未加载（启动时应已加载 antelope 关键点模型）");
  }
}

TEST_F(FusionLandmarks, TheModelFillsFacesWithoutCachedPoints) {
  ASSERT_TRUE(model_registry::load_model("landmark_106", inference_testing::model_path("landmark_106.onnx"), "").ok());
  auto points = landmarks_106_for_fusion(face_with_points(105), "底图目标脸", image_);
  ASSERT_TRUE(points.ok()) << points.message();
  ASSERT_EQ(points->size(), 106u);
  // The stand-in's points stay inside the face's square.
  for (const auto& p : *points) {
    // The box runs from x 200 to 320; the bounds widen it by 75, half its height of 150, and one
    // pixel of tolerance.
    EXPECT_GE(p.x, 200 - 75 - 1);
    EXPECT_LE(p.x, 320 + 75 + 1);
  }

  // Emptied first, so that the name landmark_106 can only lead to the second model file.
  inference_testing::reset_registry();
  ASSERT_TRUE(
      model_registry::load_model("landmark_106", inference_testing::model_path("landmark_106_bad.onnx"), "").ok());
  auto bad = landmarks_106_for_fusion(face_with_points(0), "底图目标脸", image_);
  ASSERT_FALSE(bad.ok());
  EXPECT_FALSE(bad.message().empty());
}

TEST_F(FusionLandmarks, TheFortyNinthFaceEvictsTheLeastRecentlyUsed) {
  const std::string path = "/no/such/group.jpg";
  std::vector<bridge::FaceDetection> faces;
  // A shift of one pixel per face is enough for 49 different keys, since the key prints the box
  // with one decimal.
  for (int i = 0; i < 49; ++i) faces.push_back(face_with_points(106, float(i)));
  for (int i = 0; i < 48; ++i) ASSERT_TRUE(lp_landmarks_cached(path, faces[i], image_, "预热").ok());
  LandmarkCache& cache = init_landmark_cache();
  EXPECT_EQ(cache.size(), 48u);
  // A hit refreshes face 0, so face 1 is the oldest when face 48 comes in.
  auto hit = lp_landmarks_cached(path, faces[0], image_, "预热");
  ASSERT_TRUE(hit.ok());
  EXPECT_FALSE(hit->has_203) << "no expression model set: the 106 points only";
  EXPECT_EQ(hit->points_106.size(), 106u);
  ASSERT_TRUE(lp_landmarks_cached(path, faces[48], image_, "预热").ok());
  EXPECT_EQ(cache.size(), 48u);
  // These lookups may refresh entries too, but nothing is inserted after them, so their order does
  // not affect the result.
  EXPECT_TRUE(cache.get(lp_landmark_key(path, faces[0], image_)).has_value());
  EXPECT_FALSE(cache.get(lp_landmark_key(path, faces[1], image_)).has_value());
  EXPECT_TRUE(cache.get(lp_landmark_key(path, faces[48], image_)).has_value());
}

TEST_F(FusionLandmarks, KeyNamesPathStampFaceAndPictureSize) {
  const bridge::FaceDetection f = face_with_points(0);
  // The stamp of this path reads (0, 0), and the score is printed with three decimals.
  EXPECT_EQ(lp_landmark_key("/no/such/a.jpg", f, image_),
            "/no/such/a.jpg|(0, 0)|200.0,150.0,120.0,150.0,0.900|240.0,200.0|280.0,200.0|260.0,230.0|245.0,260.0|"
            "275.0,260.0|640x480");
}

}  // namespace
}  // namespace zv::optimal_group_photo

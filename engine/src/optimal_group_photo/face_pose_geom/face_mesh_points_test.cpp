#include "optimal_group_photo/face_pose_geom/face_mesh_points.hpp"

#include <gtest/gtest.h>

#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/testing/inference_fixtures.hpp"

namespace zv::optimal_group_photo::face_pose_geom {
namespace {

TEST(MeshToFrame, CropToPhotoThenHomographyWithItsDivision) {
  const std::vector<eye_segmentation::MeshPoint> pts = {{10, 20, 5}, {0, 0, 0}};
  const affine_transform::Affine crop_to_photo = {2, 0, 100, 0, 2, 50};  // (10, 20) → (120, 90)
  const fast_fusion::Mat3 scale_w = {1, 0, 0, 0, 1, 0, 0, 0, 2};
  auto f = mesh_to_frame(pts, crop_to_photo, scale_w);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_FLOAT_EQ(f[0].x, 60.0f);
  EXPECT_FLOAT_EQ(f[0].y, 45.0f);
  // w of 0 at every point: the homography's x and y as they are.
  const fast_fusion::Mat3 no_w = {1, 0, -20, 0, 1, 30, 0, 0, 0};
  f = mesh_to_frame(pts, crop_to_photo, no_w);
  EXPECT_FLOAT_EQ(f[0].x, 100.0f);
  EXPECT_FLOAT_EQ(f[1].y, 80.0f);
}

TEST(FaceMeshPoints, AbsentWithoutAUsableModel) {
  const Rgb8Image photo{64, 64, std::vector<uint8_t>(64 * 64 * 3, 90)};
  bridge::FaceDetection face;
  const fast_fusion::Mat3 id = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  model_registry::remove_model_handle(eye_segmentation::kModelId);
  EXPECT_FALSE(face_mesh_points_in_image(photo, face, id).has_value());
  model_registry::register_model_handle(eye_segmentation::kModelId, slot_handle(ModelKind::PlainSession, nullptr));
  EXPECT_FALSE(face_mesh_points_in_image(photo, face, id).has_value());
  model_registry::register_model_handle(eye_segmentation::kModelId, slot_handle(ModelKind::FaceMesh, nullptr));
  EXPECT_FALSE(face_mesh_points_in_image(photo, face, id).has_value());
  model_registry::remove_model_handle(eye_segmentation::kModelId);
}

TEST(FaceMeshPoints, StandInMeshLandsInTheFaceFrame) {
  // Key points at the 256 template moved by (50, 30): the crop is that
  // shift, so a crop point (x, y) is photo point (x + 50, y + 30); the
  // frame here halves photo coordinates.
  inference_testing::reset_registry();
  ASSERT_TRUE(api::load_model("face_mesh", inference_testing::model_path("face_mesh.onnx"), "").ok());
  const Rgb8Image photo{400, 360, std::vector<uint8_t>(400 * 360 * 3, 120)};
  bridge::FaceDetection face;
  const auto& t = affine_transform::kFaceTemplate256;
  const auto at = [&](int i) { return bridge::F32Pair{t[i].x + 50, t[i].y + 30}; };
  face.landmarks = bridge::FaceLandmark{at(0), at(1), at(2), at(3), at(4), std::nullopt};
  const fast_fusion::Mat3 half = {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 1};
  auto pts = face_mesh_points_in_image(photo, face, half);
  inference_testing::reset_registry();
  ASSERT_TRUE(pts.has_value());
  ASSERT_EQ(pts->size(), 478u);
  EXPECT_NEAR((*pts)[0].x, (128.0f + 50) / 2, 0.05f);  // the stand-in's resting point (128, 150)
  EXPECT_NEAR((*pts)[0].y, (150.0f + 30) / 2, 0.05f);
  EXPECT_NEAR((*pts)[362].x, (168.0f + 20 + 50) / 2, 0.05f);  // first outline, k = 0
  // No key points: no alignment, no points.
  face.landmarks.reset();
  EXPECT_FALSE(face_mesh_points_in_image(photo, face, half).has_value());
}

}  // namespace
}  // namespace zv::optimal_group_photo::face_pose_geom

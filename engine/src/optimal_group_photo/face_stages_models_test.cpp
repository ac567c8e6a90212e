// The per-face stages with the registry's steps on the generated stand-in
// models: red squares on grey come back with embeddings, 106 points inside
// the photo, head pose and an eye state.

#include <gtest/gtest.h>

#include "common/inference/model_loader.hpp"
#include "common/inference/testing/generated_model_slots.hpp"
#include "common/log/log_capture.hpp"
#include "face_cluster/face_test_fixtures.hpp"
#include "optimal_group_photo/face_stages.hpp"

namespace zv::optimal_group_photo {
namespace {

class FaceStagesOnModels : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_registry();
    ASSERT_EQ(inference_testing::load_face_import_models(), "") << "the id of a model that did not load";
  }
  void TearDown() override { inference_testing::reset_registry(); }
};

FaceStagesInput red_square_photo() {
  Rgb8Image photo = face_testing::solid_rgb8(1600, 1000, 128, 128, 128);
  FaceStagesInput in;
  const uint32_t corners[][2] = {{100, 100}, {600, 150}, {1100, 500}, {1450, 850}};
  for (size_t i = 0; i < 4; ++i) {
    face_testing::paint_face(photo, corners[i][0], corners[i][1], 100, 100);
    FaceDetection f;
    f.box = {float(corners[i][0]), float(corners[i][1]), 100, 100};
    f.score = 0.9f;
    if (i < 2) f.landmarks = eye_detection::box_key_points(f.box);  // the others only a box
    in.faces.push_back(f);
  }
  in.photo = std::make_shared<const Rgb8Image>(std::move(photo));
  in.path = "C:\\shots\\group.jpg";
  in.min_face_quality = 0;
  in.detect_closed_eyes = true;
  in.range = {0.08, 0.12, 0.8};
  return in;
}

TEST_F(FaceStagesOnModels, RedSquaresGiveEmbeddingsLandmarksPoseAndEyes) {
  auto result = run_face_stages(red_square_photo());
  ASSERT_TRUE(result.ok()) << result.message();
  ASSERT_EQ(result->kept, 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result->embeddings[i].size(), 512u);
    const FaceDetection& f = result->kept_faces[i];
    ASSERT_TRUE(f.landmarks);
    ASSERT_TRUE(f.landmarks->densePoints);
    ASSERT_EQ(f.landmarks->densePoints->size(), 106u);
    for (const auto& [x, y] : *f.landmarks->densePoints) {
      EXPECT_GE(x, 0.0f);
      EXPECT_LE(x, 1600.0f);
      EXPECT_GE(y, 0.0f);
      EXPECT_LE(y, 1000.0f);
    }
    EXPECT_TRUE(f.headYawDeg);
    EXPECT_TRUE(f.headRollDeg);
  }
  const auto& eyes = result->eye_batch;
  EXPECT_EQ(eyes.path, "C:\\shots\\group.jpg");
  EXPECT_EQ(eyes.eyeState.faceCount, 4);
  EXPECT_EQ(eyes.eyeState.imageWidth, 1600u);
  EXPECT_FALSE(eyes.eyeState.hasClosedEyes);  // red reads as open
  for (const auto& open : eyes.faceMinEyeOpen) {
    ASSERT_TRUE(open);
    EXPECT_GT(*open, 0.5f);
  }
  EXPECT_FALSE(eyes.error);
}

// The stand-in 106 model does not see a face: its points stray far from
// the detector's, so recognition aligns on the detector's as without it,
// and two people are not read as one on points that are no one's.
TEST_F(FaceStagesOnModels, RecognitionKeepsTheDetectorsPointsWhereThe106PointsAreNotTheFace) {
  log::testing::ScopedCapture logs;
  auto with = run_face_stages(red_square_photo());
  ASSERT_TRUE(with.ok()) << with.message();
  EXPECT_EQ(logs.count(log::Level::Info, "识别改用检测五点"), 2u);  // the faces with key points
  model_registry::remove_model_handle("landmark_106");
  auto without = run_face_stages(red_square_photo());
  ASSERT_TRUE(without.ok()) << without.message();
  ASSERT_EQ(with->kept, 4u);
  ASSERT_EQ(without->kept, 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(with->embeddings[i], without->embeddings[i]) << "face " << i;
}

TEST_F(FaceStagesOnModels, MissingModelsAreWarnedOncePerPhoto) {
  log::testing::ScopedCapture logs;
  model_registry::remove_model_handle("face_mesh");
  model_registry::remove_model_handle("landmark_106");
  auto result = run_face_stages(red_square_photo());
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(result->kept, 4u);
  EXPECT_EQ(logs.count(log::Level::Warn, "[ogp 导入] 106 点模型未加载，跳过五官标记"), 1u);
  EXPECT_EQ(logs.count(log::Level::Warn, "[ogp 导入] FaceMesh 模型未加载，将跳过闭眼检查"), 1u);
  EXPECT_EQ(logs.count("闭眼检测模型未加载，将跳过闭眼检查"), 0u);
  EXPECT_EQ(result->eye_batch.error, "闭眼检测模型未加载");
  EXPECT_FALSE(result->kept_faces[0].landmarks->densePoints);

  model_registry::remove_model_handle("face_recognition");
  auto skipped = run_face_stages(red_square_photo());
  ASSERT_TRUE(skipped.ok()) << skipped.message();
  EXPECT_EQ(skipped->kept, 0u);
  EXPECT_EQ(logs.count(log::Level::Warn, "失败 face#"), 4u);  // one per face, from the prep stage
}

}  // namespace
}  // namespace zv::optimal_group_photo

// The eye check of one face on the stand-in face_mesh and eye_classifier
// models: the mesh gives a fixed open-eyed face, the classifier follows the
// colour, so a blue photo has closed eyes and a red one open eyes.

#include <gtest/gtest.h>

#include "eye_detection/face_eye_state.hpp"
#include "face_cluster/face_test_fixtures.hpp"

namespace zv::eye_detection {
namespace {

using face_testing::model_slot;
using face_testing::solid_rgb8;

class FaceEyeStateTest : public ::testing::Test {
 protected:
  void SetUp() override { inference_testing::reset_switches({"eye_classifier", "face_mesh"}); }
  SlotPtr eye = model_slot("eye_classifier", "eye_classifier.onnx");
  SlotPtr mesh = model_slot("face_mesh", "face_mesh.onnx");
};

bridge::FaceDetection face_at(float x, float y, float side, bool with_points) {
  bridge::FaceDetection f;
  f.box = {x, y, side, side};
  if (with_points) f.landmarks = box_key_points(f.box);
  return f;
}

TEST_F(FaceEyeStateTest, BlueEyesAreClosedWithTwoRegionsOnTheFace) {
  const Rgb8Image photo = solid_rgb8(800, 600, 0, 0, 255);
  for (bool with_points : {true, false}) {
    SCOPED_TRACE(with_points ? "five key points" : "box fractions");
    const auto face = face_at(300, 200, 200, with_points);
    const FaceEyeState s = detect_face_eye_state(0, face, photo, nullptr, 800, 600, nullptr, *eye, mesh.get(), 0.9f);
    EXPECT_TRUE(s.closed);
    EXPECT_TRUE(s.counted);
    ASSERT_TRUE(s.min_open);
    EXPECT_LT(*s.min_open, 0.05f);
    ASSERT_EQ(s.regions.size(), 2u);
    // Contour A is the subject's left eye, on the right of the photo.
    const float a = s.regions[0].x + s.regions[0].width / 2, b = s.regions[1].x + s.regions[1].width / 2;
    EXPECT_GT(a, b);
    for (const auto& r : s.regions) {
      EXPECT_GT(r.x, 300.0f);
      EXPECT_LT(r.x + r.width, 500.0f);
      EXPECT_GT(r.y + r.height / 2, 200.0f);
      EXPECT_LT(r.y + r.height / 2, 320.0f);  // upper part of the face
    }
    EXPECT_EQ(s.face_box.x, 300.0f);
  }
}

TEST_F(FaceEyeStateTest, RedEyesAreOpenAndAPreCutTileIsUsed) {
  const Rgb8Image red = solid_rgb8(800, 600, 255, 0, 0);
  const auto face = face_at(300, 200, 200, true);
  const FaceEyeState open = detect_face_eye_state(0, face, red, nullptr, 800, 600, nullptr, *eye, mesh.get(), 0.9f);
  EXPECT_FALSE(open.closed);
  ASSERT_TRUE(open.min_open);
  EXPECT_GT(*open.min_open, 0.95f);
  EXPECT_TRUE(open.regions.empty());
  // A blue tile handed in wins over the red photo.
  auto tile = image_utils::crop_face_square_1024(solid_rgb8(800, 600, 0, 0, 255), face.box);
  ASSERT_TRUE(tile.ok());
  std::vector<std::optional<image_utils::RoiCrop1024>> tiles(3);
  tiles[2] = *tile;
  EXPECT_TRUE(detect_face_eye_state(2, face, red, &tiles, 800, 600, nullptr, *eye, mesh.get(), 0.9f).closed);
  // A list too short for the index: the face is cut from the photo.
  EXPECT_FALSE(detect_face_eye_state(5, face, red, &tiles, 800, 600, nullptr, *eye, mesh.get(), 0.9f).closed);
}

TEST_F(FaceEyeStateTest, FailuresLeaveTheFaceWithoutVerdict) {
  const Rgb8Image blue = solid_rgb8(800, 600, 0, 0, 255);
  const auto face = face_at(300, 200, 200, true);
  const FaceEyeState no_mesh = detect_face_eye_state(0, face, blue, nullptr, 800, 600, nullptr, *eye, nullptr, 0.9f);
  EXPECT_FALSE(no_mesh.closed);
  EXPECT_FALSE(no_mesh.min_open);
  EXPECT_TRUE(no_mesh.counted);
  const FaceEyeState no_pixels =
      detect_face_eye_state(0, face, Rgb8Image{}, nullptr, 0, 0, nullptr, *eye, mesh.get(), 0.9f);
  EXPECT_FALSE(no_pixels.counted);
  EXPECT_FALSE(no_pixels.min_open);
  auto short_mesh = model_slot("face_mesh", "face_mesh_short.onnx");
  EXPECT_FALSE(detect_face_eye_state(0, face, blue, nullptr, 800, 600, nullptr, *eye, short_mesh.get(), 0.9f).min_open);
}

TEST_F(FaceEyeStateTest, SaliencyOnlyMarksTheFace) {
  const Rgb8Image blue = solid_rgb8(800, 600, 0, 0, 255);
  const auto face = face_at(300, 200, 200, true);
  const std::vector<float> low(4 * 3, 0.2f), high(4 * 3, 0.8f);
  const SaliencyMaskView background{4, 3, low.data()}, subject{4, 3, high.data()}, empty{0, 3, low.data()};
  for (const auto& [mask, counted] : {std::pair{&background, false}, {&subject, true}, {&empty, false}}) {
    const FaceEyeState s = detect_face_eye_state(0, face, blue, nullptr, 800, 600, mask, *eye, mesh.get(), 0.9f);
    EXPECT_EQ(s.counted, counted);
    EXPECT_TRUE(s.closed);
  }
}

}  // namespace
}  // namespace zv::eye_detection

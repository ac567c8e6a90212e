// The eye states of a photo's faces on the stand-in models (a blue face has
// closed eyes, a red one open eyes), the merge, and the progress text.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "common/inference/model_registry.hpp"
#include "common/image/png_encode.hpp"
#include "common/testing/process_tmp_dir.hpp"
#include "eye_detection/eye_progress.hpp"
#include "eye_detection/eye_state_operation.hpp"
#include "eye_detection/image_eye_states.hpp"
#include "face_cluster/face_test_fixtures.hpp"

namespace zv::eye_detection {
namespace {

using face_testing::model_slot;
using face_testing::solid_rgb8;

// The key points are the box fractions, so for a 200-pixel face at (100, 100) the eyes sit at x
// 170 and 230, y 176.
bridge::FaceDetection face_at(float x, float y, float side) {
  bridge::FaceDetection f;
  f.box = {x, y, side, side};
  f.score = 0.9f;
  f.landmarks = box_key_points(f.box);
  return f;
}

// The registry outlives a single test, so the two required models are registered before each one
// and removed after it. Saliency is left out, which keeps every face counted unless a test
// registers that model itself.
class ImageEyeStatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_switches({"eye_classifier", "face_mesh"});
    model_registry::register_model_handle("eye_classifier",
                                          slot_handle(ModelKind::EyeClassifier, model_slot("eye_classifier", "eye_classifier.onnx")));
    model_registry::register_model_handle("face_mesh", slot_handle(ModelKind::FaceMesh, model_slot("face_mesh", "face_mesh.onnx")));
  }
  void TearDown() override {
    // Saliency is removed here although SetUp does not add it. Otherwise the test that registers
    // it would leave a mask, and with it background faces, to later tests.
    for (const char* id : {"eye_classifier", "face_mesh", "saliency"}) model_registry::remove_model_handle(id);
  }
};

TEST_F(ImageEyeStatesTest, ClosedFacesOfAPhotoMergeIntoItsResult) {
  Rgb8Image rgb = solid_rgb8(900, 500, 0, 0, 255);
  const DecodedImage photo = DecodedImage::from_rgb8(rgb);
  const std::vector<bridge::FaceDetection> faces = {face_at(100, 100, 200), face_at(500, 100, 200)};
  auto states = detect_image_eye_states(photo, rgb, faces, 0.0f);  // 0 acts as 0.9
  ASSERT_TRUE(states.ok()) << states.message();
  ASSERT_EQ(states->faces.size(), 2u);
  EXPECT_EQ(states->face_count, 2);
  EXPECT_TRUE(states->faces[0].closed);
  const bridge::EyeStateResult merged = merge_eye_state_results(std::move(*states));
  EXPECT_TRUE(merged.hasClosedEyes);
  // Two closed faces with two regions each make four.
  EXPECT_EQ(merged.closedEyeRegions.size(), 4u);
  EXPECT_EQ(merged.imageWidth, 900u);
  EXPECT_EQ(merged.imageHeight, 500u);

  const Rgb8Image red = solid_rgb8(900, 500, 255, 0, 0);
  auto open = detect_image_eye_states(DecodedImage::from_rgb8(red), red, faces, 0.9f);
  ASSERT_TRUE(open.ok());
  const auto r = merge_eye_state_results(std::move(*open));
  EXPECT_FALSE(r.hasClosedEyes);
  EXPECT_TRUE(r.closedEyeRegions.empty());
  // Open faces add no regions but still belong to the face count.
  EXPECT_EQ(r.faceCount, 2);
}

// A photo that is 8-bit RGB may be judged from its pixels alone; the
// salient-subject mask (the stand-in follows red) must come out the same, so
// the dark-red face stays background and the bright-red one counts.
TEST_F(ImageEyeStatesTest, AnRgbPhotoOnItsOwnJudgesAsItsDecodedImage) {
  model_registry::register_model_handle("saliency", slot_handle(ModelKind::Saliency, model_slot("saliency", "saliency.onnx")));
  Rgb8Image rgb = solid_rgb8(1600, 900, 0, 0, 255);
  for (uint32_t y = 0; y < rgb.height; ++y)
    for (uint32_t x = 0; x < rgb.width; ++x) rgb.data[(size_t(y) * rgb.width + x) * 3] = uint8_t(x * 255 / 1599);
  const std::vector<bridge::FaceDetection> faces = {face_at(100, 300, 300), face_at(1200, 300, 300)};
  auto whole = detect_image_eye_states(DecodedImage::from_rgb8(rgb), rgb, faces, 0.9f);
  auto alone = detect_image_eye_states(rgb, faces, 0.9f);
  ASSERT_TRUE(whole.ok()) << whole.message();
  ASSERT_TRUE(alone.ok()) << alone.message();
  ASSERT_EQ(whole->faces.size(), 2u);
  ASSERT_EQ(alone->faces.size(), 2u);
  // This shows that a mask was really made and used: without one both faces would count, and the
  // comparison below would prove nothing about it.
  EXPECT_FALSE(whole->faces[0].counted);
  EXPECT_TRUE(whole->faces[1].counted);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(alone->faces[i].counted, whole->faces[i].counted) << i;
    EXPECT_EQ(alone->faces[i].closed, whole->faces[i].closed) << i;
    // Comparing the optionals also covers a missing value: both must be absent, or both present
    // and exactly equal.
    EXPECT_EQ(alone->faces[i].min_open, whole->faces[i].min_open) << i;
    EXPECT_EQ(alone->faces[i].regions.size(), whole->faces[i].regions.size()) << i;
  }
  EXPECT_EQ(alone->width, 1600u);
  EXPECT_EQ(alone->height, 900u);
  EXPECT_EQ(alone->face_count, 2);
}

TEST_F(ImageEyeStatesTest, MissingModelsFailEvenWithoutFaces) {
  const Rgb8Image rgb = solid_rgb8(40, 30, 0, 0, 255);
  const DecodedImage photo = DecodedImage::from_rgb8(rgb);
  // No faces is a success with the photo's size filled in, as long as both models are registered.
  auto none = detect_image_eye_states(photo, rgb, {}, 0.9f);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->face_count, 0);
  EXPECT_EQ(none->width, 40u);

  model_registry::remove_model_handle("face_mesh");
  auto no_mesh = detect_image_eye_states(photo, rgb, {}, 0.9f);
  ASSERT_FALSE(no_mesh.ok());
  EXPECT_EQ(no_mesh.message(), "FaceMesh模型未加载");

  // A handle of another kind is not the classifier.
  model_registry::register_model_handle("eye_classifier", slot_handle(ModelKind::FaceMesh, model_slot("face_mesh", "face_mesh.onnx")));
  // The face mesh is still unregistered at this point, so both models are unusable. Getting the
  // classifier's message shows that it is checked first.
  auto wrong = detect_image_eye_states(photo, rgb, {}, 0.9f);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.message(), "闭眼检测模型未加载");
}

TEST_F(ImageEyeStatesTest, EyeStateOfAnImageFile) {
  // A dark photo with a saturated red square, the stand-in detector's face.
  Rgb8Image rgb = solid_rgb8(640, 480, 30, 30, 30);
  // The square's centre is at (320, 224), halfway across the photo and well away from its edges.
  face_testing::paint_face(rgb, 288, 192, 64, 64);
  const std::string path = testing_tmp::process_tmp_dir("eye_state_operation") + "/face.png";
  const auto png = image_utils::encode_png_rgb8(rgb);
  // The stream is a temporary that closes at the end of this statement, so the file is flushed
  // before it is read below.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));

  // The file does not exist either, yet the detector's message comes back, so the detector is
  // looked up before the file's failure can surface.
  auto no_detector = detect_eye_state(path + ".missing", 0.9f);
  ASSERT_FALSE(no_detector.ok());
  EXPECT_EQ(no_detector.message(), "人脸检测模型未加载");

  model_registry::register_model_handle(
      "face_detection", slot_handle(ModelKind::FaceDetection, model_slot("face_detection", "face_detection.onnx")));
  // With the detector registered, the same path now fails because of the missing file.
  EXPECT_FALSE(detect_eye_state(path + ".missing", 0.9f).ok());
  auto r = detect_eye_state(path, -1.0f);
  // TearDown does not remove this model, and a failing ASSERT leaves the test at once, so it is
  // removed before the first check of the result.
  model_registry::remove_model_handle("face_detection");
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_GE(r->faceCount, 1);
  EXPECT_EQ(r->imageWidth, 640u);
  EXPECT_EQ(r->imageHeight, 480u);
}

TEST(ImageEyeStates, ThresholdAndSaliencyLimits) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (float t : {0.0f, 1.0f, -0.5f, nan, inf, 1.5f}) EXPECT_EQ(sanitize_closed_threshold(t), 0.9f) << t;
  EXPECT_EQ(sanitize_closed_threshold(0.95f), 0.95f);
  // The smallest positive float is still above 0 and must pass through unchanged: the range has
  // open ends but no margin inside them.
  EXPECT_EQ(sanitize_closed_threshold(std::numeric_limits<float>::denorm_min()), std::numeric_limits<float>::denorm_min());
  EXPECT_TRUE(saliency_allowed(6000, 4000));
  // One more column gives 24,004,000 pixels, just over the limit, while 6000 × 4000 meets it
  // exactly and is allowed.
  EXPECT_FALSE(saliency_allowed(6001, 4000));
  EXPECT_FALSE(saliency_allowed(70000, 70000));  // no 32-bit overflow
}

TEST(ImageEyeStates, MergeCountsOnlyCountedClosedFaces) {
  FaceEyeImageStates s;
  s.face_count = 3;
  s.width = 10;
  s.height = 20;
  FaceEyeState closed;
  closed.closed = true;
  closed.min_open = 0.01f;
  closed.regions = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  FaceEyeState background = closed;
  background.counted = false;
  FaceEyeState unjudged;
  // One face of each kind: closed but background, closed and counted, and one left at its
  // defaults, which is counted but not closed. Only the middle one may add regions to the merge.
  s.faces = {background, closed, unjudged};
  const auto group = build_min_open_result("p", 10, 20, s.faces, std::nullopt);
  // The merge takes its argument by value, so passing `s` without a move hands it a copy.
  const auto merged = merge_eye_state_results(s);
  EXPECT_TRUE(merged.hasClosedEyes);
  ASSERT_EQ(merged.closedEyeRegions.size(), 2u);
  EXPECT_EQ(merged.closedEyeRegions[0].x, 1.0f);
  EXPECT_EQ(merged.faceCount, 3);
  // The group-photo result ignores the counted flag and keeps the regions of both closed faces, 2
  // × 2 = 4, where the merge keeps 2.
  EXPECT_EQ(group.eyeState.closedEyeRegions.size(), 4u);

  FaceEyeImageStates only_background;
  only_background.faces = {background};
  only_background.face_count = 1;
  // A closed face in the background does not make the photo closed-eyed, even when it is the only
  // face.
  EXPECT_FALSE(merge_eye_state_results(only_background).hasClosedEyes);
}

TEST(ImageEyeStates, ProgressCounterWidthFollowsTheTotal) {
  // The current number is padded with spaces to as many digits as the total has: 120 has three, so
  // 3 gets two spaces in front.
  EXPECT_EQ(format_progress_counter(3, 120), "  3/120");
  // The width is a minimum, so a number with more digits than the total is printed in full.
  EXPECT_EQ(format_progress_counter(12, 5), "12/5");
  EXPECT_EQ(format_progress_counter(0, 0), "0/0");
  EXPECT_EQ(format_progress_counter(7, 10), " 7/10");
}

}  // namespace
}  // namespace zv::eye_detection

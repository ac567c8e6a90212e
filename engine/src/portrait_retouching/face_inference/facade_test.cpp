#include "portrait_retouching/face_inference/facade.hpp"

#include <gtest/gtest.h>

#include "common/inference/model_loader.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/testing/generated_model_slots.hpp"
#include "common/log/log_capture.hpp"

namespace zv::facade {
namespace {

using log::Level;

using inference_testing::slot_of;

Rgb8Image red_ramp(uint32_t w, uint32_t h) {
  Rgb8Image img{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3, 0)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) img.data[(std::size_t(y) * w + x) * 3] = uint8_t(x * 255 / (w - 1));
  return img;
}

bridge::FaceDetection face_at(float cx, float cy, float eye_gap) {
  bridge::FaceDetection f;
  f.box = {cx - eye_gap, cy - eye_gap, 2 * eye_gap, 2 * eye_gap};
  f.score = 0.9f;
  bridge::FaceLandmark l;
  l.leftEye = {cx - eye_gap / 2, cy - eye_gap / 4};
  l.rightEye = {cx + eye_gap / 2, cy - eye_gap / 4};
  l.nose = {cx, cy + eye_gap / 8};
  l.leftMouth = {cx - eye_gap / 3, cy + eye_gap / 2};
  l.rightMouth = {cx + eye_gap / 3, cy + eye_gap / 2};
  f.landmarks = l;
  return f;
}

TEST(SkinSegmentation, InputSizeHasALongerSideOf800) {
  struct Case {
    uint32_t w, h, nw, nh;
  };
  for (const Case& c : {Case{400, 300, 800, 600}, Case{4000, 3000, 800, 600}, Case{300, 1200, 200, 800},
                        Case{800, 1, 800, 1}, Case{0, 0, 0, 0}}) {
    const SkinInputSize s = skin_input_size(c.w, c.h);
    EXPECT_EQ(s.width, c.nw) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.nh) << c.w << "x" << c.h;
  }
}

TEST(SkinSegmentation, ValuesEndInZeroToOneWhateverTheModelEmits) {
  const Rgb8Image photo = red_ramp(400, 300);
  struct Case {
    const char* file;
    float max_value;  // of the result
    float at_half;    // value near the middle column
  };
  // Red goes 0..255 over the columns: raw 0..255 (float or bytes) is divided
  // by 255; probabilities up to 0.5 stay as they are.
  for (const Case& c : {Case{"skin_seg.onnx", 1.0f, 0.5f}, Case{"skin_seg_u8.onnx", 1.0f, 0.5f},
                        Case{"skin_seg_prob.onnx", 0.5f, 0.25f}}) {
    SCOPED_TRACE(c.file);
    auto skin = segment_skin(slot_of("skin_seg", c.file), photo);
    ASSERT_TRUE(skin.ok()) << skin.message();
    EXPECT_EQ(skin->shape, (std::vector<int64_t>{1, 600, 800}));
    EXPECT_NEAR(*std::max_element(skin->data.begin(), skin->data.end()), c.max_value, 1e-6f);
    EXPECT_NEAR(skin->data[300 * 800 + 400], c.at_half, 0.01f);
  }
  auto refused = segment_skin(slot_of("skin_seg", "skin_seg_i64.onnx"), photo);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "皮肤分割输出类型不支持");
  auto missing = segment_skin(nullptr, photo);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "皮肤分割模型未加载");
}

TEST(FaceParsingPass, FaceWithoutKeyPointsIsSkippedWithItsMessages) {
  inference_testing::reset_registry();
  ASSERT_TRUE(api::load_model("landmark_106", inference_testing::model_path("landmark_106.onnx"), "").ok());
  auto parsing = slot_of("face_parsing", "face_parsing.onnx");
  std::vector<bridge::FaceDetection> faces{face_at(200, 150, 60), bridge::FaceDetection{}};
  faces[1].box = {10, 10, 40, 40};
  log::testing::ScopedCapture capture;
  const Rgb8Image photo = red_ramp(400, 300);
  attach_landmarks_106(photo, faces);
  attach_face_and_hair_parsing(photo, faces, *parsing, true, true);

  EXPECT_EQ(capture.count(Level::Info, "人脸 1 检测到 106 关键点"), 1u);
  ASSERT_TRUE(faces[0].landmarks && faces[0].landmarks->densePoints);
  EXPECT_EQ(faces[0].landmarks->densePoints->size(), 106u);
  EXPECT_EQ(capture.count(Level::Warn, "人脸 2 106 关键点检测失败: 人脸没有关键点信息"), 1u);
  EXPECT_EQ(capture.count(Level::Warn, "人脸 2 解析无结果"), 1u);
  EXPECT_EQ(capture.count(Level::Info, "人脸 2 无头发区域"), 1u);
  EXPECT_FALSE(faces[1].faceParsing || faces[1].hairParsing);

  // Face 1: the ramp gives skin on the red side, hair on the dark side.
  ASSERT_TRUE(faces[0].faceParsing);
  EXPECT_EQ(capture.count(Level::Info, "人脸 1 解析完成"), 1u);
  EXPECT_EQ(capture.count(Level::Info, "人脸 1 头发解析完成"), 1u);
  ASSERT_TRUE(faces[0].hairParsing);
  ASSERT_EQ(faces[0].hairParsing->classMaps.size(), 1u);
  EXPECT_EQ(faces[0].hairParsing->classMaps[0].first, 17u);
  // The stored affine takes map points back to the photo: the least-squares
  // fit maps the key points' centroid onto the template's, so the template's
  // centroid comes back to the face's.
  const auto& a = faces[0].faceParsing->affine;
  ASSERT_EQ(a.size(), 6u);
  float tx = 0, ty = 0;
  for (const auto& p : kFaceParsingTemplate) tx += p.x / 5, ty += p.y / 5;
  const auto& l = *faces[0].landmarks;
  const float fx = (l.leftEye.first + l.rightEye.first + l.nose.first + l.leftMouth.first + l.rightMouth.first) / 5;
  const float fy = (l.leftEye.second + l.rightEye.second + l.nose.second + l.leftMouth.second + l.rightMouth.second) / 5;
  EXPECT_NEAR(a[0] * tx + a[1] * ty + a[2], fx, 0.05f);
  EXPECT_NEAR(a[3] * tx + a[4] * ty + a[5], fy, 0.05f);
  inference_testing::reset_registry();
}

TEST(FaceParsingPass, DegenerateAlignmentFailsThatFaceOnly) {
  // Key points spread over 10^8 pixels shrink the face to nothing: the warp
  // refuses the matrix before any inverse is taken, so the face keeps no
  // parsing and the next face is still parsed.
  auto parsing = slot_of("face_parsing", "face_parsing.onnx");
  std::vector<bridge::FaceDetection> faces{face_at(0, 0, 4e8f), face_at(32, 32, 20)};
  log::testing::ScopedCapture capture;
  attach_face_and_hair_parsing(red_ramp(64, 64), faces, *parsing, true, false);
  EXPECT_FALSE(faces[0].faceParsing);
  EXPECT_EQ(capture.count(Level::Warn, "人脸 1 解析失败: 无法创建投影矩阵"), 1u);
  EXPECT_TRUE(faces[1].faceParsing);
}

}  // namespace
}  // namespace zv::facade

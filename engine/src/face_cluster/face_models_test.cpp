// Landmarks, saliency, quality and recognition on the generated stand-in models.

#include <gtest/gtest.h>

#include <cmath>

#include "face_cluster/face_test_fixtures.hpp"
#include "face_cluster/face_align.hpp"
#include "face_cluster/landmark.hpp"
#include "face_cluster/quality.hpp"
#include "face_cluster/recognition.hpp"
#include "face_cluster/saliency.hpp"

namespace zv::face_cluster {
namespace {

using face_testing::model_slot;
using face_testing::solid_rgb8;

// Resets the switches of the four models before each test that uses this fixture. The saliency
// geometry, mask sampling and score tests are plain arithmetic and do without it.
class FaceModels : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_switches({"landmark_106", "saliency", "face_quality", "face_recognition"});
  }
};

ModelHandle landmark_handle(const char* file) {
  return slot_handle(ModelKind::Landmark106, model_slot("landmark_106", file), 192, 192);
}

TEST_F(FaceModels, LandmarksCheckTheCropSizeAndTheOutputLength) {
  const ModelHandle model = landmark_handle("landmark_106.onnx");
  // One missing column is enough to be refused, and the message names the size found.
  auto wrong = landmark::detect_landmarks_106(model, solid_rgb8(191, 192, 0, 0, 0));
  EXPECT_EQ(wrong.message(), "2D106 输入须为 192×192，当前 191×192");
  auto black = landmark::detect_landmarks_106(model, solid_rgb8(192, 192, 0, 0, 0));  // the import warm-up
  ASSERT_TRUE(black.ok()) << black.message();
  ASSERT_EQ(black->size(), 106u);
  // Points come back in crop pixels, so both coordinates must lie within 0 to 192, ends included.
  for (const auto& [x, y] : *black) {
    EXPECT_GE(x, 0.0f);
    EXPECT_LE(x, 192.0f);
    EXPECT_GE(y, 0.0f);
    EXPECT_LE(y, 192.0f);
  }
  // 106 points of two coordinates need 212 values; this model returns 213, and the length check
  // has to report it instead of dropping the extra one.
  auto bad = landmark::detect_landmarks_106(landmark_handle("landmark_106_bad.onnx"), solid_rgb8(192, 192, 0, 0, 0));
  EXPECT_EQ(bad.message(), "2D106 输出长度错误: 期望212，实际213");
}

TEST_F(FaceModels, LandmarksOfATemplateFaceAreTheCropPoints) {
  const ModelHandle model = landmark_handle("landmark_106.onnx");
  Rgb8Image photo{192, 192, std::vector<uint8_t>(192 * 192 * 3)};
  // i / 3 is the pixel and i % 3 the channel, so neighbouring pixels and the three channels get
  // different values and a shifted or channel-swapped crop would change the model's input.
  for (size_t i = 0; i < photo.data.size(); ++i) photo.data[i] = uint8_t((i / 3 * 13 + i % 3 * 70) % 256);
  // A black frame: the warp's fill at the crop border then equals the photo.
  for (uint32_t y = 0; y < 192; ++y)
    for (uint32_t x = 0; x < 192; ++x)
      if (x < 2 || y < 2 || x > 189 || y > 189)
        for (int c = 0; c < 3; ++c) photo.data[(size_t(y) * 192 + x) * 3 + c] = 0;
  FaceDetection face;
  std::array<PointF, 5> five;
  // The template is laid out for 112 pixels; scaled by 192 / 112 = 1.714 it fits the 192 crop. The
  // face then already stands where alignment would put it, so the warp is the identity and the
  // mapped points must equal the direct ones.
  const float k = 192.0f / 112.0f;
  for (size_t i = 0; i < 5; ++i) {
    five[i] = {face_align::kChipTemplate112[i].first * k, face_align::kChipTemplate112[i].second * k};
  }
  face.landmarks = landmark_from_five(five);
  auto direct = landmark::detect_landmarks_106(model, photo);
  auto mapped = landmark::detect_106_for_face(model, photo, face);
  ASSERT_TRUE(direct.ok() && mapped.ok()) << mapped.message();
  for (size_t i = 0; i < 106; ++i) {
    // The small tolerance leaves room for float rounding in the fit, the warp and the way back to
    // photo coordinates.
    EXPECT_NEAR((*mapped)[i].first, (*direct)[i].first, 0.05f);
    EXPECT_NEAR((*mapped)[i].second, (*direct)[i].second, 0.05f);
  }
}

TEST_F(FaceModels, LandmarksNeedUsableKeyPoints) {
  const ModelHandle model = landmark_handle("landmark_106.onnx");
  // No key points at all and key points without spread are separate failures, each with its own
  // message.
  FaceDetection none;
  EXPECT_EQ(landmark::detect_106_for_face(model, solid_rgb8(300, 300, 9, 9, 9), none).message(), "人脸没有关键点信息");
  FaceDetection same;
  same.landmarks = landmark_from_five({{{50, 50}, {50, 50}, {50, 50}, {50, 50}, {50, 50}}});
  EXPECT_EQ(landmark::detect_106_for_face(model, solid_rgb8(300, 300, 9, 9, 9), same).message(),
            "无法计算仿射变换：源点退化");
}

TEST_F(FaceModels, AffineInverseFollowsTheClosedForm) {
  // The six values are two rows of three, with the shift last in each row. The determinant is 2 *
  // 2 - (-1) * 1 = 5, so an inverse exists.
  const auto inv = landmark::invert_affine_2x3({2, -1, 10, 1, 2, -4});
  // (x, y) -> forward -> inverse gives (x, y) back.
  const float x = 3, y = 7;
  // Forward gives u = 6 - 7 + 10 = 9 and v = 3 + 14 - 4 = 13; the inverse must lead back to (3,
  // 7).
  const float u = 2 * x - y + 10, v = x + 2 * y - 4;
  EXPECT_NEAR(inv[0] * u + inv[1] * v + inv[2], x, 1e-5f);
  EXPECT_NEAR(inv[3] * u + inv[4] * v + inv[5], y, 1e-5f);
  // Here 1 * 4 - 2 * 2 = 0, so nothing can be inverted and the identity is returned.
  EXPECT_EQ(landmark::invert_affine_2x3({1, 2, 3, 2, 4, 6}), (std::array<float, 6>{1, 0, 0, 0, 1, 0}));
}

TEST(Saliency, GeometryOfTheExamples) {
  struct Case {
    uint32_t w, h, work_w, work_h, lw, lh, ox, oy;
  };
  // The long side is first limited to 1024, then fitted into 320 and centred. 4000 x 3000 becomes
  // 1024 x 768, then 320 x 240 with (320 - 240) / 2 = 40 rows above. A 1 x 1 photo keeps its
  // working size but still fills the 320 square.
  for (const Case& c : {Case{4000, 3000, 1024, 768, 320, 240, 0, 40}, Case{1000, 500, 1000, 500, 320, 160, 0, 80},
                        Case{1, 1, 1, 1, 320, 320, 0, 0}, Case{500, 2000, 256, 1024, 80, 320, 120, 0}}) {
    const auto g = saliency::saliency_geometry(c.w, c.h);
    EXPECT_EQ(g.work_width, c.work_w) << c.w << "x" << c.h;
    EXPECT_EQ(g.work_height, c.work_h) << c.w << "x" << c.h;
    EXPECT_EQ(g.width, c.lw) << c.w << "x" << c.h;
    EXPECT_EQ(g.height, c.lh) << c.w << "x" << c.h;
    EXPECT_EQ(g.ox, c.ox) << c.w << "x" << c.h;
    EXPECT_EQ(g.oy, c.oy) << c.w << "x" << c.h;
  }
}

TEST(Saliency, SamplingSkipsThePaddingAndClamps) {
  const auto g = saliency::saliency_geometry(1000, 500);  // letterbox rows 80..239
  std::vector<float> out(320 * 320, 0.5f);
  for (int x = 0; x < 320; ++x) {
    out[79 * 320 + x] = 9;  // padding row just above: never sampled
    out[80 * 320 + x] = 2.5f;
    out[239 * 320 + x] = std::nanf("");
    out[240 * 320 + x] = 9;
  }
  out[150 * 320 + 0] = -3;
  const auto mask = saliency::sample_mask(out, g);
  ASSERT_EQ(mask.width, 1000u);
  ASSERT_EQ(mask.height, 500u);
  EXPECT_EQ(mask.data[0], 1.0f);                // row 80 clamped from 2.5
  // The last mask row, 499, scales by 160 / 500 to 159.68 and so reads content row 159, which is
  // model row 239; NaN there must come out as 0.
  EXPECT_EQ(mask.data[499 * 1000 + 999], 0.0f);  // row 239: NaN
  // Row 219 scales to 70.08, content row 70, and the offset of 80 makes it model row 150, where
  // the -3 is clamped to 0. Row 218 scales to 69.76 and still reads row 149.
  EXPECT_EQ(mask.data[size_t(219) * 1000], 0.0f);  // rows 219..221 sample row 150
  EXPECT_EQ(mask.data[size_t(218) * 1000], 0.5f);
  EXPECT_EQ(mask.data[250 * 1000 + 500], 0.5f);
}

TEST_F(FaceModels, SaliencyMaskHasTheWorkingSize) {
  auto slot = model_slot("saliency", "saliency.onnx");
  Rgb8Image img = solid_rgb8(1500, 600, 0, 0, 0);
  face_testing::fill_rect(img, 0, 0, 750, 600, 255);
  auto mask = saliency::compute_saliency_mask(*slot, DecodedImage::from_rgb8(img));
  ASSERT_TRUE(mask.ok()) << mask.message();
  EXPECT_EQ(mask->width, 1024u);
  // 1500 x 600 shrinks by 1024 / 1500, and the height of 409.6 rounds to 410.
  EXPECT_EQ(mask->height, 410u);
  // Sigmoid of the normalised red plane: the red half is the more salient.
  EXPECT_GT(mask->data[200 * 1024 + 100], mask->data[200 * 1024 + 900]);
  for (float v : mask->data) ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
}

TEST(Quality, ScoreFromOneOrTenValues) {
  struct Case {
    std::vector<float> out;
    float score;
  };
  // Ten values act as weights for the scores 0.1 to 1.0: all weight on the last gives 1.0, on the
  // first 0.1, and an even spread gives 5.5 / 10 = 0.55. A single value is taken as the score
  // itself.
  std::vector<float> top(10, 0.0f), bottom(10, 0.0f);
  top[9] = 1;
  bottom[0] = 1;
  for (const Case& c : {Case{top, 1.0f}, Case{bottom, 0.1f}, Case{std::vector<float>(10, 0.1f), 0.55f},
                        Case{{0.37f}, 0.37f}}) {
    auto s = quality::score_from_output(c.out);
    ASSERT_TRUE(s.ok());
    EXPECT_FLOAT_EQ(*s, c.score);
  }
  // A length other than one or ten is an error, not a partial average.
  EXPECT_EQ(quality::score_from_output({1, 2, 3, 4, 5}).message(), "质量评估输出长度异常: 5");
}

TEST_F(FaceModels, QualityChecksTheChipAndRunsBothModelForms) {
  auto ten = model_slot("face_quality", "face_quality.onnx");
  auto one = model_slot("face_quality", "face_quality_single.onnx");
  quality::Rgb32fImage wrong{112, 111, std::vector<float>(112 * 111 * 3)};
  EXPECT_EQ(quality::assess_face_quality(*ten, wrong).message(), "输入图片尺寸错误: 需要 112x112, 实际 112x111");
  const quality::Rgb32fImage chip = quality::drop_alpha(Rgba32fImage(112, 112, 0.0f));  // the import warm-up
  auto s10 = quality::assess_face_quality(*ten, chip);
  ASSERT_TRUE(s10.ok()) << s10.message();
  EXPECT_GE(*s10, 0.1f);  // softmax weights: 0.1 .. 1.0
  EXPECT_LE(*s10, 1.0f);
  EXPECT_TRUE(quality::assess_face_quality(*one, chip).ok());
}

TEST_F(FaceModels, RecognitionChecksTheShapeAndReturns512Values) {
  auto slot = model_slot("face_recognition", "face_recognition.onnx");
  auto zeros = recognition::embed_faces(*slot, FloatTensor{{1, 3, 112, 112}, std::vector<float>(3 * 112 * 112)});
  ASSERT_TRUE(zeros.ok()) << zeros.message();
  EXPECT_EQ(zeros->size(), 512u);

  // The shape is well formed and its data complete, yet a batch of two is refused: this call
  // embeds one chip at a time.
  auto batch = recognition::embed_faces(*slot, FloatTensor{{2, 3, 112, 112}, std::vector<float>(2 * 3 * 112 * 112)});
  EXPECT_EQ(batch.message(), "识别输入形状非法: n=2, c=3, h=112, w=112");

  auto small = recognition::embed_faces(*slot, FloatTensor{{1, 3, 100, 100}, std::vector<float>(3 * 100 * 100)});
  ASSERT_FALSE(small.ok());
  EXPECT_EQ(small.error().code, "AI_ENGINE_INFERENCE_FAILED");
  // A wrong side length is reported as an inference error with another text than the batch check.
  // The test searches for a part of the message, so text around it may vary.
  EXPECT_NE(small.message().find("人脸识别推理异常: Dimension should be [n, 3, 112, 112]，输入形状: [1, 3, 100, 100]"),
            std::string::npos)
      << small.message();

  // Different chips give different directions.
  std::vector<float> ramp(3 * 112 * 112);
  // 112 divides the plane size, so i % 112 is the column, and all three planes hold a ramp from -1
  // to about 0.98.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i % 112) / 56.0f - 1.0f;
  auto other = recognition::embed_faces(*slot, FloatTensor{{1, 3, 112, 112}, ramp});
  ASSERT_TRUE(other.ok());
  EXPECT_NE(*other, *zeros);
}

}  // namespace
}  // namespace zv::face_cluster

/*
 * Checks the pose detector in layers: preprocess for the letterbox and normalisation, simcc_argmax
 * and decode_keypoints on tensors filled by hand, and detect_keypoints on ONNX model files. The
 * hand-filled cases need no model; they put peaks at chosen bins and compare the result with
 * coordinates worked out from scale and padding. The model cases go through a shared registry,
 * which their fixture resets after each test. The score threshold of BodyPose is checked
 * separately.
 */
#include "portrait_retouching/body/rtmpose_detector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"

namespace zv::rtmpose_detector {
namespace {

Rgb8Image grey(uint32_t w, uint32_t h, uint8_t v = 200) { return {w, h, std::vector<uint8_t>(std::size_t(w) * h * 3, v)}; }

// One batch with a row of bins per keypoint, all zero. Row k starts at data[k * bins], which is
// how the tests place their peaks.
FloatTensor simcc(int64_t rows, int64_t bins) {
  return {{1, rows, bins}, std::vector<float>(std::size_t(rows * bins), 0.0f)};
}

TEST(RtmposeLetterbox, ScaleAndPaddingFollowThePhotoShape) {
  struct Case {
    uint32_t w, h;
    float scale;
    uint32_t pad_x, pad_y;
  };
  // The tighter side sets the scale. 3000 × 2000 gives min(192 / 3000, 256 / 2000) = 0.064, so the
  // photo is 128 rows high and (256 - 128) / 2 = 64 rows go above it. The last case fits by height
  // at scale 1 and leaves (192 - 96) / 2 = 48 columns on the left.
  for (const Case& c : {Case{3000, 2000, 0.064f, 0, 64}, Case{2000, 3000, 256.0f / 3000, 11, 0},
                        Case{192, 256, 1.0f, 0, 0}, Case{96, 256, 1.0f, 48, 0}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const Letterbox box = preprocess(grey(c.w, c.h), 192, 256);
    EXPECT_FLOAT_EQ(box.scale, c.scale);
    EXPECT_EQ(box.pad_x, c.pad_x);
    EXPECT_EQ(box.pad_y, c.pad_y);
    // The tensor is batch, channel, height, width, so the sizes appear in the opposite order to
    // the arguments of preprocess.
    EXPECT_EQ(box.input.shape, (std::vector<int64_t>{1, 3, 256, 192}));
  }
}

TEST(RtmposeLetterbox, PlanesAreNormalisedWithTheBorderBlack) {
  const Letterbox box = preprocess(grey(300, 200, 200), 192, 256);  // 192 × 128 at pad_y 64
  const std::size_t plane = 192 * 256;
  const float mean[3] = {123.675f, 116.28f, 103.53f}, sd[3] = {58.395f, 57.12f, 57.375f};
  for (std::size_t c = 0; c < 3; ++c) {
    // The first value of each plane is the top left corner, above the photo. Black is 0 before
    // normalisation, so it becomes -mean / sd and not 0.
    EXPECT_FLOAT_EQ(box.input.data[c * plane], -mean[c] / sd[c]) << c;                         // border
    // Row 128, column 96 is the canvas centre, inside the photo rows 64 to 191.
    EXPECT_FLOAT_EQ(box.input.data[c * plane + 128 * 192 + 96], (200 - mean[c]) / sd[c]) << c;  // photo
  }
}

TEST(RtmposeDecode, WorkedExampleOfALandscapePhoto) {
  FloatTensor x = simcc(17, 384), y = simcc(17, 512);
  x.data[200] = 0.8f;  // keypoint 0
  y.data[300] = 0.6f;
  // There are two bins per canvas pixel (384 for 192, 512 for 256). Bin 200 is x 100, and 100 /
  // 0.064 = 1562.5; bin 300 is y 150, and (150 - 64) / 0.064 = 1343.75. The score is the mean of
  // both peaks, (0.8 + 0.6) / 2.
  auto pose = decode_keypoints(x, y, 0.064f, 0, 64);
  ASSERT_TRUE(pose.ok()) << pose.message();
  ASSERT_EQ(pose->points.size(), 17u);
  ASSERT_EQ(pose->scores.size(), 17u);
  EXPECT_NEAR(pose->points[0].first, 1562.5f, 0.01f);
  EXPECT_NEAR(pose->points[0].second, 1343.75f, 0.01f);
  EXPECT_FLOAT_EQ(pose->scores[0], 0.7f);
  // An all-zero row peaks at bin 0: on the border, outside the photo.
  EXPECT_NEAR(pose->points[1].second, -1000.0f, 0.01f);
}

TEST(RtmposeDecode, FirstOfEqualMaximaWinsAndNaNIsNeverTaken) {
  FloatTensor x = simcc(17, 384);
  x.data[10] = 0.5f, x.data[20] = 0.5f;
  // NaN sits in bin 0 of the second row on purpose: comparisons with NaN are false, so a search
  // that started from that value would never move on to bin 7.
  x.data[384 + 0] = std::numeric_limits<float>::quiet_NaN(), x.data[384 + 7] = 0.2f;
  EXPECT_EQ(simcc_argmax(x, 0), (std::pair<std::size_t, float>{10, 0.5f}));
  EXPECT_EQ(simcc_argmax(x, 1), (std::pair<std::size_t, float>{7, 0.2f}));
}

TEST(RtmposeDecode, MoreThan17RowsUseTheFirst17) {
  FloatTensor x = simcc(20, 384), y = simcc(20, 512);
  x.data[19 * 384 + 5] = 9.0f;
  auto pose = decode_keypoints(x, y, 1.0f, 0, 0);
  ASSERT_TRUE(pose.ok());
  EXPECT_EQ(pose->points.size(), 17u);
}

TEST(RtmposeDecode, OutputsOfAnotherShapeAreRefused) {
  struct Case {
    const char* name;
    FloatTensor x;
  };
  FloatTensor mismatched = simcc(17, 384);
  // The shape still promises 17 × 384 = 6528 values while the data holds 6527, so a check of the
  // shape alone would let it pass.
  mismatched.data.pop_back();
  for (const Case& c : {Case{"rank 2", {{17, 384}, std::vector<float>(17 * 384)}},
                        Case{"16 rows", simcc(16, 384)},
                        Case{"batch of 2", {{2, 17, 384}, std::vector<float>(2 * 17 * 384)}},
                        Case{"no bins", simcc(17, 0)},
                        Case{"data shorter than shape", mismatched}}) {
    SCOPED_TRACE(c.name);
    auto as_x = decode_keypoints(c.x, simcc(17, 512), 1.0f, 0, 0);
    ASSERT_FALSE(as_x.ok());
    EXPECT_NE(as_x.message().find("rtmpose 输出格式错误"), std::string::npos) << as_x.message();
    // The same tensor in the y position, beside a valid x, shows that both inputs are checked.
    EXPECT_FALSE(decode_keypoints(simcc(17, 384), c.x, 1.0f, 0, 0).ok());
  }
}

TEST(BodyPoseKeypoint, ValidOnlyStrictlyAboveThreshold) {
  // Index 0 lies exactly on 0.3f and is refused; 0.30001f is just above it and is accepted.
  BodyPose pose{{{1, 2}, {3, 4}, {5, 6}}, {0.3f, 0.30001f, 0.9f}};
  EXPECT_FALSE(pose.keypoint(0));
  EXPECT_EQ(pose.keypoint(1), (std::pair<float, float>{3, 4}));
  EXPECT_FALSE(pose.keypoint(3));  // beyond the lists
  // This leaves three points but two scores, so index 2 has a position with no score to judge it
  // by.
  pose.scores.pop_back();
  EXPECT_FALSE(pose.keypoint(2));  // beyond the scores
}

class RtmposeModel : public ::testing::Test {
 protected:
  // Models are registered under a fixed name outside the fixture object, so without the reset one
  // test's model would still be there for the next.
  void TearDown() override { inference_testing::reset_registry(); }
  ModelHandle load(const char* file) {
    EXPECT_TRUE(api::load_model("rtmpose", inference_testing::model_path(file), "").ok());
    return *model_registry::get_model_handle("rtmpose");
  }
};

TEST_F(RtmposeModel, StandInPersonDecodesToImagePixels) {
  // 384 × 512 letterboxes at scale 0.5 with no pad: points are twice the
  // stand-in's canvas positions.
  const ModelHandle h = load("rtmpose.onnx");
  auto pose = detect_keypoints(h, grey(384, 512));
  ASSERT_TRUE(pose.ok()) << pose.message();
  EXPECT_FLOAT_EQ(pose->points[0].first, 192.0f);   // nose at canvas (96, 40)
  EXPECT_FLOAT_EQ(pose->points[0].second, 80.0f);
  EXPECT_FLOAT_EQ(pose->points[16].first, 160.0f);  // right ankle at (80, 240)
  EXPECT_FLOAT_EQ(pose->points[16].second, 480.0f);
  for (float s : pose->scores) EXPECT_FLOAT_EQ(s, 0.9f);
}

TEST_F(RtmposeModel, ModelsWithWrongOutputsFail) {
  // load expects each file to load successfully, so the failure has to come back as an error
  // result from detect_keypoints.
  for (const char* file : {"rtmpose_rank2.onnx", "rtmpose_16.onnx", "double.onnx"}) {
    SCOPED_TRACE(file);
    const ModelHandle h = load(file);
    auto pose = detect_keypoints(h, grey(64, 64));
    EXPECT_FALSE(pose.ok());
  }
}

}  // namespace
}  // namespace zv::rtmpose_detector

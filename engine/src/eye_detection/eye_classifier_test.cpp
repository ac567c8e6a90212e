// The eye classifier on the generated stand-in model: a blue crop reads as a
// closed eye, a red one as open.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "eye_detection/eye_classifier.hpp"
#include "face_cluster/face_test_fixtures.hpp"

namespace zv::eye_detection::eye_classifier {
namespace {

using face_testing::model_slot;
using face_testing::solid_rgb8;

class EyeClassifier : public ::testing::Test {
 protected:
  // Resets the switches kept for this model, so one test's run cannot influence the next.
  void SetUp() override { inference_testing::reset_switches({kModelId}); }
};

// The sizes cover the untouched 224 × 224 path, shrinking, stretching, a crop that is not square
// and a single pixel. A solid colour survives any resize, so the verdict must depend on colour
// alone.
TEST_F(EyeClassifier, PaintedColourDecidesAtAnyCropSize) {
  auto slot = model_slot(kModelId, "eye_classifier.onnx");
  const struct {
    uint32_t w, h;
    uint8_t r, g, b;
    bool closed;
  } cases[] = {{224, 224, 0, 0, 255, true}, {37, 37, 0, 0, 255, true}, {200, 100, 0, 0, 255, true},
               {1, 1, 0, 0, 255, true},     {224, 224, 255, 0, 0, false}, {50, 50, 224, 172, 140, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " rgb " << int(c.r) << "," << int(c.g) << "," << int(c.b));
    auto p = classify_eye(*slot, solid_rgb8(c.w, c.h, c.r, c.g, c.b));
    ASSERT_TRUE(p.ok()) << p.message();
    EXPECT_NEAR(p->open + p->closed, 1.0f, 1e-5f);
    // Checks the side the case expects; with a sum of 1 the other side is then below about 0.05.
    EXPECT_GT(c.closed ? p->closed : p->open, 0.95f);
  }
}

TEST_F(EyeClassifier, RefusesAnEmptyCropAndAShortOutput) {
  auto slot = model_slot(kModelId, "eye_classifier.onnx");
  // One zero side is enough to be refused, and the message gives both sides.
  EXPECT_EQ(classify_eye(*slot, Rgb8Image{0, 17, {}}).message(), "输入图像尺寸无效: 0x17");
  // This model returns a single value, one fewer than the softmax needs.
  auto short_slot = model_slot(kModelId, "eye_classifier_short.onnx");
  EXPECT_EQ(classify_eye(*short_slot, solid_rgb8(10, 10, 0, 0, 255)).message(), "模型输出格式错误: len=1");
}

TEST(EyeClassifierInput, ResizeKeepsA224CropAndStretchesOthers) {
  Rgb8Image exact = solid_rgb8(224, 224, 10, 20, 30);
  // Byte 5 is the blue of the second pixel. One odd byte in a solid image would be blended into
  // its neighbours by any resampling that is not exact.
  exact.data[5] = 99;
  EXPECT_EQ(resize_to_input(exact).data, exact.data);
  const Rgb8Image one = resize_to_input(solid_rgb8(1, 1, 7, 8, 9));
  EXPECT_EQ(one.data, solid_rgb8(224, 224, 7, 8, 9).data);
  // Black left, white right: the ends keep their values, the middle blends.
  Rgb8Image two{2, 1, {0, 0, 0, 255, 255, 255}};
  const Rgb8Image wide = resize_to_input(two);
  EXPECT_EQ(wide.data[0], 0);
  // The last column maps to source x 1.4955; both neighbours clamp to the white pixel, so no black
  // leaks in.
  EXPECT_EQ(wide.data[223 * 3], 255);
  // The white pixel's weight is 0.4955, and 255 × 0.4955 = 126.4 rounds to 126.
  EXPECT_EQ(wide.data[111 * 3], 126);  // source x 0.4955
  const auto tensor = eye_tensor(one);
  ASSERT_EQ(tensor.size(), 3u * 224 * 224);
  EXPECT_NEAR(tensor[0], (7 / 255.0f - 0.485f) / 0.229f, 1e-5f);
  // An index past two full planes must hold blue, which tells the planar layout from an
  // interleaved one.
  EXPECT_NEAR(tensor[2 * 224 * 224 + 5], (9 / 255.0f - 0.406f) / 0.225f, 1e-5f);
}

TEST(EyeClassifierInput, SoftmaxOfTheTwoLogits) {
  EXPECT_FLOAT_EQ(softmax_pair(2, 2).open, 0.5f);
  // The smaller share is e^-10 / (1 + e^-10), about 0.000045.
  EXPECT_NEAR(softmax_pair(0, 10).open, 0.99995f, 1e-5f);
  EXPECT_NEAR(softmax_pair(10, 0).closed, 0.99995f, 1e-5f);
}

// Runs the system Python, which must have the onnx package; a non-zero exit fails the test.
TEST(EyeClassifierModel, PassesTheOnnxChecker) {
  const std::string cmd = "/usr/bin/python3 -c \"import onnx, sys; onnx.checker.check_model(onnx.load(sys.argv[1]), "
                          "full_check=True)\" '" + inference_testing::model_path("eye_classifier.onnx") + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
}  // namespace zv::eye_detection::eye_classifier

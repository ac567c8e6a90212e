// Matting inference on the generated stand-ins (subject = red): the output
// forms and precisions, the mask composition, the provider recovery and the
// warm-up.
#include "portrait_matting/matting.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "common/inference/model_loader.hpp"
#include "common/inference/model_lists.hpp"
#include "common/inference/onnx_ep_policy.hpp"
#include "common/inference/onnx_infer_telemetry.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "common/system/system_flags.hpp"

namespace zv::portrait_matting {
namespace {

using inference_testing::model_path;

// Repeats the logistic and the rounding independently of the code under test. A logit of 1 gives
// 0.731 * 255 = 186.4, so 186; std::lround takes halves away from zero.
uint8_t expected_alpha(float logit) { return uint8_t(std::lround(std::min(1.f, 1.f / (1.f + std::exp(-logit))) * 255.f)); }

// Left half red, right half blue.
DecodedImage half_red(uint32_t w, uint32_t h) {
  // All bytes start at zero, so one write per pixel is enough: channel 0 for red on the left,
  // channel 2 for blue on the right. With an odd width the extra column is blue, so width 5 gives
  // 2 red and 3 blue.
  Rgb8Image img{w, h, std::vector<uint8_t>(size_t(w) * h * 3, 0)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) img.data[(size_t(y) * w + x) * 3 + (x < w / 2 ? 0 : 2)] = 255;
  return DecodedImage::from_rgb8(std::move(img));
}

class MattingModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_registry();
    // Reports left by an earlier test would upset the tests that count them, so the queue is
    // emptied before each one.
    onnx_infer_telemetry::drain_reports();
  }
  void TearDown() override { inference_testing::reset_registry(); }
  // A load of a registered id is skipped: the one before goes first.
  static void load(const char* file) {
    api::release_portrait_matting();
    // A fatal assertion in a helper leaves the helper, not the calling test, so a failed load is
    // recorded here and the test goes on to its own checks.
    ASSERT_TRUE(api::load_model(kModelId, model_path(file), "").ok());
  }
};

// Mask and photo have the same size, so no interpolation takes part and each alpha depends on one
// mask value. Logits of 40 and -40 reach 255 and 0 after rounding.
TEST(MattingMaskComposition, IdentityPathTakesTheLogisticOfEachLogit) {
  const float logits[] = {0.f, 40.f, -40.f, 1.f};
  MattingMask mask{2, 2, {}};
  for (float v : logits) mask.values.push_back(std::min(1.f, 1.f / (1.f + std::exp(-v))));
  const Rgb8Image rgb{2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
  const RgbaImage out = compose_rgba(rgb, mask);
  ASSERT_EQ(out.data.size(), 16u);
  const uint8_t alphas[] = {128, 255, 0, expected_alpha(1.f)};  // 127.5 rounds up
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out.data[size_t(i) * 4 + 3], alphas[i]);
    EXPECT_EQ(out.data[size_t(i) * 4], rgb.data[size_t(i) * 3]);
  }
}

// The mask's corners fall on the photo's corners, so a photo 5 wide steps through a mask 3 wide by
// (3 - 1) / (5 - 1) = 0.5. A side of 1 would make that divisor zero, which is why the one-pixel
// photos have cases of their own.
TEST(MattingMaskComposition, BilinearWithCornersAlignedAndThinPhotosSampleTheFirstRowOrColumn) {
  // Mask 3 x 2: row 0 = 0, 0.5, 1; row 1 = 1, 1, 1.
  const MattingMask mask{3, 2, {0.f, 0.5f, 1.f, 1.f, 1.f, 1.f}};
  struct Case {
    uint32_t w, h;
    std::vector<uint8_t> alpha;
  } cases[] = {
      // 5 x 2: sx = 0, 0.5, 1, 1.5, 2 over row 0, row 1 all ones.
      {5, 2, {0, 64, 128, 191, 255, 255, 255, 255, 255, 255}},
      // 1 x 2: column 0 only.
      {1, 2, {0, 255}},
      // 3 x 1: row 0 only.
      {3, 1, {0, 128, 255}},
      // 3 x 3: the middle row is half-way between the rows.
      {3, 3, {0, 128, 255, 128, 191, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const RgbaImage out = compose_rgba(Rgb8Image{c.w, c.h, std::vector<uint8_t>(size_t(c.w) * c.h * 3, 9)}, mask);
    std::vector<uint8_t> alpha;
    for (size_t i = 0; i < out.pixels(); ++i) alpha.push_back(out.data[i * 4 + 3]);
    EXPECT_EQ(alpha, c.alpha);
  }
  // A mask without values must give alpha 0 and still keep the photo's colours.
  const RgbaImage empty_mask = compose_rgba(Rgb8Image{2, 1, {1, 2, 3, 4, 5, 6}}, MattingMask{});
  EXPECT_EQ(empty_mask.data, (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0}));
}

// Checks each pixel against a direct form of the bilinear formula on sizes that do not divide
// evenly: one photo column moves 36 / 300 = 0.12 mask columns. Alphas must match exactly, with no
// tolerance.
TEST(MattingMaskComposition, EveryPixelIsTheCornerAlignedSampleRoundedHalfAwayWithItsOwnColour) {
  MattingMask mask{37, 23, std::vector<float>(37 * 23)};
  uint32_t seed = 3;
  // The unsigned seed wraps by definition, so the mask is the same on every run. The shift leaves
  // 24 bits, which a float holds exactly, and the division puts the values in 0 up to but not
  // including 1.
  for (float& v : mask.values) v = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1u << 24);
  mask.values[5] = 0.5f / 255.f;  // exactly half a step
  const uint32_t w = 301, h = 211;
  Rgb8Image rgb{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (size_t i = 0; i < rgb.data.size(); ++i) rgb.data[i] = uint8_t(i * 7 + i / 3);
  const RgbaImage out = compose_rgba(rgb, mask);
  // Mismatches are counted and asserted once, so a broken formula gives one failure and not tens
  // of thousands.
  size_t wrong = 0, wrong_colour = 0;
  for (size_t i = 0; i < out.pixels(); ++i)
    for (size_t c = 0; c < 3; ++c) wrong_colour += out.data[i * 4 + c] != rgb.data[i * 3 + c];
  EXPECT_EQ(wrong_colour, 0u);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float sx = float(x) * 36.f / float(w - 1), sy = float(y) * 22.f / float(h - 1);
      const uint32_t x0 = std::min(uint32_t(std::floor(sx)), 36u), y0 = std::min(uint32_t(std::floor(sy)), 22u);
      // At the last column x0 is already 36, so the right neighbour is held there; without the
      // limit the lookup would run into the next mask row or past the end.
      const uint32_t x1 = std::min(x0 + 1, 36u), y1 = std::min(y0 + 1, 22u);
      const float fx = sx - float(x0), fy = sy - float(y0);
      const auto m = [&](uint32_t mx, uint32_t my) { return mask.values[my * 37 + mx]; };
      const float a = m(x0, y0) * (1 - fy) * (1 - fx) + m(x1, y0) * (1 - fy) * fx + m(x0, y1) * fy * (1 - fx) +
                      m(x1, y1) * fy * fx;
      const uint8_t expected = uint8_t(std::clamp(std::round(a * 255.f), 0.f, 255.f));
      wrong += out.data[(size_t(y) * w + x) * 4 + 3] != expected;
    }
  EXPECT_EQ(wrong, 0u);
}

TEST(MattingMaskOutput, ThreeAndFourDimensionsInF32AndF16ReadAlikeOtherRanksAreRefused) {
  auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  // Six values fill every shape used below, so a refusal can only come from the rank or the
  // element type and never from a short buffer. All of them are exact in half precision, so both
  // types can share the expected results.
  std::vector<float> f32{0.f, 2.f, -2.f, 40.f, 1.f, 1.f};
  std::vector<Ort::Float16_t> f16;
  for (float v : f32) f16.emplace_back(v);
  const auto make = [&](std::vector<int64_t> shape, bool half) {
    return half ? Ort::Value::CreateTensor<Ort::Float16_t>(memory, f16.data(), f16.size(), shape.data(), shape.size())
                : Ort::Value::CreateTensor<float>(memory, f32.data(), f32.size(), shape.data(), shape.size());
  };
  for (bool half : {false, true}) {
    for (std::vector<int64_t> shape : {std::vector<int64_t>{1, 2, 3}, std::vector<int64_t>{1, 1, 2, 3}}) {
      SCOPED_TRACE(std::to_string(shape.size()) + (half ? " f16" : " f32"));
      auto mask = read_mask_output(make(shape, half));
      ASSERT_TRUE(mask.ok()) << mask.message();
      EXPECT_EQ(mask->width, 3u);
      EXPECT_EQ(mask->height, 2u);
      EXPECT_FLOAT_EQ(mask->values[0], 0.5f);
      EXPECT_NEAR(mask->values[1], 1.f / (1.f + std::exp(-2.f)), 1e-6);
      // Compared exactly because a logit of 40 saturates: exp(-40) is too small to change 1 in
      // float.
      EXPECT_EQ(mask->values[3], 1.f);
    }
  }
  auto two = read_mask_output(make({2, 3}, false));
  ASSERT_FALSE(two.ok());
  EXPECT_EQ(two.message(), "不支持的 mask 输出形状: [2, 3]");
  auto five = read_mask_output(make({1, 1, 1, 2, 3}, true));
  ASSERT_FALSE(five.ok());
  EXPECT_EQ(five.message(), "不支持的 mask 输出形状: [1, 1, 1, 2, 3]");
  // The shape is a supported one here, which leaves the integer element type as the sole reason
  // for the refusal.
  std::vector<int32_t> ints(6, 0);
  std::vector<int64_t> shape{1, 1, 2, 3};
  auto other = read_mask_output(Ort::Value::CreateTensor<int32_t>(memory, ints.data(), ints.size(), shape.data(), 4));
  ASSERT_FALSE(other.ok());
  EXPECT_NE(other.message().find("模型输出格式错误"), std::string::npos) << other.message();
}

// Covers the states before a load, after it and after the release, so the last check shows that
// releasing really removes the registered handle.
TEST_F(MattingModelTest, WithoutTheModelEveryEntryAnswersNotLoaded) {
  EXPECT_EQ(portrait_matting_handle().message(), "人像抠图模型未加载");
  EXPECT_EQ(warmup_portrait_matting().message(), "人像抠图模型未加载");
  load("birefnet_portrait_fp16.onnx");
  EXPECT_TRUE(portrait_matting_handle().ok());
  EXPECT_EQ(api::release_portrait_matting(), "已释放人像抠图模型");
  EXPECT_EQ(portrait_matting_handle().message(), "人像抠图模型未加载");
}

TEST_F(MattingModelTest, HalfAndSinglePrecisionGraphsCutTheRedSubjectAlike) {
  std::vector<std::vector<uint8_t>> alphas;
  for (const char* file : {"birefnet_portrait_fp16.onnx", "birefnet_portrait_fp32.onnx"}) {
    SCOPED_TRACE(file);
    load(file);
    auto handle = portrait_matting_handle();
    ASSERT_TRUE(handle.ok());
    EXPECT_EQ(handle->input_width, 1024u);
    auto cut = infer_matting_mask(*handle, half_red(200, 120));
    ASSERT_TRUE(cut.ok()) << cut.message();
    ASSERT_EQ(cut->width, 200u);
    ASSERT_EQ(cut->height, 120u);
    std::vector<uint8_t> a;
    for (size_t i = 0; i < cut->pixels(); ++i) a.push_back(cut->data[i * 4 + 3]);
    // Start of the middle row. Columns 10 and 190 lie far from the colour edge at 100, so the blur
    // that the resizing leaves there cannot reach them.
    const size_t row = 60 * 200;
    EXPECT_EQ(a[row + 10], 255);   // red: logit about 9
    EXPECT_EQ(a[row + 190], 0);    // blue: about -8.5
    EXPECT_EQ(cut->data[(row + 10) * 4], 255);  // the photo's own colour
    EXPECT_EQ(cut->data[(row + 190) * 4 + 2], 255);
    alphas.push_back(std::move(a));
  }
  // The whole alpha planes are compared, so the soft edge between the colours has to agree too,
  // not just the two sampled pixels.
  EXPECT_EQ(alphas[0], alphas[1]);
}

// The shape error is raised while the mask is read, inside the recovery's callback. It therefore
// arrives with the inference error code, and the original text is found within the message.
TEST_F(MattingModelTest, AnUnsupportedOutputRankEndsThroughTheRecoveryWithTheShapeText) {
  load("birefnet_portrait_rank2.onnx");
  auto cut = infer_matting_mask(*portrait_matting_handle(), half_red(16, 16));
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().code, "AI_ENGINE_INFERENCE_FAILED");
  EXPECT_NE(cut.message().find("不支持的 mask 输出形状: [1024, 1024]"), std::string::npos) << cut.message();
  EXPECT_TRUE(portrait_matting_handle().ok());  // the model stays registered
}

TEST_F(MattingModelTest, AProviderFailurePinsTheModelToTheCpuAfterOneRetry) {
  inference_testing::ScopedFailingGpu gpu;
  system::set_onnx_gpu_enabled(true);
  load("birefnet_portrait_fp16.onnx");
  auto handle = portrait_matting_handle();
  ASSERT_EQ(handle->slot->lock()->ep(), EpKind::DirectMl);
  // The first GPU run fails and uses this up, which forces one switch to the CPU within a single
  // call.
  gpu.backend->runs_to_fail = 1;
  log::testing::ScopedCapture logs;
  auto cut = infer_matting_mask(*handle, half_red(32, 32));
  ASSERT_TRUE(cut.ok()) << cut.message();
  EXPECT_TRUE(onnx_ep_policy::is_sticky_cpu(kModelId));
  // The handle was taken before the failure and still shows the CPU provider, so the session was
  // replaced inside the shared slot and older handles follow the change.
  EXPECT_EQ(handle->slot->lock()->ep(), EpKind::Cpu);
  EXPECT_EQ(logs.count(log::Level::Warn, "[onnx] portrait_matting DirectML 推理失败，改用 CPU 重载会话: "), 1u);
  auto reports = onnx_infer_telemetry::drain_reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].phase, "fail");
  EXPECT_EQ(reports[1].phase, "cpu_recovered");

  // The next photo runs on the CPU from its first attempt: a provider that
  // would fail again is never asked.
  gpu.backend->runs_to_fail = 5;
  logs.clear();
  ASSERT_TRUE(infer_matting_mask(*handle, half_red(32, 32)).ok());
  // A GPU attempt would have lowered this count, so an unchanged 5 shows that none was made.
  EXPECT_EQ(gpu.backend->runs_to_fail.load(), 5);
  EXPECT_EQ(logs.count("推理失败"), 0u);
  EXPECT_TRUE(onnx_infer_telemetry::drain_reports().empty());
}

TEST_F(MattingModelTest, WarmupRunsTheNetworkEachTimeAndRefusesOtherOutputTypes) {
  load("birefnet_portrait_fp16.onnx");
  log::testing::ScopedCapture logs;
  ASSERT_TRUE(warmup_portrait_matting().ok());
  ASSERT_TRUE(warmup_portrait_matting().ok());
  EXPECT_EQ(logs.count(log::Level::Info, "[PortraitMatting] warmup ONNX: "), 2u);
  // The trim follows each successful warm-up, so its log line appears once per run; the refused
  // warm-up below returns before the trim and must leave none.
  EXPECT_EQ(logs.count(log::Level::Info, "已释放工作集内存"), 2u);
  load("birefnet_portrait_i64.onnx");
  logs.clear();
  const Status refused = warmup_portrait_matting();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, "AI_ENGINE_INFERENCE_FAILED");
  EXPECT_NE(refused.message().find("warmup 输出类型不支持"), std::string::npos) << refused.message();
  EXPECT_EQ(logs.count("已释放工作集内存"), 0u);
}

}  // namespace
}  // namespace zv::portrait_matting

// The fused body-flow chain on the machine's Vulkan device against the CPU
// body flow, and its refusals.

#include "portrait_retouching/body/body_flow_pipeline.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/log/log_capture.hpp"
#include "portrait_retouching/body/testing/body_fixtures.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::fbbr {
namespace {

using testing::model_result;
using testing::standing_person;

constexpr uint32_t kW = testing::kPersonW, kH = testing::kPersonH;

// Two levels side by side, 1 in columns 40 to 59 and 0.25 in columns 60 to 79, so partial
// protection is compared as well as full.
FloatMask face_mask() {
  FloatMask m(kH, kW);
  for (std::size_t y = 5; y < 45; ++y)
    for (std::size_t x = 40; x < 80; ++x) m.at(y, x) = x < 60 ? 1.0f : 0.25f;
  return m;
}

// The tolerance grows with the value: 0.001 plus a ten-thousandth of it, so 0.002 at 10 pixels. A
// failed ASSERT leaves this helper but not the test that called it.
void expect_flow_near(const std::vector<float>& gpu, const std::vector<float>& cpu) {
  ASSERT_EQ(gpu.size(), cpu.size());
  std::size_t moved = 0;
  for (std::size_t k = 0; k < cpu.size(); ++k) {
    ASSERT_NEAR(gpu[k], cpu[k], 1e-3f + 1e-4f * std::fabs(cpu[k])) << "pixel " << k / 2 << " channel " << k % 2;
    moved += std::fabs(cpu[k]) > 0.5f;
  }
  // Two flows of zeros would match as well. For 120 × 160 pixels there are 38400 values, and more
  // than 1920 must exceed half a pixel.
  EXPECT_GT(moved, cpu.size() / 20) << "the fixture must move a fair part of the image";
}

class BodyFlowPipeline : public gpu::testing::InstalledLiveContextTest {};

TEST_F(BodyFlowPipeline, MatchesTheCpuBodyFlowWithAndWithoutSlimming) {
  const FbbrFlowResult model = model_result();
  const BodyPose pose = standing_person();
  const FloatMask mask = face_mask();
  struct Case {
    float strength;
    SlimmingStrengths slimming;
    const FloatMask* mask;
    bool extra;
    const char* completion;
  };
  const Case cases[] = {
      {1.0f, {0, 0, 0, 0}, nullptr, false, "extra=false"},
      {0.7f, {0.5f, 0.8f, 0.6f, 1.0f}, &mask, true, "extra=true"},
      {1.0f, {0, 0.9f, 0, 0}, nullptr, true, "extra=true"},
      // Asked for, but nothing to push: only the fused pass runs.
      {1.0f, {0, 0, 0, 0}, &mask, true, "extra=false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength);
    log::testing::ScopedCapture capture;
    auto gpu = body_flow_pipeline(model, pose, c.strength, c.slimming, c.mask, c.extra);
    ASSERT_TRUE(gpu.has_value());
    EXPECT_EQ(capture.count(log::Level::Info, std::string("[fbbr] GPU 链式管线完成: 120×160, ") + c.completion), 1u);
    // The chain's own log line is expected once per run, whether or not slimming took part.
    EXPECT_EQ(capture.count(log::Level::Info, "[body_flow_pipeline] alloc="), 1u);
    expect_flow_near(*gpu, ai_body_flow_cpu(model, c.strength, pose, c.slimming, c.mask, c.extra));
  }
}

TEST_F(BodyFlowPipeline, WithoutCentresTheExtraPipelinesAreNotNeeded) {
  // This copy keeps the pipeline so that it can be put back after the two runs.
  const auto smooth = context_->flow_smooth;
  context_->flow_smooth.reset();
  const FbbrFlowResult model = model_result();
  // `extra` is set in both calls. Zero strengths yield no centres and the missing pipeline goes
  // unnoticed; 0.5 in the second call yields some and needs it.
  auto plain = body_flow_chain(model, standing_person(), 1.0f, {0, 0, 0, 0}, nullptr, true);
  auto slimming = body_flow_chain(model, standing_person(), 1.0f, {0, 0.5f, 0, 0}, nullptr, true);
  // Restored before the first check, because a failed ASSERT returns at once and would leave the
  // context without it.
  context_->flow_smooth = smooth;
  EXPECT_TRUE(plain.ok()) << plain.message();
  ASSERT_FALSE(slimming.ok());
  EXPECT_EQ(slimming.message(), "flow_smooth 不可用");
}

TEST_F(BodyFlowPipeline, AFlowAboveTheStorageLimitNamesBothSizes) {
  const uint32_t limit = context_->max_storage_buffer_binding_size;
  context_->max_storage_buffer_binding_size = 64u << 20;
  // 4000 × 3000 pixels × 2 values × 4 bytes are 96,000,000 bytes, 91 MB in whole units of 2^20,
  // against a limit lowered to 64.
  auto big = body_flow_chain(model_result(4000, 3000), standing_person(), 1.0f, {0, 0, 0, 0}, nullptr, false);
  context_->max_storage_buffer_binding_size = limit;
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.message(), "body_flow_pipeline: flow buffer 91MB > limit 64MB");
}

TEST_F(BodyFlowPipeline, AMaskWithGapsInItsStorageIsIgnored) {
  FloatMask gappy = face_mask();
  // One value fewer than rows × columns, which is enough for run_chain to treat the mask as
  // absent.
  gappy.values.resize(gappy.values.size() - 1);
  const FbbrFlowResult model = model_result();
  const SlimmingStrengths slimming{0.6f, 0.6f, 0.6f, 0.6f};
  auto with_gaps = body_flow_chain(model, standing_person(), 1.0f, slimming, &gappy, true);
  auto without = body_flow_chain(model, standing_person(), 1.0f, slimming, nullptr, true);
  ASSERT_TRUE(with_gaps.ok() && without.ok());
  // Exact equality, since both runs hand the chain the same inputs.
  EXPECT_EQ(*with_gaps, *without);
  // The counterpart: a complete mask does change the flow at these strengths, so the equality
  // above is not just a mask without effect.
  const FloatMask full = face_mask();
  auto masked = body_flow_chain(model, standing_person(), 1.0f, slimming, &full, true);
  ASSERT_TRUE(masked.ok());
  EXPECT_NE(*masked, *without);
}

TEST(BodyFlowPipelineRefusals, BadInputIsRefusedBeforeAnyGpuWork) {
  // No context installed: a refusal here comes before the lock is asked for.
  gpu::testing::reset_gpu_context_slot();
  const BodyPose pose = standing_person();
  // Its storage fits its own rows and columns, so it counts as a mask and is refused for its size,
  // one row short of the image.
  const FloatMask wrong_size(kH - 1, kW);
  FbbrFlowResult short_flow = model_result();
  short_flow.flow.resize(100);
  FbbrFlowResult empty_box = model_result();
  empty_box.crop.width = 0;
  struct Case {
    FbbrFlowResult model;
    const FloatMask* mask;
    const char* error;
  };
  // Each of the first four cases has one thing wrong. The last has nothing wrong and gets as far
  // as asking for the context, which shows that the others stopped earlier. 131072 is 256 × 256 ×
  // 2.
  const Case cases[] = {
      {model_result(), &wrong_size, "body_flow_pipeline: 保护 mask 尺寸与图像不一致"},
      {short_flow, nullptr, "body_flow_pipeline: 模型 flow 长度 100 不等于 131072"},
      {empty_box, nullptr, "body_flow_pipeline: 人体框为空"},
      {model_result(0, kH), nullptr, "body_flow_pipeline: 图像尺寸为 0"},
      {model_result(), nullptr, "GPU 未初始化"},
  };
  for (const Case& c : cases) {
    log::testing::ScopedCapture capture;
    // Slimming is on with strengths above 0, because run_chain compares the mask's size only when
    // there are centres.
    EXPECT_FALSE(body_flow_pipeline(c.model, pose, 1.0f, {0.5f, 0.5f, 0.5f, 0.5f}, c.mask, true));
    EXPECT_EQ(capture.count(log::Level::Warn, std::string("[fbbr] GPU 链式管线失败: ") + c.error), 1u) << c.error;
  }
}

TEST(BodyFlowPipelineParams, BlockFollowsTheModelResult) {
  FbbrFlowResult m = model_result();
  // Top comes before left here, then the box size, the padded size and the padding. The two axes
  // differ in each pair, so a swapped field would show in the checks below.
  m.crop = {7, 3, 2, 600, 600, 900, 40, 60};
  const auto p = fused_body_flow_params(m, 0.5f);
  EXPECT_EQ(p.diffuse_w, 1u);  // a box narrower than 3 pixels
  EXPECT_EQ(p.diffuse_h, 200u);
  EXPECT_FLOAT_EQ(p.scale_x, 60.0f);
  EXPECT_FLOAT_EQ(p.scale_y, 90.0f);
  EXPECT_EQ(p.roi_left, 3u);
  EXPECT_EQ(p.roi_top, 7u);
  EXPECT_EQ(p.roi_width_pad, 40u);
  EXPECT_EQ(p.roi_height_pad, 60u);
  EXPECT_EQ(p.tile_rows, kH);
}

}  // namespace
}  // namespace zv::fbbr

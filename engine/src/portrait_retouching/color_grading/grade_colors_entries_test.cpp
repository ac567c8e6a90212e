#include "portrait_retouching/color_grading/grade_colors_entries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/log/log_capture.hpp"
#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault_injection.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_gpu.hpp"
#include "portrait_retouching/gpu/compute/testing/colour_frames.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::color_grading {
namespace {

using gpu::testing::vulkan_hidden;
using log::Level;

// A ramp over every channel with values below 0 and above 1, so clamping
// anywhere on the way shows.
WorkingRgb ramp(uint32_t w, uint32_t h) {
  WorkingRgb img{std::vector<float>(size_t(w) * h * 3), w, h};
  for (size_t i = 0; i < img.data.size(); ++i) img.data[i] = -0.1f + 1.7f * float(i) / float(img.data.size());
  return img;
}

bool same_bits(const WorkingRgb& a, const WorkingRgb& b) {
  return a.width == b.width && a.height == b.height && a.data.size() == b.data.size() &&
         std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(float)) == 0;
}

ColorGradeParams toned() {
  ColorGradeParams p;
  p.exposure = 0.5f;
  p.contrast = 0.3f;
  p.shadows = 0.2f;  // its luminance crosses to the CPU and back
  return p;
}

class ColorGradingEntries : public ::testing::Test {
 protected:
  void SetUp() override { gpu::testing::reset_gpu_context_slot(); }
  void TearDown() override {
    gpu::testing::clear_injected_faults();
    gpu::testing::reset_gpu_context_slot();
  }
  // A context of its own: a forced fault leaves the one it ran on off.
  void install_live_context() {
    auto ctx = gpu::testing::fresh_live_context();
    ASSERT_NE(ctx, nullptr) << "no Vulkan device; the set-up installs Mesa's software driver";
    gpu::testing::install_gpu_context(ctx);
  }
};

TEST_F(ColorGradingEntries, WithoutAContextBothEntriesGradeOnTheCpuAndLogOnlyTheTotal) {
  const WorkingRgb img = ramp(19, 7);
  const WorkingRgb want = *grade_colors_cpu(img, toned());
  // The export entry takes its frame over, so it gets a copy here.
  using Entry = Result<WorkingRgb> (*)(const WorkingRgb&, const ColorGradeParams&);
  const Entry for_export = [](const WorkingRgb& i, const ColorGradeParams& p) { return grade_colors_for_export(i, p); };
  for (Entry entry : {Entry(&grade_colors), for_export}) {
    log::testing::ScopedCapture capture;
    auto got = entry(img, toned());
    ASSERT_TRUE(got.ok()) << got.message();
    EXPECT_TRUE(same_bits(*got, want));
    EXPECT_EQ(capture.count("GPU"), 0u);
    EXPECT_EQ(capture.count(Level::Info, " ms (CPU)"), 1u);
    for (const auto& r : capture.records()) EXPECT_EQ(r.target, kColorGradingTarget);
  }
}

TEST_F(ColorGradingEntries, NeutralValuesRunOnTheGpuAndReturnTheFrameBitForBitHeadroomIncluded) {
  if (vulkan_hidden()) GTEST_SKIP() << "needs a device";
  install_live_context();
  std::vector<std::pair<std::string, WorkingRgb>> frames = {
      {"1x1", ramp(1, 1)}, {"37x23", ramp(37, 23)}, {"300x200", ramp(300, 200)}};
  // A real photo, and the same photo 1.6 times as bright, far above white.
  if (const std::optional<WorkingRgb> photo = gpu::testing::astronaut_photo()) {
    WorkingRgb bright = *photo;
    for (float& v : bright.data) v *= 1.6f;
    ASSERT_GT(*std::max_element(bright.data.begin(), bright.data.end()), 1.5f);
    frames.emplace_back("photo", *photo);
    frames.emplace_back("photo above white", std::move(bright));
  }
  for (const auto& [name, img] : frames) {
    for (int run = 0; run < 2; ++run) {  // the second run takes its buffers from the pool
      log::testing::ScopedCapture capture;
      auto got = grade_colors(img, ColorGradeParams{});
      ASSERT_TRUE(got.ok()) << got.message();
      EXPECT_TRUE(same_bits(*got, img)) << name;
      EXPECT_EQ(capture.count(Level::Info, "[调色] GPU 调色 [GPU] "), 1u);
      EXPECT_EQ(capture.count(Level::Info, " ms (GPU)"), 1u);
      EXPECT_TRUE(capture.contains("[GPU pipe] 调色前置(建参+上传"));
    }
  }
}

// A GPU error that is not a fault (here the shadows/highlights luminance
// fails to map): the entries return the CPU result and say why, and the
// GPU stays in use.
TEST_F(ColorGradingEntries, AGpuErrorGivesTheCpuResultWithTheEntrysOwnRecords) {
  if (vulkan_hidden()) GTEST_SKIP() << "needs a device";
  install_live_context();
  const WorkingRgb img = ramp(19, 7);
  const WorkingRgb want = *grade_colors_cpu(img, toned());
  {
    log::testing::ScopedCapture capture;
    gpu::testing::inject_fault(gpu::testing::FaultPoint::Map);
    auto got = grade_colors(img, toned());
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(same_bits(*got, want));
    EXPECT_EQ(capture.count(Level::Info, "[调色] GPU 调色 [GPU 失败: read_f32 映射失败: "), 1u);
    EXPECT_EQ(capture.count(Level::Info, " ms (CPU)"), 1u);
    EXPECT_EQ(capture.count(Level::Warn, "GPU"), 0u);
  }
  {
    log::testing::ScopedCapture capture;
    gpu::testing::inject_fault(gpu::testing::FaultPoint::Map);
    auto got = grade_colors_for_export(img, toned());
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(same_bits(*got, want));
    EXPECT_EQ(capture.count(Level::Warn, "[调色] GPU 失败回退 CPU: read_f32 映射失败: "), 1u);
    EXPECT_EQ(capture.count(Level::Info, " ms (CPU 回退)"), 1u);
  }
  EXPECT_TRUE(gpu::gpu_available());  // an error is not a fault
}

TEST_F(ColorGradingEntries, AFrameNeedingOnlyTheFirstColourKernelIsGradedOnTheGpu) {
  if (vulkan_hidden()) GTEST_SKIP() << "needs a device";
  install_live_context();
  const WorkingRgb img = ramp(37, 23);
  ColorGradeParams p;
  p.exposure = 0.3f, p.contrast = 0.4f, p.calibration[3] = 0.2f, p.global_tint = 0.2f;
  log::testing::ScopedCapture capture;
  auto got = grade_colors(img, p);
  ASSERT_TRUE(got.ok()) << got.message();
  EXPECT_EQ(capture.count(" ms (GPU)"), 1u);
  EXPECT_EQ(capture.count("回退"), 0u);
  EXPECT_LT(gpu::testing::worst_relative_difference(got->data, grade_colors_cpu(img, p)->data), 1e-5f);
}

TEST_F(ColorGradingEntries, ADeviceFailureDuringThePipeFallsBackToTheCpu) {
  if (vulkan_hidden()) GTEST_SKIP() << "needs a device";
  struct Case {
    gpu::testing::FaultPoint point;
    const char* error;
  } cases[] = {
      {gpu::testing::FaultPoint::Allocation, "GPU panic: 创建缓冲"},
      {gpu::testing::FaultPoint::Submit, "GPU panic: 提交 GPU 命令失败"},
      {gpu::testing::FaultPoint::Map, nullptr},  // the set's first read-back
  };
  const WorkingRgb img = ramp(37, 23);
  // Neutral, and the noise steps and defringe, whose pipe submits and
  // waits several times before its read-back.
  ColorGradeParams detailed;
  detailed.noise_reduction = 0.4f, detailed.color_noise_reduction = 0.4f, detailed.lens_defringe_green = 0.6f;
  // And the first colour kernel.
  ColorGradeParams toned_first_pass;
  toned_first_pass.exposure = 0.4f, toned_first_pass.global_temperature = 0.3f, toned_first_pass.dehaze = 0.3f;
  struct Set {
    const char* name;
    ColorGradeParams p;
    const char* map_error;
  } sets[] = {{"neutral", {}, "GPU readback 映射失败"},
              {"detailed", detailed, "GPU readback 映射失败"},
              {"first pass", toned_first_pass, "GPU readback 映射失败"},
              // The luminance read-back inside the pipe comes first.
              {"shadows/highlights", toned(), "read_f32 映射失败"}};
  // The preview entry logs the failure and a "(CPU)" total; the export
  // entry adds the Warn record and ends its total with "(CPU 回退)".
  struct Entry {
    const char* name;
    Result<WorkingRgb> (*grade)(const WorkingRgb&, const ColorGradeParams&);
    bool is_export;
  } entries[] = {{"preview", &grade_colors, false},
                 {"export",
                  [](const WorkingRgb& i, const ColorGradeParams& p) { return grade_colors_for_export(i, p); }, true}};
  for (const auto& [name, p, map_error] : sets) {
    const WorkingRgb want = *grade_colors_cpu(img, p);
    for (Case c : cases) {
      if (!c.error) c.error = map_error;
      for (const Entry& entry : entries) {
        SCOPED_TRACE(::testing::Message() << c.error << " " << name << " " << entry.name);
        gpu::testing::reset_gpu_context_slot();
        install_live_context();
        log::testing::ScopedCapture capture;
        gpu::testing::inject_fault(c.point);
        auto got = entry.grade(img, p);
        gpu::testing::clear_injected_faults();
        ASSERT_TRUE(got.ok()) << got.message();
        EXPECT_TRUE(same_bits(*got, want));
        EXPECT_EQ(capture.count(Level::Info, std::string("[调色] GPU 调色 [GPU 失败: ") + c.error), 1u);
        EXPECT_EQ(capture.count(Level::Info, "，回退 CPU]"), 1u);
        EXPECT_EQ(capture.count(Level::Warn, std::string("[调色] GPU 失败回退 CPU: ") + c.error),
                  entry.is_export ? 1u : 0u);
        EXPECT_EQ(capture.count(Level::Warn, "[调色]"), entry.is_export ? 1u : 0u);
        EXPECT_EQ(capture.count(Level::Info, entry.is_export ? " ms (CPU 回退)" : " ms (CPU)"), 1u);
        EXPECT_EQ(capture.count(" ms (GPU)"), 0u);
      }
    }
  }
}

TEST_F(ColorGradingEntries, AFrameOfExactlyTheStorageLimitRunsOnTheGpuOneByteLessFallsBack) {
  if (vulkan_hidden()) GTEST_SKIP() << "needs a device";
  auto ctx = gpu::testing::fresh_live_context();
  ASSERT_NE(ctx, nullptr);
  gpu::testing::install_gpu_context(ctx);
  const WorkingRgb img = ramp(64, 16);  // larger than the curve tables
  ctx->max_storage_buffer_binding_size = 64 * 16 * 12;
  {
    log::testing::ScopedCapture capture;
    ASSERT_TRUE(grade_colors(img, ColorGradeParams{}).ok());
    EXPECT_EQ(capture.count(" ms (GPU)"), 1u);
  }
  ctx->max_storage_buffer_binding_size = 64 * 16 * 12 - 1;
  log::testing::ScopedCapture capture;
  auto got = grade_colors(img, ColorGradeParams{});
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(same_bits(*got, img));
  EXPECT_EQ(capture.count("[GPU 失败: 像素缓冲超过 GPU 存储限制，回退 CPU]"), 1u);
  EXPECT_TRUE(gpu::gpu_available());

  // The curve tables are checked against the same limit.
  ctx->max_storage_buffer_binding_size = 6 * 256 * 4 - 1;
  EXPECT_EQ(gpu::ops::grade_colors_gpu(ramp(2, 2), ColorGradeParams{}).message(), "LUT 超过 GPU 存储限制");
}

TEST_F(ColorGradingEntries, EmptyOrMisshapenFramesNeverReachTheGpu) {
  if (!vulkan_hidden()) install_live_context();
  {
    log::testing::ScopedCapture capture;
    auto empty = grade_colors(WorkingRgb{{}, 0, 5}, ColorGradeParams{});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->width, 0u);
    EXPECT_EQ(empty->height, 5u);
    EXPECT_TRUE(empty->data.empty());
    EXPECT_EQ(capture.count("GPU"), 0u);
    EXPECT_EQ(capture.count(" ms (CPU)"), 1u);
  }
  log::testing::ScopedCapture capture;
  auto bad = grade_colors_for_export(WorkingRgb{std::vector<float>(10, 0.5f), 2, 2}, ColorGradeParams{});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.message(), "color_grading: data holds 10 values, width × height × 3 needs 12");
  EXPECT_TRUE(capture.records().empty());

  struct Case {
    uint32_t w, h;
    size_t len;
    const char* says;
  } cases[] = {{0, 3, 0, "图像尺寸为 0"}, {3, 0, 0, "图像尺寸为 0"}, {2, 2, 11, "数据长度 11 不等于 12"}};
  for (const Case& c : cases) {
    auto r = gpu::ops::grade_colors_gpu(WorkingRgb{std::vector<float>(c.len, 0.5f), c.w, c.h}, ColorGradeParams{});
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.message().find(c.says), std::string::npos) << r.message();
  }
}

// With every Vulkan driver hidden (this test re-runs the binary) no context
// starts and the entries grade on the CPU. Only the entries' tests that need
// no device run again: a skipped one in the child's output would make ctest
// report this test as skipped.
TEST(ColorGradingWithoutVulkan, EntriesRunOnTheCpu) {
  if (!vulkan_hidden()) {
    EXPECT_EQ(gpu::testing::run_with_vulkan_hidden("ColorGradingWithoutVulkan.*:"
                                                   "ColorGradingEntries.WithoutAContextBothEntriesGradeOnTheCpu*:"
                                                   "ColorGradingEntries.EmptyOrMisshapenFramesNeverReachTheGpu"),
              0);
    return;
  }
  gpu::testing::reset_gpu_context_slot();
  EXPECT_FALSE(gpu::init_gpu_context());
  EXPECT_FALSE(gpu::gpu_available());
  log::testing::ScopedCapture capture;
  const WorkingRgb img = ramp(5, 3);
  auto got = grade_colors_for_export(img, toned());
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(same_bits(*got, *grade_colors_cpu(img, toned())));
  EXPECT_EQ(capture.count(Level::Info, "[调色] 管线总耗时 "), 1u);
  EXPECT_EQ(capture.count(" ms (CPU)"), 1u);
  EXPECT_EQ(capture.count("[调色] GPU"), 0u);
  gpu::testing::reset_gpu_context_slot();
}

}  // namespace
}  // namespace zv::color_grading

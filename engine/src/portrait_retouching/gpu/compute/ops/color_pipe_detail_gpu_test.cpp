// The colour pipe's detail and defringe steps against the CPU pipeline.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "portrait_retouching/color_grading/detail.hpp"
#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/gpu/compute/buffer_pool.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_gpu.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_steps.hpp"
#include "portrait_retouching/gpu/compute/testing/colour_frames.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu::ops {
namespace {

using color_grading::ColorGradeParams;

using gpu::testing::noisy_frame;
using gpu::testing::worst_difference;

// A grey field with three-pixel purple and green bars across a dark band:
// the bars' sides are edges with fringe hues, their middles are flat.
WorkingRgb fringes(uint32_t w, uint32_t h) {
  WorkingRgb img{std::vector<float>(size_t(w) * h * 3), w, h};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      float* px = &img.data[3 * (size_t(y) * w + x)];
      float rgb[3] = {0.45f, 0.45f, 0.45f};
      if (y > h / 3 && y < 2 * h / 3) rgb[0] = rgb[1] = rgb[2] = 0.02f;
      if (x % 16 >= 5 && x % 16 <= 7) rgb[0] = 0.55f, rgb[1] = 0.12f, rgb[2] = 0.7f;   // purple, hue about 290
      if (x % 16 >= 11 && x % 16 <= 13) rgb[0] = 0.15f, rgb[1] = 0.6f, rgb[2] = 0.3f;   // green, hue about 130
      std::copy(rgb, rgb + 3, px);
    }
  return img;
}

class ColorPipeDetailGpu : public gpu::testing::InstalledLiveContextTest {
 protected:
  void SetUp() override {
    InstalledLiveContextTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(context_->clarity && context_->detail && context_->defringe);
  }
};

// Tolerances, absolute on values up to 1.6: the noise filter takes its box
// means as direct window sums on the GPU and as running sums on the CPU,
// and its variance is a difference of two means of squares in 8-bit units,
// so the twins part by rounding (seen: 2e-6; allowed 2e-5); chroma noise and
// defringe compute as the CPU does (1e-5); a vignette before the defringe
// brings its documented √2 difference (seen: 5e-5; allowed 1e-3).
TEST_F(ColorPipeDetailGpu, DetailAndDefringeMatchTheCpuPipeline) {
  struct Case {
    const char* name;
    void (*set)(ColorGradeParams&);
    bool fringe_image;
    float tolerance;
  } cases[] = {
      {"noise, full strength, no detail", [](ColorGradeParams& p) { p.noise_reduction = 1.0f, p.nr_detail = 0.0f; },
       false, 2e-5f},
      {"noise with contrast mix",
       [](ColorGradeParams& p) { p.noise_reduction = 0.4f, p.nr_detail = 0.7f, p.nr_contrast = -0.5f; }, false, 2e-5f},
      {"chroma noise, one pass", [](ColorGradeParams& p) { p.color_noise_reduction = 0.6f, p.cnr_smoothness = 0.0f; },
       false, 1e-5f},
      {"chroma noise, three passes, detail kept",
       [](ColorGradeParams& p) { p.color_noise_reduction = 1.0f, p.cnr_smoothness = 1.0f, p.cnr_detail = 0.3f; },
       false, 1e-5f},
      {"both noise steps",
       [](ColorGradeParams& p) { p.noise_reduction = 0.5f, p.color_noise_reduction = 0.5f; }, false, 2e-5f},
      {"purple fringe", [](ColorGradeParams& p) { p.lens_defringe_purple = 1.0f; }, true, 1e-5f},
      {"green fringe, half", [](ColorGradeParams& p) { p.lens_defringe_green = 0.5f; }, true, 1e-5f},
      {"both fringes after a vignette",
       [](ColorGradeParams& p) { p.lens_defringe_purple = 0.8f, p.lens_defringe_green = 0.8f, p.lens_vignette = 0.3f; },
       true, 1e-3f},
  };
  for (auto [w, h] : {std::pair{96u, 64u}, std::pair{301u, 9u}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " " << w << "x" << h);
      const WorkingRgb img = c.fringe_image ? fringes(w, h) : noisy_frame(w, h);
      ColorGradeParams p;
      c.set(p);
      auto gpu = grade_colors_gpu(img, p);
      ASSERT_TRUE(gpu.ok()) << gpu.message();
      const WorkingRgb cpu = *color_grading::grade_colors_cpu(img, p);
      EXPECT_LT(worst_difference(gpu->data, cpu.data), c.tolerance);
      EXPECT_GT(worst_difference(gpu->data, img.data), 1e-3f) << "the step changed nothing";
    }
  }
}

// Values above white keep their headroom through the luminance noise step,
// as on the CPU (the kernels no longer stop at 1).
TEST_F(ColorPipeDetailGpu, NoiseReductionKeepsValuesAboveOne) {
  const WorkingRgb img = noisy_frame(64, 32);
  ColorGradeParams p;
  p.noise_reduction = 0.3f;
  auto gpu = grade_colors_gpu(img, p);
  ASSERT_TRUE(gpu.ok()) << gpu.message();
  EXPECT_GT(*std::max_element(gpu->data.begin(), gpu->data.end()), 1.2f);
  EXPECT_GE(*std::min_element(gpu->data.begin(), gpu->data.end()), 0.0f);
}

// The one documented difference kept: the GPU blurs the luminance once
// where the CPU blurs it twice. It matches the CPU step with one pass.
TEST_F(ColorPipeDetailGpu, SharpeningMatchesTheCpuStepWithOneBlurPass) {
  const WorkingRgb img = noisy_frame(80, 40);
  for (auto [amount, radius, detail] : {std::tuple{1.0f, 0.5f, 1.0f}, std::tuple{0.6f, 3.0f, 0.2f},
                                       std::tuple{0.3f, 1.7f, 0.0f}}) {
    SCOPED_TRACE(::testing::Message() << amount << " " << radius << " " << detail);
    ColorGradeParams p;
    p.sharpen_amount = amount, p.sharpen_radius = radius, p.sharpen_detail = detail;
    auto gpu = grade_colors_gpu(img, p);
    ASSERT_TRUE(gpu.ok()) << gpu.message();
    EXPECT_LT(worst_difference(gpu->data, gpu::testing::sharpen_one_pass(img, p)), 2e-5f);
    EXPECT_GT(worst_difference(gpu->data, color_grading::grade_colors_cpu(img, p)->data), 1e-4f)
        << "the CPU's second pass should show";
  }
}

// The fixed edge scale made the defringe sliders do nothing on ordinary
// images; measured against the frame's own largest edge they work.
TEST_F(ColorPipeDetailGpu, DefringeActsOnEdgesWithinTheUsualRange) {
  const WorkingRgb img = fringes(64, 48);
  ColorGradeParams p;
  p.lens_defringe_purple = 1.0f;
  auto gpu = grade_colors_gpu(img, p);
  ASSERT_TRUE(gpu.ok()) << gpu.message();
  const size_t side = 3 * (size_t(8) * 64 + 5);  // purple beside grey
  EXPECT_LT(gpu->data[side + 2] - gpu->data[side + 1], 0.8f * (img.data[side + 2] - img.data[side + 1]));
  const size_t middle = 3 * (size_t(8) * 64 + 6);  // purple between purple: no edge
  for (int c = 0; c < 3; ++c) EXPECT_EQ(gpu->data[middle + c], img.data[middle + c]);
}

// The device's memory count sees the noise step's working set: the two
// frames and eighteen planes at once, all but the pooled buffers released.
TEST_F(ColorPipeDetailGpu, NoiseReductionPeakMemoryHoldsFramesAndEighteenPlanes) {
  const uint32_t w = 128, h = 96;
  const uint64_t n = uint64_t(w) * h;
  clear_buffer_pool();
  GpuDevice& device = context_->device;
  const uint64_t live_before = device.live_memory_bytes();
  device.take_peak_memory_bytes();
  ColorGradeParams p;
  p.noise_reduction = 0.5f;
  ASSERT_TRUE(grade_colors_gpu(noisy_frame(w, h), p).ok());
  const uint64_t peak = device.take_peak_memory_bytes();
  EXPECT_GE(peak - live_before, 2 * 12 * n + 18 * 4 * n);
  EXPECT_LT(peak - live_before, 4 * 12 * n + 19 * 4 * n + 64 * 1024);  // plus input, staging, blocks
  clear_buffer_pool();
}

TEST(ColorPipeSteps, GpuRadiiHoldToTheKernelRanges) {
  struct Case {
    float nr, cnr, smooth, radius;
    uint32_t want_nr, want_cnr, want_passes, want_sharpen;
  } cases[] = {
      {1.0f, 1.0f, 1.0f, 3.0f, 8, 12, 3, 6},
      {0.0f, 0.0f, 0.0f, 0.5f, 2, 2, 1, 1},
      {0.25f, 0.25f, 0.5f, 1.0f, 4, 5, 2, 2},  // halves away from zero
      {5.0f, 5.0f, 9.0f, 40.0f, 8, 12, 3, 6},  // beyond the sanitiser: held
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nr);
    EXPECT_EQ(gpu_nr_radius(color_grading::prepare_luminance_noise(c.nr, 0, 0)), c.want_nr);
    EXPECT_EQ(gpu_cnr_radius(color_grading::prepare_color_noise(c.cnr, 0, c.smooth)), c.want_cnr);
    EXPECT_EQ(gpu_cnr_passes(color_grading::prepare_color_noise(c.cnr, 0, c.smooth)), c.want_passes);
    EXPECT_EQ(gpu_sharpen_radius(color_grading::prepare_sharpen(1, c.radius, 0)), c.want_sharpen);
  }
}

}  // namespace
}  // namespace zv::gpu::ops

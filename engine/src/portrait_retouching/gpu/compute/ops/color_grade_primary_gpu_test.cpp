// The first colour kernel (calibration to blacks/whites) in the colour pipe
// against the CPU pipeline.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_gpu.hpp"
#include "portrait_retouching/gpu/compute/testing/colour_frames.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu::ops {
namespace {

using color_grading::ColorGradeParams;
using gpu::testing::worst_difference;

// Greys from 0 to 1.2 down the rows, so brightness (which differs from the
// CPU on colours) can be compared.
WorkingRgb grey_ramp(uint32_t w, uint32_t h) {
  WorkingRgb img{std::vector<float>(size_t(w) * h * 3), w, h};
  for (size_t i = 0; i < size_t(w) * h; ++i)
    std::fill_n(img.data.begin() + 3 * i, 3, 1.2f * float(i) / float(w * h - 1));
  return img;
}

class ColorGradePrimary : public gpu::testing::InstalledLiveContextTest {};

// Tolerance 1e-5 relative to the CPU value (at least 1; dehaze lifts some
// samples far above white); lavapipe gave at most 3e-6. pow, cube roots and
// the sRGB curve differ in their last bits between the two.
TEST_F(ColorGradePrimary, EachStepMatchesTheCpuPipelineWithinTheStatedTolerance) {
  struct Case {
    const char* name;
    void (*set)(ColorGradeParams&);
  } cases[] = {
      {"exposure up", [](ColorGradeParams& p) { p.exposure = 1.0f; }},
      {"exposure down", [](ColorGradeParams& p) { p.exposure = -1.5f; }},
      {"contrast up", [](ColorGradeParams& p) { p.contrast = 0.8f; }},
      {"contrast down", [](ColorGradeParams& p) { p.contrast = -0.6f; }},
      {"blacks up, whites down", [](ColorGradeParams& p) { p.blacks = 0.7f, p.whites = -0.8f; }},
      {"blacks down, whites up", [](ColorGradeParams& p) { p.blacks = -0.5f, p.whites = 0.6f; }},
      {"dehaze", [](ColorGradeParams& p) { p.dehaze = 0.6f; }},
      {"haze added", [](ColorGradeParams& p) { p.dehaze = -0.5f; }},
      {"warm, green", [](ColorGradeParams& p) { p.global_temperature = 0.5f, p.global_tint = -0.4f; }},
      {"cool", [](ColorGradeParams& p) { p.global_temperature = -0.7f; }},
      {"calibration", [](ColorGradeParams& p) { p.calibration = {0, 0.4f, -0.3f, -0.2f, 0.5f, 0.3f, -0.6f}; }},
      {"shadow tint", [](ColorGradeParams& p) { p.calibration[0] = 0.8f; }},
      {"all together",
       [](ColorGradeParams& p) {
         p.calibration = {-0.5f, 0.2f, 0, 0, -0.3f, 0.1f, 0};
         p.global_temperature = 0.3f, p.exposure = 0.4f, p.dehaze = 0.3f, p.contrast = 0.5f;
         p.blacks = -0.3f, p.whites = 0.4f;
       }},
  };
  for (auto [w, h] : {std::pair{64u, 48u}, std::pair{301u, 7u}}) {
    const WorkingRgb img = gpu::testing::noisy_frame(w, h);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " " << w << "x" << h);
      ColorGradeParams p;
      c.set(p);
      auto gpu = grade_colors_gpu(img, p);
      ASSERT_TRUE(gpu.ok()) << gpu.message();
      const WorkingRgb cpu = *color_grading::grade_colors_cpu(img, p);
      const float seen = gpu::testing::worst_relative_difference(gpu->data, cpu.data);
      EXPECT_LT(seen, 1e-5f);
      EXPECT_GT(worst_difference(cpu.data, img.data), 1e-3f);  // the step did change the frame
      RecordProperty(c.name, std::to_string(seen));
    }
  }
}

// Values above 1 keep their headroom and negatives are clamped, as on the CPU.
TEST_F(ColorGradePrimary, HeadroomAboveOneIsKept) {
  const WorkingRgb img = gpu::testing::noisy_frame(40, 30);
  ColorGradeParams p;
  p.exposure = 0.5f;
  auto gpu = grade_colors_gpu(img, p);
  ASSERT_TRUE(gpu.ok()) << gpu.message();
  EXPECT_GT(*std::max_element(gpu->data.begin(), gpu->data.end()), 2.0f);
  EXPECT_GE(*std::min_element(gpu->data.begin(), gpu->data.end()), 0.0f);
}

// Documented differences kept: brightness keeps a* and b* rather than the
// channel proportions, so only greys agree; and white balance starts at a
// magnitude of 1e-4 rather than 1e-5.
TEST_F(ColorGradePrimary, DocumentedDifferencesFromTheCpu) {
  {
    SCOPED_TRACE("brightness on greys");
    const WorkingRgb img = grey_ramp(50, 20);
    for (float b : {0.6f, -0.7f}) {
      ColorGradeParams p;
      p.color_brightness = b;
      auto gpu = grade_colors_gpu(img, p);
      ASSERT_TRUE(gpu.ok()) << gpu.message();
      const WorkingRgb cpu = *color_grading::grade_colors_cpu(img, p);
      EXPECT_LT(worst_difference(gpu->data, cpu.data), 1e-4f);
      EXPECT_GT(worst_difference(cpu.data, img.data), 0.05f);
    }
  }
  {
    SCOPED_TRACE("white balance below the GPU's threshold");
    const WorkingRgb img = grey_ramp(30, 10);
    ColorGradeParams p;
    p.global_temperature = 5e-5f;
    auto gpu = grade_colors_gpu(img, p);
    ASSERT_TRUE(gpu.ok()) << gpu.message();
    EXPECT_LT(worst_difference(gpu->data, img.data), 1e-5f);
    EXPECT_GT(worst_difference(color_grading::grade_colors_cpu(img, p)->data, img.data), 0.01f);
  }
}

// The first kernel's output feeds shadows/highlights, the second kernel
// and clarity; the whole tone block within the same tolerance.
TEST_F(ColorGradePrimary, TheStepsAfterTheFirstPassRunOnTheGpuToo) {
  ColorGradeParams p;
  p.exposure = 0.5f;
  p.calibration[2] = 0.3f;
  p.global_tint = 0.2f;
  p.vibrance = 0.3f;  // runs in the second kernel
  p.curves.curve_shadows = 0.2f;
  p.highlights = -0.3f, p.clarity = 0.4f;
  const WorkingRgb img = gpu::testing::noisy_frame(64, 48);
  auto gpu = grade_colors_gpu(img, p);
  ASSERT_TRUE(gpu.ok()) << gpu.message();
  EXPECT_LT(gpu::testing::worst_relative_difference(gpu->data, color_grading::grade_colors_cpu(img, p)->data), 1e-5f);
}

// Without a set a frame needing one of its kernels is refused by name,
// while a frame needing only other sets still runs.
TEST(ColorGradePrimarySet, AMissingSetIsReportedByName) {
  gpu::testing::reset_gpu_context_slot();
  if (gpu::testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
  struct Case {
    const char* error;
    void (*drop)(GpuContext&);
    void (*needs)(ColorGradeParams&);
    void (*runs)(ColorGradeParams&);
  } cases[] = {
      {"color_grade 不可用", [](GpuContext& c) { c.color_grade.reset(); },
       [](ColorGradeParams& p) { p.exposure = 0.5f; }, [](ColorGradeParams& p) { p.lens_vignette = 0.4f; }},
      {"color_grade 不可用", [](GpuContext& c) { c.color_grade.reset(); },
       [](ColorGradeParams& p) { p.shadows = 0.5f; }, [](ColorGradeParams& p) { p.sharpen_amount = 0.4f; }},
      {"color_grade 不可用", [](GpuContext& c) { c.color_grade.reset(); },
       [](ColorGradeParams& p) { p.vibrance = 0.3f; }, [](ColorGradeParams& p) { p.sharpen_amount = 0.4f; }},
      {"color_grade 不可用", [](GpuContext& c) { c.color_grade.reset(); },
       [](ColorGradeParams& p) { p.cg_global_sat = 0.3f; }, [](ColorGradeParams& p) { p.lens_vignette = 0.4f; }},
      {"clarity 不可用", [](GpuContext& c) { c.clarity.reset(); }, [](ColorGradeParams& p) { p.clarity = 0.4f; },
       [](ColorGradeParams& p) { p.shadows = 0.4f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto ctx = gpu::testing::fresh_live_context();
    ASSERT_NE(ctx, nullptr);
    c.drop(*ctx);
    gpu::testing::install_gpu_context(ctx);
    ColorGradeParams needs, runs;
    c.needs(needs);
    c.runs(runs);
    auto r = grade_colors_gpu(gpu::testing::noisy_frame(4, 4), needs);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), c.error);
    auto other = grade_colors_gpu(gpu::testing::noisy_frame(4, 4), runs);
    EXPECT_TRUE(other.ok()) << other.message();
  }
  gpu::testing::reset_gpu_context_slot();
}

// Frame buffers pooled under one context are not bound on the device of
// the next one (a new context after a device loss).
TEST(ColorGradePrimarySet, BuffersPooledByAnEarlierContextAreNotReused) {
  gpu::testing::reset_gpu_context_slot();
  if (gpu::testing::vulkan_hidden()) GTEST_SKIP() << "needs a device";
  const WorkingRgb img = gpu::testing::noisy_frame(23, 11);
  ColorGradeParams p;
  p.exposure = 0.5f;
  for (int run = 0; run < 2; ++run) {
    auto ctx = gpu::testing::fresh_live_context();
    ASSERT_NE(ctx, nullptr);
    gpu::testing::install_gpu_context(ctx);
    auto r = grade_colors_gpu(img, p);
    ASSERT_TRUE(r.ok()) << run << ": " << r.message();
  }
  gpu::testing::reset_gpu_context_slot();
}

}  // namespace
}  // namespace zv::gpu::ops

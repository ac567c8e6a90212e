// The colour pipe's GPU steps against the CPU pipeline on generated ramps.

#include "portrait_retouching/gpu/compute/ops/color_pipe_gpu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/testing/colour_frames.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu::ops {
namespace {

using color_grading::ColorGradeParams;

WorkingRgb ramp(uint32_t w, uint32_t h) { return gpu::testing::noisy_frame(w, h); }

float worst_difference(const WorkingRgb& a, const WorkingRgb& b) {
  return gpu::testing::worst_difference(a.data, b.data);
}

class ColorPipeGpu : public gpu::testing::InstalledLiveContextTest {
 protected:
  void SetUp() override {
    InstalledLiveContextTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(context_->distortion && context_->vignette);
  }
};

// Tolerances: distortion computes as the CPU does (1e-5 on values up to
// 1.6). The vignette kernel keeps its documented difference, 1.414 for
// √2 in the falloff's start and span, which moves the factor by at most
// about 1e-3 at these amounts.
TEST_F(ColorPipeGpu, LensStepsMatchTheCpuPipelineWithinTheStatedTolerance) {
  struct Case {
    const char* name;
    float distortion, vignette, midpoint;
    int32_t crop;
    float tolerance;
  } cases[] = {
      {"barrel", -0.8f, 0, 0.5f, 1, 1e-5f},
      {"pincushion, crop kept", 0.7f, 0, 0.5f, 1, 1e-5f},
      {"pincushion, free", 0.7f, 0, 0.5f, 0, 1e-5f},
      {"darken", 0, -1.0f, 0.5f, 1, 3e-3f},
      {"brighten, late start", 0, 0.8f, 0.8f, 1, 3e-3f},
      {"both", 0.4f, -0.6f, 0.3f, 1, 3e-3f},
  };
  for (auto [w, h] : {std::pair{64u, 48u}, std::pair{301u, 7u}}) {
    const WorkingRgb img = ramp(w, h);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " " << w << "x" << h);
      ColorGradeParams p;
      p.lens_distortion = c.distortion, p.lens_vignette = c.vignette, p.lens_vignette_midpoint = c.midpoint;
      p.lens_constrain_crop = c.crop;
      auto gpu = grade_colors_gpu(img, p);
      ASSERT_TRUE(gpu.ok()) << gpu.message();
      const WorkingRgb cpu = *color_grading::grade_colors_cpu(img, p);
      EXPECT_LT(worst_difference(*gpu, cpu), c.tolerance);
      // The vignette raises negatives to 0; distortion only resamples them.
      if (c.vignette != 0) {
        EXPECT_GE(*std::min_element(gpu->data.begin(), gpu->data.end()), 0.0f);
      }
    }
  }
}

// A midpoint of 1 left the falloff no span; it is clamped as on the CPU.
TEST_F(ColorPipeGpu, VignetteAtMidpointOneStaysFiniteAndMatchesTheCpu) {
  const WorkingRgb img = ramp(40, 30);
  ColorGradeParams p;
  p.lens_vignette = -1.0f;
  p.lens_vignette_midpoint = 1.0f;
  auto gpu = grade_colors_gpu(img, p);
  ASSERT_TRUE(gpu.ok()) << gpu.message();
  for (float v : gpu->data) ASSERT_TRUE(std::isfinite(v));
  EXPECT_LT(worst_difference(*gpu, *color_grading::grade_colors_cpu(img, p)), 3e-3f);
}

TEST_F(ColorPipeGpu, ColourStagesAreRefusedBeforeAnyGpuWork) {
  ColorGradeParams p;
  p.lens_vignette = 0.5f;
  p.hsl[0] = 0.5f;
  p.calibration[1] = 0.2f;  // these run on the GPU
  p.shadows = 0.3f, p.clarity = 0.2f;
  auto r = grade_colors_gpu(ramp(4, 4), p);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "GPU 调色步骤尚未实现: hsl");
  EXPECT_EQ(stages_not_on_gpu(ColorGradeParams{}).size(), 0u);
}

TEST_F(ColorPipeGpu, AMissingLensKernelIsReportedByName) {
  auto ctx = gpu::testing::fresh_live_context();
  ASSERT_NE(ctx, nullptr);
  ctx->vignette.reset();
  gpu::testing::install_gpu_context(ctx);
  ColorGradeParams p;
  p.lens_vignette = 0.5f;
  auto r = grade_colors_gpu(ramp(4, 4), p);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "vignette 不可用");
  p.lens_vignette = 0.0f;
  p.lens_distortion = 0.5f;
  EXPECT_TRUE(grade_colors_gpu(ramp(4, 4), p).ok());
}

}  // namespace
}  // namespace zv::gpu::ops

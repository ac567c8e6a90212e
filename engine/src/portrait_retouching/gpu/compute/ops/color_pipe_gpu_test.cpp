// The colour pipe's GPU steps against the CPU pipeline on generated ramps.

#include "portrait_retouching/gpu/compute/ops/color_pipe_gpu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "common/log/log_capture.hpp"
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

// Every stage at once on a real photo, in the CPU's order: the documented
// differences of the single stages (HSL without smoothing, the wheels'
// cubic weights, one sharpen blur, the vignette's 1.414) add up only to a
// small mean.
TEST_F(ColorPipeGpu, EveryStageAtOnceRunsOnTheGpuCloseToTheCpu) {
  const std::optional<WorkingRgb> photo = gpu::testing::astronaut_photo();
  if (!photo) GTEST_SKIP() << "python3-skimage not installed";
  const WorkingRgb& img = *photo;
  ColorGradeParams p;
  p.calibration[1] = 0.2f, p.global_temperature = 0.2f, p.exposure = 0.3f, p.contrast = 0.2f;
  p.shadows = 0.3f, p.highlights = -0.3f, p.clarity = 0.2f, p.vibrance = 0.3f, p.curves.curve_shadows = 0.2f;
  p.hsl[0] = 0.5f, p.ce_sat_shift = 0.3f, p.cg_global_sat = 0.2f;
  p.sharpen_amount = 0.4f, p.noise_reduction = 0.3f, p.color_noise_reduction = 0.3f;
  p.lens_vignette = 0.5f, p.lens_distortion = -0.2f;
  auto gpu = grade_colors_gpu(img, p);
  ASSERT_TRUE(gpu.ok()) << gpu.message();
  const WorkingRgb cpu = *color_grading::grade_colors_cpu(img, p);
  auto mean_difference = [](const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(double(a[i]) - b[i]);
    return sum / double(a.size());
  };
  ASSERT_EQ(gpu->data.size(), cpu.data.size());
  for (float v : gpu->data) ASSERT_TRUE(std::isfinite(v));
  // Measured 4.8e-3 on lavapipe; the grading itself moves the photo far more.
  const double apart = mean_difference(gpu->data, cpu.data);
  EXPECT_LT(apart, 1e-2);
  EXPECT_GT(mean_difference(cpu.data, img.data), 10 * apart);
}

// Five lines split a run's time, so a slow phase can be told apart in the log.
TEST_F(ColorPipeGpu, TheTimeOfEachPhaseIsLoggedInOrder) {
  ColorGradeParams p;
  p.shadows = 0.4f, p.exposure = 0.2f;
  log::testing::ScopedCapture capture;
  ASSERT_TRUE(grade_colors_gpu(ramp(32, 24), p).ok());
  const char* in_order[] = {"[GPU pipe] 调色前置(建参+上传", "[GPU pipe] upload+prep: ",
                            "[GPU pipe] SH: part1+lum GPU回读=", "[GPU pipe] encode: ", "[GPU pipe] submit: "};
  const auto records = capture.records();
  std::size_t at = 0;
  for (const char* line : in_order) {
    while (at < records.size() && records[at].message.rfind(line, 0) != 0) ++at;
    ASSERT_LT(at, records.size()) << "missing or out of order: " << line;
  }
  EXPECT_NE(records[at].message.find(" ms | poll: "), std::string::npos) << records[at].message;
  EXPECT_NE(records[at].message.find(" ms | unpack: "), std::string::npos) << records[at].message;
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

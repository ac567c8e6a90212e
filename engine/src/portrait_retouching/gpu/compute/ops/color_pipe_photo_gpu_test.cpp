// Each colour stage alone on a real photo, GPU pipe against the CPU
// pipeline. Shadows/highlights, clarity, HSL, the colour editor and the
// wheels have their own photo tests beside this one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_gpu.hpp"
#include "portrait_retouching/gpu/compute/testing/colour_frames.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu::ops {
namespace {

using color_grading::ColorGradeParams;
using gpu::testing::worst_difference;
using gpu::testing::worst_relative_difference;

class ColorPipePhoto : public gpu::testing::InstalledLiveContextTest {};

std::vector<float> luminance(const std::vector<float>& rgb) {
  std::vector<float> out(rgb.size() / 3);
  for (size_t i = 0; i < out.size(); ++i) out[i] = color_grading::pp_lum(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  return out;
}

// How a stage's GPU result is held against the CPU.
enum class Compare {
  EveryPixel,   // worst difference relative to the CPU value (at least 1)
  Luminance,    // brightness: the GPU keeps a* and b*, the CPU the RGB ratios; both set the same lightness
  OneBlurPass,  // sharpening: the GPU blurs once, the CPU twice; held against the CPU step with one pass
};

struct StageCase {
  const char* name;
  void (*set)(ColorGradeParams&);
  Compare compare;
  float tolerance;
};

// Tolerances: 1e-5 relative to the reference value (at least 1); lavapipe
// gave at most 3.5e-6 (white balance's polynomial on encoded values), and
// distortion matched exactly. The vignette keeps its documented 1.414 for
// √2 in the falloff, seen 2.2e-4 at this midpoint: allowed 1e-3.
const StageCase kStages[] = {
    {"calibration", [](ColorGradeParams& p) { p.calibration = {0, 0.4f, -0.3f, -0.2f, 0.5f, 0.3f, -0.6f}; },
     Compare::EveryPixel, 1e-5f},
    {"shadow tint", [](ColorGradeParams& p) { p.calibration[0] = 0.8f; }, Compare::EveryPixel, 1e-5f},
    {"white balance", [](ColorGradeParams& p) { p.global_temperature = 0.5f, p.global_tint = -0.4f; },
     Compare::EveryPixel, 1e-5f},
    {"exposure up", [](ColorGradeParams& p) { p.exposure = 1.0f; }, Compare::EveryPixel, 1e-5f},
    {"exposure down", [](ColorGradeParams& p) { p.exposure = -1.5f; }, Compare::EveryPixel, 1e-5f},
    {"dehaze", [](ColorGradeParams& p) { p.dehaze = 0.6f; }, Compare::EveryPixel, 1e-5f},
    {"haze added", [](ColorGradeParams& p) { p.dehaze = -0.5f; }, Compare::EveryPixel, 1e-5f},
    {"brightness up", [](ColorGradeParams& p) { p.color_brightness = 0.6f; }, Compare::Luminance, 1e-5f},
    {"brightness down", [](ColorGradeParams& p) { p.color_brightness = -0.7f; }, Compare::Luminance, 1e-5f},
    {"contrast up", [](ColorGradeParams& p) { p.contrast = 0.8f; }, Compare::EveryPixel, 1e-5f},
    {"contrast down", [](ColorGradeParams& p) { p.contrast = -0.6f; }, Compare::EveryPixel, 1e-5f},
    {"blacks and whites", [](ColorGradeParams& p) { p.blacks = 0.7f, p.whites = -0.8f; }, Compare::EveryPixel, 1e-5f},
    {"parametric curve", [](ColorGradeParams& p) { p.curves.curve_shadows = 0.6f, p.curves.curve_lights = -0.4f; },
     Compare::EveryPixel, 1e-5f},
    {"point curves",
     [](ColorGradeParams& p) {
       p.curves.curve_rgb_points = {{0, 0}, {0.25f, 0.15f}, {0.75f, 0.85f}, {1, 1}};
       p.curves.curve_red_points = {{0, 0}, {0.4f, 0.5f}, {1, 1}};
       p.curves.curve_blue_points = {{0, 0.05f}, {1, 1}};
       p.curves.curve_luma_points = {{0, 0}, {0.5f, 0.6f}, {1, 1}};
     },
     Compare::EveryPixel, 1e-5f},
    {"vibrance", [](ColorGradeParams& p) { p.vibrance = 0.7f; }, Compare::EveryPixel, 1e-5f},
    {"saturation", [](ColorGradeParams& p) { p.color_saturation = 0.5f; }, Compare::EveryPixel, 1e-5f},
    {"noise reduction", [](ColorGradeParams& p) { p.noise_reduction = 0.7f, p.nr_contrast = -0.4f; },
     Compare::EveryPixel, 1e-5f},
    {"chroma noise reduction",
     [](ColorGradeParams& p) { p.color_noise_reduction = 0.8f, p.cnr_smoothness = 1.0f, p.cnr_detail = 0.2f; },
     Compare::EveryPixel, 1e-5f},
    {"sharpen", [](ColorGradeParams& p) { p.sharpen_amount = 0.8f, p.sharpen_radius = 1.5f; }, Compare::OneBlurPass,
     1e-5f},
    {"grain", [](ColorGradeParams& p) { p.grain_amount = 0.6f; }, Compare::EveryPixel, 1e-5f},
    {"barrel distortion", [](ColorGradeParams& p) { p.lens_distortion = -0.8f; }, Compare::EveryPixel, 1e-5f},
    {"pincushion distortion, free", [](ColorGradeParams& p) { p.lens_distortion = 0.7f, p.lens_constrain_crop = 0; },
     Compare::EveryPixel, 1e-5f},
    {"vignette", [](ColorGradeParams& p) { p.lens_vignette = -1.0f, p.lens_vignette_midpoint = 0.3f; },
     Compare::EveryPixel, 1e-3f},
    {"defringe", [](ColorGradeParams& p) { p.lens_defringe_purple = 1.0f, p.lens_defringe_green = 1.0f; },
     Compare::EveryPixel, 1e-5f},
};

TEST_F(ColorPipePhoto, EachStageAloneMatchesTheCpuPipelineWithinItsStatedTolerance) {
  const std::optional<WorkingRgb> photo = gpu::testing::astronaut_photo();
  if (!photo) GTEST_SKIP() << "astronaut photo missing: install python3-skimage";
  for (const StageCase& c : kStages) {
    SCOPED_TRACE(c.name);
    ColorGradeParams p;
    c.set(p);
    auto gpu = grade_colors_gpu(*photo, p);
    ASSERT_TRUE(gpu.ok()) << gpu.message();
    const WorkingRgb cpu = *color_grading::grade_colors_cpu(*photo, p);
    ASSERT_EQ(gpu->data.size(), cpu.data.size());
    float seen = 0;
    switch (c.compare) {
      case Compare::EveryPixel:
        seen = worst_relative_difference(gpu->data, cpu.data);
        break;
      case Compare::Luminance:
        seen = worst_relative_difference(luminance(gpu->data), luminance(cpu.data));
        break;
      case Compare::OneBlurPass:
        seen = worst_relative_difference(gpu->data, gpu::testing::sharpen_one_pass(*photo, p));
        break;
    }
    EXPECT_LT(seen, c.tolerance);
    EXPECT_GT(worst_difference(cpu.data, photo->data), 2e-2f) << "the stage left the photo as it was";
    // The documented differences show on a photo's colours and edges
    // (seen 0.17 and 0.08 for brightness, 0.19 for sharpening).
    if (c.compare != Compare::EveryPixel) {
      EXPECT_GT(worst_difference(gpu->data, cpu.data), 2e-2f);
    }
    RecordProperty(c.name, std::to_string(seen));
  }
}

}  // namespace
}  // namespace zv::gpu::ops

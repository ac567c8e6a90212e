// The second colour kernel (tone curves, vibrance and saturation) in the
// colour pipe against the CPU pipeline.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "portrait_retouching/color_grading/curves.hpp"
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

class ColorGradeCurves : public gpu::testing::InstalledLiveContextTest {};

// Every pixel's channel (0 red, 1 green, 2 blue).
std::vector<float> channel(const WorkingRgb& img, int c) {
  std::vector<float> out;
  for (size_t i = size_t(c); i < img.data.size(); i += 3) out.push_back(img.data[i]);
  return out;
}

// Tolerance 1e-5 relative to the CPU value (at least 1); lavapipe gave
// about 1e-6. A table lookup scales the last-bit differences of pow by the
// curve's slope, so the margin is wider than the values seen.
TEST_F(ColorGradeCurves, CurvesAndVibranceMatchTheCpuPipelineWithinTheStatedTolerance) {
  using color_grading::CurvePoint;
  const std::vector<CurvePoint> s_curve = {{0, 0}, {0.25f, 0.15f}, {0.75f, 0.85f}, {1, 1}};
  struct Case {
    const char* name;
    void (*set)(ColorGradeParams&, const std::vector<CurvePoint>&);
  } cases[] = {
      {"parametric", [](ColorGradeParams& p, const auto&) { p.curves.curve_shadows = 0.6f, p.curves.curve_lights = -0.4f; }},
      {"master", [](ColorGradeParams& p, const auto& s) { p.curves.curve_rgb_points = s; }},
      {"red only", [](ColorGradeParams& p, const auto& s) { p.curves.curve_red_points = s; }},
      {"green and blue",
       [](ColorGradeParams& p, const auto&) {
         p.curves.curve_green_points = {{0, 0.1f}, {1, 0.9f}};
         p.curves.curve_blue_points = {{0, 0}, {0.5f, 0.65f}, {1, 1}};
       }},
      {"luminance", [](ColorGradeParams& p, const auto& s) { p.curves.curve_luma_points = s; }},
      {"empty master list", [](ColorGradeParams& p, const auto&) { p.curves.curve_rgb_points = {}; }},
      {"vibrance up", [](ColorGradeParams& p, const auto&) { p.vibrance = 0.7f; }},
      {"vibrance down", [](ColorGradeParams& p, const auto&) { p.vibrance = -0.6f; }},
      {"saturation up", [](ColorGradeParams& p, const auto&) { p.color_saturation = 0.5f; }},
      {"saturation to grey", [](ColorGradeParams& p, const auto&) { p.color_saturation = -1.0f; }},
      {"every table, vibrance and saturation after the first kernel",
       [](ColorGradeParams& p, const auto& s) {
         p.exposure = 0.3f, p.contrast = 0.4f;
         p.curves.curve_highlights = -0.5f;
         p.curves.curve_rgb_points = s;
         p.curves.curve_red_points = {{0, 0}, {0.4f, 0.5f}, {1, 1}};
         p.curves.curve_green_points = {{0, 0}, {0.6f, 0.55f}, {1, 1}};
         p.curves.curve_blue_points = {{0, 0.05f}, {1, 1}};
         p.curves.curve_luma_points = {{0, 0}, {0.5f, 0.6f}, {1, 1}};
         p.vibrance = 0.4f, p.color_saturation = -0.2f;
       }},
  };
  for (auto [w, h] : {std::pair{64u, 48u}, std::pair{301u, 7u}}) {
    const WorkingRgb img = gpu::testing::noisy_frame(w, h);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " " << w << "x" << h);
      ColorGradeParams p;
      c.set(p, s_curve);
      auto gpu = grade_colors_gpu(img, p);
      ASSERT_TRUE(gpu.ok()) << gpu.message();
      const WorkingRgb cpu = *color_grading::grade_colors_cpu(img, p);
      const float seen = worst_relative_difference(gpu->data, cpu.data);
      EXPECT_LT(seen, 1e-5f);
      EXPECT_GT(worst_difference(cpu.data, img.data), 1e-2f);  // the step did change the frame
      RecordProperty(std::string(c.name) + " " + std::to_string(w), std::to_string(seen));
    }
  }
}

// A channel whose table is neutral keeps its values above 1; a table that
// applies clamps its input to [0, 1], on both twins.
TEST_F(ColorGradeCurves, ANeutralTableKeepsHeadroomAboveOne) {
  const WorkingRgb img = gpu::testing::noisy_frame(40, 30);
  ColorGradeParams p;
  p.curves.curve_red_points = {{0, 0}, {0.5f, 0.6f}, {1, 1}};
  auto gpu = grade_colors_gpu(img, p);
  ASSERT_TRUE(gpu.ok()) << gpu.message();
  const WorkingRgb cpu = *color_grading::grade_colors_cpu(img, p);
  const std::vector<float> red = channel(*gpu, 0), green = channel(*gpu, 1), blue = channel(*gpu, 2);
  EXPECT_LE(*std::max_element(red.begin(), red.end()), 1.0f + 1e-6f);
  EXPECT_GT(*std::max_element(green.begin(), green.end()), 1.5f);
  EXPECT_GT(*std::max_element(blue.begin(), blue.end()), 1.5f);
  EXPECT_LT(worst_relative_difference(green, channel(cpu, 1)), 1e-5f);
  EXPECT_LT(worst_relative_difference(gpu->data, cpu.data), 1e-5f);
}

// Saturation alone keeps headroom too: it mixes around the pixel's mean and
// clamps only below 0.
TEST_F(ColorGradeCurves, SaturationKeepsValuesAboveOne) {
  const WorkingRgb img = gpu::testing::noisy_frame(40, 30);
  ColorGradeParams p;
  p.color_saturation = 0.3f;
  auto gpu = grade_colors_gpu(img, p);
  ASSERT_TRUE(gpu.ok()) << gpu.message();
  EXPECT_GT(*std::max_element(gpu->data.begin(), gpu->data.end()), 1.5f);
  EXPECT_GE(*std::min_element(gpu->data.begin(), gpu->data.end()), 0.0f);
  EXPECT_LT(worst_relative_difference(gpu->data, color_grading::grade_colors_cpu(img, p)->data), 1e-5f);
}

}  // namespace
}  // namespace zv::gpu::ops

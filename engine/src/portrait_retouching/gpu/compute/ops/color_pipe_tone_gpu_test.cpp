// Shadows/highlights (with its luminance smoothed on the CPU in the middle
// of the pipe) and clarity in the colour pipe against the CPU pipeline.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/log/log_capture.hpp"
#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/gpu_fault_injection.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_gpu.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_tone_steps.hpp"
#include "portrait_retouching/gpu/compute/testing/colour_frames.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu::ops {
namespace {

using color_grading::ColorGradeParams;
using gpu::testing::worst_difference;
using gpu::testing::worst_relative_difference;

class ColorPipeTone : public gpu::testing::InstalledLiveContextTest {};

// Luminance from 2^-10 to 2 across the columns, tinted by row, so the
// smoothed exposure spans the whole −8 … 0 EV axis of the bands.
WorkingRgb exposure_ramp(uint32_t w, uint32_t h) {
  WorkingRgb img{std::vector<float>(size_t(w) * h * 3), w, h};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float v = std::exp2(-10.0f + 11.0f * float(x) / float(w - 1));
      float* p = img.data.data() + 3 * (size_t(y) * w + x);
      p[0] = v * (0.6f + 0.8f * float(y) / float(h));
      p[1] = v;
      p[2] = v * (1.4f - 0.8f * float(y) / float(h));
    }
  return img;
}

WorkingRgb uniform(uint32_t w, uint32_t h, float v) { return WorkingRgb{std::vector<float>(size_t(w) * h * 3, v), w, h}; }

using SetParams = void (*)(ColorGradeParams&);

struct ToneCase {
  const char* name;
  SetParams set;
};

const ToneCase kToneCases[] = {
    {"shadows up", [](ColorGradeParams& p) { p.shadows = 1.0f; }},
    {"shadows down", [](ColorGradeParams& p) { p.shadows = -1.0f; }},
    {"highlights up", [](ColorGradeParams& p) { p.highlights = 0.8f; }},
    {"highlights down", [](ColorGradeParams& p) { p.highlights = -1.0f; }},
    {"both up, gain held at 4", [](ColorGradeParams& p) { p.shadows = 1.0f, p.highlights = 1.0f; }},
    {"clarity up", [](ColorGradeParams& p) { p.clarity = 1.0f; }},
    {"clarity down", [](ColorGradeParams& p) { p.clarity = -1.0f; }},
    {"after the first pass, with clarity",
     [](ColorGradeParams& p) {
       p.exposure = 0.4f, p.contrast = 0.2f, p.shadows = 0.6f, p.highlights = -0.5f, p.clarity = 0.5f;
     }},
};

// Tolerance 1e-5 relative to the CPU value (at least 1); lavapipe gave at
// most 1.3e-6. Both sides smooth the luminance with the same CPU filter;
// the CPU applies the gain to its gamma-1.8 values (a pow round trip) where
// the GPU scales linear values, and the kernel's band sum differs from the
// CPU's in the last bits.
constexpr float kTolerance = 1e-5f;

TEST_F(ColorPipeTone, ShadowsHighlightsAndClarityMatchTheCpuPipelineWithinTheStatedTolerance) {
  struct Frame {
    const char* name;
    WorkingRgb img;
    bool changes;  // every set changes it on the CPU
  } frames[] = {
      {"noise 64x48", gpu::testing::noisy_frame(64, 48), true},
      {"noise 301x7", gpu::testing::noisy_frame(301, 7), true},
      {"exposure ramp 200x150", exposure_ramp(200, 150), true},
      // Uniform: every pixel gets the gain at −4 EV; black stays black.
      {"uniform grey", uniform(40, 30, 0.3f), false},
      {"black", uniform(20, 10, 0.0f), false},
  };
  for (const Frame& f : frames) {
    for (const ToneCase& c : kToneCases) {
      SCOPED_TRACE(::testing::Message() << c.name << " on " << f.name);
      ColorGradeParams p;
      c.set(p);
      auto gpu = grade_colors_gpu(f.img, p);
      ASSERT_TRUE(gpu.ok()) << gpu.message();
      const WorkingRgb cpu = *color_grading::grade_colors_cpu(f.img, p);
      const float seen = worst_relative_difference(gpu->data, cpu.data);
      EXPECT_LT(seen, kTolerance);
      if (f.changes) {
        EXPECT_GT(worst_difference(cpu.data, f.img.data), 1e-3f);
      }
      RecordProperty(std::string(c.name) + " on " + f.name, ::testing::PrintToString(seen));
    }
  }
}

TEST_F(ColorPipeTone, ARealPhotoMatchesTheCpuPipeline) {
  const auto photo = gpu::testing::astronaut_photo();
  if (!photo) GTEST_SKIP() << "astronaut photo missing: install python3-skimage";
  for (const ToneCase& c : kToneCases) {
    SCOPED_TRACE(c.name);
    ColorGradeParams p;
    c.set(p);
    auto gpu = grade_colors_gpu(*photo, p);
    ASSERT_TRUE(gpu.ok()) << gpu.message();
    const WorkingRgb cpu = *color_grading::grade_colors_cpu(*photo, p);
    EXPECT_LT(worst_relative_difference(gpu->data, cpu.data), kTolerance);
    EXPECT_GT(worst_difference(cpu.data, photo->data), 1e-2f);
  }
}

// The luminance crosses to the CPU only for shadows/highlights; the encode
// record says which steps ran.
TEST_F(ColorPipeTone, TheLogsNameTheToneStepsThatRan) {
  struct Case {
    const char* name;
    SetParams set;
    bool exchange;
    const char* flags;
  } cases[] = {
      {"neither", [](ColorGradeParams& p) { p.exposure = 0.3f; }, false, "(SH=false clarity=false NR=false"},
      {"clarity only", [](ColorGradeParams& p) { p.clarity = 0.5f; }, false, "(SH=false clarity=true NR=false"},
      {"highlights only", [](ColorGradeParams& p) { p.highlights = -0.4f; }, true, "(SH=true clarity=false NR=false"},
      {"both", [](ColorGradeParams& p) { p.shadows = 0.4f, p.clarity = -0.3f; }, true,
       "(SH=true clarity=true NR=false"},
  };
  const WorkingRgb img = gpu::testing::noisy_frame(30, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorGradeParams p;
    c.set(p);
    log::testing::ScopedCapture capture;
    ASSERT_TRUE(grade_colors_gpu(img, p).ok());
    EXPECT_EQ(capture.count("[GPU pipe] SH: part1+lum GPU回读="), c.exchange ? 1u : 0u);
    if (c.exchange) {
      EXPECT_TRUE(capture.contains(" ms, 引导滤波(CPU)="));
    }
    EXPECT_EQ(capture.count(c.flags), 1u);
  }
}

// A failed luminance read-back ends the pipe with the plane's error; it is
// not a fault, so the next run goes ahead on the GPU.
TEST_F(ColorPipeTone, ALuminanceReadBackFailureIsReturnedAndTheNextRunWorks) {
  const WorkingRgb img = gpu::testing::noisy_frame(30, 20);
  ColorGradeParams p;
  p.shadows = 0.5f;
  gpu::testing::inject_fault(gpu::testing::FaultPoint::Map);
  auto failed = grade_colors_gpu(img, p);
  gpu::testing::clear_injected_faults();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message().rfind("read_f32 映射失败: ", 0), 0u) << failed.message();
  EXPECT_TRUE(gpu_available());
  EXPECT_TRUE(grade_colors_gpu(img, p).ok());
}

// The gain block carries the solved gains in band order, or none with
// use_factors 0, which makes every gain 1.
TEST(ToneGainBlock, CarriesTheSolvedGainsOrNone) {
  const color_grading::ShadowsHighlightsPrepared solved = color_grading::prepare_shadows_highlights(0.7f, -0.2f);
  ASSERT_TRUE(solved.active && solved.use_factors);
  const ToneGainBlock b = tone_gain_block(solved, 640, 480);
  EXPECT_EQ(b.width, 640u);
  EXPECT_EQ(b.height, 480u);
  EXPECT_EQ(b.use_factors, 1u);
  EXPECT_FLOAT_EQ(b.sigma, 1.4142135f);
  EXPECT_TRUE(std::equal(std::begin(b.factors), std::end(b.factors), std::begin(solved.factors)));
  color_grading::ShadowsHighlightsPrepared unsolved = solved;
  unsolved.use_factors = 0;
  const ToneGainBlock none = tone_gain_block(unsolved, 640, 480);
  EXPECT_EQ(none.use_factors, 0u);
  EXPECT_TRUE(std::all_of(std::begin(none.factors), std::end(none.factors), [](float f) { return f == 0.0f; }));
}

}  // namespace
}  // namespace zv::gpu::ops

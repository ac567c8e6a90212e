// The colour pipe in bands of rows against the same pipe in one dispatch:
// every float identical, for bands of one row, bands that do not divide the
// height and bands forced by a storage limit below the frame.

#include "portrait_retouching/gpu/compute/ops/color_pipe_bands.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "portrait_retouching/gpu/compute/ops/color_pipe_gpu.hpp"
#include "portrait_retouching/gpu/compute/testing/colour_frames.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"

namespace zv::gpu::ops {
namespace {

using color_grading::ColorGradeParams;

struct StepSet {
  const char* name;
  std::function<void(ColorGradeParams&)> set;
};

const std::vector<StepSet>& step_sets() {
  static const std::vector<StepSet> sets = {
      {"dehaze and tone", [](ColorGradeParams& p) { p.dehaze = 0.6f, p.exposure = 0.2f, p.contrast = 0.3f; }},
      {"shadows/highlights", [](ColorGradeParams& p) { p.shadows = 0.6f, p.highlights = -0.5f; }},
      {"curves and hsl",
       [](ColorGradeParams& p) { p.curves.curve_shadows = 0.3f, p.hsl[2] = 0.4f, p.vibrance = 0.3f; }},
      {"clarity", [](ColorGradeParams& p) { p.clarity = 0.5f; }},
      {"luminance noise", [](ColorGradeParams& p) { p.noise_reduction = 0.6f; }},
      {"chroma noise", [](ColorGradeParams& p) { p.color_noise_reduction = 0.9f, p.cnr_smoothness = 1.0f; }},
      {"sharpen", [](ColorGradeParams& p) { p.sharpen_amount = 0.7f, p.sharpen_radius = 3.0f; }},
      {"grain", [](ColorGradeParams& p) { p.grain_amount = 0.8f; }},
      {"barrel", [](ColorGradeParams& p) { p.lens_distortion = -1.0f; }},
      {"pincushion, free", [](ColorGradeParams& p) { p.lens_distortion = 1.0f, p.lens_constrain_crop = 0; }},
      {"vignette", [](ColorGradeParams& p) { p.lens_vignette = -0.8f, p.lens_vignette_midpoint = 0.3f; }},
      {"defringe", [](ColorGradeParams& p) { p.lens_defringe_purple = 0.9f, p.lens_defringe_green = 0.7f; }},
      {"everything", [](ColorGradeParams& p) {
         p.dehaze = 0.4f, p.exposure = 0.3f, p.shadows = 0.5f, p.highlights = -0.4f, p.clarity = 0.4f;
         p.curves.curve_shadows = 0.2f, p.hsl[0] = 0.4f, p.noise_reduction = 0.3f, p.color_noise_reduction = 0.4f;
         p.sharpen_amount = 0.5f, p.grain_amount = 0.4f, p.lens_distortion = -0.3f, p.lens_vignette = -0.4f;
         p.lens_defringe_purple = 0.5f;
       }},
  };
  return sets;
}

// Float for float, naming the first value that differs.
::testing::AssertionResult same_floats(const WorkingRgb& a, const WorkingRgb& b) {
  if (a.width != b.width || a.height != b.height || a.data.size() != b.data.size())
    return ::testing::AssertionFailure() << "shapes differ";
  for (size_t i = 0; i < a.data.size(); ++i)
    if (std::memcmp(&a.data[i], &b.data[i], sizeof(float)) != 0)
      return ::testing::AssertionFailure() << "value " << i << " (row " << i / 3 / a.width << "): " << a.data[i]
                                           << " vs " << b.data[i];
  return ::testing::AssertionSuccess();
}

// Restores the shared context's storage limit however the test ends.
struct LimitScope {
  GpuContext& ctx;
  uint32_t saved = ctx.max_storage_buffer_binding_size;
  ~LimitScope() { ctx.max_storage_buffer_binding_size = saved; }
};

using ColorPipeBands = gpu::testing::InstalledLiveContextTest;

// 157 rows (a prime) leave every band's halo inside the frame for the
// middle bands; 9 rows leave none.
TEST_F(ColorPipeBands, EveryStepInBandsEqualsTheWholeFrameDispatch) {
  for (auto [w, h] : {std::pair{19u, 157u}, std::pair{23u, 9u}}) {
    const WorkingRgb img = gpu::testing::noisy_frame(w, h);
    for (const StepSet& s : step_sets()) {
      ColorGradeParams p;
      s.set(p);
      auto whole = grade_colors_gpu(img, p);
      ASSERT_TRUE(whole.ok()) << s.name << ": " << whole.message();
      ASSERT_FALSE(same_floats(*whole, img)) << s.name << " changed nothing";
      for (uint32_t rows : {1u, 6u, 64u}) {
        SCOPED_TRACE(::testing::Message() << s.name << ", " << w << "x" << h << ", bands of " << rows);
        auto banded = grade_colors_gpu(img, p, GpuBands{false, rows});
        ASSERT_TRUE(banded.ok()) << banded.message();
        EXPECT_TRUE(same_floats(*banded, *whole));
      }
    }
  }
}

TEST_F(ColorPipeBands, AFrameAboveTheLimitIsGradedInBandsOnlyWhenAsked) {
  const WorkingRgb img = gpu::testing::noisy_frame(19, 157);
  ColorGradeParams p;
  step_sets().back().set(p);
  auto whole = grade_colors_gpu(img, p);
  ASSERT_TRUE(whole.ok()) << whole.message();
  LimitScope scope{*context_};
  const uint32_t row = 19 * 12;
  struct Case {
    uint32_t limit;
    const char* error;  // empty: graded
  } cases[] = {
      {157 * row - 1, ""},  // one row short of the frame
      {150 * row, ""},      // bands of 150 rows with their halo
      {30 * row, "像素缓冲超过 GPU 存储限制"},  // the neighbourhoods alone need more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    context_->max_storage_buffer_binding_size = c.limit;
    EXPECT_EQ(grade_colors_gpu(img, p).message(), "像素缓冲超过 GPU 存储限制");
    auto banded = grade_colors_gpu(img, p, GpuBands{true, 0});
    if (*c.error) {
      EXPECT_EQ(banded.message(), c.error);
      continue;
    }
    ASSERT_TRUE(banded.ok()) << banded.message();
    EXPECT_TRUE(same_floats(*banded, *whole));
  }
}

// The rows a band of the distortion reads hold every row its output
// samples, checked against the mapping at every pixel.
TEST(DistortionSourceRows, HoldEveryRowTheOutputSamples) {
  for (float amount : {-1.0f, -0.3f, 0.5f, 1.0f}) {
    for (auto [w, h] : {std::pair{40u, 31u}, std::pair{7u, 60u}}) {
      const auto d = color_grading::prepare_distortion(amount, true, w, h);
      for (uint32_t first = 0; first < h; first += 5) {
        const uint32_t last = std::min(first + 5, h);
        const SourceRows rows = distortion_source_rows(d, w, h, first, last);
        for (uint32_t y = first; y < last; ++y)
          for (uint32_t x = 0; x < w; ++x) {
            const float dx = (float(x) - d.cx) / d.diag * d.zoom, dy = (float(y) - d.cy) / d.diag * d.zoom;
            const float sy = d.cy + dy * (1.0f + d.k * (dx * dx + dy * dy)) * d.diag;
            if (sy < 0 || sy >= float(h - 1)) continue;
            EXPECT_GE(uint32_t(sy), rows.first) << amount << " " << x << "," << y;
            EXPECT_LT(std::min(uint32_t(sy) + 1, h - 1), rows.last) << amount << " " << x << "," << y;
          }
      }
    }
  }
}

}  // namespace
}  // namespace zv::gpu::ops

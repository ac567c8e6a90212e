/*
 * Tests the skin stage on a small synthetic photo whose left part is marked as skin. The CPU
 * fixture resets the GPU context slot before each test, while the GPU tests run the same input
 * through both routes and compare them. Checks mostly look at one pixel well inside the skin and
 * one far outside it, so they show both that a step acts and that it stays within its mask. Log
 * lines serve as evidence of which route ran.
 */
#include "portrait_retouching/pipeline/skin_stage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/log/log_capture.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"
#include "portrait_retouching/gpu/compute/testing/gpu_test_support.hpp"
#include "portrait_retouching/pipeline/stage_seams.hpp"
#include "portrait_retouching/skin/testing/skin_fixtures.hpp"

namespace zv::pipeline {
namespace {

using bridge::PortraitRetouchParams;
using retouch_preview::RetouchState;

// CIELAB (D50) of a working pixel, by the formulas of the preset step.
std::array<float, 3> lab(const float* p) {
  // The two branches meet at the threshold: the cube root of 0.008856452 and 0.008856452 /
  // 0.12841856 + 0.13793103 both give about 0.2069.
  auto f = [](float t) { return t > 0.008856452f ? std::cbrt(t) : t / 0.12841856f + 0.13793103f; };
  const float x = f((0.7976749f * p[0] + 0.1351917f * p[1] + 0.0313534f * p[2]) / 0.96422f);
  const float y = f(0.2880402f * p[0] + 0.7118741f * p[1] + 0.0000857f * p[2]);
  // Z depends on blue alone, and its factor 0.82521 cancels against the white point, leaving p[2].
  const float z = f(p[2]);
  return {116 * y - 16, 500 * (x - y), 200 * (y - z)};
}

// A 64 × 24 photo of skin tone with some texture (each pixel's brightness
// scaled, so it stays inside sRGB), and a skin segmentation of its left 24
// columns; the model-size smoothing spreads it by less than 20 columns.
constexpr uint32_t kW = 64, kH = 24;
RetouchState skin_state(float display_scale = 1.0f) {
  RetouchState s;
  s.base = zv::testing::display_image(kW, kH, 0.78f * display_scale, 0.58f * display_scale, 0.48f * display_scale);
  // i / 3 is the pixel number, so a pixel's three channels share one factor and keep their ratios.
  // The remainder runs from 0 to 10, which gives factors from 0.85 to about 1.12.
  for (std::size_t i = 0; i < s.base.data.size(); ++i) s.base.data[i] *= 0.85f + 0.3f * float((i / 3 * 37) % 11) / 11;
  FloatTensor seg{{1, int64_t(kH), int64_t(kW)}, std::vector<float>(std::size_t(kW) * kH, 0.0f)};
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < 24; ++x) seg.data[y * kW + x] = 1.0f;
  s.inference.precompute.skin_seg = std::move(seg);
  return s;
}

float worst_difference(const WorkingRgb& a, const WorkingRgb& b) {
  float worst = 0;
  for (std::size_t i = 0; i < a.data.size(); ++i) worst = std::max(worst, std::abs(a.data[i] - b.data[i]));
  return worst;
}

class SkinStageCpu : public ::testing::Test {
 protected:
  // A context left in the slot by an earlier test could send stage B to the GPU, so the slot is
  // reset before every test.
  void SetUp() override { gpu::testing::reset_gpu_context_slot(); }
};

TEST_F(SkinStageCpu, NothingAskedReturnsTheImageWithOnlyTheClosingLine) {
  RetouchState s = skin_state();
  log::testing::ScopedCapture logs;
  auto out = run_skin_stage(s, s.base, {});
  ASSERT_TRUE(out.ok()) << out.message();
  // Exact equality holds because with default parameters no step touches the pixels.
  EXPECT_EQ(out->data, s.base.data);
  EXPECT_EQ(logs.count("[Skin] "), 1u);
  EXPECT_TRUE(logs.contains("[Skin] 完成: "));
}

TEST_F(SkinStageCpu, PresetOnlyFromOneToEightAboveTheDegreeGate) {
  struct Case {
    int index;
    float degree;
    // The third case sits exactly on the gate and must stay off, which pins the comparison as
    // strictly greater.
    bool active;
  } cases[] = {{0, 1.0f, false}, {9, 1.0f, false}, {3, 0.00001f, false}, {3, 0.5f, true}, {8, 0.2f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.index << " " << c.degree);
    RetouchState s = skin_state();
    PortraitRetouchParams p;
    p.skinPresetIndex = c.index;
    p.skinPresetDegree = c.degree;
    auto out = run_skin_stage(s, s.base, p);
    ASSERT_TRUE(out.ok()) << out.message();
    EXPECT_EQ(out->data != s.base.data, c.active);
  }
}

TEST_F(SkinStageCpu, WhitePresetNeutralisesSkinColourAndKeepsItsLightness) {
  const auto white = skin_preset_target(1);
  ASSERT_TRUE(white.has_value());
  EXPECT_NEAR(white->first, 0.0f, 0.05f);
  EXPECT_NEAR(white->second, 0.0f, 0.05f);
  EXPECT_FALSE(skin_preset_target(0).has_value());
  EXPECT_FALSE(skin_preset_target(9).has_value());

  RetouchState s = skin_state();
  PortraitRetouchParams p;
  p.skinPresetIndex = 1;
  p.skinPresetDegree = 1.0f;
  auto out = run_skin_stage(s, s.base, p);
  ASSERT_TRUE(out.ok()) << out.message();
  // Row 12, column 5 is pixel 773, float 2319, inside the skin. Column 60 lies beyond the 24 skin
  // columns and the up to 20 the smoothing adds, so its mask is 0.
  const std::size_t inside = (12 * kW + 5) * 3, outside = (12 * kW + 60) * 3;
  const auto before = lab(&s.base.data[inside]), after = lab(&out->data[inside]);
  // The pull moves a* and b* alone, so L* may differ by no more than rounding.
  EXPECT_NEAR(after[0], before[0], 0.05f);
  EXPECT_LT(std::abs(after[1]), 0.5f * std::abs(before[1]));
  EXPECT_LT(std::abs(after[2]), 0.5f * std::abs(before[2]));
  EXPECT_EQ(std::vector<float>(out->data.begin() + outside, out->data.begin() + outside + 3),
            std::vector<float>(s.base.data.begin() + outside, s.base.data.begin() + outside + 3));
}

TEST_F(SkinStageCpu, WithoutSkinSegmentationTheStepsThatNeedAMaskFail) {
  using Edit = void (*)(PortraitRetouchParams&);
  const Edit edits[] = {
      [](PortraitRetouchParams& p) { p.skinClarityDegree = 0.5f; },
      [](PortraitRetouchParams& p) { p.skinPresetIndex = 2, p.skinPresetDegree = 0.5f; },
      [](PortraitRetouchParams& p) { p.skinWhiteningDegree = 0.5f; },
  };
  for (Edit edit : edits) {
    // A fresh state per edit means no mask cached by an earlier case can stand in for the removed
    // segmentation.
    RetouchState s = skin_state();
    s.inference.precompute.skin_seg.reset();
    PortraitRetouchParams p;
    edit(p);
    auto out = run_skin_stage(s, s.base, p);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.message(), "无 skin_mask");
  }
}

TEST_F(SkinStageCpu, ReshapedFacesMoveTheMaskTheStepsUseButNotTheCachedOne) {
  PortraitRetouchParams p;
  p.skinWhiteningDegree = 0.8f;
  RetouchState plain = skin_state(), moved = skin_state();
  // A hand-made field moving everything 4 columns right.
  moved.reshaping.face_fields = {[](const FloatMask& in) {
    // The first four columns have no source to their left and stay 0.
    FloatMask out(in.rows, in.cols, 0.0f);
    for (std::size_t y = 0; y < in.rows; ++y)
      for (std::size_t x = 4; x < in.cols; ++x) out.at(y, x) = in.at(y, x - 4);
    return out;
  }};
  auto a = run_skin_stage(plain, plain.base, p), b = run_skin_stage(moved, moved.base, p);
  ASSERT_TRUE(a.ok() && b.ok());
  // Column 1 would read from column -3, so the moved mask is 0 there. Column 25 reads from column
  // 21, which is inside the skin.
  const std::size_t edge = (12 * kW + 1) * 3, beyond = (12 * kW + 25) * 3;
  EXPECT_GT(a->data[edge], plain.base.data[edge] + 0.01f);      // whitened in place
  EXPECT_NEAR(b->data[edge], moved.base.data[edge], 1e-5);     // the moved mask has left column 1
  EXPECT_NE(b->data[beyond], moved.base.data[beyond]);
  // The caches of both states must match, since the shift is applied to what is handed out and not
  // to what is stored.
  EXPECT_EQ(*moved.skin_mask, *plain.skin_mask);
}

using SkinStageGpu = gpu::testing::InstalledLiveContextTest;

struct BothPaths {
  // Both results start as errors, so a route that was never run fails the ok() checks.
  Result<WorkingRgb> gpu = make_error("not run"), cpu = make_error("not run");
  WorkingRgb base;
};

BothPaths run_both(const std::shared_ptr<gpu::GpuContext>& context, const PortraitRetouchParams& p,
                   float display_scale = 1.0f, bool all_skin = false) {
  BothPaths out;
  // Two separate states, so neither route can reuse a mask the other one cached.
  RetouchState on_gpu = skin_state(display_scale), on_cpu = skin_state(display_scale);
  if (all_skin)
    for (RetouchState* s : {&on_gpu, &on_cpu}) std::fill(s->inference.precompute.skin_seg->data.begin(),
                                                          s->inference.precompute.skin_seg->data.end(), 1.0f);
  out.base = on_cpu.base;
  gpu::testing::install_gpu_context(context);
  log::testing::ScopedCapture logs;
  out.gpu = run_skin_stage(on_gpu, on_gpu.base, p);
  // This line is written only after a successful GPU attempt. Without the check, a silent fallback
  // would compare the CPU route with itself and pass.
  EXPECT_TRUE(logs.contains("[Skin] skin_mask="));
  gpu::testing::reset_gpu_context_slot();
  // The GPU run's line must go first, or the check after the CPU run would find it.
  logs.clear();
  out.cpu = run_skin_stage(on_cpu, on_cpu.base, p);
  EXPECT_FALSE(logs.contains("[Skin] skin_mask="));
  return out;
}

// Temperature and tint take the same transform on both paths under a full
// mask (the kernel mixes a partial mask on encoded values, the twin on
// linear ones); a darker skin keeps the warmed red below 1, where only the
// kernel would clip.
TEST_F(SkinStageGpu, TemperatureAndTintOnTheGpuEqualTheCpuTwin) {
  PortraitRetouchParams p;
  p.skinTemperature = 0.5f;
  p.skinTint = -0.3f;
  const BothPaths r = run_both(context_, p, 0.75f, true);
  ASSERT_TRUE(r.gpu.ok() && r.cpu.ok());
  // Shows that the step changes the image at all; two routes that both did nothing would also
  // agree with each other.
  EXPECT_GT(worst_difference(*r.cpu, r.base), 0.02f);
  EXPECT_LT(worst_difference(*r.gpu, *r.cpu), 3e-3f);
}

// Whitening works on encoded values in the kernel and on linear values in
// the twin: both lighten the skin and leave the rest.
TEST_F(SkinStageGpu, WhiteningLightensTheSkinOnBothPaths) {
  PortraitRetouchParams p;
  p.skinWhiteningDegree = 0.6f;
  const BothPaths r = run_both(context_, p);
  ASSERT_TRUE(r.gpu.ok() && r.cpu.ok());
  const std::size_t skin = (12 * kW + 5) * 3, away = (12 * kW + 60) * 3;
  for (const WorkingRgb* out : {&*r.gpu, &*r.cpu}) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_GT(out->data[skin + c], r.base.data[skin + c] + 0.02f);
      // Column 60 is outside the mask, yet a small tolerance is needed because the GPU route
      // converts the whole image to another encoding and back.
      EXPECT_NEAR(out->data[away + c], r.base.data[away + c], 1e-5);
    }
  }
  // About thirty times looser than the temperature bound, since here the two routes compute
  // whitening on different encodings and can agree just roughly.
  EXPECT_LT(worst_difference(*r.gpu, *r.cpu), 0.1f);
}

}  // namespace
}  // namespace zv::pipeline

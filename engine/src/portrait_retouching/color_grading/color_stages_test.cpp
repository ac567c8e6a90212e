/*
 * Exercises the vibrance, HSL, colour editor and grading wheel stages on small synthetic pixels
 * and frames. Each stage is used in two steps: a prepare call turns slider values into a prepared
 * struct, which is then applied to single pixels or, for HSL, to a whole frame because its offsets
 * are smoothed over neighbours. Expected values are worked out by hand or by a plain reference
 * loop, and pixels outside a stage's reach are often compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "portrait_retouching/color_grading/color_editor.hpp"
#include "portrait_retouching/color_grading/grading_wheels.hpp"
#include "portrait_retouching/color_grading/hsl.hpp"
#include "portrait_retouching/color_grading/hsl_model.hpp"
#include "portrait_retouching/color_grading/vibrance.hpp"

namespace zv::color_grading {
namespace {

std::array<float, 3> pixel_of_hue(float hue, float s = 0.6f, float l = 0.4f) {
  std::array<float, 3> px;
  hsl_to_rgb(hue, s, l, px.data());
  return px;
}

// n interleaved RGB pixels of one colour; the caller picks width and height so that their product
// is n.
std::vector<float> uniform_frame(const std::array<float, 3>& px, std::size_t n) {
  std::vector<float> f(3 * n);
  for (std::size_t i = 0; i < n; ++i) std::copy(px.begin(), px.end(), f.begin() + 3 * i);
  return f;
}

TEST(Vibrance, DistanceFromGreyDecidesTheBoost) {
  const VibrancePrepared prep = prepare_vibrance(0.5f, 0.0f);
  for (auto [delta, factor] : {std::pair{0.1f, 1.3419f}, {0.5f, 1.1464f}}) {
    // The pixel deviates from its mean 0.5 by (d, -d, 0), whose length is d times sqrt(2), that is
    // delta. The expected factors both equal 1 + 0.5 * (1 - sqrt(delta)): for 0.1 that is 1 + 0.5
    // * 0.6838 = 1.3419, so muted colours gain more than vivid ones.
    const float d = delta / std::sqrt(2.0f);
    float p[3] = {0.5f + d, 0.5f - d, 0.5f};
    vibrance_pixel(prep, p);
    EXPECT_NEAR((p[0] - 0.5f) / d, factor, 1e-3f) << delta;
  }
  float grey[3] = {0.3f, 0.3f, 0.3f};
  vibrance_pixel(prepare_vibrance(1.0f, 1.0f), grey);
  EXPECT_FLOAT_EQ(grey[1], 0.3f);
  // Full desaturation lands on the plain mean, (0.9 + 0.3 + 0) / 3 = 0.4, and not on a weighted
  // luminance.
  float desat[3] = {0.9f, 0.3f, 0.0f};
  vibrance_pixel(prepare_vibrance(0.0f, -1.0f), desat);
  for (float c : desat) EXPECT_NEAR(c, 0.4f, 1e-6f);
  // The mean is 1/3, so any stretch beyond about 1.18 carries 0.05 below zero.
  float neg[3] = {0.9f, 0.05f, 0.05f};
  vibrance_pixel(prepare_vibrance(0.0f, 1.0f), neg);
  EXPECT_EQ(neg[1], 0.0f);  // pushed below 0: clamped
}

TEST(Hsl, ZoneWeights) {
  // At these hues every zone has faded out, which leaves gaps that no slider reaches.
  for (float hue : {90.0f, 150.0f, 210.0f, 300.0f})
    for (int z = 0; z < 8; ++z) EXPECT_LT(hsl_zone_weight(hue, z), 1e-5f) << hue << " " << z;
  // At a crossover two neighbours share the weight and add up to 1, so equal offsets on both
  // neither double nor dip.
  EXPECT_NEAR(hsl_zone_weight(15.0f, kRed), 0.5f, 1e-6f);
  EXPECT_NEAR(hsl_zone_weight(15.0f, kOrange), 0.5f, 1e-6f);
  EXPECT_NEAR(hsl_zone_weight(345.0f, kMagenta), 0.5f, 1e-6f);
  EXPECT_NEAR(hsl_zone_weight(255.0f, kBlue) + hsl_zone_weight(255.0f, kPurple), 1.0f, 1e-6f);
}

TEST(Hsl, RedHueOffsetOnUniformAndIsolatedPixels) {
  std::array<float, 24> values{};
  values[0] = 1.0f;  // hsl_red_hue
  const HslPrepared prep = prepare_hsl(values);
  const auto red = pixel_of_hue(0.0f);
  const auto uniform = apply_hsl(prep, uniform_frame(red, 36), 6, 6);
  // A slider at 1 turns the hue by 30 degrees where the whole neighbourhood is red.
  EXPECT_NEAR(rgb_to_hsl(uniform[0], uniform[1], uniform[2]).hue, 30.0f, 1e-3f);

  const std::array<float, 3> grey = {0.4f, 0.4f, 0.4f};
  auto frame = uniform_frame(grey, 49);
  // Pixel 24 is row 3, column 3, the nearest spot to the edges of a 7 x 7 frame where the 5 x 5
  // window still fits on all sides; its floats are 72 to 74.
  std::copy(red.begin(), red.end(), frame.begin() + 3 * 24);  // centre of 7 × 7
  const auto out = apply_hsl(prep, frame, 7, 7);
  // One red pixel among 25 keeps 30 / 25 = 1.2 degrees.
  EXPECT_NEAR(rgb_to_hsl(out[72], out[73], out[74]).hue, 1.2f, 1e-3f);
  for (int i = 0; i < 49; ++i) {
    if (i == 24) continue;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[3 * i + c], frame[3 * i + c]) << i;  // greys never tinted
  }
}

// Each offset is smoothed over the 5 x 5 mean on its own, whichever of the
// three a history moves: an isolated red pixel in grey keeps a 25th of its
// zone's offset, and what is not moved stays as it was.
TEST(Hsl, EachMovedOffsetAloneIsSmoothedOverItsNeighbours) {
  const auto red = pixel_of_hue(0.0f);
  const Hsl before = rgb_to_hsl(red[0], red[1], red[2]);
  const std::array<float, 3> grey = {0.4f, 0.4f, 0.4f};
  auto frame = uniform_frame(grey, 49);
  std::copy(red.begin(), red.end(), frame.begin() + 3 * 24);  // centre of 7 x 7
  const struct {
    int slot;  // hsl_red_hue, hsl_red_sat, hsl_red_lum
    float hue, sat, light;
  } cases[] = {{0, 1.2f, before.s, before.l},
               {1, before.hue, before.s * (1.0f + 0.04f * (1.0f - before.s)), before.l},
               {2, before.hue, before.s, before.l * (1.0f + 0.125f * 0.04f)}};
  for (const auto& c : cases) {
    std::array<float, 24> values{};
    values[c.slot] = 1.0f;
    const auto out = apply_hsl(prepare_hsl(values), frame, 7, 7);
    const Hsl after = rgb_to_hsl(out[72], out[73], out[74]);
    EXPECT_NEAR(after.hue, c.hue, 1e-3f) << c.slot;
    EXPECT_NEAR(after.s, c.sat, 1e-4f) << c.slot;
    EXPECT_NEAR(after.l, c.light, 1e-4f) << c.slot;
    for (int i = 0; i < 49; ++i) {
      if (i != 24) {
        EXPECT_EQ(out[3 * i], frame[3 * i]) << c.slot << " at " << i;
      }
    }
  }
}

TEST(Hsl, MidwayHueIsUntouched) {
  std::array<float, 24> values;
  values.fill(1.0f);
  const auto px = pixel_of_hue(90.0f);
  const auto frame = uniform_frame(px, 9);
  // All 24 offsets are at their maximum, yet the frame must come back bit for bit and not just
  // close.
  EXPECT_EQ(apply_hsl(prepare_hsl(values), frame, 3, 3), frame);
}

TEST(Hsl, OffsetSmoothingMatchesClippedFiveByFiveMean) {
  // Besides a frame larger than the window, one is narrower and shorter than it and one is a
  // single column, so the window gets clipped on opposite sides at once.
  for (auto [w, h] : {std::pair{9u, 7u}, {3u, 4u}, {1u, 6u}}) {
    std::vector<float> plane(w * h);
    // Repeatable whole numbers from -6 to 6, so sums mix both signs.
    for (uint32_t i = 0; i < w * h; ++i) plane[i] = float((i * 7919u) % 13) - 6.0f;
    const std::vector<float> in = plane;
    hsl_box_blur_plane(plane, w, h);
    for (int y = 0; y < int(h); ++y)
      for (int x = 0; x < int(w); ++x) {
        // Separable: mean over rows of the row means, each clipped.
        double total = 0;
        int rows = 0;
        for (int yy = std::max(0, y - 2); yy <= std::min(int(h) - 1, y + 2); ++yy, ++rows) {
          double s = 0;
          int n = 0;
          for (int xx = std::max(0, x - 2); xx <= std::min(int(w) - 1, x + 2); ++xx, ++n) s += in[yy * w + xx];
          // Dividing by the number of samples actually inside keeps edges from darkening; the
          // corner of the 9 x 7 plane averages 3 x 3 = 9 samples.
          total += s / n;
        }
        EXPECT_NEAR(plane[y * w + x], total / rows, 1e-5) << w << "x" << h << " at " << x << "," << y;
      }
  }
}

TEST(ColorEditor, BandShapeAndLightness) {
  const ColorEditorPrepared prep = prepare_color_editor(100.0f, 30.0f, 0.5f, 0.0f, 0.0f, 1.0f);
  // Hue distances 10, 30 and 45 give 1, 0.5 and 0: the range of 30 marks the half-weight point,
  // and smoothness 0.5 spreads the fall-off around it.
  EXPECT_EQ(color_editor_band_weight(prep, 110.0f), 1.0f);
  EXPECT_NEAR(color_editor_band_weight(prep, 130.0f), 0.5f, 1e-6f);
  EXPECT_EQ(color_editor_band_weight(prep, 145.0f), 0.0f);
  auto px = pixel_of_hue(100.0f, 0.5f, 0.25f);
  color_editor_pixel(prep, px.data());
  // The two directions are not mirror images: +1 gives 0.4629, which is 0.25 to the power 1/1.8,
  // while -1 multiplies the lightness by 0.55.
  EXPECT_NEAR(rgb_to_hsl(px[0], px[1], px[2]).l, 0.4629f, 1e-4f);
  auto dark = pixel_of_hue(100.0f, 0.5f, 0.25f);
  color_editor_pixel(prepare_color_editor(100.0f, 30.0f, 0.5f, 0.0f, 0.0f, -1.0f), dark.data());
  EXPECT_NEAR(rgb_to_hsl(dark[0], dark[1], dark[2]).l, 0.25f * 0.55f, 1e-5f);
  float weak[3] = {0.41f, 0.40f, 0.39f};  // chroma 0.02 < 0.03
  color_editor_pixel(prep, weak);
  EXPECT_EQ(weak[0], 0.41f);
  // A range of 0 is allowed by kFloatRanges. One degree off centre must then already be outside
  // the band, even with the hue shift at full.
  const ColorEditorPrepared zero_range = prepare_color_editor(100.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f);
  auto off = pixel_of_hue(101.0f);
  const auto before = off;
  color_editor_pixel(zero_range, off.data());
  EXPECT_EQ(off, before);
  auto wrap = pixel_of_hue(355.0f);
  color_editor_pixel(prepare_color_editor(355.0f, 30.0f, 0.5f, 1.0f, 0.0f, 0.0f), wrap.data());
  // 355 + 30 = 385 wraps round to 25.
  EXPECT_NEAR(rgb_to_hsl(wrap[0], wrap[1], wrap[2]).hue, 25.0f, 1e-2f);
}

TEST(GradingWheels, WeightsAtCrossoverLuminances) {
  ColorGradeParams p;  // balance 0, blending 0.5
  const WheelsPrepared prep = prepare_wheels(p);
  float s, m, h;
  wheel_weights(prep, 0.5f, &s, &m, &h);
  EXPECT_NEAR(s, 0.25f, 1e-6f);
  EXPECT_NEAR(m, 0.5f, 1e-6f);
  EXPECT_NEAR(h, 0.25f, 1e-6f);
  wheel_weights(prep, 0.35f, &s, &m, &h);
  // Away from the middle the split is uneven, but the three still add up to 1: 0.6538 + 0.2707 +
  // 0.0755.
  EXPECT_NEAR(s, 0.6538f, 1e-4f);
  EXPECT_NEAR(m, 0.2707f, 1e-4f);
  EXPECT_NEAR(h, 0.0755f, 1e-4f);
  wheel_weights(prep, 0.2f, &s, &m, &h);
  EXPECT_EQ(s, 1.0f);
  p.cg_balance = 1.0f;
  p.cg_blending = 0.0f;
  const WheelsPrepared moved = prepare_wheels(p);
  EXPECT_NEAR(moved.lo + moved.span / 2, 0.15f, 1e-6f);
  // Even with blending at 0 the span stays at 0.2 and does not collapse to a hard step.
  EXPECT_NEAR(moved.span, 0.2f, 1e-6f);
}

TEST(GradingWheels, GlobalWheelOnGreyAndBlack) {
  ColorGradeParams p;
  p.cg_global_sat = 1.0f;
  const WheelsPrepared prep = prepare_wheels(p);
  ASSERT_TRUE(prep.active);
  float grey[3] = {0.5f, 0.5f, 0.5f};
  wheels_pixel(prep, grey);
  // Hue 0 tints towards red while ProPhoto luminance holds: 0.288 * 1.2087 + 0.712 * 0.2133 is
  // about 0.5. Red goes above 1 and is not clamped here.
  EXPECT_NEAR(grey[0], 1.2087f, 1e-4f);
  EXPECT_NEAR(grey[1], 0.2133f, 1e-4f);
  EXPECT_NEAR(grey[2], 0.2133f, 1e-4f);
  float black[3] = {0, 0, 0};
  wheels_pixel(prep, black);
  // Black gets a slight red lift, which scaling the pixel alone could not produce.
  EXPECT_NEAR(black[0], 0.0105f, 1e-6f);
  EXPECT_EQ(black[1], 0.0f);
  ColorGradeParams lum;
  lum.cg_global_lum = 1.0f;
  float px[3] = {0.1f, 0.2f, 0.3f};
  wheels_pixel(prepare_wheels(lum), px);
  EXPECT_NEAR(px[0], 0.3f, 1e-6f);
  ColorGradeParams hues_only;
  // A hue without saturation or luminance changes no pixel, so the stage reports itself inactive.
  hues_only.cg_shadow_hue = 200.0f;
  EXPECT_FALSE(prepare_wheels(hues_only).active);
}

}  // namespace
}  // namespace zv::color_grading

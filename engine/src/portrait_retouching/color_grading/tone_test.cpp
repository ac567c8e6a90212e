/*
 * Checks the steps of the tone block one at a time against worked numbers: contrast, blacks and
 * whites, brightness, exposure and dehaze. Where a step works on gamma values, the test encodes
 * its pixels with pp_to_gamma and decodes the result before comparing, so the expected numbers are
 * linear. The dehaze tests also cover the airlight, which estimate_airlight takes from a whole
 * frame and AirlightSample gathers from bands of rows.
 */
#include "portrait_retouching/color_grading/tone.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/dehaze.hpp"

namespace zv::color_grading {
namespace {

TEST(Contrast, FixedPointsAndLinearContinuation) {
  // 0, 0.5 and 1 must stay put at each strength g, so contrast turns about the middle and never
  // moves the ends.
  for (float g : {0.5f, 1.0f, 1.5f})
    for (float p : {0.0f, 0.5f, 1.0f}) EXPECT_NEAR(apply_contrast(p, g), p, 1e-6f) << g << " " << p;
  // Past 1 the curve goes on as a straight line with slope g: 1 + 1.5 × 0.2 = 1.3.
  EXPECT_NEAR(apply_contrast(1.2f, 1.5f), 1.3f, 1e-6f);
  EXPECT_LT(apply_contrast(0.25f, 1.5f), 0.25f);  // steeper: darks darker
  EXPECT_GT(apply_contrast(0.25f, 0.5f), 0.25f);
  ColorGradeParams p;
  p.contrast = 1;
  // The slider's ends ±1 give g = 1 ± 0.5, the outer strengths tried above.
  EXPECT_FLOAT_EQ(prepare_tone_first_pass(p, 1).contrast_g, 1.5f);
  p.contrast = -1;
  EXPECT_FLOAT_EQ(prepare_tone_first_pass(p, 1).contrast_g, 0.5f);
}

TEST(BlacksWhites, TableKnotsMoveToTheirLevels) {
  struct Case {
    int table;
    float slider, level, expected;  // levels in 1/255
  };
  // The deltas behind these rows are positive and the slider's sign sets the direction: 64 + 21 =
  // 85 for table 0 at +1, 64 − 59.5 = 4.5 for table 1 at −1.
  const Case cases[] = {{0, 1, 64, 85},   {1, -1, 64, 4.5f},   {2, 1, 204, 254},  {3, -1, 242, 219},
                        {0, 1, 128, 146}, {1, -1, 191, 176.5f}, {2, 1, 102, 137.5f}, {3, -1, 153, 140.5f}};
  for (const Case& c : cases) {
    const float t = c.level / 255.0f;
    EXPECT_NEAR((t + c.slider * blacks_whites_delta(c.table, t)) * 255.0f, c.expected, 1e-3f) << c.table;
  }
  for (int table = 0; table < 4; ++table) {
    // The deltas vanish exactly at both ends, so black and white hold at any slider strength.
    EXPECT_EQ(blacks_whites_delta(table, 0.0f), 0.0f);
    EXPECT_EQ(blacks_whites_delta(table, 1.0f), 0.0f);
  }
}

TEST(BlacksWhites, KeepsChromaticityAndCapsNearWhite) {
  float p[3] = {pp_to_gamma(0.3f), pp_to_gamma(0.1f), pp_to_gamma(0.05f)};
  apply_blacks_whites(0.7f, -0.4f, p);
  const float r = pp_from_gamma(p[0]), g = pp_from_gamma(p[1]), b = pp_from_gamma(p[2]);
  // Linear ratios of 0.3 : 0.1 : 0.05 survive only if one common factor scales the three channels.
  EXPECT_NEAR(r / g, 3.0f, 1e-4f);
  EXPECT_NEAR(g / b, 2.0f, 1e-4f);
  // Luminance in (1, 1.0397539]: pulled to 1 when a slider is active.
  float q[3] = {pp_to_gamma(1.02f), pp_to_gamma(1.02f), pp_to_gamma(1.02f)};
  apply_blacks_whites(0.0f, 0.5f, q);
  EXPECT_NEAR(pp_from_gamma(q[0]), 1.0f, 1e-5f);
  // 1.2 lies beyond the interval that is pulled to 1, so even two full sliders must leave it
  // alone.
  float hi[3] = {pp_to_gamma(1.2f), pp_to_gamma(1.2f), pp_to_gamma(1.2f)};
  apply_blacks_whites(1.0f, 1.0f, hi);
  EXPECT_NEAR(pp_from_gamma(hi[0]), 1.2f, 1e-5f);
  // Zero luminance leaves no ratio to scale by, yet the result must be exactly 0 and not NaN.
  float black[3] = {0, 0, 0};
  apply_blacks_whites(1.0f, 1.0f, black);
  EXPECT_EQ(black[0], 0.0f);
}

TEST(Brightness, LiftsMidGreyBy26LstarAndKeepsProportions) {
  // Mid grey of L* 50 has Y = 0.18418651.
  float grey[3] = {0.18418651f, 0.18418651f, 0.18418651f};
  apply_brightness(26.0f, grey);
  float lab[3];
  prophoto_to_lab(grey, lab);
  EXPECT_NEAR(lab[0], 76.0f, 1e-3f);
  EXPECT_NEAR(grey[0], grey[2], 1e-6f);
  float colour[3] = {0.3f, 0.15f, 0.05f};
  apply_brightness(26.0f, colour);
  EXPECT_NEAR(colour[0] / colour[1], 2.0f, 1e-5f);
  // Black and white must come back bit for bit, hence EXPECT_EQ instead of a tolerance.
  for (auto px : {std::array<float, 3>{0, 0, 0}, std::array<float, 3>{1, 1, 1}}) {
    float v[3] = {px[0], px[1], px[2]};
    apply_brightness(26.0f, v);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(v[c], px[c]);
  }
  float dark[3] = {0.002f, 0.002f, 0.002f};  // L* 1.8
  apply_brightness(-26.0f, dark);
  EXPECT_EQ(dark[0], 0.0f);  // L' clamped at 0: ratio scales to black
}

TEST(Exposure, StrictThresholdAndGain) {
  ColorGradeParams p;
  // The threshold is strict: a slider equal to 1e-5 still counts as off.
  p.exposure = 1e-5f;
  EXPECT_FALSE(prepare_tone_first_pass(p, 1).exposure_active);
  p.exposure = 1.0f;
  const auto prep = prepare_tone_first_pass(p, 1);
  EXPECT_TRUE(prep.exposure_active);
  EXPECT_EQ(prep.exp_mul, 2.0f);
  const float frame[3] = {0.4f, 0.8f, 0.1f};
  std::vector<float> r, g, b;
  // The planes come back gamma encoded, so green's 0.8 × 2 = 1.6 is read through pp_from_gamma.
  tone_first_pass(prep, frame, 1, 1, r, g, b);
  EXPECT_NEAR(pp_from_gamma(g[0]), 1.6f, 1e-5f);  // above 1 survives the encoding
}

TEST(Dehaze, SliderFactorAndBranches) {
  // The factor is already 1 at 0.88 and is still 1 at the slider's end; at 0.8 it is smaller.
  EXPECT_FLOAT_EQ(prepare_dehaze(1.0f, 0.5f).factor, 1.0f);
  EXPECT_FLOAT_EQ(prepare_dehaze(0.88f, 0.5f).factor, 1.0f);
  EXPECT_LT(prepare_dehaze(0.8f, 0.5f).factor, 1.0f);
  EXPECT_FALSE(prepare_dehaze(1e-5f, 0.5f).active);
  // Slider −1 at full dark channel: veil 0.82 toward A.
  const DehazePrepared veil = prepare_dehaze(-1.0f, 0.5f);
  // The dark value passed below equals the airlight 0.5, so red becomes 0.18 + 0.41 = 0.59.
  float px[3] = {1.0f, 0.5f, 0.5f};
  dehaze_pixel(veil, 0.5f, px);
  EXPECT_NEAR(px[0], 0.18f * 1.0f + 0.82f * 0.5f, 1e-5f);
  // Slider +1: transmission 1 − 0.96 × 0.58 × dark_n, warm fix leaves black black.
  const DehazePrepared haze = prepare_dehaze(1.0f, 0.5f);
  float black[3] = {0, 0, 0};
  dehaze_pixel(haze, 0.0f, black);
  for (float& c : black) c = clamp0(c);
  for (float c : black) EXPECT_NEAR(c, 0.0f, 1e-6f);
}

TEST(Dehaze, AirlightEstimates) {
  ColorGradeParams p;
  WorkingRgb black{std::vector<float>(12 * 12 * 3, 0.0f), 12, 12};
  EXPECT_FLOAT_EQ(estimate_airlight(black, p), 0.2f);
  // A frame without pixels gives 1, not the floor of 0.2 that a black frame gets.
  WorkingRgb empty{{}, 0, 5};
  EXPECT_FLOAT_EQ(estimate_airlight(empty, p), 1.0f);
  // All dark values equal: A is the mean luminance of every pixel.
  WorkingRgb img{std::vector<float>(10 * 10 * 3), 10, 10};
  double sum = 0;
  for (int i = 0; i < 100; ++i) {
    // Red runs from 0.3 to 0.498 and blue is 0.45, so the smallest channel is 0.3 in each pixel
    // and none counts as hazier.
    float px[3] = {0.3f + 0.002f * i, 0.3f, 0.45f};
    std::copy(px, px + 3, img.data.begin() + 3 * i);
    float lin[3];
    working_rgb::mul(pp_to_lin_srgb(), px, lin);
    sum += 0.2126f * lin[0] + 0.7152f * lin[1] + 0.0722f * lin[2];
  }
  EXPECT_NEAR(estimate_airlight(img, p), float(sum / 100), 1e-5f);
  // Only the haziest share (at least one pixel) counts; exposure applies.
  img.data[3 * 42] = img.data[3 * 42 + 1] = img.data[3 * 42 + 2] = 0.9f;
  // One stop down halves pixel 42 from 0.9 to 0.45, the grey that the expected luminance is built
  // from.
  p.exposure = -1.0f;
  float lin[3];
  const float px[3] = {0.45f, 0.45f, 0.45f};
  working_rgb::mul(pp_to_lin_srgb(), px, lin);
  EXPECT_NEAR(estimate_airlight(img, p), std::max(0.2126f * lin[0] + 0.7152f * lin[1] + 0.0722f * lin[2], 0.2f),
              1e-5f);
}

// A frame too large to hold gives its rows band by band, bottom band first:
// the reduced copy, and so the airlight, are the whole frame's.
TEST(Dehaze, AirlightFromBandsIsTheWholeFramesOnAReducedCopy) {
  ColorGradeParams p;
  p.exposure = -0.2f, p.global_temperature = 0.2f;
  for (auto [w, h] : {std::pair{2100u, 700u}, std::pair{300u, 1500u}, std::pair{90u, 60u}}) {
    WorkingRgb img{std::vector<float>(std::size_t(w) * h * 3), w, h};
    // Hazier toward the bottom.
    for (std::size_t i = 0; i < img.data.size(); ++i)
      img.data[i] = float((i * 7919) % 1000) / 1000.0f * (0.3f + 0.6f * float(i / 3 / w) / float(h));
    const float whole = estimate_airlight(img, p);
    // The value must lie strictly between 0.2 and 1, or the equality below could hold just because
    // both sides landed on a limit.
    ASSERT_GT(whole, 0.2f);
    ASSERT_LT(whole, 1.0f);
    AirlightSample sample(w, h);
    const uint32_t band = 37;
    // Starts at the last multiple of 37 below h: 666 for h = 700, a band of 34 rows. The loop ends
    // inside its body because first is unsigned and would wrap below 0.
    for (uint32_t first = (h - 1) / band * band;; first -= band) {
      const uint32_t last = std::min(h, first + band);
      WorkingRgb rows{std::vector<float>(img.data.begin() + std::ptrdiff_t(std::size_t(first) * w * 3),
                                         img.data.begin() + std::ptrdiff_t(std::size_t(last) * w * 3)),
                      w, last - first};
      sample.add_rows(rows, first);
      if (first == 0) break;
    }
    // Exact equality: neither the band cuts nor their order may change even the rounding.
    EXPECT_EQ(sample.airlight(p), whole) << w << "x" << h;
    // A band missing: the copy is not the frame's.
    AirlightSample partial(w, h);
    partial.add_rows(WorkingRgb{std::vector<float>(img.data.begin(), img.data.begin() + std::ptrdiff_t(w * 3 * (h / 2))),
                                w, h / 2},
                     0);
    EXPECT_NE(partial.airlight(p), whole) << w << "x" << h;
  }
}

}  // namespace
}  // namespace zv::color_grading

/*
 * Checks grain, distortion, vignette and defringe on small synthetic frames whose results can be
 * worked out by hand. Each test prepares its parameters, runs the stage and compares single pixels
 * or whole frames; no state is shared between tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "portrait_retouching/color_grading/grain.hpp"
#include "portrait_retouching/color_grading/hsl_model.hpp"
#include "portrait_retouching/color_grading/lens.hpp"

namespace zv::color_grading {
namespace {

// Pins exact hash values, so a change to the constants or to the mixing order, which would alter
// the grain of every image, fails here.
TEST(Grain, HashTestValues) {
  struct Case {
    uint32_t x, y, hash;
    float noise;
  };
  for (Case c : {Case{0, 0, 3914231485u, 0.8227061f}, {1, 0, 1954451112u, -0.0898878f},
                 {0, 1, 2887750631u, 0.3447137f}, {1, 1, 1938760403u, -0.0971943f}}) {
    EXPECT_EQ(grain_hash(c.x, c.y), c.hash) << c.x << "," << c.y;
    EXPECT_NEAR(grain_noise(c.x, c.y), c.noise, 1e-6f);
  }
}

TEST(Grain, MidtonesOnlyAndRepeatable) {
  const uint32_t w = 7, h = 5;
  std::vector<float> f(3 * w * h, 0.5f);
  // Pixel 0 becomes black and pixel 1 white; the rest stay at 0.5, where the luminance weight
  // peaks.
  for (int c = 0; c < 3; ++c) f[c] = 0.0f, f[3 + c] = 1.0f;
  const GrainPrepared prep = prepare_grain(1.0f);
  const auto a = apply_grain(prep, f, w, h);
  EXPECT_EQ(a, apply_grain(prep, f, w, h));
  for (int c = 0; c < 6; ++c) EXPECT_EQ(a[c], f[c]);  // black and white get none
  for (uint32_t i = 2; i < w * h; ++i) {
    const float off = a[3 * i] - 0.5f;
    EXPECT_LE(std::fabs(off), 0.15f + 1e-6f);
    EXPECT_EQ(a[3 * i + 1] - 0.5f, off);
    // Ties the stepped hash in apply_grain to grain_noise: index i is column i % w, row i / w.
    EXPECT_NEAR(off, grain_noise(i % w, i / w) * 0.15f, 1e-6f);
  }
  EXPECT_FALSE(prepare_grain(1e-5f).active);
}

TEST(Distortion, ZoomForPincushion) {
  // The zoom z solves z(1 + kz²) = 1. For -1, k is 0.5 and 0.7709 × (1 + 0.5 × 0.5943) is about 1.
  for (auto [d, zoom] : {std::pair{-1.0f, 0.7709170f}, {-0.5f, 0.8477076f}, {-0.1f, 0.9562760f}})
    EXPECT_NEAR(prepare_distortion(d, true, 100, 80).zoom, zoom, 1e-6f) << d;
  EXPECT_EQ(prepare_distortion(-1.0f, false, 100, 80).zoom, 1.0f);
  EXPECT_EQ(prepare_distortion(0.5f, true, 100, 80).zoom, 1.0f);
}

TEST(Distortion, UnconstrainedPincushionBlackensCorners) {
  const uint32_t w = 40, h = 30;
  std::vector<float> f(3 * w * h, 0.6f);
  const auto out = correct_distortion(prepare_distortion(-1.0f, false, w, h), f, w, h);
  // Half the diagonal is 25 here, so the corner lies at (-0.8, -0.6) with radius 1. The factor 1.5
  // sends its sample to x = 20 - 30 = -10, outside the frame.
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_NEAR(out[3 * (15 * w + 20)], 0.6f, 1e-6f);  // the centre samples itself
  const auto kept = correct_distortion(prepare_distortion(-1.0f, true, w, h), f, w, h);
  EXPECT_GT(kept[3 * (1 * w + 1)], 0.0f);
}

// Storage handed in holds old values: the blackened corners and every
// sample must come out as in a fresh frame.
TEST(Distortion, ResamplingIntoUsedStorageMatchesAFreshFrame) {
  const uint32_t w = 40, h = 30;
  std::vector<float> f(3 * w * h);
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = float(i % 97) / 97.0f;
  // The value -1 leaves black corners, while 0.6 pulls samples towards the centre.
  for (const float d : {-1.0f, 0.6f}) {
    const DistortionPrepared prep = prepare_distortion(d, false, w, h);
    const auto fresh = correct_distortion(prep, f, w, h);
    // One storage is larger than needed and the next too small, and both hold 5.0, which no source
    // value reaches, so a leftover would show.
    EXPECT_EQ(correct_distortion(prep, f, w, h, std::vector<float>(f.size() + 7, 5.0f)), fresh) << d;
    EXPECT_EQ(correct_distortion(prep, f, w, h, std::vector<float>(3, 5.0f)), fresh) << d;
  }
}

TEST(Vignette, CentreEdgeAndCorners) {
  const uint32_t w = 101, h = 81;
  const VignettePrepared up = prepare_vignette(1.0f, 0.5f, w, h);
  EXPECT_FLOAT_EQ(vignette_factor(up, w * 0.5f, h * 0.5f), 1.0f);
  EXPECT_FLOAT_EQ(vignette_factor(up, w * 0.5f + 0.7f * w * 0.5f, h * 0.5f), 1.0f);  // distance 0.7 < 0.707
  // At the corner u and v are both -1, the distance is √2 and the ramp is full, giving 1 + 0.55,
  // or 2^-2.5 when darkening.
  EXPECT_NEAR(vignette_factor(up, 0, 0), 1.55f, 1e-5f);
  EXPECT_NEAR(vignette_factor(prepare_vignette(-1.0f, 0.5f, w, h), 0, 0), std::exp2(-2.5f), 1e-5f);
}

TEST(Defringe, PurpleEdgeTurnsGreyAndFlatAreasStay) {
  const uint32_t w = 9, h = 9;
  std::vector<float> f(3 * w * h, 0.0f);
  float purple[3];
  // Gives (0.9, 0.1, 0.9), whose lightness of 0.5 is the grey expected once all saturation is
  // gone.
  hsl_to_rgb(300.0f, 0.8f, 0.5f, purple);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 5; x < w; ++x) std::copy(purple, purple + 3, f.begin() + 3 * (y * w + x));
  auto out = f;
  defringe(prepare_defringe(1.0f, 0.0f), out, w, h);
  // Column 5 is the first purple one: its left neighbours are black and its right ones purple, so
  // its gradient equals the frame's largest and its share is 1.
  const float* edge = out.data() + 3 * (4 * w + 5);  // on the strongest edge
  EXPECT_NEAR(edge[0], 0.5f, 1e-5f);
  EXPECT_NEAR(edge[1], 0.5f, 1e-5f);
  EXPECT_NEAR(edge[2], 0.5f, 1e-5f);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(out[3 * (4 * w + 8) + c], f[3 * (4 * w + 8) + c]);  // border
  std::vector<float> tiny(3 * 2 * 5, 0.3f);
  tiny[0] = 1.0f;
  const auto before = tiny;
  // A width of 2 has no interior pixel, so the frame must come back untouched.
  defringe(prepare_defringe(1.0f, 1.0f), tiny, 2, 5);
  EXPECT_EQ(tiny, before);
}

}  // namespace
}  // namespace zv::color_grading

/*
 * Runs each kernel on single pixels and checks the result. A pixel is usually built from an
 * encoded sRGB colour, passed through a kernel, then compared bit for bit with the input or
 * converted to linear sRGB, encoded hue or Lab and compared with a value worked out by hand. Exact
 * comparison covers pixels a kernel must leave alone; a tolerance covers those that pass through
 * another colour space and back.
 */
#include "common/image/retouch/retouch_kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/image/masks/feather_mask.hpp"
#include "common/image/working_rgb_kernels.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"

namespace zv::retouch_kernels {
namespace {

struct Px {
  float v[3];
};

// The working pixel whose sRGB-encoded colour is (r, g, b).
Px from_encoded(float r, float g, float b) {
  const float lin[3] = {working_rgb::srgb_decode(r), working_rgb::srgb_decode(g), working_rgb::srgb_decode(b)};
  Px p;
  working_rgb::mul(working_rgb::linear_srgb_to_working(), lin, p.v);
  return p;
}

// Undoes from_encoded for colours inside sRGB. Outside it the clamp drops the excess, so such a
// pixel does not come back the same.
void encoded(const Px& p, float* e) {
  float lin[3];
  working_rgb::mul(working_rgb::working_to_linear_srgb(), p.v, lin);
  for (int c = 0; c < 3; ++c) e[c] = working_rgb::srgb_encode(std::clamp(lin[c], 0.0f, 1.0f));
}

// Needs a coloured pixel: on a grey d is 0 and the division has no usable result. For (0.8, 0.3,
// 0.2), d = 0.6 and the hue is 60 × 0.1 / 0.6 = 10°.
float encoded_hue(const Px& p) {
  float e[3];
  encoded(p, e);
  const float v = std::max({e[0], e[1], e[2]}), d = v - std::min({e[0], e[1], e[2]});
  float h = v == e[0] ? 60.0f * std::fmod((e[1] - e[2]) / d, 6.0f)
            : v == e[1] ? 60.0f * ((e[2] - e[0]) / d + 2.0f)
                        : 60.0f * ((e[0] - e[1]) / d + 4.0f);
  return h < 0 ? h + 360.0f : h;
}

TEST(RetouchKernels, MaskZeroLeavesThePixelBitForBit) {
  const Px in = from_encoded(0.7f, 0.5f, 0.4f);
  Px out;
  auto same = [&] { return std::memcmp(in.v, out.v, sizeof in.v) == 0; };
  lab_pull(in.v, 0.0f, 1.0f, 20.0f, 20.0f, out.v);
  EXPECT_TRUE(same());
  masked_white_balance(in.v, 0.0f, 0.5f, -0.3f, out.v);
  EXPECT_TRUE(same());
  body_levelling(in.v, 0.0f, 100.0f, 200.0f, 1.0f, 1.0f, true, out.v);
  EXPECT_TRUE(same());
  // The pixel's hue is 60 × 0.1 / 0.3 = 20°, within 30° of 40°, and a median of 0 excludes no
  // pixel, so the mask alone must stop the change.
  hue_unify(in.v, 0.0f, 0.0f, 40.0f, 1.0f, out.v);
  EXPECT_TRUE(same());
  highlight_lift(in.v, 0.0f, 1.0f, out.v);
  EXPECT_TRUE(same());
}

TEST(RetouchKernels, HighlightAndWhiteningWeights) {
  EXPECT_EQ(highlight_weight(from_encoded(0.6f, 0.5f, 0.2f).v, 1.0f), 0.0f);
  // The brightest channel decides: (0.8 − 0.6) / 0.4 = 0.5.
  EXPECT_NEAR(highlight_weight(from_encoded(0.8f, 0.5f, 0.2f).v, 1.0f), 0.5f, 1e-4f);
  EXPECT_EQ(highlight_weight(from_encoded(0.8f, 0.5f, 0.2f).v, 0.1f), 0.0f) << "the mask must exceed 0.1";
  struct Case {
    float y, weight;
  } cases[] = {{0.1f, 0.3f}, {0.5f, 0.8f}, {1.0f, 1.0f}};
  for (const Case& c : cases) {
    // In a grey all three linear channels equal y, so its luminance is y too. The second check
    // shows the weight is proportional to the mask: 0.8 becomes 0.4 at mask 0.5.
    const float lin[3] = {c.y, c.y, c.y};
    Px p;
    working_rgb::mul(working_rgb::linear_srgb_to_working(), lin, p.v);
    EXPECT_NEAR(whitening_weight(p.v, 1.0f), c.weight, 1e-4f) << c.y;
    EXPECT_NEAR(whitening_weight(p.v, 0.5f), c.weight * 0.5f, 1e-4f) << c.y;
  }
}

TEST(RetouchKernels, BodyLevellingLiftsHalfwayToTheTargetWithTheFaceReference) {
  // A grey whose encoded value is 0.4; l = 100, T = 200 → n ≈ 0.5, l' ≈ 150,
  // gain ≈ 1.5: the lifted colour encodes to 0.6, blended by b = mask × 0.4.
  const Px in = from_encoded(0.4f, 0.4f, 0.4f);
  Px out;
  body_levelling(in.v, 1.0f, 100.0f, 200.0f, 1.0f, 1.0f, true, out.v);
  // The blend happens in linear light, so both encoded greys are decoded before they are mixed 0.6
  // to 0.4.
  const float expect_lin = 0.6f * working_rgb::srgb_decode(0.4f) + 0.4f * working_rgb::srgb_decode(0.6f);
  float lin[3];
  working_rgb::mul(working_rgb::working_to_linear_srgb(), out.v, lin);
  for (float c : lin) EXPECT_NEAR(c, expect_lin, 1e-4f);
  body_levelling(in.v, 1.0f, 210.0f, 200.0f, 1.0f, 1.0f, true, out.v);
  EXPECT_EQ(std::memcmp(in.v, out.v, sizeof in.v), 0) << "already at or past the target";
}

TEST(RetouchKernels, HueUnifyMovesOnlyWithinThirtyDegrees) {
  const Px in = from_encoded(0.8f, 0.55f, 0.4f);
  const float hue = encoded_hue(in);
  Px out;
  // The hue is 60 × 0.15 / 0.4 = 22.5°. A target 31° away is out of reach, so even full strength
  // must change nothing.
  hue_unify(in.v, 1.0f, 0.0f, hue + 31.0f, 1.0f, out.v);
  EXPECT_EQ(std::memcmp(in.v, out.v, sizeof in.v), 0);
  // 29.9 rather than 30: the kernel's own hue of the pixel may differ from
  // this test's in the last bit.
  hue_unify(in.v, 1.0f, 0.0f, hue + 29.9f, 0.5f, out.v);
  EXPECT_NEAR(encoded_hue(out), hue + 14.95f, 0.05f);
  // Across 0°: a red at 10° pulled toward 340° ends near 355°, still red.
  const Px red = from_encoded(0.8f, 0.2f + 0.6f * 10.0f / 60.0f, 0.2f);
  // The target is about −19.9°, passed without wrapping. Half the way from 10° is −4.95°, which
  // encoded_hue reports as 355.05°.
  hue_unify(red.v, 1.0f, 0.0f, encoded_hue(red) - 29.9f, 0.5f, out.v);
  EXPECT_NEAR(encoded_hue(out), encoded_hue(red) - 14.95f + 360.0f, 0.05f);
  // Its display luminance is about 155 of 255, below half a median of 400.
  hue_unify(in.v, 1.0f, 400.0f, hue + 10.0f, 1.0f, out.v);
  EXPECT_EQ(std::memcmp(in.v, out.v, sizeof in.v), 0) << "darker than half the median";
}

TEST(RetouchKernels, LabPullMovesChromaTowardTheTarget) {
  const Px in = from_encoded(0.8f, 0.55f, 0.4f);
  float lab[3], pulled[3];
  color_grading::prophoto_to_lab(in.v, lab);
  Px out;
  lab_pull(in.v, 1.0f, 1.0f, lab[1], lab[2], out.v);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.v[c], in.v[c], 1e-5f) << "its own a, b: unchanged";
  // At full strength 0.58 of the way to 0 is covered, leaving 0.42 of a* and b*. An unlimited mask
  // of 2 would cover 1.16 and flip their signs.
  lab_pull(in.v, 2.0f, 1.0f, 0.0f, 0.0f, out.v);  // the mask counts at most 1
  color_grading::prophoto_to_lab(out.v, pulled);
  EXPECT_NEAR(pulled[0], lab[0], 1e-3f);
  EXPECT_NEAR(pulled[1], lab[1] * 0.42f, 1e-3f);
  EXPECT_NEAR(pulled[2], lab[2] * 0.42f, 1e-3f);
}

TEST(RetouchKernels, NeutralGreyLayerAndZeroLiftOnlyRoundTrip) {
  const Px in = from_encoded(0.7f, 0.5f, 0.3f);
  float e[3];
  encoded(in, e);
  const Px round_trip = from_encoded(e[0], e[1], e[2]);
  const float grey[1] = {0.5f};
  Px out;
  // A layer value of 0.5 has no offset to scale, so the strength must not matter. The result is
  // compared with the round trip, not the input, because the kernel works on encoded colour.
  for (float strength : {0.0f, 0.7f, 3.0f}) {
    soft_light_layer(in.v, grey, 1, 1.0f, strength, out.v);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.v[c], round_trip.v[c], 1e-6f);
  }
  const float light[3] = {0.9f, 0.9f, 0.9f};
  soft_light_layer_blend(in.v, light, 3, 1.0f, 1.0f, 0.0f, out.v);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.v[c], in.v[c], 1e-5f) << "second mask 0 keeps the input";
  soft_light_layer(in.v, light, 3, 1.0f, 1.0f, out.v);
  EXPECT_GT(out.v[1], in.v[1]) << "above 0.5 lightens";
  hsv_lift(in.v, 0.0f, 1.0f, out.v);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.v[c], in.v[c], 1e-5f);
  hsv_lift(in.v, 1.0f, 1.0f, out.v);
  EXPECT_GT(out.v[0], in.v[0]);
}

TEST(RetouchKernels, FeatherResampleAtTheMaskSizeReproducesIt) {
  const FloatMask& m = feather_mask();
  // At equal sizes the pixel centres coincide, so nothing is interpolated and equality is exact.
  // The steps end at row 498 and column 497, which is why the last corner is checked separately.
  for (std::size_t y = 0; y < 500; y += 3)
    for (std::size_t x = 0; x < 500; x += 7) ASSERT_EQ(feather_resample(y, x, 500, 500), m.at(y, x)) << y << "," << x;
  EXPECT_EQ(feather_resample(499, 499, 500, 500), m.at(499, 499));
}

}  // namespace
}  // namespace zv::retouch_kernels

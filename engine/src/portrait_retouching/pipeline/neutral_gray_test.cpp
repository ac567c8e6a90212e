/*
 * Checks the neutral-grey steps one by one, then the whole blend. Radii, soft light and layer
 * bounds are compared with worked values; the crop tests then check that a dark spot brightens
 * only under the mask, that flat skin stays put and that a mask of the wrong size is refused.
 */
#include "portrait_retouching/pipeline/neutral_gray.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "portrait_retouching/skin/testing/skin_fixtures.hpp"

namespace zv::pipeline {
namespace {

TEST(NeutralGray, RadiiFollowTheShorterSideWithinTheirBounds) {
  struct Case {
    uint32_t w, h, base, detail;
  } cases[] = {
      {30, 30, 20, 8},      // both at their floors
      {2000, 2600, 64, 24}, // both at their ceilings
      {500, 900, 33, 11},   // 32.5 rounds away from zero; 11.0
      {0, 0, 20, 8},        // an empty side counts as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    const NeutralGrayRadii r = neutral_gray_radii(c.w, c.h);
    EXPECT_EQ(r.base, c.base);
    EXPECT_EQ(r.detail, c.detail);
  }
}

TEST(NeutralGray, SoftLightLeavesMidGreyAloneAndBendsBothWays) {
  // At mid grey the factor 1 − 2g is 0, so e must come back unchanged for shadows and highlights
  // alike.
  for (float e : {0.0f, 0.1f, 0.25f, 0.6f, 1.0f}) EXPECT_FLOAT_EQ(neutral_gray_soft_light(e, 0.5f), e) << e;
  // Darker grey: e − (1 − 2g)·e·(1 − e); lighter: toward D(e) (√e above 0.25, the cubic below).
  EXPECT_NEAR(neutral_gray_soft_light(0.5f, 0.26f), 0.5f - 0.48f * 0.25f, 1e-6);
  // The factor is 2 · 0.74 − 1 = 0.48 and √0.64 = 0.8, so the result is 0.7168.
  EXPECT_NEAR(neutral_gray_soft_light(0.64f, 0.74f), 0.64f + 0.48f * (0.8f - 0.64f), 1e-6);
  EXPECT_NEAR(neutral_gray_soft_light(0.2f, 0.74f), 0.2f + 0.48f * (((16 * 0.2f - 12) * 0.2f + 4) * 0.2f - 0.2f), 1e-6);
}

TEST(NeutralGray, GreyLayerStaysWithinItsBoundsWhateverTheDetail) {
  const uint32_t w = 48, h = 40;
  std::vector<float> luma(std::size_t(w) * h, 0.5f);
  // Every seventh sample jumps to white at even indices and black at odd ones, which pushes the
  // layer to both sides of 0.5.
  for (std::size_t i = 0; i < luma.size(); i += 7) luma[i] = (i % 2) ? 0.0f : 1.0f;  // harsh detail
  const std::vector<float> grey = neutral_gray_layer(luma, w, h);
  ASSERT_EQ(grey.size(), luma.size());
  const auto [lo, hi] = std::minmax_element(grey.begin(), grey.end());
  EXPECT_GE(*lo, 0.26f);
  EXPECT_LE(*hi, 0.74f);
  EXPECT_LT(*lo, 0.5f);
  EXPECT_GT(*hi, 0.5f);
  // A flat plane has no detail: the layer is mid grey everywhere.
  const std::vector<float> flat = neutral_gray_layer(std::vector<float>(luma.size(), 0.3f), w, h);
  for (float g : flat) EXPECT_NEAR(g, 0.5f, 1e-5);
}

TEST(NeutralGray, ADarkSpotInSkinIsLiftedOnlyInsideTheMask) {
  WorkingRgb crop = zv::testing::display_image(40, 40, 0.8f, 0.6f, 0.5f);
  const WorkingRgb spot_colour = zv::testing::display_image(1, 1, 0.6f, 0.45f, 0.38f);
  // The spots are centred on (8, 20) and (30, 20), well inside the left and right halves.
  for (int cx : {8, 30})  // a 5 × 5 spot on each side
    for (int y = 18; y < 23; ++y)
      for (int x = cx - 2; x <= cx + 2; ++x) std::copy_n(spot_colour.data.begin(), 3, crop.data.begin() + (y * 40 + x) * 3);
  FloatMask mask(40, 40, 0.0f);
  // Only columns 0 to 19 are masked, so the right-hand spot serves as the control.
  for (std::size_t y = 0; y < 40; ++y)
    for (std::size_t x = 0; x < 20; ++x) mask.at(y, x) = 1.0f;
  // A degree of 1.5 acts as 1.
  auto out = neutral_gray_skin(crop, mask, 1.5f);
  ASSERT_TRUE(out.ok()) << out.message();
  const float before = zv::testing::display_of(crop, 8, 20)[1];
  EXPECT_GT(zv::testing::display_of(*out, 8, 20)[1], before + 0.01f);  // lifted
  // Exact equality of the three channels: an unmasked pixel is copied, never converted.
  EXPECT_EQ(std::vector<float>(out->data.begin() + (20 * 40 + 30) * 3, out->data.begin() + (20 * 40 + 31) * 3),
            std::vector<float>(crop.data.begin() + (20 * 40 + 30) * 3, crop.data.begin() + (20 * 40 + 31) * 3));
}

TEST(NeutralGray, FlatSkinHasAMidGreyLayerAndStaysAsItIs) {
  const WorkingRgb crop = zv::testing::display_image(36, 30, 0.8f, 0.6f, 0.5f);
  auto out = neutral_gray_skin(crop, FloatMask(30, 36, 1.0f), 1.0f);
  ASSERT_TRUE(out.ok()) << out.message();
  // A tolerance is needed here because masked pixels pass through the linear space and back even
  // when the grey changes nothing.
  for (std::size_t i = 0; i < crop.data.size(); ++i) EXPECT_NEAR(out->data[i], crop.data[i], 1e-6) << i;
}

TEST(NeutralGray, AMaskOfAnotherSizeIsRefused) {
  const WorkingRgb crop = zv::testing::display_image(8, 6, 0.5f, 0.5f, 0.5f);
  // Six rows match the crop's height, but seven columns are one short of its width of 8.
  auto out = neutral_gray_skin(crop, FloatMask(6, 7, 1.0f), 1.0f);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.message(), "neutral gray mask 尺寸与 ROI 不一致");
}

}  // namespace
}  // namespace zv::pipeline

/*
 * Checks the masked edits and statistics on tiny images whose results can be worked out by hand.
 * Float buffers serve as masks through a non-owning view, and Lab results are measured by a
 * separate conversion. Exact comparison is used where pixels must be untouched, and tolerances
 * where they pass through matrices.
 */
#include "common/image/working_rgb_masked.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zv::working_rgb {
namespace {

WorkingRgb grey_image(uint32_t w, uint32_t h, float v = 0.2f) {
  return WorkingRgb{std::vector<float>(size_t(w) * h * 3, v), w, h};
}

// Takes width before height but fills the view with rows first. The view borrows the vector's
// memory, so the vector must outlive it.
FloatMaskView view(const std::vector<float>& m, uint32_t w, uint32_t h) { return {m.data(), h, w, w, 1}; }

// Lab of a working pixel with the four-digit matrices, for checks.
std::array<float, 3> lab_of(const float* p) {
  float lin[3];
  mul(working_to_linear_srgb(), p, lin);
  const float X = 0.4124f * lin[0] + 0.3576f * lin[1] + 0.1805f * lin[2];
  const float Y = 0.2126f * lin[0] + 0.7152f * lin[1] + 0.0722f * lin[2];
  const float Z = 0.0193f * lin[0] + 0.1192f * lin[1] + 0.9505f * lin[2];
  // Same curve as lab_f, which sits in an unnamed namespace and cannot be called from here.
  auto f = [](float t) { return t > 0.008856452f ? std::cbrt(t) : t / 0.12841856f + 0.13793103f; };
  const float fx = f(X / 0.95047f), fy = f(Y), fz = f(Z / 1.08883f);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

TEST(MaskedOps, EmptyMasksAndZeroSettingsReturnExactCopies) {
  WorkingRgb img = grey_image(6, 5);
  img.data[7] = 0.6f;
  const std::vector<float> zero(30, 0.0f);
  const auto m = view(zero, 6, 5);
  EXPECT_EQ(whiten_in_mask(img, m, 1).data, img.data);
  EXPECT_EQ(boost_chroma_in_mask(img, m, 1).data, img.data);
  EXPECT_EQ(sharpen_in_mask(img, m, 1).data, img.data);
  const std::vector<float> ones(30, 1.0f);
  bool called = false;
  // The callback returns its input unchanged, so comparing pixels could not show whether it ran;
  // the flag does.
  WhiteBalanceFn wb = [&](const std::array<float, 3>& p, float, float) { called = true; return p; };
  EXPECT_EQ(white_balance_in_mask(img, view(ones, 6, 5), 0, 0, wb).data, img.data);
  EXPECT_FALSE(called);
  // A search rectangle away from the mask's values gives a copy too.
  std::vector<float> corner(30, 0.0f);
  // The one covered pixel is (0, 0), while the rectangle starts at row 2 and column 2.
  corner[0] = 1.0f;
  EXPECT_EQ(whiten_in_mask(img, view(corner, 6, 5), 1, MaskSearchRect{2, 4, 2, 5}).data, img.data);
}

TEST(MaskedOps, WhitenAndBoostMoveLabAsStated) {
  WorkingRgb img = grey_image(1, 1);
  // L is about 53.4 here, so whitening reaches about 88.4 and stays below its cap. The expected
  // values hold only while the edited colour stays within 0..1 in linear sRGB, where lab_edit
  // clamps.
  const float lin[3] = {0.3f, 0.2f, 0.1f};
  mul(linear_srgb_to_working(), lin, img.data.data());
  const std::vector<float> one = {1.0f};
  const auto before = lab_of(img.data.data());
  const auto whitened = lab_of(whiten_in_mask(img, view(one, 1, 1), 1).data.data());
  EXPECT_NEAR(whitened[0], std::min(before[0] + 35, 100.0f), 0.05);
  EXPECT_NEAR(whitened[1], before[1] * 0.5f, 0.05);
  EXPECT_NEAR(whitened[2], before[2] * 0.4f, 0.05);
  const auto boosted = lab_of(boost_chroma_in_mask(img, view(one, 1, 1), 1).data.data());
  EXPECT_NEAR(boosted[0], (before[0] - 50) * 1.3f + 50, 0.05);
  EXPECT_NEAR(boosted[1], before[1] * 1.2f, 0.05);
}

TEST(MaskedOps, SharpenLeavesTheBorderAndThinImages) {
  WorkingRgb img = grey_image(5, 5, 0.1f);
  img.data[(2 * 5 + 2) * 3] = 0.3f;
  const std::vector<float> ones(25, 1.0f);
  const WorkingRgb out = sharpen_in_mask(img, view(ones, 5, 5), 0.5f);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 5; ++x)
      if (x == 0 || y == 0 || x == 4 || y == 4) {
        // Exact equality holds because border pixels are copied and never go through the matrices,
        // although the mask is 1 there.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(out.data[(y * 5 + x) * 3 + c], img.data[(y * 5 + x) * 3 + c]);
      }
  EXPECT_NE(out.data[(2 * 5 + 2) * 3], img.data[(2 * 5 + 2) * 3]);
  const WorkingRgb thin = grey_image(2, 7);
  // The temporary mask vector lives until the end of the full expression, long enough for the
  // view.
  EXPECT_EQ(sharpen_in_mask(thin, view(std::vector<float>(14, 1.0f), 2, 7), 1).data, thin.data);
}

TEST(MaskedOps, SampleAndHueStatistics) {
  WorkingRgb ramp{std::vector<float>(4 * 4 * 3), 4, 4};
  for (uint32_t i = 0; i < 16; ++i) ramp.data[i * 3] = float(i % 4);
  const auto plain = sample_bilinear_scaled(ramp, 2.0f, 2.0f, 2.0f, 2.0f, 1, 0, 0, 1, 0, 1);
  // At strength 0 the scale is 1, and x = 2.0 means index 1.5, halfway between the column values 1
  // and 2.
  EXPECT_FLOAT_EQ(plain[0], 1.5f);
  // Strengths 5 and 50 give 3.6 and 27 before the clamp, so both calls sample with 1.62.
  const auto capped = sample_bilinear_scaled(ramp, 2.0f, 3.0f, 2.0f, 2.0f, 1, 0, 0, 1, 5, 1);
  const auto capped2 = sample_bilinear_scaled(ramp, 2.0f, 3.0f, 2.0f, 2.0f, 1, 0, 0, 1, 50, 1);
  EXPECT_EQ(capped, capped2);

  // Equal numbers of hue 350 and hue 10 pixels average near 0, not 180.
  WorkingRgb hues{std::vector<float>(10 * 10 * 3), 10, 10};
  for (uint32_t i = 0; i < 100; ++i) {
    // Even pixels get linear (0.8, 0.2, 0.1) and odd ones (0.8, 0.1, 0.2). Swapping green and blue
    // mirrors the hue around 0, by about 15 degrees once encoded.
    const float r = 0.8f, g = 0.1f, b = i % 2 ? 0.2f : 0.1f;
    const float gg = i % 2 ? 0.1f : 0.2f;
    const float srgb_lin[3] = {r, i % 2 ? g : gg, i % 2 ? b : 0.1f};
    mul(linear_srgb_to_working(), srgb_lin, hues.data.data() + i * 3);
  }
  const std::vector<float> ones(100, 1.0f);
  const float mean = masked_mean_hue(hues, view(ones, 10, 10), 0, 10, 10);
  EXPECT_TRUE(mean < 5.0f || mean > 355.0f) << mean;
  // All 100 pixels are covered, the smallest count that yields statistics; clearing one below
  // leaves 99.
  EXPECT_TRUE(masked_tone_stats(hues, view(ones, 10, 10)).has_value());
  std::vector<float> ninety_nine(100, 1.0f);
  ninety_nine[0] = 0.0f;
  EXPECT_FALSE(masked_tone_stats(hues, view(ninety_nine, 10, 10)).has_value());
}

}  // namespace
}  // namespace zv::working_rgb

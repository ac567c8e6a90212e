/*
 * Compares the cleaned mask with a hand-written pre-blur mask passed through the same blur, which
 * checks the exclusion and cut without fixing the blur's own weights. It also covers a missing
 * exclusion and one of another shape.
 */
#include "portrait_retouching/masks/soft_mask_clean.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "portrait_retouching/masks/mask_filters.hpp"

namespace zv::mask_utils {
namespace {

// The mask before the feathering blur, by cases of one pixel each.
TEST(SoftMaskClean, ExclusionWeakensBeforeTheCutAndTheBlurFeathers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float mask, exclusion, before_blur;
  } cases[] = {
      {0.3f, 0.5f, 0.0f},  // 0.15 is cut
      {0.8f, 0.5f, 0.4f},  {0.8f, 0.0f, 0.8f}, {0.8f, 1.0f, 0.0f}, {0.8f, 3.0f, 0.0f},
      {0.8f, nan, 0.0f},   {2.5f, 0.0f, 2.5f},  // no upper bound
      {nan, 0.0f, 0.0f},   {0.1f, -1.0f, 0.2f},  // exclusion below 0 strengthens
  };
  // The cases are neighbours in one row, so the blur mixes them. An output pixel can be judged
  // only against the blurred row, not against its own before_blur value.
  FloatMask mask(1, std::size(cases)), exclusion(1, std::size(cases)), expected(1, std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    mask.at(0, i) = cases[i].mask;
    exclusion.at(0, i) = cases[i].exclusion;
    expected.at(0, i) = cases[i].before_blur;
  }
  const auto out = clean_soft_mask(exclusion.view(), mask);
  ASSERT_TRUE(out.ok());
  const FloatMask want = blur_mask(expected, 15);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_NEAR(out->at(0, i), want.at(0, i), 1e-6f) << i;
}

TEST(SoftMaskClean, WithoutExclusionOnlyTheCutAndBlurApply) {
  FloatMask mask(8, 8, 0.1f);
  // The 0.1 background lies below the cut and vanishes, while the 0.5 diagonal stays unchanged
  // until the blur.
  for (std::size_t y = 0; y < 8; ++y) mask.at(y, y) = 0.5f;
  FloatMask kept(8, 8, 0.0f);
  for (std::size_t y = 0; y < 8; ++y) kept.at(y, y) = 0.5f;
  EXPECT_EQ(*clean_soft_mask(std::nullopt, mask), blur_mask(kept, 15));
  // An all-zero mask must come back exactly zero and in its own shape.
  EXPECT_EQ(*clean_soft_mask(std::nullopt, FloatMask(5, 4)), FloatMask(5, 4));
}

TEST(SoftMaskClean, ExclusionOfAnotherShapeIsRefused) {
  // Just the column counts differ; the message gives columns before rows, hence 7x8.
  const FloatMask mask(8, 8, 0.5f), exclusion(8, 7, 0.0f);
  const auto out = clean_soft_mask(exclusion.view(), mask);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.message(), "clean_soft_mask: 排除蒙版尺寸 7x8 与蒙版 8x8 不一致");
}

}  // namespace
}  // namespace zv::mask_utils

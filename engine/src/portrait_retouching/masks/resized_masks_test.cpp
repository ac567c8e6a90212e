/*
 * Pins the shared feather mask's ramp and single instance, then the resampling rules: unclamped
 * for the feather mask, an exact copy or a clamped result for skin masks, and the empty cases.
 */
#include "portrait_retouching/masks/resized_masks.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "common/image/masks/feather_mask.hpp"
#include "portrait_retouching/masks/testing/mask_fixtures.hpp"

namespace zv {
namespace {

TEST(FeatherMask, HoldsTheRampValuesAndIsBuiltOnceForAllThreads) {
  struct Case {
    std::size_t y, x;
    float value;
  } cases[] = {{0, 0, 0.0f},      {499, 499, 0.05f}, {10, 250, 0.5f}, {490, 490, 0.5f},
               {250, 250, 1.0f},  {20, 480, 1.0f},   {481, 250, 0.95f}};
  const FloatMask* seen[4] = {};
  std::thread threads[4];
  // Each thread writes its own slot, and the joins come before the reads, so the array needs no
  // lock.
  for (int i = 0; i < 4; ++i) threads[i] = std::thread([&, i] { seen[i] = &feather_mask(); });
  for (auto& t : threads) t.join();
  for (const FloatMask* m : seen) EXPECT_EQ(m, seen[0]);
  for (const Case& c : cases) EXPECT_FLOAT_EQ(seen[0]->at(c.y, c.x), c.value) << c.y << "," << c.x;
}

TEST(FeatherMask, ResampledSizesFollowPixelCentresWithoutClamping) {
  EXPECT_EQ(abpn_smoothing::feather_mask_for_size(500, 500), feather_mask());
  const FloatMask big = abpn_smoothing::feather_mask_for_size(1000, 1000);
  ASSERT_EQ(big.rows, 1000u);
  // Output 41 samples 20.25 and output 960 samples 479.75, the outermost positions whose two
  // source rows both lie on the flat part of the mask.
  for (std::size_t y = 41; y <= 960; y += 7)
    for (std::size_t x = 41; x <= 960; x += 11) ASSERT_EQ(big.at(y, x), 1.0f) << y << "," << x;
  // Both axes sample −0.25, so cell (1, 1), worth 0.05, gets weight −0.25 · −0.25 = 0.0625; the
  // border cells are 0.
  EXPECT_FLOAT_EQ(big.at(0, 0), 0.0625f * 0.05f);
  EXPECT_FLOAT_EQ(big.at(0, 500), -0.0125f);
  const FloatMask wide = abpn_smoothing::feather_mask_for_size(300, 0);
  EXPECT_EQ(wide.rows, 0u);
  EXPECT_EQ(wide.cols, 300u);
}

TEST(ResizeMaskBilinear, OwnSizeCopiesOtherSizesClampAndOneSampleTakesTheMiddle) {
  FloatMask m = zv::testing::generated_mask(9, 7);
  // Values outside 0..1 tell the plain copy from the clamped resample.
  m.at(0, 0) = 3.0f;
  m.at(8, 6) = -2.0f;
  EXPECT_EQ(*skin_adjustment::resize_mask_bilinear(m, 9, 7), m);
  const auto up = skin_adjustment::resize_mask_bilinear(m, 20, 15);
  ASSERT_TRUE(up.ok());
  for (float v : up->values) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  // One row and one column: source position ((R − 1) / 2, (C − 1) / 2) = (4, 3).
  EXPECT_FLOAT_EQ(skin_adjustment::resize_mask_bilinear(m, 1, 1)->at(0, 0), m.at(4, 3));
  const auto refused = skin_adjustment::resize_mask_bilinear(FloatMask(0, 3), 4, 4);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "resize_mask_bilinear: 空蒙版无法缩放");
  EXPECT_TRUE(skin_adjustment::resize_mask_bilinear(m, 0, 4)->empty());
}

}  // namespace
}  // namespace zv

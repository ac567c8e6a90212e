/*
 * Checks the size rule, the grey weights and the centre crop on pictures small enough to work out
 * by hand. Flat photos serve where only the resulting size matters.
 */
#include "smart_pick/gray_plane.hpp"

#include <gtest/gtest.h>

#include "smart_pick/smart_pick_fixtures.hpp"

namespace zv::smart_pick::analysis {
namespace {

struct TargetCase {
  uint32_t w, h, target, want_w, want_h;
};

TEST(SmartPickGrayPlane, TargetSizeCapsTheEnlargement) {
  const TargetCase cases[] = {
      {10, 8, 400, 200, 160},     // scale capped at 20
      {10, 8, 200, 141, 113},     // scale sqrt(200)
      {1, 5000, 900, 1, 900},     // reduction keeps a side of 1
      {4000, 3000, 900, 900, 675},
      {3, 3, 1, 1, 1},            // the longer side always becomes the target
      {2, 1, 400, 40, 20},        // enlargement capped at 20
  };
  for (const auto& c : cases) {
    // Each side is rounded on its own: with a scale of 14.14, 10 × 8 becomes 141.4 × 113.1 and so
    // 141 × 113.
    const GrayPlane p = gray_at_target_size(testing::flat_photo(c.w, c.h, 90), c.target);
    EXPECT_EQ(p.width, c.want_w) << c.w << "x" << c.h << " @" << c.target;
    EXPECT_EQ(p.height, c.want_h) << c.w << "x" << c.h << " @" << c.target;
    EXPECT_EQ(p.values.size(), size_t(p.width) * p.height);
  }
  EXPECT_TRUE(gray_at_target_size(DecodedImage{}, 400).values.empty());
}

TEST(SmartPickGrayPlane, GreyWeightsAndSameSizeCopy) {
  DecodedImage image;
  image.width = 2;
  image.height = 1;
  image.layout = PixelLayout::Rgb8;
  image.bytes = {255, 0, 0, 0, 0, 255};
  // The requested size equals the picture's, so no resampling blends the two pixels: pure red
  // gives 255 × 0.299 and pure blue 255 × 0.114.
  const GrayPlane p = gray_resized(image, 2, 1);
  ASSERT_EQ(p.values.size(), 2u);
  EXPECT_NEAR(p.values[0], 76.245f, 1e-3);
  EXPECT_NEAR(p.values[1], 29.07f, 1e-3);
}

TEST(SmartPickGrayPlane, CentreCropTakesTheMiddle55Percent) {
  GrayPlane plane;
  plane.width = 20;
  plane.height = 10;
  // Each value is its own index, so a cropped value tells which row and column it came from.
  for (uint32_t i = 0; i < 200; ++i) plane.values.push_back(float(i));
  const auto c = center_crop_gray(plane);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->width, 11u);  // round(11.0)
  EXPECT_EQ(c->height, 6u);  // round(5.5) away from zero
  // Starts at column (20 - 11) / 2 = 4, row (10 - 6) / 2 = 2.
  EXPECT_EQ(c->values.front(), float(2 * 20 + 4));
  // The last row is 2 + 6 - 1 = 7 and the last column 4 + 11 - 1 = 14.
  EXPECT_EQ(c->values.back(), float(7 * 20 + 14));

  // 40 values are enough for 4 × 10, so this case is rejected for its width alone.
  plane.width = 4;
  plane.values.resize(40);
  EXPECT_FALSE(center_crop_gray(plane));
  plane.width = 20;  // fewer values than 20 × 10
  EXPECT_FALSE(center_crop_gray(plane));
}

}  // namespace
}  // namespace zv::smart_pick::analysis

/*
 * Checks the orientation mappings, block alignment, centre crops and the final scaling crop
 * against small numbers worked out by hand. Rectangles go to the stored grid and back, so a case
 * that differs between the two mappings shows up as a mismatch.
 */
#include "common/image/region_geometry.hpp"

#include <gtest/gtest.h>

#include "common/image/image_test_fixtures.hpp"

namespace zv::image_utils {
namespace {

TEST(RegionGeometry, UprightRectanglesMapToTheStoredGrid) {
  struct Case {
    ExifOrientation o;
    uint32_t W, H, x, y, w, h;
    PixelRect want;
  } cases[] = {
      {ExifOrientation::Rotate90, 6000, 4000, 100, 200, 300, 400, {200, 3600, 400, 300}},
      {ExifOrientation::Rotate180, 100, 50, 0, 0, 10, 10, {90, 40, 10, 10}},
      {ExifOrientation::Identity, 100, 50, 95, 45, 20, 20, {95, 45, 5, 5}},  // cut at the edge
      {ExifOrientation::Identity, 100, 50, 120, 10, 5, 5, {120, 10, 1, 5}},  // at least 1
      {ExifOrientation::Rotate90Flip, 60, 40, 5, 7, 3, 2, {7, 5, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.o));
    EXPECT_EQ(map_rect_to_raw(c.o, c.W, c.H, c.x, c.y, c.w, c.h), c.want);
  }
}

// The 8x6 rectangle at (10, 12) fits both 60x40 and 40x60, so nothing is clipped under any of the
// eight EXIF values and the way back must be exact.
TEST(RegionGeometry, StoredRectanglesMapBackForEveryOrientation) {
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    const auto o = orientation_from_exif(uint32_t(n));
    const bool swap = orientation_swaps_sides(o);
    const uint32_t uw = swap ? 40 : 60, uh = swap ? 60 : 40;
    const PixelRect raw = map_rect_to_raw(o, 60, 40, 10, 12, 8, 6);
    const FloatRect back = map_rect_to_logical(o, 60, 40, raw.x, raw.y, raw.width, raw.height);
    EXPECT_FLOAT_EQ(back.x, 10);
    EXPECT_FLOAT_EQ(back.y, 12);
    EXPECT_FLOAT_EQ(back.width, 8);
    EXPECT_FLOAT_EQ(back.height, 6);
    EXPECT_TRUE(point_in_raw_rect(o, 60, 40, 13.0f, 14.0f, raw));
    // The 2x2 rectangle surrounds the centre with a pixel on each side, so exclusive edges do not
    // matter however it is mirrored.
    EXPECT_TRUE(centre_in_raw_rect(o, 60, 40, uw, uh, map_rect_to_raw(o, 60, 40, uw / 2 - 1, uh / 2 - 1, 2, 2)));
  }
  // Far edges are exclusive.
  EXPECT_FALSE(point_in_raw_rect(ExifOrientation::Identity, 10, 10, 5.0f, 2.0f, {0, 0, 5, 5}));
  EXPECT_TRUE(point_in_raw_rect(ExifOrientation::Identity, 10, 10, 4.99f, 0.0f, {0, 0, 5, 5}));
}

TEST(RegionGeometry, McuAlignmentAndCentreCrops) {
  EXPECT_EQ(align_rect_to_mcu(13, 7, 20, 20, 16, 16, 100, 100), (PixelRect{0, 0, 48, 32}));
  // The far edges 48 and 32 are clipped to the image, so the size need not be a multiple of the
  // block.
  EXPECT_EQ(align_rect_to_mcu(13, 7, 20, 20, 16, 16, 40, 30), (PixelRect{0, 0, 40, 30}));
  EXPECT_EQ(align_rect_to_mcu(98, 98, 1, 1, 16, 16, 100, 100), (PixelRect{96, 96, 16, 16}));
  EXPECT_EQ(centre_crop_rect(4000, 3000, 1, 1), (PixelRect{500, 0, 3000, 3000}));
  // A 0x0 target counts as 1x1 and gives the square crop.
  EXPECT_EQ(centre_crop_rect(4000, 3000, 0, 0), (PixelRect{500, 0, 3000, 3000}));
  EXPECT_EQ(centre_crop_rect(6000, 4000, 16, 9), (PixelRect{0, 312, 6000, 3375}));
  // 3000 / (16 / 9) is 1687.5, rounded to 1688; (4000 - 1688) / 2 gives 1156.
  EXPECT_EQ(centre_crop_rect(3000, 4000, 16, 9), (PixelRect{0, 1156, 3000, 1688}));
}

TEST(RegionGeometry, ScaleThenCropAlwaysGivesTheRequestedSize) {
  const Rgb8Image img = testing_image::pattern(64, 48);
  const Rgb8Image same = scale_then_crop(img, 0, 0, 64, 48, 8, 8, 16, 16);
  EXPECT_EQ(same.width, 16u);
  // The scaled size equals the picture's, so no resampling happens and the bytes must match a
  // plain crop.
  EXPECT_EQ(same.data, crop(img, 8, 8, 16, 16).data);
  // Only 8x6 pixels remain past the offset (120, 90), so this takes the final stretch to 20x20.
  const Rgb8Image edge = scale_then_crop(img, 10, 10, 128, 96, 130, 100, 20, 20);
  EXPECT_EQ(edge.width, 20u);
  EXPECT_EQ(edge.height, 20u);
}

}  // namespace
}  // namespace zv::image_utils

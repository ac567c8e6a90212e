// The corner colour-cast repair on made-up blends: what it leaves alone,
// the size floor of the patch, and how each repainted pixel mixes the
// surrounding colour with the base colour by its distance from the edge.
#include <gtest/gtest.h>

#include <cmath>

#include "common/log/log_capture.hpp"
#include "inpaint/corner_repair.hpp"

namespace zv::inpaint {
namespace {

struct CornerScene {
  Rgb8Image image;
  std::vector<uint8_t> mask;
  uint32_t w, h;
  CornerScene(uint32_t width, uint32_t height, uint32_t mask_side, uint8_t fill)
      : image{width, height, std::vector<uint8_t>(size_t(width) * height * 3, 50)},
        mask(size_t(width) * height, 0),
        w(width),
        h(height) {
    for (uint32_t y = 0; y < mask_side; ++y)
      for (uint32_t x = 0; x < mask_side; ++x) {
        mask[size_t(y) * w + x] = 255;
        set(x, y, fill);
      }
  }
  void set(uint32_t x, uint32_t y, uint8_t v) {
    for (int c = 0; c < 3; ++c) image.data[(size_t(y) * w + x) * 3 + c] = v;
  }
  uint8_t at(uint32_t x, uint32_t y) const { return image.data[(size_t(y) * w + x) * 3]; }
  void patch(uint32_t pw, uint32_t ph, uint8_t v) {
    for (uint32_t y = 0; y < ph; ++y)
      for (uint32_t x = 0; x < pw; ++x) set(x, y, v);
  }
};

TEST(CornerRepair, LeavesTheBlendAloneUnlessAFullPatchAtTheCornerIsOff) {
  struct Case {
    const char* what;
    uint32_t mask_side;
    uint8_t corner;  // colour of the 4 × 8 patch at the corner
    bool drop_one;   // 31 pixels instead of 32
    bool mask_at_corner;
    bool changed;
  };
  const Case cases[] = {
      {"a patch of 32 pixels is repainted", 200, 200, false, true, true},
      {"31 pixels are too few", 200, 200, true, true, false},
      {"a mask that misses the corner", 200, 200, false, false, false},
      {"a mask inside the 20 × 20 corner", 16, 200, false, true, false},
      {"a corner close to the reference", 200, 103, false, true, false},
  };
  for (const Case& c : cases) {
    CornerScene s(220, 220, c.mask_side, 100);
    s.patch(8, 4, c.corner);
    if (c.drop_one) s.set(7, 3, 100);
    if (!c.mask_at_corner) s.mask[0] = 0;
    const std::vector<uint8_t> before = s.image.data;
    smooth_corner_color_cast(s.image, s.mask);
    EXPECT_EQ(s.image.data != before, c.changed) << c.what;
    if (c.changed) {
      EXPECT_EQ(s.at(0, 0), 100) << c.what;
    }
  }
}

TEST(CornerRepair, EdgePixelsTakeTheLocalColourAndDeepOnesTheBase) {
  // A 30 × 30 patch of 200 in a 200 × 200 fill of 100, with the row just
  // below the patch at 97 (near enough to the fill not to join the patch).
  CornerScene s(220, 220, 200, 100);
  s.patch(30, 30, 200);
  for (uint32_t x = 0; x < 42; ++x) s.set(x, 30, 97);
  std::vector<uint8_t> region(size_t(s.w) * s.h, 0);
  for (uint32_t y = 0; y < 30; ++y)
    for (uint32_t x = 0; x < 30; ++x) region[size_t(y) * s.w + x] = 1;
  const auto base = ring_mean_color(s.image, region, PixelBox{0, 0, 41, 41});
  ASSERT_TRUE(base.has_value());
  ASSERT_NE(base->r, 97);

  log::testing::ScopedCapture capture;
  smooth_corner_color_cast(s.image, s.mask);
  EXPECT_EQ(s.at(15, 29), 97) << "boundary, D = 0: the pixel below alone";
  EXPECT_EQ(s.at(15, 15), base->r) << "D = 14: the base alone";
  EXPECT_EQ(s.at(12, 10), base->r) << "D = 10";
  EXPECT_EQ(s.at(15, 24), uint8_t(std::round(0.5f * base->r + 0.5f * 97.f))) << "D = 5: half and half";
  EXPECT_EQ(s.at(30, 0), 100) << "outside the patch nothing changes";
  EXPECT_EQ(s.at(0, 30), 97);
  EXPECT_EQ(capture.count("抹平色差 bbox 30x30@(0,0)：900 像素（羽化 10）"), 1u);
}

TEST(CornerRepair, RingAndDistanceMapsOfASmallRegion) {
  // A 3 × 3 region: its ring is the 16 pixels around it in a 5 × 5 box.
  Rgb8Image img{5, 5, std::vector<uint8_t>(75, 10)};
  std::vector<uint8_t> region(25, 0);
  for (uint32_t y = 1; y < 4; ++y)
    for (uint32_t x = 1; x < 4; ++x) region[y * 5 + x] = 1;
  const auto ring = ring_mean_color(img, region, PixelBox{0, 0, 4, 4});
  ASSERT_TRUE(ring.has_value());
  EXPECT_EQ(ring->r, 10);
  EXPECT_FALSE(ring_mean_color(img, region, PixelBox{1, 1, 4, 4}).has_value()) << "7 ring pixels are too few";

  const auto d = region_distance_map(region, 5, 5, PixelBox{0, 0, 4, 4});
  EXPECT_EQ(d[2 * 5 + 2], 1);
  EXPECT_EQ(d[1 * 5 + 1], 0);
  EXPECT_EQ(d[0], 0xFFFF);
}

}  // namespace
}  // namespace zv::inpaint

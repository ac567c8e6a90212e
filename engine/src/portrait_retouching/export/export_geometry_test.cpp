// Export framing on small generated images: properties (round trips, turn
// counts) and the edge cases of the crop rectangle and the free rotation.
#include "portrait_retouching/export/export_geometry.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "common/image/image_test_fixtures.hpp"
#include "common/log/log_capture.hpp"

namespace zv::retouch_export {
namespace {

// Every pixel distinct: R = x, G = y, B = a mix of both.
Rgb8Image numbered(uint32_t w, uint32_t h) {
  return testing_image::painted_rgb(w, h, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 3>{uint8_t(x * 5 + 1), uint8_t(y * 7 + 1), uint8_t((x * 31 + y * 17) & 0xFF)};
  });
}

const uint8_t* at(const Rgb8Image& img, uint32_t x, uint32_t y) { return &img.data[(size_t(y) * img.width + x) * 3]; }

bool same(const Rgb8Image& a, const Rgb8Image& b) {
  return a.width == b.width && a.height == b.height && a.data == b.data;
}

TEST(ExportGeometry, IdentitySettingsKeepEveryPixelAndStillLogTheStep) {
  log::testing::ScopedCapture capture;
  const Rgb8Image img = numbered(9, 5);
  EXPECT_TRUE(same(apply_export_geometry(img, ExportCrop{}), img));
  EXPECT_EQ(capture.count("[perf] 导出-裁剪: "), 1u);
}

TEST(ExportGeometry, FlipsAndQuarterTurnsRoundTrip) {
  const Rgb8Image img = numbered(7, 4);
  EXPECT_TRUE(same(flip_horizontal(flip_horizontal(img)), img));
  EXPECT_TRUE(same(flip_vertical(flip_vertical(img)), img));
  Rgb8Image turned = img;
  for (int i = 0; i < 4; ++i) turned = rotate90_clockwise(turned);
  EXPECT_TRUE(same(turned, img));
  // One turn: source (x, y) lands at (H − 1 − y, x), sides swapped.
  const Rgb8Image once = rotate90_clockwise(img);
  ASSERT_EQ(once.width, 4u);
  ASSERT_EQ(once.height, 7u);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      EXPECT_EQ(0, std::memcmp(at(once, img.height - 1 - y, x), at(img, x, y), 3));
    }
  // Mirror left-right puts column 0 last.
  EXPECT_EQ(0, std::memcmp(at(flip_horizontal(img), 6, 2), at(img, 0, 2), 3));
  EXPECT_EQ(0, std::memcmp(at(flip_vertical(img), 3, 0), at(img, 3, 3), 3));
}

TEST(ExportGeometry, QuarterTurnCountUsesOnlyItsTwoLowBits) {
  const Rgb8Image img = numbered(6, 3);
  auto turned = [&](int32_t n) {
    ExportCrop c;
    c.rotation90 = n;
    return apply_export_geometry(img, c);
  };
  struct Case {
    int32_t given, same_as;
  } cases[] = {{4, 0}, {5, 1}, {-1, 3}, {-4, 0}, {6, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_TRUE(same(turned(c.given), turned(c.same_as)));
  }
  EXPECT_FALSE(same(turned(1), turned(3)));
}

TEST(ExportGeometry, CropRectangleEdgeCases) {
  const Rgb8Image img = numbered(10, 8);
  struct Case {
    const char* name;
    double l, t, r, b;
    uint32_t x, y, w, h;  // expected window of the source
  } cases[] = {
      {"middle", 0.25, 0.25, 0.75, 0.75, 3, 2, 5, 4},  // round(2.5) = 3, halves away from zero
      {"right at or left of left", 0.5, 0.5, 0.5, 0.2, 5, 4, 1, 1},
      {"left edge at 1 starts on the last column", 1.0, 0.0, 1.0, 1.0, 9, 0, 1, 8},
      {"beyond the frame is cut at the edge", 0.8, 0.0, 1.5, 1.0, 8, 0, 2, 8},
      {"negative start clamps to 0", -0.3, -1.0, 0.5, 0.5, 0, 0, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportCrop crop;
    crop.left = c.l, crop.top = c.t, crop.right = c.r, crop.bottom = c.b;
    const Rgb8Image out = apply_export_geometry(img, crop);
    ASSERT_EQ(out.width, c.w);
    ASSERT_EQ(out.height, c.h);
    EXPECT_EQ(0, std::memcmp(at(out, 0, 0), at(img, c.x, c.y), 3));
    EXPECT_EQ(0, std::memcmp(at(out, c.w - 1, c.h - 1), at(img, c.x + c.w - 1, c.y + c.h - 1), 3));
  }
}

TEST(ExportGeometry, FreeRotationTurnsClockwiseInsideTheUnchangedCanvas) {
  // A landscape frame of grey with one bright pixel right of the centre.
  Rgb8Image img{16, 8, std::vector<uint8_t>(16 * 8 * 3, 100)};
  uint8_t* mark = &img.data[(4 * 16 + 11) * 3];
  mark[0] = mark[1] = mark[2] = 250;
  ExportCrop crop;
  crop.angle = 90;
  const Rgb8Image out = apply_export_geometry(img, crop);
  ASSERT_EQ(out.width, 16u);
  ASSERT_EQ(out.height, 8u);
  // Ends of the landscape fall outside: black corners and sides.
  EXPECT_EQ(at(out, 0, 0)[0], 0);
  EXPECT_EQ(at(out, 15, 7)[0], 0);
  EXPECT_EQ(at(out, 1, 4)[0], 0);
  // The centre stays grey; the mark moved from right of centre to below it.
  EXPECT_EQ(at(out, 8, 3)[0], 100);
  EXPECT_EQ(at(out, 8, 7)[0], 250);
  EXPECT_EQ(at(out, 11, 4)[0], 100);
}

TEST(ExportGeometry, FreeRotationNeverSamplesTheLastRowOrColumnAsTopLeft) {
  // Angle 0 through the rotation itself: the last row and column have no
  // right or lower neighbour to blend with, so they stay black.
  const Rgb8Image img = numbered(5, 4);
  const Rgb8Image out = rotate_rgb8_free(img, 0.0);
  EXPECT_EQ(0, std::memcmp(at(out, 2, 1), at(img, 2, 1), 3));
  for (uint32_t y = 0; y < 4; ++y) EXPECT_EQ(at(out, 4, y)[0], 0) << y;
  for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(at(out, x, 3)[1], 0) << x;
}

}  // namespace
}  // namespace zv::retouch_export

/*
 * Checks the square's geometry, the refusals, the mapping of faces into a crop and the widening to
 * float. Most images come from ramp_image, whose colours encode each pixel's position, so a crop's
 * bytes reveal which source columns and rows it was taken from.
 */
#include "common/image/crops/face_crop_1024.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zv::image_utils {
namespace {

// Red = column, green = row (mod 256), blue 7.
DecodedImage ramp_image(uint32_t w, uint32_t h) {
  Rgb8Image img{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &img.data[(std::size_t(y) * w + x) * 3];
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7;
    }
  return DecodedImage::from_rgb8(std::move(img));
}

TEST(FaceCrop, SquareSideAndOriginFollowTheBoxAndSlideInside) {
  const DecodedImage image = ramp_image(2000, 1500);
  // The first three boxes give the proportional margin, the minimum side of 48 and the margin
  // floor of 16 (20 + 2 × 16 = 52). The last two have centres near a corner, so their origins are
  // clamped to 0 and to the image size minus 200.
  struct Case {
    bridge::FaceBox box;
    uint32_t side, x, y;
  } cases[] = {
      {{500, 300, 100, 80}, 200, 450, 240},
      {{500, 300, 10, 10}, 48, 481, 281},
      {{500, 300, 20, 20}, 52, 484, 284},
      {{-40, -30, 100, 100}, 200, 0, 0},           // partly left of and above the image
      {{1950, 1400, 100, 100}, 200, 1800, 1300},   // past the right and bottom edges
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.box.x << "," << c.box.y << " " << c.box.width);
    auto crop = crop_face_square_1024(image, c.box);
    ASSERT_TRUE(crop.ok()) << crop.message();
    EXPECT_EQ(crop->side, c.side);
    EXPECT_EQ(crop->x, c.x);
    EXPECT_EQ(crop->y, c.y);
    EXPECT_EQ(crop->image.width, 1024u);
    EXPECT_EQ(crop->image.height, 1024u);
  }
  // The minimum of 48 does not fit in 30 columns, so the width decides the side and the only
  // possible x is 0.
  auto narrow = crop_face_square_1024(ramp_image(30, 1000), {10, 500, 5, 5});
  ASSERT_TRUE(narrow.ok());
  EXPECT_EQ(narrow->side, 30u);
  EXPECT_EQ(narrow->x, 0u);
}

TEST(FaceCrop, RefusalsNameTheRoiAndEdgeSquaresShrink) {
  const DecodedImage image = ramp_image(200, 100);
  // Column 200 and row 100 are the first ones outside the image, so these cases pin the exact
  // limit.
  struct Bad {
    uint32_t x, y, side;
  } bad[] = {{200, 0, 10}, {0, 100, 10}, {0, 0, 0}};
  for (const Bad& b : bad) {
    auto r = crop_square_to_1024(image, b.x, b.y, b.side);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), "ROI 裁剪参数无效");
  }
  EXPECT_EQ(crop_face_square_1024(DecodedImage{0, 10, PixelLayout::Rgb8, {}}, {0, 0, 5, 5}).message(),
            "ROI 裁剪参数无效");
  // A 200 × 100 RGB image needs 60000 bytes; with 10, the request must be refused although its
  // square fits the stated size.
  Rgb8Image short_data{200, 100, std::vector<uint8_t>(10)};
  EXPECT_EQ(crop_square_to_1024_rgb8(short_data, 0, 0, 50).message(), "ROI 裁剪参数无效");

  // At x = width − 10 only a 10 × 10 region is copied: red stays within
  // columns 190..199 and green within rows 20..29.
  auto edge = crop_square_to_1024(image, 190, 20, 100);
  ASSERT_TRUE(edge.ok());
  ASSERT_EQ(edge->width, 1024u);
  const Rgb8Image rgb = to_rgb8(*edge);
  // The step is a multiple of 3, so i stays on a red byte while one pixel in 97 is checked.
  for (std::size_t i = 0; i < rgb.data.size(); i += 3 * 97) {
    EXPECT_GE(rgb.data[i], 190);
    EXPECT_LE(rgb.data[i], 199);
    EXPECT_GE(rgb.data[i + 1], 20);
    EXPECT_LE(rgb.data[i + 1], 29);
  }
}

TEST(FaceCrop, FacesMapIntoTheCropAndBack) {
  bridge::FaceDetection face;
  face.box = {500, 300, 100, 80};
  face.score = 0.9f;
  face.landmarks = bridge::FaceLandmark{{520, 320}, {580, 321}, {550, 350}, {525, 370}, {575, 371},
                                        std::vector<bridge::F32Pair>{{513.3f, 333.7f}}};
  // Parsing data is set here so that its absence from the mapped face shows it was dropped.
  face.faceParsing = bridge::FaceParsingData{};
  face.headYawDeg = 12.0f;
  const auto m = map_face_to_roi_1024(face, 450, 240, 200);
  EXPECT_FLOAT_EQ(m.box.x, 50 * 5.12f);
  EXPECT_FLOAT_EQ(m.box.width, 100 * 5.12f);
  EXPECT_EQ(m.score, 0.9f);
  EXPECT_FALSE(m.faceParsing.has_value());
  EXPECT_EQ(m.headYawDeg, 12.0f);
  const auto& p = (*m.landmarks->densePoints)[0];
  // Applies the inverse, p × side / 1024 + origin, and allows for float rounding on the way there
  // and back.
  EXPECT_NEAR(p.first * 200.0f / 1024.0f + 450.0f, 513.3f, 1e-3f);
  EXPECT_NEAR(p.second * 200.0f / 1024.0f + 240.0f, 333.7f, 1e-3f);
  face.landmarks.reset();
  EXPECT_FALSE(map_face_to_roi_1024(face, 0, 0, 100).landmarks.has_value());
}

TEST(FaceCrop, Rgb8WidensToFloatRgbaWithOpaqueAlpha) {
  // The bytes include 0, 255 and 51, which is exactly one fifth of 255, and differ between
  // channels so that a swapped order would show.
  const Rgb8Image img{2, 1, {0, 51, 255, 255, 128, 1}};
  const DecodedImage f = rgb8_to_rgba32f(img);
  ASSERT_EQ(f.layout, PixelLayout::RgbaF32);
  float px[8];
  std::memcpy(px, f.bytes.data(), sizeof px);
  const float want[8] = {0.0f, 0.2f, 1.0f, 1.0f, 1.0f, 128.0f / 255.0f, 1.0f / 255.0f, 1.0f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(px[i], want[i]) << i;
}

}  // namespace
}  // namespace zv::image_utils

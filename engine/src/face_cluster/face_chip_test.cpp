/*
 * Checks the two routes that turn a face into a 112 x 112 RGBA float chip: one starts from an
 * 8-bit photo, the other from a float photo. Both take a box and optional key points, and the
 * tests cover the stretched box, the aligned warp and the refusals for empty photos and degenerate
 * points. to_float and gradient supply matching inputs, so the routes can be compared pixel by
 * pixel. The chip-to-tensor step is checked last, on chips of one uniform value.
 */
#include "face_cluster/face_chip.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/image/image_test_fixtures.hpp"
#include "face_cluster/face_test_fixtures.hpp"
#include "face_cluster/image_rgb8_f32.hpp"

namespace zv::face_cluster {
namespace {

using face_align::FivePoints;

// Converts the whole picture with the project's own 8-bit to float conversion, so a difference
// between the two chip routes comes from the cutting and not from the input.
Rgba32fImage to_float(const Rgb8Image& img) { return image_rgb8_f32::convert_region(img, 0, 0, img.width, img.height); }

// A photo whose pixels tell where they came from.
Rgb8Image gradient(uint32_t w, uint32_t h) {
  // The bytes wrap at 256, yet neighbouring columns differ by 7 and neighbouring rows by 5, so a
  // sample taken one pixel off gives another value.
  return testing_image::painted_rgb(w, h, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 3>{uint8_t(x * 7), uint8_t(y * 5), uint8_t((x + y) * 3)};
  });
}

// Reference values from scikit-image 0.19 (Debian python3-skimage), run once
// with /usr/bin/python3:
//   t = skimage.transform.SimilarityTransform(); t.estimate(src, template)
//   (t.params[0,0], t.params[1,0], t.params[0,2], t.params[1,2])
// with src and the template given as float32 and widened to float64.
TEST(FaceAlign, SimilarityAgreesWithScikitImage) {
  // a and b are the first column of the matrix, so x maps to a*x - b*y + tx and y to b*x + a*y +
  // ty.
  struct Case {
    FivePoints src;
    double a, b, tx, ty;
  };
  const Case cases[] = {
      {{{{100.3f, 120.7f}, {160.2f, 118.9f}, {131.5f, 150.4f}, {108.8f, 182.2f}, {155.1f, 180.6f}}},
       0.635708439679347, 0.015096448030902645, -25.093153411473416, -25.791832926450255},
      {{{{210.0f, 95.5f}, {262.4f, 121.3f}, {221.7f, 150.2f}, {185.3f, 175.8f}, {228.9f, 199.1f}}},
       0.47511635152730325, -0.19995081308099757, -78.95683166270052, 45.724112879787484},
      {{{{20.0f, 30.0f}, {35.0f, 28.0f}, {28.0f, 40.0f}, {22.0f, 50.0f}, {34.0f, 49.0f}}},
       2.094884839810823, 0.10371517256686556, 1.8747389203623683, -13.520963235905299},
  };
  for (const Case& c : cases) {
    const auto s = face_align::estimate_similarity(c.src, face_align::kChipTemplate112);
    ASSERT_TRUE(s.has_value());
    // The shift absorbs errors in a and b multiplied by coordinates of up to about 260, hence its
    // looser tolerance.
    EXPECT_NEAR(s->a, c.a, 1e-9);
    EXPECT_NEAR(s->b, c.b, 1e-9);
    EXPECT_NEAR(s->tx, c.tx, 1e-7);
    EXPECT_NEAR(s->ty, c.ty, 1e-7);
  }
  // Five equal points have no spread, so no scale or rotation can be derived and the estimate must
  // come back empty.
  const FivePoints same{{{5, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}}};
  EXPECT_FALSE(face_align::estimate_similarity(same, face_align::kChipTemplate112).has_value());
}

TEST(FaceChip, BoxIsShiftedIntoThePhotoNotCut) {
  struct Case {
    FaceBox box;
    face_chip::CropRect expected;
  };
  // In the last row a NaN x falls to 0 and a NaN width to the one-pixel minimum, while the finite
  // y and height pass through.
  const Case cases[] = {
      {{-10, 5, 50, 20}, {0, 5, 50, 20}},          // negative origin keeps the full width
      {{900, 10, 30, 30}, {199, 10, 1, 30}},       // wholly right: the last column
      {{3, 3, 0.2f, 10.01f}, {3, 3, 1, 11}},       // widths round up, at least one pixel
      {{190, 90, 50, 50}, {190, 90, 10, 10}},      // the far side is cut at the border
      {{std::nanf(""), 1, std::nanf(""), 2}, {0, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    const auto r = face_chip::box_crop(c.box, 200, 100);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
  }
}

TEST(FaceChip, BoxPathStretchesTheCropToTheChip) {
  Rgb8Image img = face_testing::solid_rgb8(200, 100, 0, 0, 0);
  // Column 199 alone is white, so a crop of another column would read black.
  face_testing::fill_rect(img, 199, 0, 1, 100, 255);
  const FaceBox right{500, 0, 10, 100};  // wholly right: the white last column fills the chip
  auto a = image_rgb8_f32::face_chip_f32(img, right, std::nullopt);
  auto b = recognition::make_face_chip(to_float(img), right, std::nullopt);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->width, 112u);
  EXPECT_EQ(a->height, 112u);
  EXPECT_FLOAT_EQ(a->pixel(50, 50)[0], 1.0f);
  EXPECT_FLOAT_EQ(b->pixel(50, 50)[0], 1.0f);
  EXPECT_FLOAT_EQ(a->pixel(50, 50)[3], 1.0f);
}

TEST(FaceChip, ZeroSizedPhotoFailsWithItsSize) {
  // The box is valid here, so the failure comes from the photo's size alone; box_crop requires a
  // non-empty photo, so this has to be caught before it.
  auto a = image_rgb8_f32::face_chip_f32(Rgb8Image{0, 480, {}}, FaceBox{0, 0, 10, 10}, std::nullopt);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.message(), "图片尺寸非法: 0x480");
  EXPECT_EQ(recognition::make_face_chip(Rgba32fImage(640, 0), FaceBox{}, std::nullopt).message(), "图片尺寸非法: 640x0");
}

TEST(FaceChip, ShiftedTemplateLandmarksCopyPixelsAndIgnoreTheBox) {
  // Landmarks = template + (20.5, 10.5): chip (j, i) reads photo (j + 20, i + 10),
  // truncated, without interpolation.
  const Rgb8Image img = gradient(150, 150);
  FivePoints lm = face_align::kChipTemplate112;
  // The half pixel keeps the samples away from whole numbers: 20.5 truncates to 20 even with a
  // tiny fitting error, whereas 20.0 could become 19.999 and read column 19.
  for (auto& p : lm) p = {p.first + 20.5f, p.second + 10.5f};
  auto chip = image_rgb8_f32::face_chip_f32(img, FaceBox{1e9f, -1e9f, -5, std::nanf("")}, lm);
  ASSERT_TRUE(chip.ok()) << chip.message();
  for (uint32_t y : {0u, 37u, 111u})
    for (uint32_t x : {0u, 64u, 111u}) {
      // At x = 111 the source column is 131, and 131 * 7 = 917 wraps to 149, so the expected value
      // is 149 / 255.
      EXPECT_FLOAT_EQ(chip->pixel(x, y)[0], float(uint8_t((x + 20) * 7)) / 255.0f) << x << "," << y;
      EXPECT_FLOAT_EQ(chip->pixel(x, y)[1], float(uint8_t((y + 10) * 5)) / 255.0f) << x << "," << y;
    }
}

TEST(FaceChip, LandmarksNearTheBorderLeaveBlackTransparentPixels) {
  FivePoints lm = face_align::kChipTemplate112;
  // Chip column j now reads photo column j - 50: column 5 falls at -45, outside the photo, and
  // column 100 at 50, inside it.
  for (auto& p : lm) p.first -= 50;  // the face sits at the photo's left edge
  auto chip = recognition::make_face_chip(Rgba32fImage(300, 300, 1.0f), FaceBox{}, lm);
  ASSERT_TRUE(chip.ok());
  for (int c = 0; c < 4; ++c) EXPECT_EQ(chip->pixel(5, 50)[c], 0.0f);
  EXPECT_EQ(chip->pixel(100, 50)[3], 1.0f);
  const FloatTensor t = recognition::chips_to_batch(*chip);
  // The red plane comes first in the tensor, so pixel (5, 50) sits at 50 * 112 + 5; its zero
  // becomes (0 - 0.5) x 2 = -1.
  EXPECT_EQ(t.data[50 * 112 + 5], -1.0f);
  EXPECT_EQ(t.data[50 * 112 + 100], 1.0f);
}

TEST(FaceChip, DegenerateLandmarksFailInsteadOfWarping) {
  const FivePoints same{{{40, 40}, {40, 40}, {40, 40}, {40, 40}, {40, 40}}};
  // Key points that are present but unusable end in an error; there is no fallback to the box.
  auto chip = image_rgb8_f32::face_chip_f32(gradient(100, 100), FaceBox{}, same);
  ASSERT_FALSE(chip.ok());
  EXPECT_EQ(chip.message(), face_chip::kDegenerateText);
}

TEST(FaceChip, EightBitAndFloatPathsGiveTheSameChip) {
  // Without the sample picture the generated gradient takes its place, so the comparison still
  // runs.
  auto photo = face_testing::sample_photo(face_testing::kAstronaut);
  const Rgb8Image img = photo ? *photo : gradient(512, 512);
  const Rgba32fImage f = to_float(img);
  // Rotated, scaled faces, one reaching over the top-left corner.
  const FivePoints cases[] = {
      {{{180.5f, 110.2f}, {250.1f, 100.7f}, {220.3f, 150.9f}, {195.2f, 190.4f}, {250.7f, 183.3f}}},
      {{{20.0f, -5.0f}, {60.0f, 2.0f}, {38.0f, 25.0f}, {25.0f, 45.0f}, {55.0f, 48.0f}}},
      {{{300.0f, 300.0f}, {330.0f, 330.0f}, {300.0f, 340.0f}, {270.0f, 350.0f}, {290.0f, 370.0f}}},
  };
  for (const FivePoints& lm : cases) {
    auto a = image_rgb8_f32::face_chip_f32(img, FaceBox{}, lm);
    auto b = recognition::make_face_chip(f, FaceBox{}, lm);
    ASSERT_TRUE(a.ok() && b.ok());
    // Exact equality is possible because the warp picks whole pixels and blends nothing.
    EXPECT_EQ(a->data, b->data);
  }
}

TEST(FaceChip, TensorMapsHalfToZeroAndDropsAlpha) {
  struct Case {
    float v, expected;
  };
  for (const Case& c : {Case{0.5f, 0.0f}, Case{1.0f, 1.0f}, Case{0.0f, -1.0f}}) {
    Rgba32fImage chip(112, 112, c.v);
    // An alpha of 0.25 would map to -0.5, a value none of the cases expects, so alpha leaking into
    // a plane would show.
    for (size_t i = 3; i < chip.data.size(); i += 4) chip.data[i] = 0.25f;
    const FloatTensor t = recognition::chips_to_batch(chip);
    ASSERT_EQ(t.shape, (std::vector<int64_t>{1, 3, 112, 112}));
    ASSERT_EQ(t.data.size(), 3u * 112 * 112);
    for (float v : t.data) ASSERT_EQ(v, c.expected);
  }
}

}  // namespace
}  // namespace zv::face_cluster

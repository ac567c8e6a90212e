/*
 * Checks the input tensor, the content key, landmark mapping and opening ratios against values
 * worked out by hand or pinned. The inputs are small synthetic crops and points on a line, so each
 * expected number can be followed without a model.
 */
#include "live_portrait/chain/lp_input.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace zv::live_portrait {
namespace {

Rgb8Image filled(uint32_t w, uint32_t h, uint8_t v) { return Rgb8Image{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3, v)}; }

TEST(LpInput, TensorIsPlanarBytesOver255AndResizedOtherwise) {
  Rgb8Image crop = filled(256, 256, 0);
  // The step of 7 makes neighbouring channel bytes differ, so swapped planes or a wrong stride
  // would show.
  for (std::size_t i = 0; i < crop.data.size(); ++i) crop.data[i] = uint8_t((i * 7) % 251);
  const FloatTensor t = prepare_lp_input(crop);
  ASSERT_EQ(t.shape, (std::vector<int64_t>{1, 3, 256, 256}));
  const std::size_t plane = 256 * 256;
  for (std::size_t i : {std::size_t(0), std::size_t(12345), plane - 1}) {
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(t.data[c * plane + i], float(crop.data[i * 3 + c]) / 255.0f);
  }

  struct Case {
    Rgb8Image crop;
    // A flat crop stays flat through the resize, which allows an exact comparison. The zero-sided
    // crops hold no pixels, so their fill value of 200 must not appear.
    float value;
  } cases[] = {{filled(512, 512, 255), 1.0f}, {filled(100, 300, 0), 0.0f}, {filled(0, 40, 200), 0.0f},
               {filled(40, 0, 200), 0.0f}};
  for (const auto& c : cases) {
    const FloatTensor u = prepare_lp_input(c.crop);
    ASSERT_EQ(u.data.size(), 3 * plane);
    for (float v : u.data) ASSERT_EQ(v, c.value) << c.crop.width << "x" << c.crop.height;
  }
}

TEST(LpInput, CropKeyIsUnsaltedSipHashOfSizeAndPixels) {
  EXPECT_EQ(siphash13({}), 0xd1fba762150c532cULL);
  const Rgb8Image two_by_one{2, 1, {1, 2, 3, 4, 5, 6}};
  // Pinned: the key must be the same in every run of the program.
  EXPECT_EQ(lp_image_key(two_by_one), 0x2b65406bc074666aULL);
  EXPECT_EQ(lp_image_key(two_by_one), lp_image_key(Rgb8Image{2, 1, {1, 2, 3, 4, 5, 6}}));
  // Both crops hold the same 48 bytes; only width and height in the hashed header tell them apart.
  EXPECT_NE(lp_image_key(filled(2, 8, 9)), lp_image_key(filled(8, 2, 9)));
  EXPECT_NE(lp_image_key(two_by_one), lp_image_key(Rgb8Image{2, 1, {1, 2, 3, 4, 5, 7}}));
}

TEST(LpInput, LandmarksMapIntoTheHalvedFrameWithGuardedDivision) {
  const std::vector<Point2f> pts = {{10, 20}, {-4, 6}, {2, 0}};
  const auto same = map_landmarks_106(pts, kIdentity3);
  ASSERT_EQ(same.size(), 3u);
  EXPECT_EQ(same[0].x, 5);
  EXPECT_EQ(same[0].y, 10);
  EXPECT_EQ(same[1].x, -2);
  // w = x - 2: zero at the third point, which is then only multiplied out.
  const Mat3 m = {2, 0, 0, 0, 2, 0, 1, 0, -2};
  const auto mapped = map_landmarks_106(pts, m);
  // The first point has w = 10 - 2 = 8, so x = 20 / 8 = 2.5, halved to 1.25. The third has w = 0,
  // so its x = 4 is only halved, to 2.
  EXPECT_FLOAT_EQ(mapped[0].x, 0.5f * 20 / 8);
  EXPECT_FLOAT_EQ(mapped[2].x, 2.0f);
  EXPECT_FLOAT_EQ(mapped[2].y, 0.0f);
}

TEST(LpInput, OpeningRatiosTakeTheirPointsFromBothFaces) {
  std::vector<Point2f> a(106), b(106);
  for (std::size_t i = 0; i < 106; ++i) {
    // With x equal to the index, a distance is an index difference: points 6 and 18 are 12 apart,
    // and so are 0 and 12. Set b doubles this to 24, and the epsilon term then tells which face a
    // ratio came from.
    a[i] = {float(i), 0};
    b[i] = {float(i) * 2, 0};
  }
  const auto same = eye_ratio_triple(a, a);
  EXPECT_EQ(same[0], same[2]);
  const auto eyes = eye_ratio_triple(a, b);
  EXPECT_FLOAT_EQ(eyes[0], 12.0f / (12.0f + 1e-6f));
  EXPECT_FLOAT_EQ(eyes[2], 24.0f / (24.0f + 1e-6f));
  const auto lips = lip_ratio_pair(a, b);
  EXPECT_FLOAT_EQ(lips[0], 12.0f / 18.0f);
  // Coincident corner points leave only the epsilon below.
  a[12] = a[0];
  EXPECT_FLOAT_EQ(eye_ratio_triple(a, b)[0], 12.0f / 1e-6f);
}

}  // namespace
}  // namespace zv::live_portrait

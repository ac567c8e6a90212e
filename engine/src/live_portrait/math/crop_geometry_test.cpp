#include "live_portrait/math/crop_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "common/image/image_test_fixtures.hpp"

namespace zv::live_portrait {
namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

// An upright face of `count` points around (cx, cy): contour points on an
// ellipse, the key points of both layouts on the eyes and mouth, then
// turned by `angle` radians about the centre.
std::vector<Point2f> face_points(std::size_t count, float cx, float cy, float angle) {
  std::vector<Point2f> p(count);
  for (std::size_t i = 0; i < count; ++i) {
    const float t = float(i) / float(count) * 2 * std::numbers::pi_v<float>;
    p[i] = {60 * std::cos(t), 80 * std::sin(t)};
  }
  const auto set = [&](std::initializer_list<std::size_t> idx, Point2f at) {
    for (std::size_t i : idx)
      if (i < count) p[i] = at;
  };
  set({33, 35, 39, 40}, {-25, -20});
  set({87, 89, 93, 94}, {25, -20});
  set({52, 61}, {0, 40});
  if (count == 203) {
    set({0, 6, 12, 18}, {-25, -20});
    set({24, 30, 36, 42}, {25, -20});
    set({48, 66}, {0, 40});
  }
  const float c = std::cos(angle), s = std::sin(angle);
  for (Point2f& q : p) q = {cx + q.x * c - q.y * s, cy + q.x * s + q.y * c};
  return p;
}

TEST(CropRect, RollFollowsTheFaceTurnWithItsSign) {
  // Turning by a negative angle moves the mouth right of the eyes' line.
  for (float deg : {0.0f, -20.0f, 35.0f, -90.0f}) {
    SCOPED_TRACE(deg);
    const auto pts = face_points(106, 300, 200, deg * kDeg);
    auto r = crop_rect_from_landmarks(pts, 2.3f, kCropVerticalRatio);
    ASSERT_TRUE(r.ok());
    EXPECT_NEAR(r->roll, deg * kDeg, 1e-4);
    if (deg < 0) {
      EXPECT_LT(r->roll, 0.0f);
    }
    EXPECT_EQ(r->width, r->height);
  }
}

TEST(CropRect, UprightCentreSitsAnEighthOfTheSideAboveTheBoxMiddle) {
  const auto pts = face_points(106, 300, 200, 0);
  float xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
  for (auto q : pts) {
    xmin = std::min(xmin, q.x), xmax = std::max(xmax, q.x);
    ymin = std::min(ymin, q.y), ymax = std::max(ymax, q.y);
  }
  auto r = crop_rect_from_landmarks(pts, 2.0f, kCropVerticalRatio);
  ASSERT_TRUE(r.ok());
  const float side = std::max(xmax - xmin, ymax - ymin) * 2.0f;
  EXPECT_NEAR(r->width, side, 1e-3);
  EXPECT_NEAR(r->cx, (xmin + xmax) / 2, 1e-3);
  EXPECT_NEAR(r->cy, (ymin + ymax) / 2 - 0.125f * side, 1e-3);
}

TEST(CropRect, CoincidingKeyPointsGiveTheDownwardAxisAndRollZero) {
  auto pts = face_points(106, 300, 200, 40 * kDeg);
  for (std::size_t i : {33, 35, 39, 40, 87, 89, 93, 94, 52, 61}) pts[i] = {310, 210};
  auto r = crop_rect_from_landmarks(pts, 2.3f, kCropVerticalRatio);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->roll, 0.0f);
}

TEST(CropRect, ExactlyTwoHundredThreePointsUseTheirOwnLayout) {
  // The 203-layout key points stay upright while the 106-layout indices are
  // turned; only a 203-point set reads the former.
  auto pts = face_points(203, 300, 200, 0);
  const auto turned = face_points(203, 300, 200, 30 * kDeg);
  for (std::size_t i : {33, 35, 39, 40, 87, 89, 93, 94, 52, 61}) pts[i] = turned[i];
  auto r203 = crop_rect_from_landmarks(pts, 2.3f, kCropVerticalRatio);
  ASSERT_TRUE(r203.ok());
  EXPECT_NEAR(r203->roll, 0.0f, 1e-5);
  auto r106 = crop_rect_from_landmarks(std::span(pts).first(106), 2.3f, kCropVerticalRatio);
  ASSERT_TRUE(r106.ok());
  EXPECT_NEAR(r106->roll, 30 * kDeg, 1e-4);
  EXPECT_FALSE(crop_rect_from_landmarks(std::span(pts).first(105), 2.3f, kCropVerticalRatio).ok());
}

TEST(CropRotatedSquare, CentreRoundTripsThroughBothMatrices) {
  const Rgb8Image photo = testing_image::pattern(640, 480);
  const float roll = -0.4f;
  auto crop = crop_rotated_square(photo, {300.0f, 210.0f}, 250.0f, roll, 512);
  ASSERT_TRUE(crop.ok()) << crop.message();
  ASSERT_EQ(crop->image.width, 512u);
  const Mat3& f = crop->to_crop;
  EXPECT_NEAR(f[0] * 300 + f[1] * 210 + f[2], 256.0f, 1e-3);
  EXPECT_NEAR(f[3] * 300 + f[4] * 210 + f[5], 256.0f, 1e-3);
  const Mat3& b = crop->to_image;
  EXPECT_NEAR(b[0] * 256 + b[1] * 256 + b[2], 300.0f, 1e-3);
  EXPECT_NEAR(b[3] * 256 + b[4] * 256 + b[5], 210.0f, 1e-3);
  // The face's downward axis becomes the crop's +y axis.
  const float down_x = -std::sin(roll), down_y = std::cos(roll);
  EXPECT_NEAR(f[0] * down_x + f[1] * down_y, 0.0f, 1e-4);
  EXPECT_GT(f[3] * down_x + f[4] * down_y, 0.0f);
  // The crop's centre pixel is the photo's pixel at the centre.
  const uint8_t* c = testing_image::px(crop->image, 256, 256);
  const uint8_t* s = testing_image::px(photo, 300, 210);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], s[k], 1);
}

TEST(CropRotatedSquare, DegenerateSideOrSizeIsRefused) {
  const Rgb8Image photo = testing_image::pattern(64, 64);
  auto zero = crop_rotated_square(photo, {32, 32}, 0.0f, 0, 512);
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.message(), "无法创建投影矩阵");
  EXPECT_FALSE(crop_rotated_square(photo, {32, 32}, 40.0f, 0, 0).ok());
  EXPECT_EQ(invert_affine3({0, 0, 5, 0, 0, 7, 0, 0, 1}), kIdentity3);
}

TEST(PasteRoi, RegionsStayInsideAndKeepThirtyTwoPixels) {
  const float s10 = 10.0f / 512.0f;
  struct Case {
    const char* name;
    Mat3 to_image;
    float margin;
    uint32_t w, h;
    PasteRoi want;
  };
  const Case cases[] = {
      {"plain", {1, 0, 100, 0, 1, 50, 0, 0, 1}, 2, 1000, 1000, {98, 48, 516, 516}},
      {"ten wide at the right edge", {s10, 0, 990, 0, 1, 0, 0, 0, 1}, 0, 1000, 1000, {968, 0, 32, 512}},
      {"twenty-pixel photo", {s10, 0, 5, 0, s10, 5, 0, 0, 1}, 0, 20, 20, {0, 0, 20, 20}},
      {"left of the photo", {1, 0, -600, 0, 1, 0, 0, 0, 1}, 0, 300, 600, {0, 0, 32, 512}},
      {"zero width photo", kIdentity3, 2, 0, 480, {0, 0, 0, 480}},
      {"zero height photo", kIdentity3, 2, 640, 0, {0, 0, 640, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PasteRoi r = paste_roi_from_crop(c.to_image, c.margin, c.w, c.h);
    EXPECT_EQ(r, c.want) << r.x << "," << r.y << " " << r.w << "x" << r.h;
  }
}

TEST(CropFactor, NotFiniteIsDefaultOthersClampOrReadAsPercent) {
  struct Case {
    float in, plain, percent;
  };
  const Case cases[] = {{NAN, 2.3f, 2.3f},   {INFINITY, 2.3f, 2.3f}, {1.0f, 1.5f, 1.5f}, {3.5f, 2.8f, 2.8f},
                        {50.0f, 2.8f, 2.15f}, {100.0f, 2.8f, 2.8f},   {250.0f, 2.8f, 2.8f}, {10.0f, 2.8f, 2.8f},
                        {2.0f, 2.0f, 2.0f},   {0.3f, 1.5f, 1.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_FLOAT_EQ(clamp_crop_factor(c.in), c.plain);
    EXPECT_FLOAT_EQ(crop_factor_with_percent(c.in), c.percent);
  }
}

}  // namespace
}  // namespace zv::live_portrait

// Strokes into the mask: discs along polylines, the eraser, scaling to the
// work size, and the dilation, with values a photographer's input can hold
// (far away, huge, not a number).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "inpaint/stroke_mask.hpp"

namespace zv::inpaint {
namespace {

InpaintStroke stroke(std::vector<float> points, float radius, bool erase = false) {
  InpaintStroke s;
  s.points = std::move(points);
  s.brushRadius = radius;
  s.isErase = erase;
  return s;
}

ByteMask discs(uint32_t w, uint32_t h, const std::vector<std::pair<int, int>>& centres, int r) {
  ByteMask m(size_t(w) * h, 0);
  for (const auto& [cx, cy] : centres)
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        if ((int(x) - cx) * (int(x) - cx) + (int(y) - cy) * (int(y) - cy) <= r * r) m[size_t(y) * w + x] = 255;
  return m;
}

size_t painted(const ByteMask& m) {
  size_t n = 0;
  for (uint8_t v : m) n += v != 0;
  return n;
}

TEST(InpaintStrokes, PointsAndSegmentsStampDiscsHalfARadiusApart) {
  EXPECT_EQ(rasterize_strokes({stroke({50, 50}, 10)}, 100, 100), discs(100, 100, {{50, 50}}, 10));
  // A radius below 1 paints with 1: a plus of five pixels.
  EXPECT_EQ(rasterize_strokes({stroke({5, 5}, 0.3f)}, 10, 10), discs(10, 10, {{5, 5}}, 1));
  EXPECT_EQ(painted(rasterize_strokes({stroke({5, 5}, 0.3f)}, 10, 10)), 5u);
  // 40 pixels at radius 8: ⌈40 × 2 / 8⌉ = 10 steps, 11 discs 4 pixels apart.
  std::vector<std::pair<int, int>> chain;
  for (int j = 0; j <= 10; ++j) chain.emplace_back(20 + 4 * j, 30);
  EXPECT_EQ(rasterize_strokes({stroke({20, 30, 60, 30}, 8)}, 100, 60), discs(100, 60, chain, 8));
  // A fifth value is ignored; one value draws nothing.
  EXPECT_EQ(rasterize_strokes({stroke({20, 30, 60, 30, 90}, 8)}, 100, 60), discs(100, 60, chain, 8));
  EXPECT_TRUE(mask_is_empty(rasterize_strokes({stroke({20}, 8)}, 100, 60)));
}

TEST(InpaintStrokes, LaterStrokesWinWhereTheyOverlap) {
  const InpaintStroke paint = stroke({10, 10, 30, 20}, 6);
  InpaintStroke erase = paint;
  erase.isErase = true;
  EXPECT_TRUE(mask_is_empty(rasterize_strokes({paint, erase}, 50, 40)));
  EXPECT_EQ(rasterize_strokes({erase, paint}, 50, 40), rasterize_strokes({paint}, 50, 40));
  EXPECT_TRUE(mask_is_empty(rasterize_strokes({paint}, 0, 0)));
}

TEST(InpaintStrokes, HugeFarAndNotANumberValuesStayInsideTheMask) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // r² of 70,000 passes 2³²: the whole small image lies inside the disc.
  EXPECT_EQ(painted(rasterize_strokes({stroke({5, 5}, 70000)}, 20, 10)), 200u);
  // A huge radius far away still reaches the image.
  EXPECT_EQ(painted(rasterize_strokes({stroke({-1e9f, -1e9f}, inf)}, 20, 10)), 200u);
  EXPECT_TRUE(mask_is_empty(rasterize_strokes({stroke({1e9f, 1e9f, -1e9f, 1e9f}, 4)}, 20, 10)));
  // A segment between far points is walked only where it crosses the image
  // (two thousand million steps otherwise), and stays on its rows.
  const ByteMask crossing = rasterize_strokes({stroke({-1e9f, 5, 1e9f, 5}, 2)}, 20, 10);
  const ByteMask band = rasterize_strokes({stroke({-10, 5, 30, 5}, 2)}, 20, 10);
  for (size_t i = 0; i < band.size(); ++i) EXPECT_LE(crossing[i], band[i]) << i;
  // Not a number: the point reads as 0 and the radius as 1.
  EXPECT_EQ(rasterize_strokes({stroke({nan, nan}, nan)}, 20, 10), discs(20, 10, {{0, 0}}, 1));
}

TEST(InpaintStrokes, ScalingMovesPointsAndRadiusByOneFactor) {
  const auto scaled = scale_strokes({stroke({400, 200}, 20, true)}, 0.75f);
  ASSERT_EQ(scaled.size(), 1u);
  EXPECT_EQ(scaled[0].points, (std::vector<float>{300, 150}));
  EXPECT_FLOAT_EQ(scaled[0].brushRadius, 15.f);
  EXPECT_TRUE(scaled[0].isErase);
}

TEST(InpaintDilation, RadiusFollowsTheShortSideAndGrowsASquareWindow) {
  const std::pair<std::pair<uint32_t, uint32_t>, uint32_t> radii[] = {
      {{300, 5000}, 3}, {{6000, 4000}, 24}, {{1000, 1000}, 8}, {{437, 900}, 3}, {{2938, 3000}, 24}};
  for (const auto& [size, r] : radii) EXPECT_EQ(dilation_radius(size.first, size.second), r) << size.first;

  ByteMask corner(40 * 30, 0);
  corner[0] = 255;
  const ByteMask grown = dilate_mask(corner, 40, 30, 3);
  for (uint32_t y = 0; y < 30; ++y)
    for (uint32_t x = 0; x < 40; ++x) EXPECT_EQ(grown[y * 40 + x], (x <= 3 && y <= 3) ? 255 : 0) << x << "," << y;
  ByteMask faint(9, 0);
  faint[4] = 127;  // below half does not count
  EXPECT_TRUE(mask_is_empty(dilate_mask(faint, 3, 3, 1)));
}

}  // namespace
}  // namespace zv::inpaint

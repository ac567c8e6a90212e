/*
 * Checks the filters and fills on small inputs whose results can be worked out by hand. The filter
 * tests cover window size, repeated borders, value bounds and NaN; the fill tests cover clipping,
 * edge rules and hull reduction. Shapes that must draw nothing share one plane, so a single count
 * at the end covers them together.
 */
#include "optimal_group_photo/fast_fusion/plane_filters.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "optimal_group_photo/fast_fusion/plane_fill.hpp"

namespace zv::optimal_group_photo::fast_fusion {
namespace {

// One pixel inside the plane shows the bare window, another in the corner shows the repeated
// border. They are far enough apart not to meet at radius 3.
TEST(PlaneFilters, SquareWindowsWithRepeatedBorders) {
  Plane512 dot, hole(1.0f);
  dot.at(100, 200) = 1.0f;
  hole.at(100, 200) = 0.0f;
  dot.at(0, 0) = 1.0f;
  hole.at(0, 0) = 0.0f;
  const uint32_t r = 3;
  const Plane512 d = dilate_512(dot, r), e = erode_512(hole, r), b = box_blur_512(dot, r);
  for (uint32_t y = 190; y < 210; ++y)
    for (uint32_t x = 90; x < 110; ++x) {
      // Written as sums because the coordinates are unsigned and x - 100 would wrap for x below
      // 100. Radius 3 gives a 7 × 7 window, so the single dot blurs to 1/49.
      const bool in = x + r >= 100 && x <= 100 + r && y + r >= 200 && y <= 200 + r;
      ASSERT_EQ(d.at(x, y), in ? 1.0f : 0.0f) << x << "," << y;
      ASSERT_EQ(e.at(x, y), in ? 0.0f : 1.0f) << x << "," << y;
      ASSERT_NEAR(b.at(x, y), in ? 1.0f / 49 : 0.0f, 1e-6) << x << "," << y;
    }
  // At the corner the border repeats: (0, 0) is counted 16 times in the
  // window of (0, 0) and the dilation reaches r pixels inwards.
  EXPECT_NEAR(b.at(0, 0), 16.0f / 49, 1e-6);
  EXPECT_EQ(d.at(3, 3), 1.0f);
  // The window of x = 4 starts at x = 1 and just misses the dot.
  EXPECT_EQ(d.at(4, 0), 0.0f);
  EXPECT_EQ(e.at(3, 0), 0.0f);
  // Radii past the plane still cover it all.
  EXPECT_EQ(dilate_512(dot, 5000).at(511, 511), 1.0f);
}

TEST(PlaneFilters, RadiusZeroAndTheirBounds) {
  Plane512 in;
  const float values[] = {-0.5f, 0.3f, 1.5f, NAN};
  // Positions 1000 apart, each checked on its own, as radius 0 mixes no neighbours.
  for (int i = 0; i < 4; ++i) in[std::size_t(i) * 1000] = values[i];
  const Plane512 b = box_blur_512(in, 0), d = dilate_512(in, 0), e = erode_512(in, 0);
  // Dilation bounds only from below, so -0.5 becomes 0 while 1.5 stays; erosion bounds only from
  // above, so 1.5 becomes 1 while -0.5 stays. NaN turns into the start value, 0 or 1.
  const float want_d[] = {0.0f, 0.3f, 1.5f, 0.0f};
  const float want_e[] = {-0.5f, 0.3f, 1.0f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(values[i]);
    const std::size_t k = std::size_t(i) * 1000;
    // NaN never equals itself, so it needs its own check; the blur passes it on, unlike the other
    // two.
    if (std::isnan(values[i]))
      EXPECT_TRUE(std::isnan(b[k]));
    else
      EXPECT_EQ(b[k], values[i]);
    EXPECT_EQ(d[k], want_d[i]);
    EXPECT_EQ(e[k], want_e[i]);
  }
  // A NaN neighbour never wins a maximum or a minimum.
  Plane512 nan_next_to_half(0.5f);
  nan_next_to_half.at(10, 10) = NAN;
  EXPECT_EQ(dilate_512(nan_next_to_half, 1).at(10, 10), 0.5f);
  EXPECT_EQ(erode_512(nan_next_to_half, 1).at(11, 10), 0.5f);
}

TEST(PlaneFilters, BlurOfTheFirstColumnFallsOffLinearly) {
  Plane512 in;
  for (uint32_t y = 0; y < kFrameSide; ++y) in.at(0, y) = 1.0f;
  const uint32_t r = 6;
  const Plane512 b = box_blur_512(in, r);
  for (uint32_t y : {0u, 200u, 511u})
    for (uint32_t x = 0; x <= r + 2; ++x) {
      // The repeated border makes column 0 count r + 1 times at x = 0, giving 7/13 for r = 6. One
      // count is lost per step, down to 1/13 at x = 6 and nothing from x = 7 on.
      const float want = x <= r ? float(r + 1 - x) / float(2 * r + 1) : 0.0f;
      EXPECT_NEAR(b.at(x, y), want, 1e-6) << x << "," << y;
    }
}

TEST(PolygonFill, ClipsToThePlaneAndTestsPixelCentres) {
  Plane512 outside;
  const PointList far = {{600, 600}, {700, 600}, {650, 700}};
  fill_polygon_512(outside, far);
  const PointList left = {{-50, 10}, {-10, 10}, {-10, 40}};
  fill_polygon_512(outside, left);
  EXPECT_EQ(std::count(outside.values().begin(), outside.values().end(), 1.0f), 0);

  Plane512 clipped;
  const PointList square = {{-10, -10}, {20, -10}, {20, 30}, {-10, 30}};
  fill_polygon_512(clipped, square);
  // The part left of and above the plane is cut off, leaving centres 0.5 to 19.5 across and 0.5 to
  // 29.5 down.
  EXPECT_EQ(std::count(clipped.values().begin(), clipped.values().end(), 1.0f), 20 * 30);
  EXPECT_EQ(clipped.at(19, 29), 1.0f);
  EXPECT_EQ(clipped.at(20, 29), 0.0f);

  // Vertices on centre rows count only for edges going on to larger y: the
  // top tip (both edges go down) adds nothing, the side vertices one
  // crossing each, so row 20 holds exactly the pixels between them.
  Plane512 diamond;
  const PointList tips = {{100.5f, 10.5f}, {110, 20.5f}, {100.5f, 30.5f}, {91, 20.5f}};
  fill_polygon_512(diamond, tips);
  for (uint32_t x = 80; x < 120; ++x) {
    EXPECT_EQ(diamond.at(x, 10), 0.0f) << x;
    // The side vertices are at x = 91 and 110, so the centres 91.5 to 109.5 lie between them.
    EXPECT_EQ(diamond.at(x, 20), x >= 91 && x <= 109 ? 1.0f : 0.0f) << x;
  }
  // Existing values are kept: fills are a union.
  Plane512 union_of;
  union_of.at(300, 300) = 0.25f;
  fill_polygon_512(union_of, square);
  EXPECT_EQ(union_of.at(300, 300), 0.25f);
}

TEST(ConvexHullFill, DegenerateSetsDrawNothingAndHullsMatchTheirPolygon) {
  Plane512 p;
  // All within 0.001 of the first in both x and y, so one point remains; the diagonal below keeps
  // only its two ends.
  const PointList same = {{50, 50}, {50.0005f, 50.0002f}, {50.0009f, 49.9995f}};
  fill_convex_hull(p, same);
  const PointList line = {{10, 10}, {20, 20}, {30, 30}, {40, 40}};
  fill_convex_hull(p, line);
  EXPECT_EQ(std::count(p.values().begin(), p.values().end(), 1.0f), 0);

  // The four corners of the box in mixed order, three points inside it and (150, 180) on its edge,
  // which must not become a vertex.
  const PointList scattered = {{200, 100}, {150, 180}, {180, 140}, {100, 100}, {160, 120}, {120, 150}, {100, 180},
                               {200, 180}};
  Plane512 hull, poly;
  fill_convex_hull(hull, scattered);
  const PointList box = {{100, 100}, {200, 100}, {200, 180}, {100, 180}};
  fill_polygon_512(poly, box);
  EXPECT_EQ(hull.values(), poly.values());
}

TEST(ScaleAboutCentroid, AboveAndBelowTakeTheirOwnFactors) {
  const PointList pts = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // The mean is (5, 5). The upper points move by the fixed 1.06, to y = -0.3, and only the lower
  // ones take 1.5, to y = 12.5.
  const PointList s = scale_about_centroid(pts, 2.0f, 1.5f);
  EXPECT_FLOAT_EQ(s[0].x, -5.0f);
  EXPECT_FLOAT_EQ(s[0].y, 5.0f - 5.0f * 1.06f);
  EXPECT_FLOAT_EQ(s[2].x, 15.0f);
  EXPECT_FLOAT_EQ(s[2].y, 5.0f + 5.0f * 1.5f);
}

}  // namespace
}  // namespace zv::optimal_group_photo::fast_fusion

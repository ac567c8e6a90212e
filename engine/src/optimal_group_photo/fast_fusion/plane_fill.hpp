#pragma once

// Shapes drawn into a 512 plane as 1.0, tested at pixel centres by the
// even-odd rule. Fills never clear the plane: successive fills are a union.
// Only the shape's bounding box clamped to 0..511 is visited.

#include "optimal_group_photo/fast_fusion/plane512.hpp"

namespace zv::optimal_group_photo::fast_fusion {

// The polygon closes from its last point to its first.
void fill_polygon_512(Plane512& plane, std::span<const Point2f> polygon);

// The convex hull (monotone chain; points within 0.001 of the previous
// sorted one dropped, collinear points dropped) filled as a polygon;
// nothing when fewer than three hull vertices remain.
void fill_convex_hull(Plane512& plane, std::span<const Point2f> points);

// Points moved about their mean: x by sx, y by 1.06 above the mean and by
// sy_below at or below it.
PointList scale_about_centroid(std::span<const Point2f> points, float sx, float sy_below);

}  // namespace zv::optimal_group_photo::fast_fusion

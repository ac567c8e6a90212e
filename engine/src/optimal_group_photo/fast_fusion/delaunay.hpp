#pragma once

// Bowyer–Watson triangulation of a small point set (the 74 control points
// of a face warp), with linear searches: fast enough for under a hundred
// points, and its triangle order is fixed by the insertion order.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zv::optimal_group_photo::fast_fusion {

using Point2d = std::array<double, 2>;
// Indices into the points, ordered so (b − a) × (c − a) > 0.
using Triangle = std::array<uint32_t, 3>;

// Triangles over `points` (none for fewer than three points in general
// position), in list order after inserting the points in index order into a
// super-triangle and dropping every triangle that touches it.
std::vector<Triangle> delaunay_triangles(std::span<const Point2d> points);

}  // namespace zv::optimal_group_photo::fast_fusion

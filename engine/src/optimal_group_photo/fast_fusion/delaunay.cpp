/*
 * Triangulates by adding points one at a time to a triangle large enough to surround them all.
 * Each point removes the triangles whose circumcircle holds it, then is joined to the outline of
 * the hole. The circle test relies on positive winding, so cross2 settles the vertex order before
 * a triangle is stored.
 */
#include "optimal_group_photo/fast_fusion/delaunay.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace zv::optimal_group_photo::fast_fusion {

namespace {

double cross2(const Point2d& o, const Point2d& a, const Point2d& b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// The sign means inside only for a positively wound triangle. A point equal to one of the vertices
// gives 0 and counts as outside.
bool in_circumcircle(const std::vector<Point2d>& pts, const Triangle& t, const Point2d& p) {
  const double ax = pts[t[0]][0] - p[0], ay = pts[t[0]][1] - p[1];
  const double bx = pts[t[1]][0] - p[0], by = pts[t[1]][1] - p[1];
  const double cx = pts[t[2]][0] - p[0], cy = pts[t[2]][1] - p[1];
  const double det = (ax * ax + ay * ay) * (bx * cy - by * cx) + (bx * bx + by * by) * (cx * ay - cy * ax) +
                     (cx * cx + cy * cy) * (ax * by - ay * bx);
  return det > 0;
}

struct CountedEdge {
  uint32_t a, b, count;
};

}  // namespace

std::vector<Triangle> delaunay_triangles(std::span<const Point2d> input) {
  const uint32_t n = uint32_t(input.size());
  if (n < 3) return {};
  std::vector<Point2d> pts(input.begin(), input.end());
  double xmin = std::numeric_limits<double>::infinity(), ymin = xmin, xmax = -xmin, ymax = -xmin;
  for (const Point2d& p : pts) {
    xmin = std::min(xmin, p[0]), xmax = std::max(xmax, p[0]);
    ymin = std::min(ymin, p[1]), ymax = std::max(ymax, p[1]);
  }
  const double cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2;
  // The floor of 1 keeps the surrounding triangle from collapsing when the points coincide. A 200
  // by 100 box gives d = 20000.
  const double d = 100 * std::max(std::max(xmax - xmin, 1.0), std::max(ymax - ymin, 1.0));
  pts.push_back({cx - 20 * d, cy - d});
  pts.push_back({cx, cy + 20 * d});
  pts.push_back({cx + 20 * d, cy - d});
  std::vector<Triangle> tris;
  Triangle super = {n, n + 1, n + 2};
  if (!(cross2(pts[super[0]], pts[super[1]], pts[super[2]]) > 0)) std::swap(super[1], super[2]);
  tris.push_back(super);

  std::vector<std::size_t> bad;
  std::vector<CountedEdge> edges;
  for (uint32_t i = 0; i < n; ++i) {
    const Point2d& p = pts[i];
    bad.clear();
    edges.clear();
    for (std::size_t t = 0; t < tris.size(); ++t)
      if (in_circumcircle(pts, tris[t], p)) bad.push_back(t);
    for (std::size_t t : bad) {
      const Triangle& tri = tris[t];
      for (int e = 0; e < 3; ++e) {
        const uint32_t u = std::min(tri[e], tri[(e + 1) % 3]), v = std::max(tri[e], tri[(e + 1) % 3]);
        auto it = std::find_if(edges.begin(), edges.end(), [&](const CountedEdge& x) { return x.a == u && x.b == v; });
        if (it == edges.end())
          edges.push_back({u, v, 1});
        else
          ++it->count;
      }
    }
    // Indices in bad ascend, so removal runs from the back. With {1, 4} of five triangles,
    // removing 1 first would move triangle 4 into its slot and leave index 4 past the end.
    for (auto it = bad.rbegin(); it != bad.rend(); ++it) {
      tris[*it] = tris.back();
      tris.pop_back();
    }
    for (const CountedEdge& e : edges) {
      // An edge counted twice lies between two removed triangles; one counted once borders the
      // hole.
      if (e.count != 1) continue;
      // Sorting the edge's ends lost its direction, so the winding is worked out again.
      if (cross2(pts[e.a], pts[e.b], p) > 0)
        tris.push_back({e.a, e.b, i});
      else
        tris.push_back({e.a, i, e.b});
    }
  }
  std::vector<Triangle> out;
  for (const Triangle& t : tris)
    if (t[0] < n && t[1] < n && t[2] < n) out.push_back(t);
  return out;
}

}  // namespace zv::optimal_group_photo::fast_fusion

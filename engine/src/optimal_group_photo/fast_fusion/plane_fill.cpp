/*
 * Draws shapes into a plane by testing pixel centres against a polygon. A hull is first reduced to
 * its corner points and then goes through the same polygon fill, so both follow one rule at their
 * edges. Pixels outside a shape are left as they were.
 */
#include "optimal_group_photo/fast_fusion/plane_fill.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/saturating_cast.hpp"

namespace zv::optimal_group_photo::fast_fusion {

namespace {

int plane_bound(float v) { return std::clamp(saturate_i32(v), 0, int(kFrameSide) - 1); }

// Positive when o, a, b turn from +x towards +y, zero when they lie on one line.
float cross_of(Point2f o, Point2f a, Point2f b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

}  // namespace

void fill_polygon_512(Plane512& plane, std::span<const Point2f> polygon) {
  if (polygon.empty()) return;
  constexpr float inf = std::numeric_limits<float>::infinity();
  float xmin = inf, xmax = -inf, ymin = inf, ymax = -inf;
  for (const Point2f& p : polygon) {
    xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
  }
  // A box wholly past one side clamps to an edge row or column; the centre
  // test then finds nothing inside.
  const int x0 = plane_bound(std::floor(xmin)), x1 = plane_bound(std::ceil(xmax));
  const int y0 = plane_bound(std::floor(ymin)), y1 = plane_bound(std::ceil(ymax));
  if (x1 < x0 || y1 < y0) return;
  const std::size_t n = polygon.size();
  for (int y = y0; y <= y1; ++y) {
    const float qy = float(y) + 0.5f;
    for (int x = x0; x <= x1; ++x) {
      const float qx = float(x) + 0.5f;
      bool inside = false;
      // Each edge crossed to the right of the centre flips `inside`. An edge counts only if
      // exactly one end has y above qy, so level edges never reach the division and a shared
      // vertex is not counted twice. With a right side at x = 20, pixel 19 (centre 19.5) is in and
      // pixel 20 (20.5) is out.
      for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point2f a = polygon[i], b = polygon[j];
        if ((a.y > qy) != (b.y > qy) && qx < (qy - a.y) * (b.x - a.x) / (b.y - a.y + 1e-9f) + a.x) inside = !inside;
      }
      if (inside) plane.at(uint32_t(x), uint32_t(y)) = 1.0f;
    }
  }
}

void fill_convex_hull(Plane512& plane, std::span<const Point2f> points) {
  PointList sorted(points.begin(), points.end());
  // Both chains below rely on this order: by x, ties by y.
  std::stable_sort(sorted.begin(), sorted.end(), [](Point2f a, Point2f b) {
    if (a.x < b.x) return true;
    if (b.x < a.x) return false;
    return a.y < b.y;
  });
  PointList unique;
  for (const Point2f& p : sorted)
    if (unique.empty() || !(std::fabs(p.x - unique.back().x) < 0.001f && std::fabs(p.y - unique.back().y) < 0.001f))
      unique.push_back(p);
  if (unique.size() <= 2) return;
  PointList lower, upper;
  for (const Point2f& p : unique) {
    while (lower.size() >= 2 && cross_of(lower[lower.size() - 2], lower.back(), p) <= 0) lower.pop_back();
    lower.push_back(p);
  }
  // The same walk backwards gives the other side of the hull.
  for (auto it = unique.rbegin(); it != unique.rend(); ++it) {
    while (upper.size() >= 2 && cross_of(upper[upper.size() - 2], upper.back(), *it) <= 0) upper.pop_back();
    upper.push_back(*it);
  }
  // Each chain ends on the point the other starts with, so both last points go before joining.
  // Points on one line leave one point per chain, two in all, and nothing is drawn.
  lower.pop_back();
  upper.pop_back();
  lower.insert(lower.end(), upper.begin(), upper.end());
  if (lower.size() > 2) fill_polygon_512(plane, lower);
}

PointList scale_about_centroid(std::span<const Point2f> points, float sx, float sy_below) {
  const Point2f c = mean_point(points);
  PointList out;
  out.reserve(points.size());
  for (const Point2f& p : points) {
    const float fy = p.y < c.y ? 1.06f : sy_below;
    out.push_back({c.x + (p.x - c.x) * sx, c.y + (p.y - c.y) * fy});
  }
  return out;
}

}  // namespace zv::optimal_group_photo::fast_fusion

/*
 * Turns the 106 landmarks of a face into masks by picking point groups, reshaping them and filling
 * them into a plane. The region polygon starts as the open contour chain, is drawn in towards its
 * mean and is then closed over the forehead. The feature hulls go on top of it, and as fills only
 * add, their order does not matter.
 */
#include "optimal_group_photo/fast_fusion/feature_masks.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "optimal_group_photo/fast_fusion/plane_fill.hpp"

namespace zv::optimal_group_photo::fast_fusion {

void facial_feature_mask(Plane512& plane, const Landmarks106& lm) {
  // With 1.06 as the last factor a brow grows equally above and below its mean, unlike the mouth.
  fill_convex_hull(plane, scale_about_centroid(select_landmarks(lm, kBrow1), 1.1f, 1.06f));
  fill_convex_hull(plane, scale_about_centroid(select_landmarks(lm, kBrow2), 1.1f, 1.06f));
  fill_convex_hull(plane, select_landmarks(lm, kEye1));
  fill_convex_hull(plane, select_landmarks(lm, kEye2));
  fill_convex_hull(plane, select_landmarks(lm, kNose));
  fill_convex_hull(plane, scale_about_centroid(select_landmarks(lm, kMouth), 1.08f, 1.2f));
}

PointList face_region_polygon(const Landmarks106& lm) {
  PointList pts = select_landmarks(lm, kContourOrder);
  float sx = 0, sy = 0, ylow = pts.front().y;
  for (const Point2f& p : pts) {
    sx += p.x;
    sy += p.y;
    ylow = std::max(ylow, p.y);
  }
  sx /= float(pts.size());
  sy /= float(pts.size());
  // At least 1, so a flat contour cannot divide by zero below. The lowest point of a deeper
  // contour gets k = 0.05 + 0.14 = 0.19.
  const float reach = std::max(1.0f, ylow - sy);
  for (Point2f& p : pts) {
    // The chin is drawn in most, so the blend stays off the jaw line.
    const float k = p.y > sy ? 0.05f + 0.14f * (p.y - sy) / reach : 0.05f;
    p = {p.x + (sx - p.x) * k, p.y + (sy - p.y) * k};
  }
  // Measured again after the pull, so the forehead height follows the drawn-in contour.
  float ymin = pts.front().y, ymax = pts.front().y;
  for (const Point2f& p : pts) {
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  const Point2f first = pts.front(), last = pts.back();
  const float cx = (first.x + last.x) / 2, cy = (first.y + last.y) / 2;
  const float rx = (last.x - first.x) / 2;
  const float top = std::max(0.0f, ymin - 0.45f * std::max(1.0f, ymax - ymin));
  const float ry = std::max(1.0f, cy - top);
  // Steps of 10 degrees from the last contour point over the top to the first; 0 and 180 degrees
  // are left out because those end points are already in the list.
  for (int k = 1; k <= 17; ++k) {
    const float t = float(k) * std::numbers::pi_v<float> / 18.0f;
    pts.push_back({cx + rx * std::cos(t), cy - ry * std::sin(t)});
  }
  return pts;
}

Plane512 face_region_mask(const Landmarks106& lm) {
  Plane512 plane;
  fill_polygon_512(plane, face_region_polygon(lm));
  facial_feature_mask(plane, lm);
  return plane;
}

}  // namespace zv::optimal_group_photo::fast_fusion

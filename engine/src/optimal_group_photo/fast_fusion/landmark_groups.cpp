/*
 * Picks landmark groups out of the full set and averages them, the first step of the masks and
 * fits built on them.
 */
#include "optimal_group_photo/fast_fusion/landmark_groups.hpp"

namespace zv::optimal_group_photo::fast_fusion {

PointList select_landmarks(const Landmarks106& landmarks, std::span<const uint8_t> indices) {
  PointList out;
  out.reserve(indices.size());
  // The checked access throws on an index above 105 instead of reading past the array.
  for (uint8_t i : indices) out.push_back(landmarks.at(i));
  return out;
}

Point2f mean_point(std::span<const Point2f> points) {
  if (points.empty()) return {};
  float x = 0, y = 0;
  for (const Point2f& p : points) {
    x += p.x;
    y += p.y;
  }
  return {x / float(points.size()), y / float(points.size())};
}

}  // namespace zv::optimal_group_photo::fast_fusion

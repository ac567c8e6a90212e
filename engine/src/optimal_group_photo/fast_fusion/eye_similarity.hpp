#pragma once

// The rotation, uniform scale and translation that lays one face's eye
// centres onto another's, from the means of landmarks 33, 35, 39, 40 and
// 87, 89, 93, 94.

#include <optional>

#include "optimal_group_photo/fast_fusion/landmark_groups.hpp"

namespace zv::optimal_group_photo::fast_fusion {

// Carries points of `other`'s 512 frame into `frame`'s: it maps other's
// eye centres onto frame's. None when frame's eye centres are under one
// pixel apart or other's under 0.001 times frame's distance.
std::optional<Mat3> eye_similarity_transform(const Landmarks106& frame, const Landmarks106& other);

// The same from the eyes' corners (landmarks 35, 39 and 89, 93), which
// stay put when a lid closes: the centres above take one point of each
// lid, so a shut eye's centre sits a quarter of its opening low and the
// donor's open eyes were laid that much too low over it.
std::optional<Mat3> eye_corner_similarity_transform(const Landmarks106& frame, const Landmarks106& other);

inline Point2f apply_affine(const Mat3& m, Point2f p) {
  return {m[0] * p.x + m[1] * p.y + m[2], m[3] * p.x + m[4] * p.y + m[5]};
}

}  // namespace zv::optimal_group_photo::fast_fusion

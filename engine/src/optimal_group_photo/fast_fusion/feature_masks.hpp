#pragma once

// The two geometric masks of a face in its 512 frame, from its 106
// landmarks: the facial features (brows, eyes, nose, mouth as convex hulls)
// and the face region (the contour drawn in towards its centre, closed by
// an arc over the forehead, plus the features).

#include "optimal_group_photo/fast_fusion/plane512.hpp"

namespace zv::optimal_group_photo::fast_fusion {

// Draws into `plane` (a union with what it holds): brows scaled by 1.1 in
// x, eyes and nose as they are, the mouth by 1.08 in x and 1.2 downwards.
void facial_feature_mask(Plane512& plane, const Landmarks106& landmarks);

// The 50-point polygon (33 pulled contour points and 17 forehead arc
// points) filled into a new plane, then the facial features drawn over it.
Plane512 face_region_mask(const Landmarks106& landmarks);

// The polygon of face_region_mask, for drawing and tests.
PointList face_region_polygon(const Landmarks106& landmarks);

}  // namespace zv::optimal_group_photo::fast_fusion

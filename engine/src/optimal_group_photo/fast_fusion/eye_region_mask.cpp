/*
 * Fills both faces' eye outlines into one plane, the donor's first moved into the target's frame,
 * then widens and blurs that plane to get a soft band. The outlines come from the meshes or from
 * the 106 landmarks, and the same source supplies the target's eye distance, which sets the radii.
 */
#include "optimal_group_photo/fast_fusion/eye_region_mask.hpp"

#include <algorithm>
#include <cmath>

#include "common/saturating_cast.hpp"
#include "optimal_group_photo/fast_fusion/eye_similarity.hpp"
#include "optimal_group_photo/fast_fusion/plane_fill.hpp"
#include "optimal_group_photo/fast_fusion/plane_filters.hpp"

namespace zv::optimal_group_photo::fast_fusion {

namespace {

uint32_t eye_radius(float v, int lo, int hi) { return uint32_t(std::clamp(saturate_i32(std::round(v)), lo, hi)); }

// Indices beyond the mesh are skipped, so a short list gives a shorter outline, in the same order.
PointList mesh_contour(const MeshPoints& mesh, std::span<const uint16_t> indices) {
  PointList out;
  for (uint16_t i : indices)
    if (i < mesh.size()) out.push_back(mesh[i]);
  return out;
}

// Without a transform the points come back unmoved, and the donor's outline is filled where it
// stands in its own frame.
PointList mapped(PointList pts, const std::optional<Mat3>& m) {
  if (m)
    for (Point2f& p : pts) p = apply_affine(*m, p);
  return pts;
}

float centroid_distance(std::span<const Point2f> a, std::span<const Point2f> b) {
  const Point2f ca = mean_point(a), cb = mean_point(b);
  return std::hypot(ca.x - cb.x, ca.y - cb.y);
}

}  // namespace

// A distance of 100 gives 11, 5 and 7; at 300 all three sit at their upper limits, 22, 12 and 16.
EyeRegionRadii eye_region_radii(float e) {
  return {eye_radius(0.11f * e, 7, 22), eye_radius(0.05f * e, 3, 12), eye_radius(0.072f * e, 5, 16)};
}

Plane512 eye_region_mask(const Landmarks106& donor, const Landmarks106& target,
                         const std::optional<MeshPoints>& target_mesh, const std::optional<MeshPoints>& donor_mesh) {
  Plane512 raw;
  // The target goes first: the result maps the second face's points into the first one's frame.
  const std::optional<Mat3> m = eye_corner_similarity_transform(target, donor);
  float eye_distance = 0;
  if (target_mesh && donor_mesh) {
    const MeshPoints donor_in_target = mapped(*donor_mesh, m);
    const PointList ta = mesh_contour(*target_mesh, kMeshEyeA), tb = mesh_contour(*target_mesh, kMeshEyeB);
    const PointList da = mesh_contour(donor_in_target, kMeshEyeA), db = mesh_contour(donor_in_target, kMeshEyeB);
    for (const PointList* c : {&ta, &da, &tb, &db})
      if (c->size() > 2) fill_polygon_512(raw, *c);
    eye_distance = centroid_distance(ta, tb);
  } else {
    const PointList t1 = select_landmarks(target, kEye1), t2 = select_landmarks(target, kEye2);
    const PointList d1 = mapped(select_landmarks(donor, kEye1), m), d2 = mapped(select_landmarks(donor, kEye2), m);
    for (const PointList* c : {&t1, &d1, &t2, &d2}) fill_polygon_512(raw, *c);
    eye_distance = centroid_distance(t1, t2);
  }
  const EyeRegionRadii r = eye_region_radii(eye_distance);
  const Plane512 d2 = dilate_512(dilate_512(raw, r.dilate1), r.dilate2);
  const Plane512 b = box_blur_512(d2, r.blur);
  Plane512 out;
  // The blur lowers values just inside the outline and spreads past the widened area, so both are
  // overruled: raw 1 with blur 0.8 gives 1, and blur 0.3 outside d2 gives 0. Only the band between
  // keeps the blurred value.
  for (std::size_t i = 0; i < kPlaneSize; ++i)
    out[i] = raw[i] >= 0.5f ? 1.0f : d2[i] >= 0.5f ? std::clamp(b[i], 0.0f, 1.0f) : 0.0f;
  return out;
}

}  // namespace zv::optimal_group_photo::fast_fusion

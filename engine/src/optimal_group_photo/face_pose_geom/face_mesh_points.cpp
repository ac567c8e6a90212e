/*
 * Aligns a face to a 256 crop, runs the mesh model on it and maps the resulting points through the
 * photo into the face's frame. The alignment's own matrix leads from crop to photo, so crop and
 * matrix must come from the same call.
 */
#include "optimal_group_photo/face_pose_geom/face_mesh_points.hpp"

#include <cmath>

#include "common/inference/model_registry.hpp"
#include "portrait_retouching/face_inference/face_geometry.hpp"

namespace zv::optimal_group_photo::face_pose_geom {

// Output order follows input order, so mesh indices stay valid. With scale 2, offset (100, 50) and
// a frame matrix whose w is 2, crop point (10, 20) becomes (120, 90) and then (60, 45).
fast_fusion::MeshPoints mesh_to_frame(std::span<const eye_segmentation::MeshPoint> crop_points,
                                      const affine_transform::Affine& a, const fast_fusion::Mat3& h) {
  fast_fusion::MeshPoints out;
  out.reserve(crop_points.size());
  for (const eye_segmentation::MeshPoint& p : crop_points) {
    const float px = a[0] * p.x + a[1] * p.y + a[2], py = a[3] * p.x + a[4] * p.y + a[5];
    float fx = h[0] * px + h[1] * py + h[2], fy = h[3] * px + h[4] * py + h[5];
    const float w = h[6] * px + h[7] * py + h[8];
    if (std::fabs(w) > 1e-8f) {
      fx /= w;
      fy /= w;
    }
    out.push_back({fx, fy});
  }
  return out;
}

std::optional<fast_fusion::MeshPoints> face_mesh_points_in_image(const Rgb8Image& photo,
                                                                 const bridge::FaceDetection& face,
                                                                 const fast_fusion::Mat3& to_frame) {
  const auto handle = model_registry::get_model_handle(eye_segmentation::kModelId);
  // The slot is dereferenced below, so a handle without one has to stop here.
  if (!handle || handle->kind != ModelKind::FaceMesh || !handle->slot) return std::nullopt;
  const auto aligned = affine_transform::align_face_256_with_inverse(photo, face_inference::five_points_of(face));
  if (!aligned) return std::nullopt;
  const auto mesh = eye_segmentation::run_face_mesh(*handle->slot, aligned->crop);
  if (!mesh) return std::nullopt;
  return mesh_to_frame(*mesh, aligned->matrix, to_frame);
}

}  // namespace zv::optimal_group_photo::face_pose_geom

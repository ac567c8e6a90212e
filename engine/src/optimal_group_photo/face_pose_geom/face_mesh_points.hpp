#pragma once

// The 478 face-mesh points of a face in a photo, carried into that face's
// 512 frame, for drawing its eye outlines more precisely than the 106
// landmarks can.

#include <optional>
#include <span>

#include "common/image/decoded_image.hpp"
#include "optimal_group_photo/fast_fusion/eye_region_mask.hpp"
#include "portrait_retouching/face_inference/eye_segmentation.hpp"
#include "utils/affine_transform.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo::face_pose_geom {

// Crop points → photo by `crop_to_photo` (2 × 3), then → frame by the 3 × 3
// `to_frame`, divided by its w where |w| > 1e-8; z dropped.
fast_fusion::MeshPoints mesh_to_frame(std::span<const eye_segmentation::MeshPoint> crop_points,
                                      const affine_transform::Affine& crop_to_photo, const fast_fusion::Mat3& to_frame);

// The face aligned to 256 by its five key points, the face_mesh model run on
// it, the points mapped by mesh_to_frame. None on every failure: no face_mesh
// model (or one of another kind or without a session), no key points, a
// failed alignment or inference.
std::optional<fast_fusion::MeshPoints> face_mesh_points_in_image(const Rgb8Image& photo,
                                                                 const bridge::FaceDetection& face,
                                                                 const fast_fusion::Mat3& to_frame);

}  // namespace zv::optimal_group_photo::face_pose_geom

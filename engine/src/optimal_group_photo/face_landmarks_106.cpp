#include "optimal_group_photo/face_landmarks_106.hpp"

#include <string>

#include "eye_detection/face_eye_state.hpp"
#include "face_cluster/landmark.hpp"

namespace zv::optimal_group_photo {

Status enrich_face_landmarks_106(const ModelHandle& landmark_model, const image_utils::RoiCrop1024& tile,
                                 bridge::FaceDetection& face) {
  if (!face.landmarks) face.landmarks = eye_detection::box_key_points(face.box);
  if (face.landmarks->densePoints && face.landmarks->densePoints->size() == 106) return ok_status();
  const bridge::FaceDetection in_tile = image_utils::map_face_to_roi_1024(face, tile.x, tile.y, tile.side);
  auto points = face_cluster::landmark::detect_106_for_face(landmark_model, tile.image, in_tile);
  if (!points.ok()) return points.error();
  if (points->size() != 106) return make_error("需要 106 个关键点，当前 " + std::to_string(points->size()));
  const float k = float(tile.side) / float(image_utils::kRoiSide);
  for (auto& [x, y] : *points) {
    x = x * k + float(tile.x);
    y = y * k + float(tile.y);
  }
  face.landmarks->densePoints = std::move(*points);
  return ok_status();
}

}  // namespace zv::optimal_group_photo

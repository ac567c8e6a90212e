/*
 * Runs the landmark model on a face's square tile and carries the points back to photo pixels,
 * either into the face record or as five points for alignment. The alignment path runs the record
 * path twice on a copy, then accepts the result only when its drift from the face's own five
 * points is within bounds. Model errors are passed up, while a disagreement is a successful but
 * empty result.
 */
#include "optimal_group_photo/face_landmarks_106.hpp"

#include <cmath>
#include <string>

#include "eye_detection/face_eye_state.hpp"
#include "face_cluster/landmark.hpp"

namespace zv::optimal_group_photo {

Status enrich_face_landmarks_106(const ModelHandle& landmark_model, const image_utils::RoiCrop1024& tile,
                                 bridge::FaceDetection& face) {
  // Written before the model runs, so these points stay in the record even when a later step
  // fails.
  if (!face.landmarks) face.landmarks = eye_detection::box_key_points(face.box);
  if (face.landmarks->densePoints && face.landmarks->densePoints->size() == 106) return ok_status();
  const bridge::FaceDetection in_tile = image_utils::map_face_to_roi_1024(face, tile.x, tile.y, tile.side);
  auto points = face_cluster::landmark::detect_106_for_face(landmark_model, tile.image, in_tile);
  if (!points.ok()) return points.error();
  if (points->size() != 106) return make_error("需要 106 个关键点，当前 " + std::to_string(points->size()));
  // With a 512 px square at x = 300, k is 0.5 and tile point 200 becomes 200 × 0.5 + 300 = 400.
  const float k = float(tile.side) / float(image_utils::kRoiSide);
  for (auto& [x, y] : *points) {
    x = x * k + float(tile.x);
    y = y * k + float(tile.y);
  }
  face.landmarks->densePoints = std::move(*points);
  return ok_status();
}

Result<std::array<bridge::F32Pair, 5>> chip_points_from_106(const ModelHandle& landmark_model,
                                                           const image_utils::RoiCrop1024& tile,
                                                           const bridge::FaceDetection& face) {
  if (!face.landmarks) return make_error("人脸没有五点关键点，无法用 106 点对齐");
  // The runs work on a copy, so the caller's face keeps its own points for the drift comparison.
  bridge::FaceDetection probe = face;
  for (int run = 0; run < 2; ++run) {
    // Without this reset a face already holding 106 points would return early from the enrichment
    // and the model would not run.
    probe.landmarks->densePoints.reset();
    if (Status s = enrich_face_landmarks_106(landmark_model, tile, probe); !s.ok()) return s.error();
    auto dense = std::move(*probe.landmarks->densePoints);
    probe.landmarks = face_cluster::landmark_from_five(face_cluster::landmark::five_points_of_106(dense));
  }
  return face_cluster::five_points(*probe.landmarks);
}

bool chip_points_agree(const std::optional<face_cluster::face_align::FivePointDrift>& drift) {
  const ChipPointBound& b = kChipPointBound;
  // Both ends are inclusive, and a missing drift fails before it is read.
  return drift && drift->scale >= b.min_scale && drift->scale <= b.max_scale &&
         std::fabs(drift->rotation_deg) <= b.max_rotation_deg && drift->shift <= b.max_shift &&
         drift->worst_point <= b.max_point;
}

Result<std::optional<bridge::FaceDetection>> face_aligned_by_106(
    const ModelHandle& landmark_model, const image_utils::RoiCrop1024& tile, const bridge::FaceDetection& face,
    std::optional<face_cluster::face_align::FivePointDrift>& drift) {
  auto five = chip_points_from_106(landmark_model, tile, face);
  if (!five.ok()) return five.error();
  // The face's landmarks can be read here because chip_points_from_106 has already returned an
  // error for a face without them.
  drift = face_cluster::face_align::five_point_drift(face_cluster::five_points(*face.landmarks), *five);
  if (!chip_points_agree(drift)) return std::optional<bridge::FaceDetection>{};
  bridge::FaceDetection out = face;
  out.landmarks = face_cluster::landmark_from_five(*five);
  return std::optional<bridge::FaceDetection>{std::move(out)};
}

}  // namespace zv::optimal_group_photo

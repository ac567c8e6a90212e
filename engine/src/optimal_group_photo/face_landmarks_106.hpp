#pragma once

// The 106 landmarks of a face record, added in place from its 1024 tile. The
// group-photo import and the operation that adds landmarks to stored face
// results share it; the import ignores the error, the operation reports it.
// The import also aligns each face's recognition chip on them.

#include <array>
#include <optional>

#include "common/image/crops/face_crop_1024.hpp"
#include "common/inference/model_handle.hpp"
#include "common/result.hpp"
#include "face_cluster/face_align.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

// A face without key points first gets the five box points
// (eye_detection::box_key_points). A face already holding exactly 106 dense
// points is left as it is. Otherwise landmark_106 runs on `tile` and the
// points, mapped back as p × side / 1024 + origin, replace the dense list.
// On a model error the face keeps its earlier points (the five box points
// stay) and the error is returned; "需要 106 个关键点，当前 {n}" for another count.
Status enrich_face_landmarks_106(const ModelHandle& landmark_model, const image_utils::RoiCrop1024& tile,
                                 bridge::FaceDetection& face);

// The five points a face's recognition chip is aligned on, in photo pixels:
// those of its 106 landmarks (face_cluster::landmark::five_points_of_106),
// run on `tile` aligned first by the face's own five points, then once more
// by the five the first run gave. The detector's points on a small face
// wander with its scale (on a 100 px profile one eye drops a tenth of the
// box); the second run's stay put, so one face keeps one embedding. Needs
// the face's five points; a model error is returned.
Result<std::array<bridge::F32Pair, 5>> chip_points_from_106(const ModelHandle& landmark_model,
                                                           const image_utils::RoiCrop1024& tile,
                                                           const bridge::FaceDetection& face);

// How far chip points from the 106 landmarks may stray from the detector's
// five (face_cluster::face_align::five_point_drift, lengths in eye
// distances) and still be taken for the same face's. On real faces, at
// source and 100 px wide in a class photo, the 106 points lie within scale
// 0.81..1.04, rotation 9.4°, shift 0.35 and 0.44 at the worst point; a
// landmark model that does not see a face (the stand-ins) strays at least
// to scale 0.68, 25°, shift 1.2 and 1.7.
struct ChipPointBound {
  double min_scale = 0.75;
  double max_scale = 1 / 0.75;
  double max_rotation_deg = 16;
  double max_shift = 0.65;
  double max_point = 0.85;
};
inline constexpr ChipPointBound kChipPointBound{};

// Whether recognition may align on the 106 points: they lie within
// kChipPointBound of the detector's. None (no drift could be measured)
// does not.
bool chip_points_agree(const std::optional<face_cluster::face_align::FivePointDrift>& drift);

// The face as recognition aligns its chip: with the five points of
// chip_points_from_106 where they agree with the detector's
// (chip_points_agree), else none, and `drift` then says by how much (none
// when the points fell on one spot). A model error is returned.
Result<std::optional<bridge::FaceDetection>> face_aligned_by_106(
    const ModelHandle& landmark_model, const image_utils::RoiCrop1024& tile, const bridge::FaceDetection& face,
    std::optional<face_cluster::face_align::FivePointDrift>& drift);

}  // namespace zv::optimal_group_photo

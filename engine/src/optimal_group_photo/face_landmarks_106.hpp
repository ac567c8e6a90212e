#pragma once

// The 106 landmarks of a face record, added in place from its 1024 tile. The
// group-photo import and the operation that adds landmarks to stored face
// results share it; the import ignores the error, the operation reports it.
// The import also aligns each face's recognition chip on them.

#include <array>

#include "common/image/crops/face_crop_1024.hpp"
#include "common/inference/model_handle.hpp"
#include "common/result.hpp"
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

}  // namespace zv::optimal_group_photo

#pragma once

// The 106 landmarks of a face record, added in place from its 1024 tile. The
// group-photo import and the operation that adds landmarks to stored face
// results share it; the import ignores the error, the operation reports it.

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

}  // namespace zv::optimal_group_photo

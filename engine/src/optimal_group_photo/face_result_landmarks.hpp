#pragma once

// The 106 landmarks of every face of one stored image result, used after
// the user has added faces in a region of the photo.

#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

// Only the faces' landmarks change; a face whose crop or model run fails is
// returned as it came. Errors: "106关键点模型未加载", the decoder's error.
Result<bridge::ImageFaceResult> enrich_image_face_result_landmarks(bridge::ImageFaceResult result);

}  // namespace zv::optimal_group_photo

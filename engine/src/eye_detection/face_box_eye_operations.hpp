#pragma once

// Operations 19, 20, 54 and 117: the eye state of known face boxes answered
// directly, run with progress into the eye result slot and taken from it, and
// the openness of one box. The slot holds one result for the whole process;
// the application pairs each run with its take (see its run queue).

#include <string>
#include <vector>

#include "bridge/stream_sink.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::eye_detection {

Result<bridge::EyeStateWithFaceMinOpenResult> detect_eye_state_and_min_open_for_face_bboxes(
    std::string path, std::vector<bridge::FaceBox> boxes, float threshold);

// Stores the result before the stream ends; a failure leaves the slot as it
// was.
Status detect_eye_state_and_min_open_for_face_bboxes_with_progress(
    std::string path, std::vector<bridge::FaceBox> boxes, bridge::ProgressSink<bridge::ClusterProgress> sink,
    float threshold);

// "无闭眼检测结果" when nothing is stored.
Result<bridge::EyeStateWithFaceMinOpenResult> take_eye_state_detection_result_for_face_boxes();

// "左右眼分类失败或 tile 内未匹配到人脸" when the face has no openness.
Result<float> min_eye_open_for_face_bbox(std::string path, bridge::FaceBox box, float threshold);

optimal_group_photo::ResultSlot<bridge::EyeStateWithFaceMinOpenResult>& eye_result_slot();

}  // namespace zv::eye_detection

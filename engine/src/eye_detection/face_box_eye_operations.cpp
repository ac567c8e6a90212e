/*
 * Wraps the eye check of known face boxes as operations and registers them by name at the bottom.
 * Each detecting operation goes through detect_eye_state_for_faces and passes its error on
 * unchanged. The direct one returns the result, the one with progress stores it in a process-wide
 * slot from which a separate take hands it out, and the single-box one reduces it to one openness
 * value. A take therefore has to follow a successful run with progress.
 */
#include "eye_detection/face_box_eye_operations.hpp"

#include <utility>

#include "api/operation_registry.hpp"
#include "eye_detection/face_box_eye_state.hpp"

namespace zv::eye_detection {

// The local static is built on the first call, and every caller then shares that one slot, so a
// store and a later take meet in the same object.
optimal_group_photo::ResultSlot<bridge::EyeStateWithFaceMinOpenResult>& eye_result_slot() {
  static optimal_group_photo::ResultSlot<bridge::EyeStateWithFaceMinOpenResult> slot("eye result", "无闭眼检测结果");
  return slot;
}

Result<bridge::EyeStateWithFaceMinOpenResult> detect_eye_state_and_min_open_for_face_bboxes(
    std::string path, std::vector<bridge::FaceBox> boxes, float threshold) {
  return detect_eye_state_for_faces(std::move(path), std::move(boxes), nullptr, threshold);
}

Status detect_eye_state_and_min_open_for_face_bboxes_with_progress(
    std::string path, std::vector<bridge::FaceBox> boxes, bridge::ProgressSink<bridge::ClusterProgress> sink,
    float threshold) {
  auto result = detect_eye_state_for_faces(std::move(path), std::move(boxes), &sink, threshold);
  // Returning before the store is what keeps an earlier result in the slot when this run fails.
  if (!result) return result.error();
  // A lock left by a failure is cleared (and logged) by the store itself.
  eye_result_slot().store(std::move(result).value());
  return ok_status();
}

Result<bridge::EyeStateWithFaceMinOpenResult> take_eye_state_detection_result_for_face_boxes() {
  return eye_result_slot().take();
}

Result<float> min_eye_open_for_face_bbox(std::string path, bridge::FaceBox box, float threshold) {
  auto result = detect_eye_state_for_faces(std::move(path), {box}, nullptr, threshold);
  if (!result) return result.error();
  // One box gives one list entry, but that entry is empty when the tile, the warp, the mesh or an
  // eye's classification failed, although the detection itself succeeded.
  if (result->faceMinEyeOpen.empty() || !result->faceMinEyeOpen.front()) {
    return make_error("左右眼分类失败或 tile 内未匹配到人脸");
  }
  return *result->faceMinEyeOpen.front();
}

}  // namespace zv::eye_detection

ZV_OPERATION_WORK(detect_eye_state_and_min_open_for_face_bboxes,
                  zv::eye_detection::detect_eye_state_and_min_open_for_face_bboxes);
ZV_OPERATION_WORK(detect_eye_state_and_min_open_for_face_bboxes_with_progress,
                  zv::eye_detection::detect_eye_state_and_min_open_for_face_bboxes_with_progress);
ZV_OPERATION_WORK(take_eye_state_detection_result_for_face_boxes,
                  zv::eye_detection::take_eye_state_detection_result_for_face_boxes);
ZV_OPERATION_WORK(min_eye_open_for_face_bbox, zv::eye_detection::min_eye_open_for_face_bbox);

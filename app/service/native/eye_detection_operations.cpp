#include "eye_detection_operations.h"

#include "engine_call.h"

QFuture<zv::bridge::ClusterProgress> detectEyeStateAndMinOpenForFaceBboxesWithProgress(const QString& imagePath,
                                                                                        const QList<FaceBox>& boxes) {
  return engineCall<EngineOp::detect_eye_state_and_min_open_for_face_bboxes_with_progress>(
      imagePath.toStdString(), std::vector<FaceBox>(boxes.begin(), boxes.end()), kEyeClosedThreshold);
}

QFuture<EyeStateWithFaceMinOpenResult> takeEyeStateDetectionResultForFaceBoxes() {
  return engineCall<EngineOp::take_eye_state_detection_result_for_face_boxes>();
}

QFuture<zv::bridge::ClusterProgress> detectOgpEyeStateBatchWithProgress(const QList<OgpEyeBatchInput>& images) {
  return engineCall<EngineOp::detect_ogp_eye_state_batch_with_progress>(
      std::vector<OgpEyeBatchInput>(images.begin(), images.end()), kEyeClosedThreshold);
}

QFuture<std::vector<OgpEyeBatchOutput>> takeOgpEyeStateBatchResult() {
  return engineCall<EngineOp::take_ogp_eye_state_batch_result>();
}

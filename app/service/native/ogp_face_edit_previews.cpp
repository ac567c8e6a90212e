/*
 * Turns Qt paths and numbers into the engine's types, starts one engine call per method and
 * converts its reply in a continuation. The class keeps no state of its own, so calls do not
 * depend on each other here. When a call fails the continuation is skipped and the error moves on
 * to the returned future.
 */
#include "ogp_face_edit_previews.h"

#include <algorithm>

#include "engine_call.h"

namespace zv {

namespace {

// This QByteArray constructor copies, so the result stays valid after the engine's buffer is gone.
QByteArray ogpPreviewBytes(const bridge::Bytes& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

}  // namespace

QFuture<bool> OgpFaceEditPreviews::warmLpLandmarks(const bridge::FaceDetection& face, const QString& path,
                                                   bool onPreviewBase) {
  // False is not a failure: an "ok" reply gives false, and a failed call gives an exception.
  return engineCall<EngineOp::optimal_group_photo_warm_lp_landmarks>(path.toStdString(), face, onPreviewBase)
      .then([](const std::string& reply) { return reply == kOgpWarmReplyKeepsPixels; });
}

QFuture<QByteArray> OgpFaceEditPreviews::sourceCropPreview(const QString& path, const bridge::FaceDetection& face,
                                                           double cropFactor) {
  return engineCall<EngineOp::optimal_group_photo_expression_edit_source_crop_preview>(path.toStdString(), face,
                                                                                      float(cropFactor))
      .then(ogpPreviewBytes);
}

QFuture<QByteArray> OgpFaceEditPreviews::cropPreview(const QString& path, const bridge::FaceDetection& face,
                                                     const bridge::OgpExpressionControls& controls,
                                                     double faceSharpenAmount) {
  return engineCall<EngineOp::optimal_group_photo_expression_edit_crop_preview>(
             path.toStdString(), face, controls, float(std::clamp(faceSharpenAmount, 0.0, 1.0)))
      .then(ogpPreviewBytes);
}

}  // namespace zv

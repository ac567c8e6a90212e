/*
 * Translates the controllers' engine calls into calls of the face service, the text service and
 * the direct image operations. Optional and single-precision arguments are widened to the
 * double-based types the services take, and results come back as futures without blocking. Nothing
 * is remembered between calls here, so a caller has to let a clustering or scene-split stream end
 * before it asks for the result or the labels.
 */
#include "controller/face_cluster/fc_engine_adapter.h"

#include "service/native/engine_call.h"

namespace zv::fc {

namespace {

// Keeps an empty option empty instead of turning it into 0: an unset threshold stays unset, while
// a set 0.0f arrives as a set 0.0.
template <typename T>
std::optional<double> widened(const std::optional<T>& v) {
  return v ? std::optional<double>(double(*v)) : std::nullopt;
}

}  // namespace

// The two boolean options and skipClustering are copied as optionals, so unset stays distinct from
// false. An option added to FcClusterOptions has to be copied here too, or it never reaches the
// service.
QFuture<bridge::ClusterProgress> FcEngineAdapter::clusterWithProgress(QStringList imagePaths, bool flag, double threshold,
                                                                      FcClusterOptions o) {
  ClusterOptions options;
  options.enableSaliencyDetection = o.enableSaliencyDetection;
  options.saliencyThreshold = widened(o.saliencyThreshold);
  options.useWholeImageIfNoFace = o.useWholeImageIfNoFace;
  options.faceQualityThreshold = widened(o.faceQualityThreshold);
  options.faceDetectScoreThreshold = widened(o.faceDetectScoreThreshold);
  options.skipClustering = o.skipClustering;
  return service_.clusterWithProgress(imagePaths, flag, threshold, options);
}

QFuture<bridge::ClusterProgress> FcEngineAdapter::clusterWithTargetPersonsProgress(
    bool enableSaliencyDetection, QStringList imagePaths, std::optional<float> saliencyThreshold,
    std::vector<std::vector<float>> embeddings, float faceQualityThreshold) {
  // One inner list per target person, in the given order and with the same number of values.
  QList<QList<double>> targets;
  for (const std::vector<float>& e : embeddings) {
    QList<double> values;
    for (float v : e) values << double(v);
    targets << values;
  }
  return service_.clusterWithTargetPersonsProgress(enableSaliencyDetection, imagePaths, widened(saliencyThreshold),
                                                   targets, double(faceQualityThreshold));
}

QFuture<bridge::ClusterResult> FcEngineAdapter::lastClusterResult() { return service_.getLastClusterResult(); }

QFuture<quint64> FcEngineAdapter::cancelAllFaceTasks() {
  // A negative count is raised to 0 before the cast, since -1 as quint64 would read as
  // 18446744073709551615.
  return service_.cancelAllFaceTasks().then([](qint64 ms) { return quint64(std::max<qint64>(ms, 0)); });
}

QFuture<bridge::ClusterProgress> FcEngineAdapter::sceneSplitWithProgress(QString sceneModelPath,
                                                                         std::optional<QString> saliencyModelPath,
                                                                         int mode, double sensitivity,
                                                                         QStringList imagePaths) {
  return service_.fcSceneSplitWithProgress(sceneModelPath, saliencyModelPath, mode, sensitivity, imagePaths);
}

QFuture<QList<int>> FcEngineAdapter::takeSceneSplitLabels() { return service_.fcTakeSceneSplitLabels(); }

QFuture<QStringList> FcEngineAdapter::ocrDetect(QString imagePath, bool fastOcr) {
  return text_->ocrDetect(imagePath, fastOcr);
}

QFuture<QList<std::optional<QString>>> FcEngineAdapter::chineseNerExtractPersonNames(QStringList texts) {
  return text_->chineseNerExtractPersonNames(texts);
}

QFuture<QByteArray> FcEngineAdapter::extractFaceAvatar(QString path, float x, float y, float width, float height,
                                                       std::array<std::optional<float>, 10> landmarks, quint32) {
  FaceAvatarRequest face;
  face.imagePath = path;
  face.x = x;
  face.y = y;
  face.width = width;
  face.height = height;
  // Index i means the same coordinate on both sides, and a missing coordinate stays missing.
  for (size_t i = 0; i < landmarks.size(); ++i) face.landmarks[i] = widened(landmarks[i]);
  return service_.extractFaceAvatar(face);
}

QFuture<QByteArray> FcEngineAdapter::resizeImage(QString path, quint32 size, quint8 quality) {
  // The path goes over as UTF-8. The continuation copies the bytes into the QByteArray, which
  // therefore does not depend on the engine's buffer.
  return engineCall<EngineOp::image_utils_resize_image>(path.toStdString(), size, quality)
      .then([](const bridge::Bytes& bytes) { return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())); });
}

QFuture<bridge::ImageDimensions> FcEngineAdapter::imageDimensions(QString path) {
  return engineCall<EngineOp::image_utils_get_image_dimensions>(path.toStdString());
}

}  // namespace zv::fc

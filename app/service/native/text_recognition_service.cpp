#include "text_recognition_service.h"

#include "face_cluster_service.h"

QFuture<QStringList> TextRecognitionService::ocrDetect(const QString& imagePath, bool fastOcr) const {
  return ::ocrDetect(imagePath, fastOcr);
}

// The face-clustering service owns the batch's run-and-take queue, so two
// batches never take each other's results.
QFuture<QList<QStringList>> TextRecognitionService::ocrDetectBatch(bool fastOcr, const QStringList& imagePaths,
                                                                   ProgressCallback onProgress) const {
  return zv::FaceClusterService().ocrDetectBatch(fastOcr, imagePaths, std::move(onProgress));
}

QFuture<QList<std::optional<QString>>> TextRecognitionService::chineseNerExtractPersonNames(
    const QStringList& texts) const {
  return ::chineseNerExtractPersonNames(texts);
}

/*
 * Declares the engine implementation that the controllers use through FcFaceEngine. It owns a face
 * service by value and shares a text service; calls go to one of these two or, for resizing and
 * image dimensions, straight to the engine.
 */
#pragma once

#include "controller/face_cluster/fc_engine_port.h"
#include "service/native/face_cluster_service.h"
#include "service/native/text_recognition_service.h"

#include <memory>

namespace zv::fc {

// The controllers' engine over the application's face-clustering service,
// its text recognition and the image utilities.
class FcEngineAdapter : public FcFaceEngine {
 public:
  // Both arguments have defaults, so a plain FcEngineAdapter works on its own. A text service
  // passed in must not be null, because the text calls dereference it without a check.
  explicit FcEngineAdapter(FaceClusterService service = {},
                           std::shared_ptr<const TextRecognitionService> text = std::make_shared<TextRecognitionService>())
      : service_(std::move(service)), text_(std::move(text)) {}

  QFuture<bridge::ClusterProgress> clusterWithProgress(QStringList imagePaths, bool flag, double threshold,
                                                       FcClusterOptions options) override;
  QFuture<bridge::ClusterProgress> clusterWithTargetPersonsProgress(bool enableSaliencyDetection, QStringList imagePaths,
                                                                    std::optional<float> saliencyThreshold,
                                                                    std::vector<std::vector<float>> embeddings,
                                                                    float faceQualityThreshold) override;
  // Takes no job id: it asks for the latest result, so runs that need their own result must not
  // overlap.
  QFuture<bridge::ClusterResult> lastClusterResult() override;
  QFuture<quint64> cancelAllFaceTasks() override;
  QFuture<bridge::ClusterProgress> sceneSplitWithProgress(QString sceneModelPath, std::optional<QString> saliencyModelPath,
                                                          int mode, double sensitivity, QStringList imagePaths) override;
  // Belongs after a sceneSplitWithProgress stream has finished.
  QFuture<QList<int>> takeSceneSplitLabels() override;
  QFuture<QStringList> ocrDetect(QString imagePath, bool fastOcr) override;
  QFuture<QList<std::optional<QString>>> chineseNerExtractPersonNames(QStringList texts) override;
  QFuture<QByteArray> extractFaceAvatar(QString path, float x, float y, float width, float height,
                                        std::array<std::optional<float>, 10> landmarks, quint32 size) override;
  QFuture<QByteArray> resizeImage(QString path, quint32 size, quint8 quality) override;
  QFuture<bridge::ImageDimensions> imageDimensions(QString path) override;

 private:
  FaceClusterService service_;
  // Shared and const: other owners may use the same text service, and the adapter calls just its
  // const methods.
  std::shared_ptr<const TextRecognitionService> text_;
};

}  // namespace zv::fc

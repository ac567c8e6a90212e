#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

#include <optional>
#include <vector>

#include "zorvik/bridge/records.hpp"

namespace zv::fc {

// Options of a face batch (engine operation 1); an option left empty is
// not sent.
struct FcClusterOptions {
  std::optional<bool> enableSaliencyDetection;
  std::optional<float> saliencyThreshold;
  std::optional<bool> useWholeImageIfNoFace;
  std::optional<float> faceQualityThreshold;
  std::optional<float> faceDetectScoreThreshold;
  std::optional<bool> skipClustering;
};

// What the face-clustering controllers ask of the engine. The face
// operations are the engine client's; text recognition and named-entity
// recognition the OCR operations. Tests pass a fake; production an adapter
// over the engine client. Progress streams are futures with one result per
// record that finish when the engine job ends (an engine failure fails them).
class FcFaceEngine {
 public:
  virtual ~FcFaceEngine() = default;

  // Detects, embeds and clusters the faces of the photos (the result is
  // taken afterwards with lastClusterResult).
  virtual QFuture<bridge::ClusterProgress> clusterWithProgress(QStringList imagePaths, bool flag, double threshold,
                                                               FcClusterOptions options) = 0;
  // The same against the embeddings of target persons (threshold 0.55).
  virtual QFuture<bridge::ClusterProgress> clusterWithTargetPersonsProgress(bool enableSaliencyDetection,
                                                                            QStringList imagePaths,
                                                                            std::optional<float> saliencyThreshold,
                                                                            std::vector<std::vector<float>> embeddings,
                                                                            float faceQualityThreshold) = 0;
  virtual QFuture<bridge::ClusterResult> lastClusterResult() = 0;
  // Cancels every running face task of the engine, of every project.
  virtual QFuture<quint64> cancelAllFaceTasks() = 0;

  // Scene split (mode 0 whole photo, 1 background, 2 subject) and its labels.
  virtual QFuture<bridge::ClusterProgress> sceneSplitWithProgress(QString sceneModelPath,
                                                                  std::optional<QString> saliencyModelPath, int mode,
                                                                  double sensitivity, QStringList imagePaths) = 0;
  virtual QFuture<QList<int>> takeSceneSplitLabels() = 0;

  // Text lines on one photo, in box order.
  virtual QFuture<QStringList> ocrDetect(QString imagePath, bool fastOcr) = 0;
  // One optional person name per text, in order.
  virtual QFuture<QList<std::optional<QString>>> chineseNerExtractPersonNames(QStringList texts) = 0;

  // A square face avatar JPEG around the box; `landmarks` are ten optional
  // coordinates (left eye x, y, right eye, nose, left mouth, right mouth).
  virtual QFuture<QByteArray> extractFaceAvatar(QString path, float x, float y, float width, float height,
                                                std::array<std::optional<float>, 10> landmarks, quint32 size) = 0;
  // The photo as a JPEG whose longer side is at most `size`.
  virtual QFuture<QByteArray> resizeImage(QString path, quint32 size, quint8 quality) = 0;
  virtual QFuture<bridge::ImageDimensions> imageDimensions(QString path) = 0;
};

}  // namespace zv::fc

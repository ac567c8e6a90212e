#pragma once

// The engine's face clustering, avatars, scene split and text recognition
// from the application's side.
//
// Long runs return their progress stream at once; their result is taken from
// the engine right after the stream ends, inside one queued unit per result
// slot (see engine_run_queue.h), and kept by this service instance until the
// matching take method hands it over. So a run started here can never be
// handed another caller's result. Copies of an instance share its results.
//
// Every method passes engine failures on unchanged (EngineException with the
// engine's text); engineCall's EngineStateError while the engine is not bound
// arrives through the returned future.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "zorvik/bridge/records.hpp"

namespace zv {

using ClusterProgress = zv::bridge::ClusterProgress;
using ClusterResult = zv::bridge::ClusterResult;
using ImageFaceResult = zv::bridge::ImageFaceResult;
using OcrBatchProgress = zv::bridge::OcrBatchProgress;
using FaceAvatarBatchProgress = zv::bridge::FaceAvatarBatchProgress;

// The named options of a clustering run; each absent one takes the engine's
// default (saliency off, saliency threshold 0.5, quality 0.3, detection score
// 0.5, no whole-image fallback, clustering on).
struct ClusterOptions {
  std::optional<bool> enableSaliencyDetection;
  std::optional<double> faceDetectScoreThreshold;
  std::optional<double> faceQualityThreshold;
  std::optional<double> saliencyThreshold;
  std::optional<bool> skipClustering;
  std::optional<bool> useWholeImageIfNoFace;
};

// A face box in image pixels with its five points (left eye, right eye, nose,
// left and right mouth corner) as x, y pairs; absent where not stored. The
// side is used by the batch only (absent: 256); a single avatar is always 256.
struct FaceAvatarRequest {
  QString imagePath;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::array<std::optional<double>, 10> landmarks{};
  std::optional<quint32> avatarSize;
};

// Methods are virtual so that a controller's test can hand in its own.
class FaceClusterService {
 public:
  FaceClusterService();
  virtual ~FaceClusterService();
  FaceClusterService(const FaceClusterService&) = default;
  FaceClusterService& operator=(const FaceClusterService&) = default;

  // Detects, embeds and clusters the faces of the images. Take the result
  // with getLastClusterResult once the stream has ended.
  virtual QFuture<ClusterProgress> clusterWithProgress(const QStringList& imagePaths, bool singlePerson,
                                                       double similarityThreshold, const ClusterOptions& options = {});

  // Assigns the faces of the images to the given target persons (one
  // embedding each) and clusters the rest; threshold 0.55, single-person off.
  virtual QFuture<ClusterProgress> clusterWithTargetPersonsProgress(bool enableSaliencyDetection,
                                                                    const QStringList& imagePaths,
                                                                    std::optional<double> saliencyThreshold,
                                                                    const QList<QList<double>>& targetEmbeddings,
                                                                    double faceQualityThreshold);

  // Clusters already analysed images at threshold 0.6.
  virtual QFuture<ClusterProgress> clusterFromPreparedImageResults(const std::vector<ImageFaceResult>& results);

  // The result of this instance's last clustering run (waits for its take),
  // once; with none pending, the engine's stored result (operation 38), which
  // fails with "没有可用的聚类结果" when empty.
  virtual QFuture<ClusterResult> getLastClusterResult();

  // Stops every running face batch; the milliseconds the engine waited (at
  // most about 3000), 0 when none ran.
  virtual QFuture<qint64> cancelAllFaceTasks();

  // One square 256-pixel JPEG avatar of a face.
  virtual QFuture<QByteArray> extractFaceAvatar(const FaceAvatarRequest& face);

  // One JPEG per request, in request order, empty where a crop failed; the
  // run and its take are one unit. onProgress gets (done, total) on the
  // event loop.
  virtual QFuture<QList<QByteArray>> extractFaceAvatarsBatch(const QList<FaceAvatarRequest>& faces, bool upperBody,
                                                             std::function<void(int done, int total)> onProgress = {});

  // Splits the images into scenes. mode: 0 whole image, 1 background,
  // 2 subject; the saliency model path is needed for modes 1 and 2. Take the
  // labels with fcTakeSceneSplitLabels once the stream has ended.
  virtual QFuture<ClusterProgress> fcSceneSplitWithProgress(const QString& sceneModelPath,
                                                            const std::optional<QString>& saliencyModelPath, int mode,
                                                            double sensitivity, const QStringList& imagePaths);

  // One scene label per image of this instance's last split (else the
  // engine's stored labels), once; fails with "无场景拆分结果" when none.
  virtual QFuture<QList<int>> fcTakeSceneSplitLabels();

  // The recognised lines of one image; fast selects the fast pipeline.
  virtual QFuture<QStringList> ocrDetect(const QString& imagePath, bool fast);

  // The recognised lines of every image, in input order; an empty list
  // returns at once. Fails with a type error when an entry is not a JSON
  // array of texts.
  virtual QFuture<QList<QStringList>> ocrDetectBatch(bool fast, const QStringList& imagePaths,
                                                     std::function<void(const OcrBatchProgress&)> onProgress = {});

 private:
  struct Results;
  std::shared_ptr<Results> results_;
};

}  // namespace zv

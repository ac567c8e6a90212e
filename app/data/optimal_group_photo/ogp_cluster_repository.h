#pragma once

#include <QFuture>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

#include "data/database_fwd.h"
#include "data/face_cluster/fc_records.h"
#include "data/optimal_group_photo/ogp_records.h"
#include "zorvik/bridge/records.hpp"

namespace zv::ogp {

struct OgpEyeStatusUpdate {
  qint64 faceId = 0;
  bool hasClosed = false;
  std::optional<double> minEyeOpenProb;
};

// ogp_faces and ogp_clusters, and the clustering columns of ogp_projects.
// The static forms run on the caller's connection and so join its
// transaction; the others queue on the shared database.
class OgpClusterRepository {
 public:
  explicit OgpClusterRepository(AppDatabase& db);
  OgpClusterRepository();

  static QList<OgpFaceModel> getFacesForImage(SqliteConnection& c, qint64 imageId);
  static QList<OgpFaceModel> getFacesForProject(SqliteConnection& c, qint64 projectId);
  // Any face by id with its photo, deleted photos included.
  static std::optional<OgpFaceModel> getRepresentativeFace(SqliteConnection& c, qint64 faceId);
  static QList<OgpFaceModel> getProjectClustersRepresentativeFaces(SqliteConnection& c, qint64 projectId);
  static QList<OgpFaceModel> getReplacementCandidates(SqliteConnection& c, qint64 clusterId, qint64 excludeImageId,
                                                      qint64 projectId);
  // Faces scoring at least 0.6 against the target, best first, at most 80.
  static QList<OgpFaceModel> getSimilarFaceReplacementCandidates(SqliteConnection& c, qint64 excludeImageId,
                                                                 qint64 projectId, const OgpFaceModel& target);
  static QMap<qint64, QList<qint64>> userPhotoFaceIdsSortedByImageId(SqliteConnection& c, qint64 projectId);
  static std::optional<QString> clusterNameForFaceId(SqliteConnection& c, qint64 faceId);
  static void updateFacesEyeStatusBatch(SqliteConnection& c, const QList<OgpEyeStatusUpdate>& updates);
  // Previous faces per photo, keyed in the caller's order.
  static void syncEyeStateAfterResave(SqliteConnection& c, const QSet<qint64>& skipImageIds,
                                      const QList<QPair<qint64, QList<OgpFaceModel>>>& previousFaces,
                                      qint64 projectId);
  // StateError (nothing kept by the caller's rollback) when a result has
  // fewer embeddings than faces.
  static void saveClusterResult(SqliteConnection& c, const std::vector<bridge::FaceCluster>& clusters,
                                const std::vector<bridge::ImageFaceResult>& imageResults, qint64 projectId);
  static void resetClustering(SqliteConnection& c, qint64 projectId);
  static void insertOgpFacesFromImageResultUnclustered(SqliteConnection& c, const QString& imagePath,
                                                       const bridge::ImageFaceResult& result, qint64 projectId);
  static qint64 insertOgpFaceFromPipelineDetection(SqliteConnection& c, const bridge::FaceDetection& face,
                                                   const std::vector<float>& embedding, bool hasClosedEye,
                                                   qint64 imageId, std::optional<double> minEyeOpenProb);
  static qint64 insertOgpFaceAnchorFromBakedFace(SqliteConnection& c, const OgpFaceModel& baked);
  static void deleteFaceById(SqliteConnection& c, qint64 faceId);

  QFuture<QList<OgpFaceModel>> getFacesForImage(qint64 imageId);
  QFuture<QList<OgpFaceModel>> getFacesForProject(qint64 projectId);
  QFuture<std::optional<OgpFaceModel>> getRepresentativeFace(qint64 faceId);
  QFuture<QList<OgpFaceModel>> getProjectClustersRepresentativeFaces(qint64 projectId);
  QFuture<QList<OgpFaceModel>> getReplacementCandidates(qint64 clusterId, qint64 excludeImageId, qint64 projectId);
  QFuture<QList<OgpFaceModel>> getSimilarFaceReplacementCandidates(qint64 excludeImageId, qint64 projectId,
                                                                   OgpFaceModel target);
  QFuture<std::optional<QString>> clusterNameForFaceId(qint64 faceId);
  QFuture<void> updateFacesEyeStatusBatch(QList<OgpEyeStatusUpdate> updates);
  QFuture<void> insertOgpFacesFromImageResultUnclustered(QString imagePath, bridge::ImageFaceResult result,
                                                         qint64 projectId);
  QFuture<void> deleteFaceById(qint64 faceId);

 private:
  AppDatabase& db_;
};

// One record per face: the flag and probability at the face's index, false
// and none past the end of their lists; an openness the engine left out
// stays none, so that face is analysed again next time.
QList<OgpEyeStatusUpdate> ogpBuildEyeStatusUpdates(const QList<bool>& closedFlags, const QList<OgpFaceModel>& faces,
                                                   const QList<std::optional<double>>& minEyeOpenProbs);

// For the face-clustering avatar views; 106 points, eyes and pose stay behind.
fc::FaceModel ogpFaceToFcFace(const OgpFaceModel& face);
// StateError for a face without all five points.
bridge::FaceDetection ogpFaceToDetection(const OgpFaceModel& face);
// Box, score (1 without one), pose, and the five points with the dense ones
// only when all ten coordinates are stored.
bridge::FaceDetection ogpFaceDetectionOf(const OgpFaceModel& face);

}  // namespace zv::ogp

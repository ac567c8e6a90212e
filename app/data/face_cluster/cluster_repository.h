#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

#include "data/face_cluster/fc_records.h"
#include "zorvik/bridge/records.hpp"

namespace zv {
class AppDatabase;
}

namespace zv::fc {


// The persons of a project (fc_clusters) and the person-centred questions
// about faces and photos. Counts and representative faces are stored:
// callers recount and repair after every edit (updateClusterImageCount,
// ensureRepresentativeFace, clearRepresentativeFaceIfNeeded).
class ClusterRepository {
 public:
  explicit ClusterRepository(AppDatabase& db);
  ClusterRepository();

  // Reading persons and faces.
  // Every person (suspected included), most photos first, with its
  // representative face and the mean confidence of its faces.
  QFuture<QList<ClusterModel>> getProjectClusters(qint64 projectId);
  // The face with its photo when the photo is live; errors give none.
  QFuture<std::optional<FaceModel>> getRepresentativeFace(qint64 faceId);
  QFuture<QList<FaceModel>> getClusterFaces(qint64 clusterId);
  // Avatars of up to 9 confirmed persons, most photos first.
  QFuture<QList<FaceModel>> getProjectClustersRepresentativeFaces(qint64 projectId);
  QFuture<std::optional<FaceModel>> getFaceByImageAndCluster(qint64 imageId, qint64 clusterId);
  // The stored name of each id (none for an unnamed or missing person).
  QFuture<QHash<qint64, std::optional<QString>>> getClusterNames(QList<qint64> clusterIds);

  // Reading photos.
  // Fewest faces first, then natural file-name order, then id.
  QFuture<QList<ImageModel>> getClusterImages(qint64 clusterId);
  QFuture<QList<ImageModel>> getUnclassifiedImages(qint64 projectId);
  QFuture<int> getUnclassifiedImageCount(qint64 projectId);
  QFuture<QList<ImageModel>> getImagesByIds(QList<qint64> imageIds);

  // Export queries over live photos that show a confirmed person (one of
  // `clusterIds` when given and not empty), counting every face of a photo.
  QFuture<int> getMaxFaceCountByClusterIds(qint64 projectId, std::optional<QList<qint64>> clusterIds);
  QFuture<QSet<qint64>> getGroupPhotoImageIdsByClusterIds(qint64 projectId, int minFaceCount,
                                                          std::optional<QList<qint64>> clusterIds);

  // Changing persons.
  QFuture<ClusterModel> createCluster(std::optional<QString> name, qint64 projectId);
  QFuture<int> updateClusterName(qint64 clusterId, std::optional<QString> name);
  // Names the person only when it belongs to [projectId]; the rows changed.
  QFuture<int> updateProjectClusterName(qint64 projectId, qint64 clusterId, QString name);
  QFuture<void> updateClusterNameWithNamedCoverPath(qint64 clusterId, QString name,
                                                    std::optional<QString> namedCoverPath);
  QFuture<void> clearNamedCoverImagePathByProject(qint64 projectId);
  // Suspected to confirmed.
  QFuture<void> updateClusterIsolated(qint64 clusterId);
  QFuture<void> updateClusterRepresentativeFace(qint64 clusterId, qint64 faceId);
  QFuture<void> updateClusterImageCount(qint64 clusterId);
  QFuture<void> ensureRepresentativeFace(qint64 clusterId);
  QFuture<void> clearRepresentativeFaceIfNeeded(qint64 clusterId);
  // The faces lose their person, then the persons go (one transaction).
  QFuture<void> deleteClusters(QList<qint64> clusterIds);
  // Moves every face of the sources to the target, recounts it and deletes
  // the sources; the target keeps name, flag and avatar.
  QFuture<qint64> mergeClusters(QList<qint64> sourceClusterIds, qint64 targetClusterId);

  // Saving and resetting a run (one transaction each). `targetPersons` are
  // the persons whose embeddings were sent, in that order.
  QFuture<void> saveClusterResult(std::vector<bridge::FaceCluster> clusters,
                                  std::vector<bridge::ImageFaceResult> imageResults, qint64 projectId,
                                  std::optional<QList<qint64>> targetPersonIds = std::nullopt);
  QFuture<void> resetClustering(qint64 projectId);

 private:
  AppDatabase& db_;
};

}  // namespace zv::fc

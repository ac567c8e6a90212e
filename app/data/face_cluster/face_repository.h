#pragma once

#include <QFuture>
#include <QList>

#include "data/face_cluster/fc_records.h"

namespace zv {
class AppDatabase;
}

namespace zv::fc {

// Changes of face rows photo by photo. Every batch does nothing for an
// empty photo list and otherwise runs one transaction, one statement per
// photo in list order.
class FaceRepository {
 public:
  explicit FaceRepository(AppDatabase& db);
  FaceRepository();

  // The faces of one live photo with their photo, by face id.
  QFuture<QList<FaceModel>> getImageFaces(qint64 imageId);
  QFuture<void> batchUpdateFacesClusterIdByImageAndCluster(QList<qint64> imageIds, qint64 targetClusterId,
                                                           qint64 sourceClusterId);
  QFuture<void> batchSetUnclassifiedFacesClusterId(qint64 clusterId, QList<qint64> imageIds);
  QFuture<void> batchClearFacesClusterIdByImageAndCluster(qint64 clusterId, QList<qint64> imageIds);
  // Copies the source person's faces on each photo as new faces of the target.
  QFuture<void> batchCopyFacesByImageAndCluster(QList<qint64> imageIds, qint64 sourceClusterId, qint64 targetClusterId);
  // A face covering the whole photo (512 zero floats as feature).
  QFuture<qint64> createPlaceholderFace(qint64 clusterId, qint64 imageId, double height, double width);

 private:
  AppDatabase& db_;
};

}  // namespace zv::fc

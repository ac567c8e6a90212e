#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

#include "data/group_photo_roster/gpr_models.h"

namespace zv {

class AppDatabase;

// The roster's group photo, faces, recycle bin and person photos. Holds only
// the database; every call runs on the database worker and fails its future
// with the database error. Rows written together share one timestamp.
class GprStoreRepository {
 public:
  explicit GprStoreRepository(AppDatabase& db);
  GprStoreRepository();  // the process-wide database

  QFuture<std::optional<GprGroupImage>> getGroupImage(qint64 projectId);
  QFuture<QList<GprGroupFace>> listGroupFaces(qint64 projectId);
  // Most recently recycled first.
  QFuture<QList<GprRecycledGroupFace>> listRecycledGroupFaces(qint64 projectId);
  QFuture<QList<GprIdImage>> listIdImages(qint64 projectId);

  // Replaces the project's group photo row (one transaction).
  QFuture<void> setGroupImage(qint64 projectId, QString storedPath, std::optional<int> width,
                              std::optional<int> height);
  QFuture<void> updateGroupImageDimensions(qint64 projectId, int width, int height);
  // Recycle bin, faces and group photo of the project (one transaction).
  QFuture<void> deleteGroupImageAndFaces(qint64 projectId);

  // Replaces every face of the project; the new ids in input order.
  QFuture<QList<qint64>> insertGroupFaces(qint64 projectId, QList<GprFaceRowInput> rows);
  // Adds faces; no rows touch no database.
  QFuture<QList<qint64>> appendGroupFaces(qint64 projectId, QList<GprFaceRowInput> rows);
  // A record whose face is gone changes nothing.
  QFuture<void> batchUpdateFaceGridAndMatch(QList<GprGridMatchRow> rows);
  QFuture<void> updateGroupFaceMatch(qint64 faceId, std::optional<qint64> idImageId, std::optional<double> matchScore,
                                     std::optional<QString> matchedName);

  QFuture<void> insertRecycledGroupFaceSnapshot(qint64 projectId, double x, double y, double width, double height,
                                                std::optional<double> confidence, QByteArray feature,
                                                std::optional<QByteArray> landmarkBlob);
  // The boxes of the recycle bin, in row order.
  QFuture<QList<GprFaceRect>> listGroupFaceRecycleBoxesForFilter(qint64 projectId);
  // Copies the face into the bin only when its row was still there.
  QFuture<void> moveGroupFaceToRecycle(GprGroupFace face);
  // A recycle id of another project changes nothing.
  QFuture<void> restoreRecycledGroupFace(qint64 projectId, qint64 recycleId);

  QFuture<qint64> insertIdImage(qint64 projectId, QString displayName, QString storedPath, std::optional<int> width,
                                std::optional<int> height, QByteArray feature);
  QFuture<void> updateIdImageClusterFields(qint64 id, QByteArray feature, std::optional<double> avatarX,
                                           std::optional<double> avatarY, std::optional<double> avatarW,
                                           std::optional<double> avatarH);
  // Unbinds its faces and deletes the row in one transaction, then the
  // file (a failure there leaves the file).
  QFuture<void> deleteIdImage(qint64 idImageId, qint64 projectId);
  QFuture<void> updateIdImageDisplayName(QString displayName, qint64 idImageId);
  QFuture<void> syncGroupFaceMatchedNamesForIdImage(qint64 idImageId, QString name, qint64 projectId);

 private:
  AppDatabase& db_;
};

}  // namespace zv

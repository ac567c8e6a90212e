#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "data/database_fwd.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_records.h"
#include "zorvik/bridge/records.hpp"

namespace zv::ogp {

// One ogp_baked_images row: the photo's flattened working base.
struct OgpBakedImageModel {
  qint64 id = 0;
  qint64 imageId = 0;
  QString path;
  std::optional<qint64> width, height, fileSize;
  qint64 bakedAt = 0;
  // StateError for a row whose id, image_id, baked_at or path is missing.
  static OgpBakedImageModel fromMap(const QVariantMap& row);
};

// ogp_baked_images. A re-bake gives the photo's row a new id.
class OgpBakedImageRepository {
 public:
  explicit OgpBakedImageRepository(AppDatabase& db);
  OgpBakedImageRepository();

  static void upsert(SqliteConnection& c, std::optional<qint64> fileSize, std::optional<qint64> height, qint64 imageId,
                     const QString& path, std::optional<qint64> width);
  static std::optional<OgpBakedImageModel> getByImageId(SqliteConnection& c, qint64 imageId);
  static QSet<qint64> imageIdsWithBakedInProject(SqliteConnection& c, qint64 projectId);
  static void removeForImage(SqliteConnection& c, qint64 imageId);

  QFuture<std::optional<OgpBakedImageModel>> getByImageId(qint64 imageId);
  QFuture<QSet<qint64>> imageIdsWithBakedInProject(qint64 projectId);

 private:
  AppDatabase& db_;
};

// ogp_baked_faces: the faces found again on a baked working base, read as
// OgpFaceModel with isBakedFace and the anchor face in originalFaceId.
class OgpBakedFaceRepository {
 public:
  explicit OgpBakedFaceRepository(AppDatabase& db);
  OgpBakedFaceRepository();

  static QList<OgpFaceModel> getFacesForImage(SqliteConnection& c, qint64 imageId);
  static std::optional<OgpFaceModel> getById(SqliteConnection& c, qint64 bakedFaceId);
  static std::optional<OgpFaceModel> getByOriginalFaceId(SqliteConnection& c, qint64 imageId, qint64 faceId);
  // Writes nothing when faces and embeddings differ in count.
  static void replaceForImage(SqliteConnection& c, qint64 bakedImageId, const QHash<int, qint64>& clusterIdByIndex,
                              const std::optional<bridge::OgpEyeBatchOutput>& eyes, qint64 imageId,
                              const bridge::ImageFaceResult& faces, const QHash<int, qint64>& anchorIdByIndex);
  static void updateOriginalFaceId(SqliteConnection& c, qint64 bakedFaceId, qint64 faceId);
  static void updateFacesEyeStatusBatch(SqliteConnection& c, const QList<OgpEyeStatusUpdate>& updates);
  static void removeForImage(SqliteConnection& c, qint64 imageId);

  QFuture<QList<OgpFaceModel>> getFacesForImage(qint64 imageId);
  QFuture<std::optional<OgpFaceModel>> getById(qint64 bakedFaceId);
  QFuture<std::optional<OgpFaceModel>> getByOriginalFaceId(qint64 imageId, qint64 faceId);
  QFuture<void> updateOriginalFaceId(qint64 bakedFaceId, qint64 faceId);
  QFuture<void> updateFacesEyeStatusBatch(QList<OgpEyeStatusUpdate> updates);

 private:
  AppDatabase& db_;
};

}  // namespace zv::ogp

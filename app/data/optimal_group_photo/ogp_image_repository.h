#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QVariantMap>

#include <optional>

#include "data/database_fwd.h"
#include "data/optimal_group_photo/ogp_records.h"

namespace zv::ogp {

// ogp_images. Reads return live photos only, in display order; photos are
// only ever marked deleted. The static forms run on a caller's connection
// (inside its transaction); the others queue on the shared database.
class OgpImageRepository {
 public:
  explicit OgpImageRepository(AppDatabase& db);
  OgpImageRepository();

  static QList<OgpImageModel> getProjectImages(SqliteConnection& c, qint64 projectId);
  // Keys in first-seen order of the rows; each list in display order, at most 9.
  static QHash<qint64, QList<OgpImageModel>> getProjectsImagesLimit(SqliteConnection& c, const QList<qint64>& projectIds);
  static std::optional<OgpImageModel> getImageById(SqliteConnection& c, qint64 imageId, qint64 projectId);
  // Rows hold `path` and optionally `source_path`, `width`, `height`, `file_size`.
  static QList<qint64> batchInsertImages(SqliteConnection& c, const QList<QVariantMap>& rows, qint64 projectId);
  static QSet<QString> getExistingUserImagePathKeys(SqliteConnection& c, qint64 projectId);
  static int deleteImages(SqliteConnection& c, const QList<qint64>& imageIds);
  static void updateImageStarRating(SqliteConnection& c, qint64 imageId, qint64 rating);

  QFuture<QList<OgpImageModel>> getProjectImages(qint64 projectId);
  QFuture<QHash<qint64, QList<OgpImageModel>>> getProjectsImagesLimit(QList<qint64> projectIds);
  QFuture<std::optional<OgpImageModel>> getImageById(qint64 imageId, qint64 projectId);
  QFuture<QSet<QString>> getExistingUserImagePathKeys(qint64 projectId);
  QFuture<int> deleteImages(QList<qint64> imageIds);
  QFuture<void> updateImageStarRating(qint64 imageId, qint64 rating);

 private:
  AppDatabase& db_;
};

// Platform path normalisation, as the import keys its files.
QString normalizeOgpPath(const QString& path);

}  // namespace zv::ogp

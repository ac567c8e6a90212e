#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include "data/database.h"
#include "data/portrait_retouch/pr_project.h"

namespace zv {

// The rows of pr_images. Stateless over the database it is given; database
// errors fail the futures.
class PrImageRepository {
 public:
  // The most cover photos kept per project.
  static constexpr int kCoverLimit = 9;

  explicit PrImageRepository(AppDatabase& database = AppDatabase::instance());

  // In import order.
  QFuture<QList<PrImage>> getProjectImages(qint64 projectId);
  // Up to kCoverLimit photos per project in import order, from one query;
  // projects without photos have no entry.
  QFuture<QHash<qint64, QList<PrImage>>> getProjectsImagesLimit(QList<qint64> projectIds);
  // The new image id; the capture time stays unknown.
  QFuture<qint64> addImage(std::optional<qint64> fileSize, QString path, qint64 projectId);
  QFuture<void> updateShootTimeMs(qint64 imageId, qint64 shootTimeMs);
  QFuture<int> deleteImage(qint64 imageId);
  // Any number of ids, in one transaction (split below SQLite's limit of
  // bound values); the number of rows deleted.
  QFuture<int> deleteImages(QList<qint64> imageIds);

 private:
  AppDatabase& database_;
};

}  // namespace zv

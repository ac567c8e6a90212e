#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "data/database.h"
#include "data/portrait_matting/pm_records.h"

namespace zv {

// The rows of pm_images. Stateless over the database it is given; database
// errors and malformed rows fail the futures.
class PmImageRepository {
 public:
  static constexpr int kCoverLimit = 9;

  explicit PmImageRepository(AppDatabase& database = AppDatabase::instance());

  // Every other column takes its default; the new id.
  QFuture<qint64> addImage(qint64 projectId, QString path, std::optional<qint64> fileSize);
  // Oldest import first.
  QFuture<QList<PmImage>> getProjectImages(qint64 projectId);
  // The oldest kCoverLimit photos of each project; a project without photos
  // has no entry. An empty list asks nothing of the database.
  QFuture<QHash<qint64, QList<PmImage>>> getProjectsImagesLimit(QList<qint64> projectIds);
  // The nine setting columns; the path, owner and import time stay.
  QFuture<void> updateImageSettings(PmImage image);
  // The same for several photos in one transaction: all rows or none.
  QFuture<void> updateImagesSettings(QList<PmImage> images);
  QFuture<void> updatePreviewCacheState(qint64 imageId, bool hasPreview, double previewEdgeAdjust);
  QFuture<void> invalidatePreview(qint64 imageId) { return updatePreviewCacheState(imageId, false, 0); }
  QFuture<int> deleteImage(qint64 imageId);

 private:
  AppDatabase& database_;
};

}  // namespace zv

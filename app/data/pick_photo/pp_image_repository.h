#pragma once

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

#include "data/pick_photo/pp_project.h"

namespace zv {

class AppDatabase;

// The rows of pp_images. Every call runs on the database's worker, writes
// in the order they were asked for; database errors fail the future.
// Updates of a missing id change nothing.
class PpImageRepository {
 public:
  explicit PpImageRepository(AppDatabase& db);
  PpImageRepository();  // the process-wide database

  // By order_num, then name.
  QFuture<QList<PpImage>> getProjectImages(qint64 projectId);
  // The same photos in the same order, only what a pick page shows.
  QFuture<QList<PpImageMarks>> getProjectImageMarks(qint64 projectId);
  // The same rows with their order_num, in no set order and without a
  // copy: each is handed to `visit` on the database worker as it is
  // stepped. A row that fails its checks fails the future.
  QFuture<void> visitProjectImageMarks(qint64 projectId, std::function<void(const PpImageMarksView&)> visit);
  QFuture<std::optional<PpImage>> getImageById(qint64 id);
  // Each given project's first 9 photos by created_at (project list covers);
  // a project without photos maps to an empty list.
  QFuture<QMap<qint64, QList<PpImage>>> getProjectsImagesLimit(QList<qint64> projectIds);
  // The new row id.
  QFuture<qint64> insertImage(PpImage image);
  // All rows in list order in one transaction: the photos of one scan
  // appear together or not at all.
  QFuture<void> insertImages(QList<PpImage> images);
  QFuture<void> deleteImage(qint64 id);
  // Each writes its one column unchanged.
  QFuture<void> updateImageStatus(qint64 id, int status);
  // Every photo of the project at once; gives the project's photo count.
  QFuture<int> setProjectStatuses(qint64 projectId, int status);
  QFuture<void> updateImageStars(qint64 id, int stars);
  QFuture<void> updateImageFlag(qint64 id, int flag);
  QFuture<void> updateImageRecommended(qint64 id, int recommended);
  QFuture<void> updateImageTagsAndRemark(qint64 id, std::optional<QString> tags, std::optional<QString> remark);
  QFuture<void> updateImageRetouchedPath(qint64 id, std::optional<QString> path);
  // A photo whose file was renamed or moved: its path and name, nothing else.
  QFuture<void> updateImagePath(qint64 id, QString path, QString name);
  // The measured size of a photo whose size was unknown.
  QFuture<void> updateImageSize(qint64 id, qint64 width, qint64 height);

 private:
  QFuture<void> writeColumn(qint64 id, const char* column, QVariant value);

  AppDatabase& db_;
};

}  // namespace zv

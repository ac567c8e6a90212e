#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "data/face_cluster/fc_records.h"

namespace zv {
class AppDatabase;
}

namespace zv::fc {

// One photo to add to a project: its path and what is known of it.
struct ImageInsertItem {
  QString path;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<qint64> fileSize;
};

// The photos of a project (fc_images). Photos are only ever soft-deleted.
class ImageRepository {
 public:
  explicit ImageRepository(AppDatabase& db);
  ImageRepository();

  // Live photos, newest first.
  QFuture<QList<ImageModel>> getProjectImages(qint64 projectId);
  // Up to 9 newest live photos per project; projects without photos have
  // no entry. An empty list asks nothing.
  QFuture<QHash<qint64, QList<ImageModel>>> getProjectsImagesLimit(QList<qint64> projectIds);
  // Inserts in list order in one transaction with one creation time. A path
  // the project already holds as a live photo, or that repeats within the
  // list, is left out. Returns the number of rows inserted.
  QFuture<int> batchInsertImages(QList<ImageInsertItem> items, qint64 projectId);
  QFuture<QList<ImageModel>> getImagesWithoutDimensions(qint64 projectId);
  QFuture<void> updateImageDimensions(qint64 imageId, int width, int height);
  // Marks the photos deleted; faces, persons and scene links stay.
  QFuture<int> deleteImages(QList<qint64> imageIds);

 private:
  AppDatabase& db_;
};

}  // namespace zv::fc

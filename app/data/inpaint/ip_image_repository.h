#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "data/database.h"
#include "data/inpaint/ip_records.h"

namespace zv {

// The rows of ip_images. Stateless over the database it is given; database
// errors and malformed rows fail the futures.
class IpImageRepository {
 public:
  static constexpr int kCoverLimit = 9;

  explicit IpImageRepository(AppDatabase& database = AppDatabase::instance());

  QFuture<qint64> addImage(qint64 projectId, QString path, std::optional<qint64> fileSize);
  // Oldest first.
  QFuture<QList<IpImage>> getProjectImages(qint64 projectId);
  // The oldest kCoverLimit photos of each project; a project without photos
  // has no entry. An empty list asks nothing of the database.
  QFuture<QHash<qint64, QList<IpImage>>> getProjectsImagesLimit(QList<qint64> projectIds);
  // Removes the row only; the page removes the photo's edit files.
  QFuture<int> deleteImage(qint64 imageId);

 private:
  AppDatabase& database_;
};

}  // namespace zv

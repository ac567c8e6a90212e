#include "data/inpaint/ip_image_repository.h"

#include <QDateTime>
#include <QStringList>

namespace zv {

IpImageRepository::IpImageRepository(AppDatabase& database) : database_(database) {}

QFuture<qint64> IpImageRepository::addImage(qint64 projectId, QString path, std::optional<qint64> fileSize) {
  return database_.runWrite([projectId, path, fileSize](SqliteConnection& db) {
    return db.insert(QStringLiteral("ip_images"), {{"project_id", projectId},
                                                   {"path", path},
                                                   {"file_size", fileSize ? QVariant(*fileSize) : QVariant()},
                                                   {"created_at", QDateTime::currentMSecsSinceEpoch()}});
  });
}

QFuture<QList<IpImage>> IpImageRepository::getProjectImages(qint64 projectId) {
  return database_.read([projectId](SqliteConnection& db) {
    QList<IpImage> out;
    for (const QVariantMap& row : db.query(
             QStringLiteral("SELECT * FROM ip_images WHERE project_id = ? ORDER BY created_at ASC, id ASC"), {projectId})) {
      out << IpImage::fromMap(row);
    }
    return out;
  });
}

QFuture<QHash<qint64, QList<IpImage>>> IpImageRepository::getProjectsImagesLimit(QList<qint64> projectIds) {
  if (projectIds.isEmpty()) return QtFuture::makeReadyFuture(QHash<qint64, QList<IpImage>>());
  return database_.read([projectIds](SqliteConnection& db) {
    QVariantList args;
    for (qint64 id : projectIds) args << id;
    const QString marks = QStringList(projectIds.size(), QStringLiteral("?")).join(QLatin1Char(','));
    QHash<qint64, QList<IpImage>> out;
    for (const QVariantMap& row : db.query(
             QStringLiteral("SELECT * FROM ip_images WHERE project_id IN (%1) ORDER BY project_id, created_at ASC, id ASC")
                 .arg(marks),
             args)) {
      IpImage image = IpImage::fromMap(row);
      QList<IpImage>& list = out[image.projectId];
      if (list.size() < kCoverLimit) list << std::move(image);
    }
    return out;
  });
}

QFuture<int> IpImageRepository::deleteImage(qint64 imageId) {
  return database_.runWrite([imageId](SqliteConnection& db) {
    return db.execute(QStringLiteral("DELETE FROM ip_images WHERE id = ?"), {imageId});
  });
}

}  // namespace zv

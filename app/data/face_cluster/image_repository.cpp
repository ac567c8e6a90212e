#include "data/face_cluster/image_repository.h"
#include "data/sql_null.h"

#include "data/database.h"
#include "data/face_cluster/fc_sql.h"

#include <QSet>

namespace zv::fc {

namespace {


QList<ImageModel> images(const QList<QVariantMap>& rows) {
  QList<ImageModel> out;
  out.reserve(rows.size());
  for (const QVariantMap& row : rows) out << ImageModel::fromMap(row);
  return out;
}

}  // namespace

ImageRepository::ImageRepository(AppDatabase& db) : db_(db) {}
ImageRepository::ImageRepository() : db_(AppDatabase::instance()) {}

QFuture<QList<ImageModel>> ImageRepository::getProjectImages(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    return images(c.query(
        QStringLiteral("SELECT * FROM fc_images WHERE project_id = ? AND is_deleted = 0 ORDER BY created_at DESC, id DESC"),
        {projectId}));
  });
}

QFuture<QHash<qint64, QList<ImageModel>>> ImageRepository::getProjectsImagesLimit(QList<qint64> projectIds) {
  if (projectIds.isEmpty()) return QtFuture::makeReadyFuture(QHash<qint64, QList<ImageModel>>());
  return db_.read([projectIds](SqliteConnection& c) {
    QHash<qint64, QList<ImageModel>> out;
    forEachIdChunk(projectIds, [&](const QVariantList& chunk) {
      const auto rows = c.query(QStringLiteral("SELECT * FROM fc_images WHERE is_deleted = 0 AND project_id IN (%1) "
                                               "ORDER BY project_id, created_at DESC, id DESC")
                                    .arg(placeholders(int(chunk.size()))),
                                chunk);
      for (const QVariantMap& row : rows) {
        ImageModel m = ImageModel::fromMap(row);
        QList<ImageModel>& list = out[m.projectId];
        if (list.size() < 9) list << m;
      }
    });
    return out;
  });
}

QFuture<int> ImageRepository::batchInsertImages(QList<ImageInsertItem> items, qint64 projectId) {
  if (items.isEmpty()) return QtFuture::makeReadyFuture(0);
  return db_.runWrite([items, projectId](SqliteConnection& c) {
    const qint64 now = nowMs();
    return c.transaction([&] {
      QSet<QString> held;
      for (const QVariantMap& row :
           c.query(QStringLiteral("SELECT path FROM fc_images WHERE project_id = ? AND is_deleted = 0"), {projectId})) {
        held.insert(row.value("path").toString());
      }
      int inserted = 0;
      for (const ImageInsertItem& item : items) {
        if (held.contains(item.path)) continue;
        held.insert(item.path);
        c.execute(QStringLiteral("INSERT INTO fc_images (project_id, path, width, height, file_size, created_at, "
                                 "is_deleted) VALUES (?, ?, ?, ?, ?, ?, 0)"),
                  {projectId, item.path, sqlOrNull(item.width), sqlOrNull(item.height), sqlOrNull(item.fileSize), now});
        ++inserted;
      }
      return inserted;
    });
  });
}

QFuture<QList<ImageModel>> ImageRepository::getImagesWithoutDimensions(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    return images(c.query(QStringLiteral("SELECT * FROM fc_images WHERE project_id = ? AND is_deleted = 0 AND "
                                         "(width IS NULL OR height IS NULL)"),
                          {projectId}));
  });
}

QFuture<void> ImageRepository::updateImageDimensions(qint64 imageId, int width, int height) {
  return db_.runWrite([imageId, width, height](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE fc_images SET width = ?, height = ? WHERE id = ?"), {width, height, imageId});
  });
}

QFuture<int> ImageRepository::deleteImages(QList<qint64> imageIds) {
  if (imageIds.isEmpty()) return QtFuture::makeReadyFuture(0);
  return db_.runWrite([imageIds](SqliteConnection& c) {
    return c.transaction([&] {
      int changed = 0;
      forEachIdChunk(imageIds, [&](const QVariantList& chunk) {
        changed += c.execute(
            QStringLiteral("UPDATE fc_images SET is_deleted = 1 WHERE id IN (%1)").arg(placeholders(int(chunk.size()))),
            chunk);
      });
      return changed;
    });
  });
}

}  // namespace zv::fc

#include "data/portrait_matting/pm_image_repository.h"

#include <QDateTime>
#include <QStringList>

namespace zv {

PmImageRepository::PmImageRepository(AppDatabase& database) : database_(database) {}

QFuture<qint64> PmImageRepository::addImage(qint64 projectId, QString path, std::optional<qint64> fileSize) {
  return database_.runWrite([projectId, path, fileSize](SqliteConnection& db) {
    return db.insert(QStringLiteral("pm_images"), {{"project_id", projectId},
                                                   {"path", path},
                                                   {"file_size", fileSize ? QVariant(*fileSize) : QVariant()},
                                                   {"created_at", QDateTime::currentMSecsSinceEpoch()}});
  });
}

QFuture<QList<PmImage>> PmImageRepository::getProjectImages(qint64 projectId) {
  return database_.read([projectId](SqliteConnection& db) {
    QList<PmImage> out;
    for (const QVariantMap& row : db.query(
             QStringLiteral("SELECT * FROM pm_images WHERE project_id = ? ORDER BY created_at ASC, id ASC"), {projectId})) {
      out << PmImage::fromMap(row);
    }
    return out;
  });
}

QFuture<QHash<qint64, QList<PmImage>>> PmImageRepository::getProjectsImagesLimit(QList<qint64> projectIds) {
  if (projectIds.isEmpty()) return QtFuture::makeReadyFuture(QHash<qint64, QList<PmImage>>());
  return database_.read([projectIds](SqliteConnection& db) {
    QVariantList args;
    for (qint64 id : projectIds) args << id;
    const QString marks = QStringList(projectIds.size(), QStringLiteral("?")).join(QLatin1Char(','));
    QHash<qint64, QList<PmImage>> out;
    for (const QVariantMap& row : db.query(
             QStringLiteral("SELECT * FROM pm_images WHERE project_id IN (%1) ORDER BY project_id, created_at ASC, id ASC")
                 .arg(marks),
             args)) {
      PmImage image = PmImage::fromMap(row);
      QList<PmImage>& list = out[image.projectId];
      if (list.size() < kCoverLimit) list << std::move(image);
    }
    return out;
  });
}

namespace {

void pmWriteImageSettings(SqliteConnection& db, const PmImage& image) {
  db.update(QStringLiteral("pm_images"),
            {{"background_index", image.backgroundIndex},
             {"edge_adjust", image.edgeAdjust},
             {"subject_offset_x", image.subjectOffsetX},
             {"subject_offset_y", image.subjectOffsetY},
             {"subject_scale", image.subjectScale},
             {"has_preview", image.hasPreview ? 1 : 0},
             {"preview_edge_adjust", image.previewEdgeAdjust},
             {"id_photo_crop_enabled", image.idPhotoCropEnabled ? 1 : 0},
             {"id_photo_spec_id", image.idPhotoSpecId}},
            QStringLiteral("id = ?"), {image.id});
}

}  // namespace

QFuture<void> PmImageRepository::updateImageSettings(PmImage image) {
  return database_.runWrite([image](SqliteConnection& db) { pmWriteImageSettings(db, image); });
}

QFuture<void> PmImageRepository::updateImagesSettings(QList<PmImage> images) {
  return database_.runWrite([images](SqliteConnection& db) {
    db.transaction([&] {
      for (const PmImage& image : images) pmWriteImageSettings(db, image);
    });
  });
}

QFuture<void> PmImageRepository::updatePreviewCacheState(qint64 imageId, bool hasPreview, double previewEdgeAdjust) {
  return database_.runWrite([imageId, hasPreview, previewEdgeAdjust](SqliteConnection& db) {
    db.execute(QStringLiteral("UPDATE pm_images SET has_preview = ?, preview_edge_adjust = ? WHERE id = ?"),
               {hasPreview ? 1 : 0, previewEdgeAdjust, imageId});
  });
}

QFuture<int> PmImageRepository::deleteImage(qint64 imageId) {
  return database_.runWrite([imageId](SqliteConnection& db) {
    return db.execute(QStringLiteral("DELETE FROM pm_images WHERE id = ?"), {imageId});
  });
}

}  // namespace zv

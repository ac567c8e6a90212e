#include "data/portrait_matting/pm_image_repository.h"

namespace zv {

PmImageRepository::PmImageRepository(AppDatabase& database)
    : KindImageRepository(database, QStringLiteral("pm_images")) {}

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

}  // namespace zv

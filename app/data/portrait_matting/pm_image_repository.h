#pragma once

#include <QFuture>
#include <QList>

#include "data/database.h"
#include "data/kind_image_rows.h"
#include "data/portrait_matting/pm_records.h"

namespace zv {

// The rows of pm_images (see KindImageRepository) with each photo's matting
// settings and the state of its cached preview.
class PmImageRepository : public KindImageRepository<PmImage> {
 public:
  explicit PmImageRepository(AppDatabase& database = AppDatabase::instance());

  // The nine setting columns; the path, owner and import time stay.
  QFuture<void> updateImageSettings(PmImage image);
  // The same for several photos in one transaction: all rows or none.
  QFuture<void> updateImagesSettings(QList<PmImage> images);
  QFuture<void> updatePreviewCacheState(qint64 imageId, bool hasPreview, double previewEdgeAdjust);
  QFuture<void> invalidatePreview(qint64 imageId) { return updatePreviewCacheState(imageId, false, 0); }
};

}  // namespace zv

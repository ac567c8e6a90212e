// The ID-photo side of the matting page: the photo sizes, the crop of
// each photo, and the copy of one photo's settings to all others.
#include "controller/portrait_matting/pm_project_detail_controller.h"

#include "data/id_photo/id_photo_crop.h"
#include "data/portrait_matting/pm_edit_store.h"
#include "data/portrait_matting/pm_image_repository.h"
#include "service/errors/error_format.h"
#include "service/portrait_matting/pm_background_presets.h"
#include "utils/data_errors.h"
#include "utils/event_bus.h"

#include <QDebug>
#include <QPointer>

namespace zv {

// A failed load is only logged. `specs_` then becomes empty, which the rest of this code takes as
// "no photo sizes offered": nothing is cropped.
AsyncTask<void> PmProjectDetailController::loadSpecs() {
  QPointer<PmProjectDetailController> self(this);
  if (!services_.loadSpecs) co_return;
  std::optional<IdPhotoSpecsConfig> config;
  try {
    QFuture<std::optional<IdPhotoSpecsConfig>> load = services_.loadSpecs();
    config = co_await load;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("[IdPhotoSpecs] API 加载失败: ") + errorText(e);
  }
  if (self) specs_ = std::move(config);
}

// Unlike loadSpecs(), this also gives the photos already on the page a valid size id and announces
// the change.
void PmProjectDetailController::setIdPhotoSpecsConfigForTesting(std::optional<IdPhotoSpecsConfig> config) {
  specs_ = std::move(config);
  for (PmImage& image : images_) ensureIdPhotoSpecId(image);
  emit changed();
}

// Falls back in steps: the photo's own size, or the default when it has none; if that is unknown
// or not selectable, the first selectable one. With no selectable size at all the result is empty.
// The photo is not changed, so a stale id stays stored while another size is used.
std::optional<IdPhotoSpec> PmProjectDetailController::resolvedIdPhotoSpec(const PmImage& image) const {
  if (!specs_) return std::nullopt;
  const QString id = image.idPhotoSpecId.isEmpty() ? specs_->defaultSpecId() : image.idPhotoSpecId;
  if (const std::optional<IdPhotoSpec> spec = specs_->specById(id); spec && spec->selectable()) return spec;
  const QList<IdPhotoSpec> offered = specs_->selectableSpecs();
  if (offered.isEmpty()) return std::nullopt;
  return offered.first();
}

// Writes the default id into a photo whose id is empty, unknown or no longer selectable; a good
// choice is kept. Without loaded sizes the stored id is left alone, since it cannot be judged.
void PmProjectDetailController::ensureIdPhotoSpecId(PmImage& image) const {
  if (!specs_) return;
  if (!image.idPhotoSpecId.isEmpty()) {
    const std::optional<IdPhotoSpec> spec = specs_->specById(image.idPhotoSpecId);
    if (spec && spec->selectable()) return;
  }
  image.idPhotoSpecId = specs_->defaultSpecId();
}

// The crop is centred and has the proportions of the photo size, in the units of the given width
// and height. Empty means no crop: it is switched off or no size can be resolved.
std::optional<QRectF> PmProjectDetailController::idPhotoCropRectFor(const PmImage& image, double width,
                                                                     double height) const {
  if (!image.idPhotoCropEnabled) return std::nullopt;
  const std::optional<IdPhotoSpec> spec = resolvedIdPhotoSpec(image);
  // The pixel sizes below are optionals, dereferenced without a further test; this check has to
  // stay in front of them.
  if (!spec || !spec->selectable()) return std::nullopt;
  return computeIdPhotoCenterCropRect(width, height, *spec->widthPx, *spec->heightPx);
}

// Callers pass the pixel size of the image they will hand to the engine, since the rectangle is
// computed for exactly that size. A default crop stands for "no crop".
MattingCropArgs PmProjectDetailController::idPhotoExportCropParams(const PmImage& image, double width,
                                                                   double height) const {
  const std::optional<QRectF> r = idPhotoCropRectFor(image, width, height);
  if (!r) return {};
  MattingCropArgs crop{r->left(), r->top(), r->width(), r->height()};
  // The print size in millimetres goes along only when the photo size yields a DPI; otherwise
  // those fields keep their defaults.
  if (const std::optional<IdPhotoSpec> spec = resolvedIdPhotoSpec(image); spec && spec->printDpi()) {
    crop.printWidthMm = spec->widthMm;
    crop.printHeightMm = spec->heightMm;
  }
  return crop;
}

void PmProjectDetailController::setIdPhotoCropEnabled(bool enabled) {
  if (!current()) return;
  PmImage& c = images_[current_index_];
  c.idPhotoCropEnabled = enabled;
  // Runs when switching off too, so the photo is saved with a usable size id whenever sizes are
  // loaded.
  ensureIdPhotoSpecId(c);
  emit changed();
  scheduleSaveCurrent();
}

// The id is stored unchecked; resolvedIdPhotoSpec() falls back to another size if it turns out not
// to be selectable.
void PmProjectDetailController::setIdPhotoSpecId(const QString& specId) {
  if (!current()) return;
  images_[current_index_].idPhotoSpecId = specId;
  emit changed();
  scheduleSaveCurrent();
}

// Shared by the batch export, the sheet export and the preview tile, so all three place and crop a
// photo by the same rules. `pixelSize` is the image being rendered, which may be the full photo or
// a preview.
PmLayoutMattingCallParams PmProjectDetailController::layoutMattingCallParams(const PmImage& image, QSizeF pixelSize,
                                                                            std::optional<QSizeF> contentSize) const {
  PmLayoutMattingCallParams p;
  p.background = portraitMattingBackgroundArgs(presetOf(image));
  p.edgeAdjust = image.edgeAdjust;
  // The size the layout relates to: the caller's if given, else the preview size known for this
  // photo, else the image's own. For a photo never previewed the last one applies.
  const QSizeF content = contentSize ? *contentSize : preview_sizes_.value(image.id, pixelSize);
  p.subject = portraitMattingSubjectArgs(pmLayoutOf(image), pixelSize, content);
  p.crop = idPhotoExportCropParams(image, pixelSize.width(), pixelSize.height());
  return p;
}

// ---- sync to all photos ----

QFuture<void> PmProjectDetailController::syncSettingsToAllPhotos(PmSyncMattingSettings settings) {
  return runSync(settings);
}

AsyncTask<void> PmProjectDetailController::runSync(PmSyncMattingSettings settings) {
  QPointer<PmProjectDetailController> self(this);
  const PmImage* source = current();
  if (!source || !settings.any()) co_return;
  if (images_.size() < 2) {
    notify(PmNoticeLevel::warning, QStringLiteral("至少需要两张照片才能同步"));
    co_return;
  }
  // A copy, because `source` points into `images_` and may dangle once the write below is awaited.
  const PmImage from = *source;
  const PortraitMattingSubjectLayout layout = pmLayoutOf(from).clamped();
  // The copies are written first, all in one transaction; the page's
  // photos change only once they are stored, so a failure leaves both as
  // they were.
  QList<PmImage> rows;
  for (const PmImage& image : images_) {
    // The source is left out, so of 5 photos 4 rows are written and the closing notice says 4.
    if (image.id == from.id) continue;
    PmImage row = image;
    if (settings.background) row.backgroundIndex = from.backgroundIndex;
    if (settings.edgeAdjust) {
      // The cut-out depends on the edge value, so a preview made with the old one must not be
      // taken as valid any more.
      row.edgeAdjust = from.edgeAdjust;
      row.hasPreview = false;
      row.previewEdgeAdjust = 0;
    }
    if (settings.subjectLayout) pmSetLayout(row, layout);
    if (settings.idPhotoCrop) {
      row.idPhotoCropEnabled = from.idPhotoCropEnabled;
      row.idPhotoSpecId = from.idPhotoSpecId;
    }
    rows << row;
  }
  try {
    QFuture<void> write = images_repo_->updateImagesSettings(rows);
    co_await write;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("[PortraitMatting] 同步设置失败: ") + errorText(e);
    if (self) notify(PmNoticeLevel::error, QStringLiteral("同步失败"), formatUserError(e));
    co_return;
  }
  if (!self) co_return;
  for (const PmImage& row : rows) {
    // Looked up by id again: photos may have been removed or moved while the write was awaited.
    if (PmImage* target = imageById(row.id)) {
      // Only the copied fields: the rest may have moved on meanwhile.
      if (settings.background) target->backgroundIndex = row.backgroundIndex;
      if (settings.edgeAdjust) {
        target->edgeAdjust = row.edgeAdjust;
        target->hasPreview = false;
        target->previewEdgeAdjust = 0;
        // The row's flag is not enough; the decoded preview kept in memory was made with the old
        // edge as well.
        lru_.remove(row.id);
      }
      if (settings.subjectLayout) pmSetLayout(*target, layout);
      if (settings.idPhotoCrop) {
        target->idPhotoCropEnabled = row.idPhotoCropEnabled;
        target->idPhotoSpecId = row.idPhotoSpecId;
      }
    }
  }
  // Done after the database and the page have stopped claiming the previews, so a file that cannot
  // be deleted does no more than take up space.
  if (settings.edgeAdjust) {
    for (const PmImage& row : rows) {
      try {
        QFuture<void> remove = PmEditStore::deletePreviewCache(project_.path, row.id);
        co_await remove;
      } catch (const std::exception& e) {
        // The row no longer claims the file; the next preview replaces it.
        qWarning().noquote() << QStringLiteral("[PortraitMatting] 删除预览缓存失败: ") + errorText(e);
      }
      // Tested on each turn, since the next one reads `project_` and each deletion is awaited.
      if (!self) co_return;
    }
  }
  emit changed();
  notify(PmNoticeLevel::success, QStringLiteral("已将设置同步到 %1 张照片").arg(rows.size()));
  bus().emitEvent(QString::fromLatin1(events::kPmProjectUpdated), project_.id);
}

}  // namespace zv

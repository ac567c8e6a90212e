// The detail controller's stroke commits, brush settings, eraser protection
// regions and the pruning of strokes under a smart replacement.
#include <QPointer>

#include <algorithm>
#include <utility>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "service/optimal_group_photo/ogp_smart_replace_region.h"

namespace zv::ogp {

// Strokes, brush settings and protection regions are changed by one pattern here: update the field
// or the per-image list, then emit changed(); strokes are also scheduled for saving. Committing a
// stroke and pruning strokes are coroutines that load what is stored first and then rewrite the
// whole list in strokes_. The controller may be destroyed while they wait, so they hold a QPointer
// and test it after waiting. Strokes and regions are kept per image id, while the brush settings
// and the clone source exist once for the whole controller.
QFuture<void> OgpProjectDetailController::commitCloneStampStroke(OgpCloneStampStroke stroke) {
  return runCommitStroke(std::move(stroke));
}

AsyncTask<void> OgpProjectDetailController::runCommitStroke(OgpCloneStampStroke stroke) {
  const std::optional<OgpImageModel> image = selectedImage();
  // Without a selected image the stroke is dropped and the future still completes normally.
  if (!image) co_return;
  // The id is fixed before the first wait, so selecting another photo meanwhile cannot move the
  // stroke to it.
  const qint64 id = image->id;
  QPointer<OgpProjectDetailController> self(this);
  // The list written below replaces the image's whole set, so the stored strokes must be in it
  // before the new one is appended.
  if (!strokes_->isLoaded(id)) {
    QFuture<void> loading = ensureCloneStampStrokesLoaded(id);
    co_await loading;
  }
  // Before the stroke is added, so the bootstrap does not record it twice.
  if (!self) co_return;
  if (!historyFor(id).bootstrapped()) {
    QFuture<void> history = ensureEditHistoryLoaded(id);
    co_await history;
  }
  if (!self) co_return;
  // A stroke that arrives with a number of 1 or more keeps it; 0 or less means it still needs one.
  if (stroke.commitSeq < 1) {
    QFuture<int> allocating = allocateEditSeqForImage(id);
    stroke.commitSeq = co_await allocating;
  }
  if (!self) co_return;
  // Read only after the last wait, so strokes committed in the meantime are kept. Nothing suspends
  // between here and the save, which keeps read, append and write together.
  QList<OgpCloneStampStroke> list = cloneStampStrokesFor(id);
  list << stroke;
  strokes_->setStrokes(id, std::move(list));
  pushEditOp(id, OgpStrokeEditOp{stroke});
  emit changed();
  strokes_->scheduleSave(id);
}

void OgpProjectDetailController::setCloneStampSource(std::optional<QPointF> point) {
  clone_stamp_source_ = point;
  emit changed();
}

double OgpProjectDetailController::cloneStampBrushRadiusFor(const OgpImageModel& image) const {
  return std::clamp(previewShortSidePxFor(image) * clone_stamp_brush_radius_rel_, kOgpBrushRadiusPxMin,
                    kOgpBrushRadiusPxMax);
}

// Works in pixels and stores a ratio. With a short side of 800 and a ratio of 0.05 the radius is
// 40 px; a delta of 10 makes it 50 px, stored as 0.0625, as long as the limits allow both.
void OgpProjectDetailController::adjustCloneStampBrushRadiusPx(double delta) {
  const std::optional<OgpImageModel> image = selectedImage();
  if (!image) return;
  const double px = std::clamp(cloneStampBrushRadiusFor(*image) + delta, kOgpBrushRadiusPxMin, kOgpBrushRadiusPxMax);
  // Keeps the division below from hitting zero when the preview has no size.
  const double side = std::max(1.0, previewShortSidePxFor(*image));
  clone_stamp_brush_radius_rel_ = std::clamp(px / side, kOgpBrushRadiusRelMin, kOgpBrushRadiusRelMax);
  emit changed();
}

// The brush's listeners (the size button, the brush cursor) follow each change.
void OgpProjectDetailController::setCloneStampBrushRadiusRel(double rel) {
  const double next = std::clamp(rel, kOgpBrushRadiusRelMin, kOgpBrushRadiusRelMax);
  // exchange returns the old value, so the new one is stored and compared in one step, and an
  // unchanged radius emits nothing.
  if (std::exchange(clone_stamp_brush_radius_rel_, next) != next) emit changed();
}

void OgpProjectDetailController::setBrushOpacity(double opacity) {
  const double next = std::clamp(opacity, kOgpBrushOpacityMin, 1.0);
  if (std::exchange(brush_opacity_, next) != next) emit changed();
}

void OgpProjectDetailController::setBrushHardness(double hardness) {
  const double next = std::clamp(hardness, 0.0, 1.0);
  if (std::exchange(brush_hardness_, next) != next) emit changed();
}

void OgpProjectDetailController::addEraserProtectionRegion(OgpEraserProtectionShape shape, const QRectF& rect) {
  const std::optional<OgpImageModel> image = selectedImage();
  if (!image) return;
  QList<OgpEraserProtectionRegion> list = eraser_protection_regions_.value(image->id);
  // The id counter is shared by all images and only grows, so an id is not reused after its region
  // is removed.
  list << OgpEraserProtectionRegion{next_eraser_protection_region_id_++, shape, rect};
  eraser_protection_regions_.insert(image->id, list);
  // A chosen shape serves for one region and must be set again for the next.
  eraser_protection_shape_.reset();
  emit changed();
}

void OgpProjectDetailController::removeEraserProtectionRegion(qint64 imageId, int regionId) {
  const QList<OgpEraserProtectionRegion> list = eraser_protection_regions_.value(imageId);
  if (list.isEmpty()) return;
  QList<OgpEraserProtectionRegion> kept;
  for (const OgpEraserProtectionRegion& r : list)
    if (r.id != regionId) kept << r;
  // An image whose last region goes loses its map entry, so no empty lists stay behind.
  if (kept.isEmpty())
    eraser_protection_regions_.remove(imageId);
  else
    eraser_protection_regions_.insert(imageId, kept);
  emit changed();
}

void OgpProjectDetailController::setEraserProtectionShape(std::optional<OgpEraserProtectionShape> shape) {
  if (shape == eraser_protection_shape_) return;
  eraser_protection_shape_ = shape;
  emit changed();
}

QFuture<QList<OgpCloneStampStroke>> OgpProjectDetailController::pruneRetouchStrokesInSmartReplaceRoi(
    qint64 imageId, std::optional<OgpFaceModel> donorFace, OgpFaceModel targetFace, double cropScale) {
  // The lambda captures nothing and takes its data as parameters: these are copied into the
  // coroutine frame, while captures would die with the temporary lambda at the end of this
  // statement.
  return [](QPointer<OgpProjectDetailController> self, qint64 imageId, std::optional<OgpFaceModel> donor,
            OgpFaceModel target, double scale) -> AsyncTask<QList<OgpCloneStampStroke>> {
    QFuture<void> loading = self->ensureCloneStampStrokesLoaded(imageId);
    co_await loading;
    if (!self) co_return QList<OgpCloneStampStroke>{};
    const QList<OgpCloneStampStroke> strokes = self->cloneStampStrokesFor(imageId);
    if (strokes.isEmpty()) co_return QList<OgpCloneStampStroke>{};
    QFuture<std::optional<OgpImageModel>> resolving = self->resolveImage(imageId);
    const std::optional<OgpImageModel> image = co_await resolving;
    if (!self || !image) co_return QList<OgpCloneStampStroke>{};
    QFuture<OgpLogicalSize> sizing = self->ensureWorkBaseLogical(*image);
    const OgpLogicalSize size = co_await sizing;
    if (!self) co_return QList<OgpCloneStampStroke>{};
    const std::optional<OgpRoi> region = ogpSmartReplacePasteRoiPreview(size.height, size.width, donor, target, scale);
    if (!region || region->isEmpty()) co_return QList<OgpCloneStampStroke>{};
    // Read again: the list may have changed while the size was asked.
    const QList<OgpCloneStampStroke> now = self->cloneStampStrokesFor(imageId);
    const QList<OgpCloneStampStroke> kept = ogpPruneCloneStrokesInRoi(now, *region);
    // Equal sizes mean no stroke was dropped, so there is no signal and no save.
    if (kept.size() == now.size()) co_return QList<OgpCloneStampStroke>{};
    const QList<OgpCloneStampStroke> removed = ogpDiffPrunedStrokes(now, kept);
    self->strokes_->setStrokes(imageId, kept);
    const std::optional<OgpImageModel> selected = self->selectedImage();
    // The source point is not kept per image, so it is cleared only when the pruned photo is the
    // one selected.
    if (selected && selected->id == imageId) self->clone_stamp_source_.reset();
    emit self->changed();
    self->strokes_->scheduleSave(imageId);
    co_return removed;
  }(this, imageId, std::move(donorFace), std::move(targetFace), cropScale);
}

}  // namespace zv::ogp

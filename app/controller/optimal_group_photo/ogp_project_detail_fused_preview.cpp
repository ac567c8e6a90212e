// The detail controller's fused previews: the timeline of a photo's edits,
// the engine's replace operations of its stored pairs, and the wiring of the
// held and saved previews.
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"

#include <QFileInfo>

#include "data/database.h"
#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "data/optimal_group_photo/ogp_baked_repository.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "service/model/async_task.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "utils/data_errors.h"

namespace zv::ogp {

// Bundles what the preview code needs from the controller as callbacks, so each value is looked up
// when it is asked for. The lambdas capture this without a guard, so the host may be used only
// while the controller lives.
OgpFusedPreviewHost OgpProjectDetailController::fusedPreviewHost() {
  OgpFusedPreviewHost h;
  h.projectFolder = project_.path;
  h.compose = fusion_compose_;
  h.timelineFor = [this](qint64 id) { return fusionTimelineFor(id); };
  h.resolveImage = [this](qint64 id) { return resolveImage(id); };
  h.logicalSizeForId = [this](qint64 id) { return ensureWorkBaseLogicalForId(id); };
  h.workBaseAbsPath = [this](const OgpImageModel& image) { return workBaseAbsPathFor(image); };
  h.buildReplaceOps = [this](const QList<OgpReplacementPair>& pairs) { return buildReplaceOpsForPairs(pairs); };
  h.refreshEditFlags = [this](qint64 id) { return refreshImageEditFlags(id); };
  h.purgeLegacyPreview = [this](qint64 id) { purgeLegacyAiRetouchPreviews({id}); };
  h.notify = [this] { emit changed(); };
  return h;
}

QFuture<QList<OgpFusionTimelineEntry>> OgpProjectDetailController::fusionTimelineFor(qint64 imageId) {
  // The controller and the id are passed as parameters rather than captured. A coroutine keeps its
  // parameters in its own frame, whereas the closure of this temporary lambda is gone after the
  // first suspension.
  return [](QPointer<OgpProjectDetailController> self, qint64 imageId) -> AsyncTask<QList<OgpFusionTimelineEntry>> {
    // Whether the photo uses baked faces must be known first, because it selects which pairs the
    // query below returns.
    const bool baked = co_await self->imageUsesBakedFaces(imageId);
    // The controller may have been destroyed during the await, so this check has to come before
    // self is used again.
    throwIfClosed(self);
    // Both lists are read in a single database job, so the merge works on edits and pairs taken
    // together.
    QFuture<QList<OgpFusionTimelineEntry>> reading = self->db_.read([imageId, baked](SqliteConnection& c) {
      return ogpMergeFusionTimeline(OgpAiInpaintEditRepository::editsForImageOrdered(c, imageId),
                                    OgpReplacementRepository::pairsForImageOrdered(c, imageId, baked));
    });
    // Nothing after this await touches self, so no further check is needed.
    co_return co_await reading;
  }(this, imageId);
}

QFuture<void> OgpProjectDetailController::regenerateFusedPreviewForImage(qint64 imageId,
                                                                         OgpProgressCallback onProgress) {
  return fused_previews_->regenerate(imageId, std::move(onProgress));
}

QFuture<void> OgpProjectDetailController::hydrateFusedPreviewForSelected() {
  const std::optional<OgpImageModel> image = selectedImage();
  // Without a selection there is nothing to load, and callers still get a finished future to wait
  // on.
  if (!image) return QtFuture::makeReadyFuture();
  return fused_previews_->hydrateFromDisk(image->id);
}

QString OgpProjectDetailController::fusedOrOriginalPathFor(const OgpImageModel& image) const {
  return ogpPreviewDisplayPath(project_.path, image.id, image.path);
}

QString OgpProjectDetailController::fusedOrOriginalAbsPathFor(const OgpImageModel& image) const {
  const QString path = fusedOrOriginalPathFor(image);
  const QString absolute = QFileInfo(path).absoluteFilePath();
  // If no absolute form can be made, the path is returned as it was given.
  return absolute.isEmpty() ? path : absolute;
}

OgpFusedPreviewView OgpProjectDetailController::fusedPreviewStateFor(const OgpImageModel& image) {
  return OgpFusedPreviewView{fusedPreviewEpochFor(image.id), fusedOrOriginalPathFor(image),
                             fusedPreviewRgbaFor(image.id)};
}

// Answers from the two sets held in memory without a query, so the result is as recent as the last
// refresh of the edit flags. One kind of edit is enough.
bool OgpProjectDetailController::imageHasFusionEdits(qint64 imageId) const {
  return image_ids_with_replacements_.contains(imageId) || image_ids_with_ai_edits_.contains(imageId);
}

QFuture<std::optional<OgpFaceModel>> OgpProjectDetailController::resolveTargetFaceForPair(OgpReplacementPair pair) {
  // A pair that names a baked target is looked up by that id alone; otherwise the detected face is
  // used. The pair is captured by value because the read runs after this function has returned.
  return db_.read([pair](SqliteConnection& c) -> std::optional<OgpFaceModel> {
    if (pair.targetBakedFaceId) return OgpBakedFaceRepository::getById(c, *pair.targetBakedFaceId);
    return OgpClusterRepository::getRepresentativeFace(c, pair.targetFaceId);
  });
}

// Finds the donor face in up to three steps. A baked id on the pair settles it at once. Otherwise
// the detected face is read, and if its photo now uses baked faces, the baked row made from that
// face is preferred.
QFuture<std::optional<OgpFaceModel>> OgpProjectDetailController::resolveSourceFaceForPair(OgpReplacementPair pair) {
  return [](QPointer<OgpProjectDetailController> self, OgpReplacementPair pair) -> AsyncTask<std::optional<OgpFaceModel>> {
    if (pair.sourceBakedFaceId) {
      QFuture<std::optional<OgpFaceModel>> bakedRead = self->db_.read(
          [id = *pair.sourceBakedFaceId](SqliteConnection& c) { return OgpBakedFaceRepository::getById(c, id); });
      // An explicit baked id has no fallback: if its row is gone, the result is empty even when
      // the detected face still exists.
      co_return co_await bakedRead;
    }
    QFuture<std::optional<OgpFaceModel>> detectedRead = self->db_.read(
        [id = pair.sourceFaceId](SqliteConnection& c) { return OgpClusterRepository::getRepresentativeFace(c, id); });
    const std::optional<OgpFaceModel> detected = co_await detectedRead;
    throwIfClosed(self);
    if (!detected) co_return std::nullopt;
    // The question is about the donor's photo, taken from the detected face, not about the photo
    // being edited.
    const bool baked = co_await self->imageUsesBakedFaces(detected->imageId);
    throwIfClosed(self);
    if (!baked) co_return detected;
    QFuture<std::optional<OgpFaceModel>> currentRead =
        self->db_.read([imageId = detected->imageId, faceId = detected->id](SqliteConnection& c) {
          return OgpBakedFaceRepository::getByOriginalFaceId(c, imageId, faceId);
        });
    const std::optional<OgpFaceModel> current = co_await currentRead;
    // A baked photo may have no row for this face; the detected one then stands in for it.
    co_return current ? current : detected;
  }(this, std::move(pair));
}

QFuture<std::vector<bridge::OgpReplaceOp>> OgpProjectDetailController::buildReplaceOpsForPairs(
    QList<OgpReplacementPair> pairs) {
  // The lookups run between awaits; the screen may have closed by then.
  const QPointer<OgpProjectDetailController> self(this);
  // Each lookup calls this at the moment it runs. A closed screen therefore ends the build with an
  // exception instead of a call through a null pointer, and the raw pointer is used just for that
  // one call.
  const auto live = [self] {
    throwIfClosed(self);
    return self.data();
  };
  OgpReplaceOpSources sources;
  sources.targetFace = [live](const OgpReplacementPair& p) { return live()->resolveTargetFaceForPair(p); };
  sources.sourceFace = [live](const OgpReplacementPair& p) { return live()->resolveSourceFaceForPair(p); };
  sources.image = [live](qint64 id) { return live()->resolveImage(id); };
  sources.workBaseAbsPath = [live](const OgpImageModel& image) { return live()->workBaseAbsPathFor(image); };
  return ogpBuildReplaceOpsForPairs(std::move(sources), std::move(pairs));
}

}  // namespace zv::ogp

#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "controller/optimal_group_photo/ogp_fused_preview_state.h"
#include "controller/optimal_group_photo/ogp_import_dialog_runner.h"
#include "controller/optimal_group_photo/ogp_logical_size.h"
#include "controller/optimal_group_photo/ogp_retouch_strokes_state.h"
#include "data/optimal_group_photo/ogp_records.h"
#include "service/optimal_group_photo/ogp_image_edit_applicator.h"
#include "service/optimal_group_photo/ogp_image_edit_history.h"
#include "service/model/async_task.h"
#include "service/tracking/serial_chain.h"
#include "utils/event_bus.h"
#include "zorvik/bridge/records.hpp"

namespace zv {
class AppDatabase;
class FaceClusterService;
class OptimalGroupPhotoService;
}  // namespace zv

namespace zv::ogp {

// What the detail controller is handed; empty members get the defaults.
struct OgpDetailServices {
  AppDatabase* database = nullptr;
  std::shared_ptr<OptimalGroupPhotoService> groupPhoto;
  std::shared_ptr<FaceClusterService> faces;
  std::function<QFuture<bridge::ImageDimensions>(const QString& path)> imageDimensions;
  std::function<void(const OgpNotice&)> showNotice;
  // Filled by the features built on this controller: the least-defect
  // choice (waited for after an import) and the fused-preview load.
  std::function<QFuture<void>(bool selectLeastDefect)> refreshLeastDefectImage;
  std::function<QFuture<void>()> hydrateFusedPreviewForSelected;
  // Composes a photo's fused preview again after an undo or redo.
  std::function<QFuture<void>(qint64 imageId, std::function<void(const QString&)> onProgress)> regenerateFusedPreview;
  // The loading overlay around heavy undos and redos: shows it and gives
  // its message setter; the returned call hides it again.
  std::function<std::pair<std::function<void(const QString&)>, std::function<void()>>()> acquireLoadingOverlay;
};

// The state behind one open group-photo project: its live photos, the
// current and further selected ones, per-photo faces and edit flags, and
// the working-base sizes. Data loads run one after another; the import and
// deletion events of its project reload it. changed() follows every change
// the screen must show.
class OgpProjectDetailController : public QObject {
  Q_OBJECT
 public:
  explicit OgpProjectDetailController(OgpProject project, OgpDetailServices services = {}, QObject* parent = nullptr);
  ~OgpProjectDetailController() override;

  // "ogp-detail-" and the project id.
  static QString registryTag(qint64 projectId);
  // Registers the controller under its tag, ending the one registered there
  // before; the registry forgets a controller that goes.
  static void registerInstance(OgpProjectDetailController* controller);
  static OgpProjectDetailController* registered(qint64 projectId);

  void onInit();
  void onClose();

  // Queues one data load behind those running; its failure is shown.
  QFuture<void> initData(bool selectLeastDefect = false);
  // Completes once the loads queued so far have ended: the controller may
  // go only then, since a load resumes on it.
  QFuture<void> whenIdle() { return init_chain_.whenIdle(); }
  // Reloads the photos and makes `imageId` current when it is still there.
  QFuture<void> reloadImagesKeepSelection(qint64 imageId);
  QFuture<void> loadReplacementState();
  QFuture<void> refreshImageEditFlags(qint64 imageId);
  QFuture<bool> imageUsesBakedFaces(qint64 imageId);
  QFuture<QList<OgpFaceModel>> facesOnImage(qint64 imageId);
  void clearFaceCache() { face_cache_.clear(); }
  // After the working base changed: faces and sizes are read again.
  void bumpFaceDataGeneration() { ++face_data_generation_; }
  void invalidateWorkBaseLogical(qint64 imageId) { work_base_logical_sizes_.remove(imageId); }
  QFuture<QHash<qint64, QList<OgpFaceModel>>> loadAllFacesByImageId();
  QFuture<std::optional<OgpFaceModel>> faceByActiveId(qint64 faceKey, qint64 imageId);
  QFuture<OgpFaceModel> activeFaceOnImage(qint64 imageId, OgpFaceModel face);
  std::optional<OgpImageModel> imageById(qint64 imageId) const;
  QFuture<std::optional<OgpImageModel>> resolveImage(qint64 imageId);
  std::optional<OgpImageModel> selectedImage() const;

  QString workBasePathFor(const OgpImageModel& image) const;
  QString workBaseAbsPathFor(const OgpImageModel& image) const;
  QFuture<OgpLogicalSize> ensureWorkBaseLogical(OgpImageModel image);
  QFuture<OgpLogicalSize> ensureWorkBaseLogicalForId(qint64 imageId);
  OgpLogicalSize logicalSizeFor(const OgpImageModel& image) const;
  QSizeF previewContentSizeFor(const OgpImageModel& image) const;
  double previewShortSidePxFor(const OgpImageModel& image) const;
  void purgeLegacyAiRetouchPreview(qint64 imageId) const;

  const OgpProject& project() const { return project_; }
  AppDatabase& database() const { return db_; }
  const QList<OgpImageModel>& images() const { return images_; }
  bool isLoading() const { return is_loading_; }
  int selectedIndex() const { return selected_index_; }
  void setSelectedIndex(int index) { selected_index_ = index; }
  const QSet<int>& multiSelectedIndices() const { return multi_selected_indices_; }
  void setMultiSelectedIndices(QSet<int> indices) { multi_selected_indices_ = std::move(indices); }
  int faceDataGeneration() const { return face_data_generation_; }
  const QHash<qint64, qint64>& replacementSourceByTarget() const { return replacement_source_by_target_; }
  const QHash<qint64, double>& replaceRangeByTarget() const { return replace_range_by_target_; }
  const QSet<qint64>& imageIdsWithReplacements() const { return image_ids_with_replacements_; }
  const QSet<qint64>& imageIdsWithAiEdits() const { return image_ids_with_ai_edits_; }
  const QSet<qint64>& imageIdsWithBakedBase() const { return image_ids_with_baked_base_; }
  bool importModelsWarmed() const { return import_models_warmed_; }
  // The reload after an import while it runs.
  const std::optional<QFuture<void>>& pendingImportRefresh() const { return pending_import_refresh_; }
  // Retouch strokes, held per photo and saved to its strokes file.
  QList<OgpCloneStampStroke> cloneStampStrokesFor(qint64 imageId) const { return strokes_->strokesFor(imageId); }
  QFuture<void> ensureCloneStampStrokesLoaded(qint64 imageId) { return strokes_->ensureLoaded(imageId); }
  int nextStrokeCommitSeq(qint64 imageId) const { return strokes_->nextCommitSeq(imageId); }
  bool hasRetouchEditsFor(qint64 imageId) const { return strokes_->hasRetouchEditsFor(imageId); }
  // Replaces the photo's list and saves it 350 ms after the last such change.
  void replaceCloneStampStrokes(qint64 imageId, QList<OgpCloneStampStroke> strokes);
  QFuture<void> saveStrokes(qint64 imageId) { return strokes_->saveNow(imageId); }
  OgpRetouchStrokesState& retouchStrokes() { return *strokes_; }
  // Forgets strokes, pending saves and histories of the photos; deletes their strokes files.
  void clearRetouchStateForImageIds(const QList<qint64>& imageIds);

  // Undo and redo of the selected photo's edits.
  QFuture<void> ensureEditHistoryLoaded(qint64 imageId);
  OgpImageEditHistory& historyFor(qint64 imageId) { return edit_histories_[imageId]; }
  const OgpImageEditHistory* existingHistory(qint64 imageId) const;
  void resetEditHistory(qint64 imageId) { edit_histories_.remove(imageId); }
  QFuture<void> rebuildEditHistory(qint64 imageId);
  void pushEditOp(qint64 imageId, OgpEditOp op) { historyFor(imageId).push(std::move(op)); }
  QFuture<int> allocateEditSeqForImage(qint64 imageId);
  bool canUndo() const;
  bool canRedo() const;
  // One at a time, in the order asked; the history moves only once the
  // operation has been taken back or applied again.
  QFuture<void> undo();
  QFuture<void> redo();
  void syncReplacementMeta(qint64 faceKey, qint64 sourceFaceId, double replaceRange);
  void clearReplacementMeta(qint64 faceKey);

  // The fused previews of the photos' face replacements and AI edits.
  QFuture<QList<OgpFusionTimelineEntry>> fusionTimelineFor(qint64 imageId);
  // Called by every change of a photo's replacements or AI edits.
  QFuture<void> regenerateFusedPreviewForImage(qint64 imageId, OgpProgressCallback onProgress = {});
  QFuture<void> hydrateFusedPreviewFromDisk(qint64 imageId) { return fused_previews_->hydrateFromDisk(imageId); }
  QFuture<void> hydrateFusedPreviewForSelected();
  QFuture<void> waitFusedPreviewJpegWrite(qint64 imageId) const { return fused_previews_->waitJpegWrite(imageId); }
  int fusedPreviewEpochFor(qint64 imageId) const { return fused_previews_->epochFor(imageId); }
  void bumpFusedPreviewEpochFor(qint64 imageId) { fused_previews_->bumpEpoch(imageId); }
  std::optional<QByteArray> fusedPreviewRgbaFor(qint64 imageId) { return fused_previews_->rgbaFor(imageId); }
  QString fusedOrOriginalPathFor(const OgpImageModel& image) const;
  QString fusedOrOriginalAbsPathFor(const OgpImageModel& image) const;
  OgpFusedPreviewView fusedPreviewStateFor(const OgpImageModel& image);
  bool imageHasFusionEdits(qint64 imageId) const;
  // One operation per pair, in order; all or nothing.
  QFuture<std::vector<bridge::OgpReplaceOp>> buildReplaceOpsForPairs(QList<OgpReplacementPair> pairs);
  QFuture<std::optional<OgpFaceModel>> resolveTargetFaceForPair(OgpReplacementPair pair);
  // The donor as its photo's current working base shows it.
  QFuture<std::optional<OgpFaceModel>> resolveSourceFaceForPair(OgpReplacementPair pair);
  const std::shared_ptr<OgpFusionComposeService>& fusionCompose() const { return fusion_compose_; }
  OgpFusedPreviewState& fusedPreviews() { return *fused_previews_; }

  // The last preview-base warm-up started (tests).
  QFuture<void> previewWarmup() const { return preview_warmup_; }

 signals:
  void changed();

 private:
  AsyncTask<void> initDataCore(bool selectLeastDefect);
  AsyncTask<void> loadImagesAndState();
  AsyncTask<void> runReloadKeepSelection(qint64 imageId);
  AsyncTask<void> runLoadReplacementState();
  AsyncTask<void> warmPreviewBaseForSelected();
  AsyncTask<void> handleImagesImported();
  void maybeWarmupImportModels();
  void startSelectedWarmups();
  AsyncTask<void> runUndoRedo(bool isUndo);
  OgpEditApplyContext editApplyContext(qint64 imageId, std::function<void(const QString&)> onProgress);
  OgpFusedPreviewHost fusedPreviewHost();

  OgpProject project_;
  OgpDetailServices services_;
  AppDatabase& db_;
  QList<OgpImageModel> images_;
  bool is_loading_ = true;
  int selected_index_ = 0;
  QSet<int> multi_selected_indices_;
  QHash<qint64, QList<OgpFaceModel>> face_cache_;
  QHash<qint64, qint64> replacement_source_by_target_;
  QHash<qint64, double> replace_range_by_target_;
  QSet<qint64> image_ids_with_replacements_;
  QSet<qint64> image_ids_with_ai_edits_;
  QSet<qint64> image_ids_with_baked_base_;
  int face_data_generation_ = 0;
  std::optional<QFuture<void>> pending_import_refresh_;
  QHash<qint64, OgpLogicalSize> work_base_logical_sizes_;
  SerialChain init_chain_;
  bool import_models_warmed_ = false;
  QList<QPair<QString, EventBus::Handle>> listeners_;
  QFuture<void> preview_warmup_;
  OgpRetouchStrokesState* strokes_ = nullptr;
  QHash<qint64, OgpImageEditHistory> edit_histories_;
  std::optional<OgpImageEditApplicator> edit_applicator_;
  SerialChain undo_chain_;
  std::shared_ptr<OgpFusionComposeService> fusion_compose_;
  std::unique_ptr<OgpFusedPreviewState> fused_previews_;
};

}  // namespace zv::ogp

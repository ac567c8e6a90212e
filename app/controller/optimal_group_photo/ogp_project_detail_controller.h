#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "controller/optimal_group_photo/ogp_ai_inpaint_run.h"
#include "controller/optimal_group_photo/ogp_fused_preview_state.h"
#include "controller/optimal_group_photo/ogp_import_dialog_runner.h"
#include "controller/optimal_group_photo/ogp_logical_size.h"
#include "controller/optimal_group_photo/ogp_retouch_strokes_state.h"
#include "controller/optimal_group_photo/ogp_retouch_tools.h"
#include "controller/optimal_group_photo/ogp_thumb_selection.h"
#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "data/optimal_group_photo/ogp_expression_edit.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "data/optimal_group_photo/ogp_records.h"
#include "service/optimal_group_photo/ogp_image_edit_applicator.h"
#include "service/optimal_group_photo/ogp_image_edit_history.h"
#include "service/model/async_task.h"
#include "service/tracking/serial_chain.h"
#include "utils/event_bus.h"
#include "zorvik/bridge/records.hpp"

namespace zv {
class AppDatabase;
class OgpAiInpaintService;
class FaceClusterService;
class OgpFaceEditPreviews;
class OptimalGroupPhotoService;
}  // namespace zv

namespace zv::ogp {

// What the detail controller is handed; empty members get the defaults.
struct OgpDetailServices {
  AppDatabase* database = nullptr;
  std::shared_ptr<OptimalGroupPhotoService> groupPhoto;
  std::shared_ptr<FaceClusterService> faces;
  std::shared_ptr<OgpFaceEditPreviews> facePreviews;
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
  // Whether the basic models are prepared, and the wait for a model pack
  // ("live_portrait"); default: the process-wide model manager.
  std::function<bool()> basicModelsReady;
  std::function<QFuture<void>(const QString& pack)> waitPackReady;
  // Whether the AI region edit is offered; default: the system configuration.
  std::function<bool()> aiInpaintEnabled;
  // The modifier keys held at a thumbnail tap; default: asked of the toolkit.
  std::function<Qt::KeyboardModifiers()> keyboardModifiers;
  // The AI region edit's outside calls; default: over `groupPhoto` and the real providers.
  std::shared_ptr<OgpAiInpaintService> aiInpaint;
  // The modal notice "尺寸不符合要求" with "知道了"; absent: an error bar.
  std::function<void(const QString&)> showAiSizeConstraintDialog;
};

// The choices of one face replacement as the flyout hands them in.
struct OgpFaceReplaceChoice {
  int fusionMode = kOgpFusionSmart;
  bool identityEnhance = false;
  double expressionWeight = 1.0;
  double eyeRetargetWeight = 0.0;
  double faceSharpenAmount = 0.2;
  double lipRetargetWeight = 0.0;
  double replaceRange = 2.3;
  bool replaceEyesOnly = false;
};

// The AI region edits a face change paints over, and all it removes.
struct OgpAiEditClearPlan {
  QList<OgpAiInpaintEdit> intersecting;
  QList<OgpAiInpaintEdit> toRemove;
};

// Why the expression controls cannot change the photo when the installed
// model gives faces back unchanged; shown by the face flyout and the notice.
const QString& ogpExpressionModelKeepsPixelsText();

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
  // For reads that resume after a wait: a closed page's controller is gone,
  // and such a read fails instead of touching it.
  static void throwIfClosed(const QPointer<OgpProjectDetailController>& self);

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
  const QHash<qint64, QList<OgpFaceModel>>& faceCache() const { return face_cache_; }
  void cacheFaces(qint64 imageId, QList<OgpFaceModel> faces) { face_cache_.insert(imageId, std::move(faces)); }
  void dropCachedFaces(qint64 imageId) { face_cache_.remove(imageId); }
  AppDatabase& database() const { return db_; }
  // Warms the selected photo's preview base and loads its fused preview.
  void startSelectedWarmups();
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
  // Deletes the photos' previews of earlier versions, on a worker.
  QFuture<void> purgeLegacyAiRetouchPreviews(QList<qint64> imageIds) const;

  const OgpProject& project() const { return project_; }
  void setProject(OgpProject project) { project_ = std::move(project); }
  const QList<OgpImageModel>& images() const { return images_; }
  bool isLoading() const { return is_loading_; }
  int selectedIndex() const { return selected_index_; }
  void setSelectedIndex(int index) { selected_index_ = index; }
  const QSet<int>& multiSelectedIndices() const { return multi_selected_indices_; }
  void setMultiSelectedIndices(QSet<int> indices);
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

  // Retouch strokes and brush settings. A commit appends the stroke with the
  // photo's next edit sequence (unless it carries one) and records it.
  QFuture<void> commitCloneStampStroke(OgpCloneStampStroke stroke);
  const std::optional<QPointF>& cloneStampSource() const { return clone_stamp_source_; }
  void setCloneStampSource(std::optional<QPointF> point);
  // Preview pixels: the short side of the preview times the relative radius, 2..512.
  double cloneStampBrushRadiusFor(const OgpImageModel& image) const;
  void adjustCloneStampBrushRadiusPx(double delta);
  double cloneStampBrushRadiusRel() const { return clone_stamp_brush_radius_rel_; }
  void setCloneStampBrushRadiusRel(double rel);
  double brushOpacity() const { return brush_opacity_; }
  // Clamped to 0.05..1: a fully transparent brush would commit strokes that do nothing.
  void setBrushOpacity(double opacity);
  double brushHardness() const { return brush_hardness_; }
  void setBrushHardness(double hardness);
  QList<OgpEraserProtectionRegion> eraserProtectionRegionsFor(qint64 imageId) const {
    return eraser_protection_regions_.value(imageId);
  }
  void addEraserProtectionRegion(OgpEraserProtectionShape shape, const QRectF& rect);
  void removeEraserProtectionRegion(qint64 imageId, int regionId);
  const std::optional<OgpEraserProtectionShape>& eraserProtectionShape() const { return eraser_protection_shape_; }
  void setEraserProtectionShape(std::optional<OgpEraserProtectionShape> shape);
  // Removes the photo's strokes under the paste region of a smart
  // replacement of `targetFace` and gives them back (for the edit operation).
  QFuture<QList<OgpCloneStampStroke>> pruneRetouchStrokesInSmartReplaceRoi(qint64 imageId,
                                                                          std::optional<OgpFaceModel> donorFace,
                                                                          OgpFaceModel targetFace, double cropScale);

  // Face replacement, expression edit and restores. Each runs behind the
  // loading overlay, shows its outcome and returns whether it was applied.
  QFuture<bool> applyFaceReplace(OgpFaceModel targetFace, OgpFaceModel donorFace,
                                 QList<OgpAiInpaintEdit> aiEditsToRemove, OgpFaceReplaceChoice choice);
  QFuture<bool> applyFaceExpressionEdit(OgpFaceModel targetFace, OgpExpressionControls controls,
                                        QList<OgpAiInpaintEdit> aiEditsToRemove, double faceSharpenAmount);
  QFuture<void> restoreFaceReplacement(QList<OgpAiInpaintEdit> aiEditsToRemove, qint64 imageId, qint64 faceKey);
  QFuture<void> restoreAllFaceReplacementsForImage(qint64 imageId);
  bool hasReplacementForFace(qint64 faceKey) const { return replacement_source_by_target_.contains(faceKey); }
  QFuture<std::optional<OgpReplacementWeights>> weightsForTargetFaceOrNull(qint64 faceKey);
  QFuture<std::optional<OgpReplacementPair>> pairForActiveFace(qint64 faceKey, qint64 imageId);
  // Detected faces of the face's cluster on the project's other photos, each once.
  QFuture<QList<OgpFaceModel>> replacementPickSections(OgpFaceModel face);
  QFuture<OgpAiEditClearPlan> planAiInpaintClearForFaceChange(OgpFaceModel face, bool forRestore = false,
                                                             std::optional<double> replaceRangeCropScale = {},
                                                             std::optional<OgpFaceModel> sourceFace = {});

  // Started while the photographer chooses in the face flyout, so that the
  // previews and the replacement do not wait; failures are only logged.
  QFuture<void> warmSmartReplaceTargetFace(OgpFaceModel face);
  QFuture<void> warmExpressionEditPreview(OgpFaceModel face) { return warmSmartReplaceTargetFace(std::move(face)); }
  QFuture<void> warmSmartReplaceDonorFace(OgpFaceModel face);
  // What the engine reported at the last warm-up: true when the installed
  // expression model gives every face back unchanged, so 表情编辑, 表情跟随,
  // 眼部增强 and 唇部增强 cannot change the photo; none before a warm-up
  // answered. expressionModelChecked() follows a change.
  std::optional<bool> expressionModelKeepsPixels() const { return expression_keeps_pixels_; }
  // Why the expression set's last warm-up failed; none once it was tried.
  std::optional<QString> expressionWarmFailure() const { return expression_warm_failure_; }
  // JPEG bytes of the expression editor's crops; none when the photo is gone.
  QFuture<std::optional<QByteArray>> expressionEditSourceCropPreview(OgpFaceModel face, double cropFactor);
  QFuture<std::optional<QByteArray>> expressionEditCropPreview(OgpFaceModel face, OgpExpressionControls controls,
                                                               double faceSharpenAmount);

  // Thumbnail taps, ratings, deletions and the tool.
  void handleThumbTap(int index);
  void handleThumbTap(int index, OgpThumbTapKind kind);
  bool thumbTapWouldChangePreview(int index) const;
  QList<qint64> imageIdsToDeleteForItem(int index) const;
  QFuture<void> deleteImageIds(QList<qint64> imageIds);
  QFuture<void> setImageStarRating(qint64 imageId, int rating);
  QFuture<int> countFaceUsedAsDonorOnOtherImages(OgpFaceModel face);
  QFuture<void> deleteFace(OgpFaceModel face);
  OgpRetouchTool retouchTool() const { return retouch_tool_; }
  void setRetouchTool(OgpRetouchTool tool);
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

  // Replacements, AI edits or strokes.
  bool imageIsEdited(qint64 imageId) const {
    return image_ids_with_replacements_.contains(imageId) || image_ids_with_ai_edits_.contains(imageId) ||
           hasRetouchEditsFor(imageId);
  }
  // Edited, or on a baked working base: "还原" can take it back to the import.
  bool canRestoreToOriginal(qint64 imageId) const {
    return imageIsEdited(imageId) || image_ids_with_baked_base_.contains(imageId);
  }

  // The last preview-base warm-up started (tests).
  QFuture<void> previewWarmup() const { return preview_warmup_; }

  // AI region edit ("AI 重绘") of the current photo. The run shows every
  // outcome itself and never fails; see ogp_ai_inpaint_run.cpp.
  QFuture<void> runAiInpaint(const QString& prompt);
  // The running edit ends quietly at its next check; busy clears at once.
  void cancelAiInpaint();
  // Preview pixels of the current photo; ignored while an edit runs.
  void setAiInpaintSelection(std::optional<QRectF> rect);
  std::optional<QRectF> aiInpaintSelectionForCurrentImage() const;
  void setAiInpaintModelPreset(AiImageModelPreset preset);
  void setAiInpaintOutputTier(AiInpaintOutputTier tier);
  void setAiInpaintGptQuality(AiInpaintGptQuality quality);
  QFuture<void> reloadAiImageApiSettings();
  void toggleAiInpaintPromptFavorite(const QString& prompt);
  // Checks the candidates and keeps at most kAiInpaintMaxReferences; rejections are shown.
  QFuture<void> addAiInpaintReferencePaths(QStringList paths);
  void removeAiInpaintReferencePathAt(int index);
  const OgpAiInpaintFormState& aiInpaint() const { return ai_inpaint_; }
  bool aiInpaintRunning() const { return ai_inpaint_.running; }
  AiImageApiConfig aiInpaintApiConfig() const;

 signals:
  void changed();
  void expressionModelChecked();
  // onClose has begun: work that runs beside the controller stops with it.
  void closing();

 private:
  AsyncTask<void> initDataCore(bool selectLeastDefect);
  AsyncTask<void> loadImagesAndState();
  AsyncTask<void> runReloadKeepSelection(qint64 imageId);
  AsyncTask<void> runLoadReplacementState();
  AsyncTask<void> warmPreviewBaseForSelected();
  AsyncTask<void> handleImagesImported();
  void maybeWarmupImportModels();
  AsyncTask<void> runUndoRedo(bool isUndo);
  // Queues an undo or a redo behind those asked before it.
  QFuture<void> queueUndoRedo(bool isUndo);
  OgpEditApplyContext editApplyContext(qint64 imageId, std::function<void(const QString&)> onProgress);
  // Redoes or undoes one op on storage, strokes and preview, as 撤销/重做 do.
  QFuture<void> playEditOp(qint64 imageId, const OgpEditOp& op, bool isUndo,
                           std::function<void(const QString&)> onProgress);
  AsyncTask<void> runCommitStroke(OgpCloneStampStroke stroke);
  AsyncTask<bool> runFaceEdit(OgpFaceModel targetFace, std::optional<OgpFaceModel> donorFace,
                              QList<OgpAiInpaintEdit> aiEditsToRemove, OgpFaceReplaceChoice choice,
                              std::optional<QString> expressionJson);
  AsyncTask<void> runRestoreFace(QList<OgpAiInpaintEdit> aiEditsToRemove, qint64 imageId, qint64 faceKey);
  AsyncTask<void> runRestoreImage(qint64 imageId);
  AsyncTask<void> runDeleteImages(QList<qint64> imageIds);
  AsyncTask<void> runDeleteFace(OgpFaceModel face);
  AsyncTask<void> warmLandmarks(OgpFaceModel face, bool onPreviewBase);
  void noteExpressionModel(bool keepsPixels);
  QFuture<void> waitLivePortrait();
  AsyncTask<void> regenerateAfterEdit(qint64 imageId, std::function<void(const QString&)> progress);
  void notice(OgpNotice::Severity severity, const QString& title, const QString& text) const;
  void emitProjectUpdated() const;
  void syncMultiSelectionOrder();
  OgpFusedPreviewHost fusedPreviewHost();
  void initAiInpaintState();
  AsyncTask<void> runAiInpaintTask(QString prompt);
  AsyncTask<void> runAiInpaintSteps(OgpAiInpaintRunInput input, std::shared_ptr<OgpAiInpaintRunMarks> marks);
  RectD normalizeAiInpaintPreviewSelection(const OgpImageModel& image, const RectD& rect) const;
  void clearAiInpaintFormAfterSuccess();

  OgpProject project_;
  OgpDetailServices services_;
  AppDatabase& db_;
  QList<OgpImageModel> images_;
  bool is_loading_ = true;
  bool bakes_repaired_ = false;  // a bake stopped by a crash, once per opening
  int selected_index_ = 0;
  QSet<int> multi_selected_indices_;
  QHash<qint64, QList<OgpFaceModel>> face_cache_;
  QHash<qint64, qint64> replacement_source_by_target_;
  std::optional<bool> expression_keeps_pixels_;
  // Why the last warm-up could not try the expression set, for the refusal.
  std::optional<QString> expression_warm_failure_;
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
  std::optional<QPointF> clone_stamp_source_;
  double clone_stamp_brush_radius_rel_ = 0.015;
  double brush_opacity_ = 1.0;
  double brush_hardness_ = 0.5;
  QHash<qint64, QList<OgpEraserProtectionRegion>> eraser_protection_regions_;
  int next_eraser_protection_region_id_ = 1;
  std::optional<OgpEraserProtectionShape> eraser_protection_shape_;
  OgpRetouchTool retouch_tool_ = OgpRetouchTool::select;
  // The further selected indices in the order they entered the selection.
  QList<int> multi_selection_order_;
  std::shared_ptr<OgpFusionComposeService> fusion_compose_;
  std::unique_ptr<OgpFusedPreviewState> fused_previews_;
  OgpAiInpaintFormState ai_inpaint_;
  std::shared_ptr<OgpAiInpaintRunMarks> ai_inpaint_marks_;  // of the run that holds busy
};

}  // namespace zv::ogp

/*
 * Runs the one-click group composition: it picks a base photo, finds better faces in the other
 * photos or edits expressions, and stores the result as one undoable change. run() does the entry
 * checks, owns the loading bar and the tracking, and turns the outcome of runSteps() into a
 * message. runSteps() checks for closed eyes, plans, filters the plan, writes it in one
 * transaction, adds the history entry and recomposes the preview. A shared cancel flag is tested
 * between steps until that write; after it the run goes on to the end. The finished run then
 * raises the state for the merge celebration.
 */
#include "controller/optimal_group_photo/ogp_auto_best_group_run.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>

#include "controller/optimal_group_photo/ogp_detail_eye_check.h"
#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "data/optimal_group_photo/ogp_baked_repository.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_expression_edit.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "service/errors/error_format.h"
#include "service/model/model_init_manager.h"
#include "service/optimal_group_photo/ogp_auto_best_group_logic.h"
#include "service/optimal_group_photo/ogp_auto_face_expression_edit.h"
#include "service/optimal_group_photo/ogp_edit_ops.h"
#include "service/optimal_group_photo/ogp_face_landmark_geom.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "service/tracking/tracking_service.h"
#include "utils/data_errors.h"
#include "utils/event_bus.h"

namespace zv::ogp {
namespace {

constexpr const char* kAutoBestModule = "optimal_group_photo";

// One row to write: the target as the base shows it, the donor as its photo
// shows it (the target itself for an automatic edit), and the weights.
struct AutoBestWrite {
  OgpFaceModel target;
  OgpFaceModel donor;
  OgpReplacementWeights weights;
};

// What the history entry needs to go back and forth: the base's rows before the write and its
// replacement rows after it.
struct AutoBestSaved {
  QList<OgpReplacementPair> pairsBefore;
  QList<OgpAiInpaintEdit> aiEditsBefore;
  QList<OgpReplacementPair> pairsAfter;
};

// The detected-face id a face stands for; a baked face without one gets a
// detected-face row first (inside the caller's transaction).
qint64 autoBestAnchorFaceId(SqliteConnection& c, const OgpFaceModel& face) {
  if (!face.isBakedFace) return face.id;
  // A baked face that is already linked to a detected one reuses that id, so no new row is
  // inserted for it.
  if (face.originalFaceId) return *face.originalFaceId;
  const qint64 anchor = OgpClusterRepository::insertOgpFaceAnchorFromBakedFace(c, face);
  OgpBakedFaceRepository::updateOriginalFaceId(c, face.id, anchor);
  return anchor;
}

// Everything the save writes, in one transaction: a failure anywhere leaves
// the base's replacements as they were.
AutoBestSaved autoBestWriteAll(SqliteConnection& c, qint64 projectId, qint64 baseId, bool usesBaked,
                               const QList<AutoBestWrite>& writes) {
  AutoBestSaved saved;
  c.transaction([&] {
    // Both "before" lists must be read ahead of the removal below, or undo would have nothing to
    // restore.
    saved.pairsBefore = OgpReplacementRepository::pairsForImageOrdered(c, baseId, usesBaked);
    saved.aiEditsBefore = OgpAiInpaintEditRepository::editsForImageOrdered(c, baseId);
    // The new plan replaces the base's earlier replacements instead of being added to them.
    OgpReplacementRepository::removeAllForTargetFacesOnImage(c, baseId, usesBaked);
    for (const AutoBestWrite& w : writes) {
      OgpUpsertArgs args;
      args.projectId = projectId;
      args.sourceFaceId = autoBestAnchorFaceId(c, w.donor);
      args.targetFaceId = autoBestAnchorFaceId(c, w.target);
      // The row refers to the detected face in any case; for a baked target it also names the
      // baked face itself.
      if (w.target.isBakedFace) args.targetBakedFaceId = w.target.id;
      args.weights = w.weights;
      OgpReplacementRepository::upsert(c, args);
    }
    // Read back from the database and not built from the arguments, so redo gets the rows as they
    // were stored.
    saved.pairsAfter = OgpReplacementRepository::pairsForImageOrdered(c, baseId, usesBaked);
  });
  return saved;
}

// Limits the error text sent with the tracking event to 200 characters.
QString autoBestCut(const QString& text) { return text.size() > 200 ? text.left(200) : text; }

}  // namespace

int ogpAutoBestFusionModeForPair(const OgpFaceModel& target, const OgpFaceModel& donor) {
  // When the two faces are posed alike, the donor can replace the target directly; otherwise the
  // pair needs the smart fusion, which also makes runSteps() prune retouch strokes around it.
  return ogpFacePairPoseSimilarForDirectReplace(target, donor) ? kOgpFusionDirect : kOgpFusionSmart;
}

OgpAutoBestGroupRun::OgpAutoBestGroupRun(OgpProjectDetailController& detail, OgpDetailEyeCheck& eyes,
                                         OgpAutoBestServices services, QObject* parent)
    : QObject(parent), detail_(detail), eyes_(eyes), services_(std::move(services)) {
  // The base is recomposed the way every other edit of the photo is.
  if (!services_.regenerateFusedPreview) {
    services_.regenerateFusedPreview = [this](qint64 id, OgpProgressCallback onProgress) {
      return detail_.regenerateFusedPreviewForImage(id, std::move(onProgress));
    };
  }
}

void OgpAutoBestGroupRun::notice(OgpNotice::Severity severity, const QString& title, const QString& text) const {
  if (services_.showNotice) services_.showNotice({severity, title, text});
}

void OgpAutoBestGroupRun::track(const QString& event, const TrackOptions& options) const {
  if (services_.track) {
    services_.track(event, options);
    return;
  }
  // A tracking error is only logged, so it cannot make the composition fail.
  try {
    TrackingService::instance().track(event, QString::fromLatin1(kAutoBestModule), options);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP auto best tracking: ") + errorText(e);
  }
}

QFuture<void> OgpAutoBestGroupRun::runAutoBestGroup(OgpAutoBestOptions options) { return run(options); }

// The options are taken by value because the coroutine suspends, and a reference to the caller's
// object might not last until it resumes.
AsyncTask<void> OgpAutoBestGroupRun::run(OgpAutoBestOptions options) {
  const QString hint = QStringLiteral("提示");
  const bool ready = services_.basicModelsReady ? services_.basicModelsReady() : ModelInitManager::instance().modelsReady();
  // This check and the two after it return before the bar is shown and before the start event, so
  // a refused request leaves no trace of a task.
  if (!ready) {
    notice(OgpNotice::Severity::warning, hint, QStringLiteral("识别功能还未就绪，请稍后再试"));
    co_return;
  }
  if (!detail_.project().isClustered) {
    notice(OgpNotice::Severity::warning, hint, QStringLiteral("正在按人脸整理照片，请稍后再试"));
    co_return;
  }
  if (detail_.images().isEmpty()) {
    notice(OgpNotice::Severity::info, hint, QStringLiteral("请先导入照片"));
    co_return;
  }

  // A reason kept from an earlier run would turn this run's success message into a warning.
  edits_untried_.reset();
  // Shared with the cancel action and the progress callbacks, which may still be called when this
  // coroutine has ended.
  auto cancelled = std::make_shared<bool>(false);
  // Shared: the bar's cancel action may outlive this run.
  auto bar = std::make_shared<OgpAutoBestLoadingBar>();
  // Several paths close the bar: the cancel action, the early ends, the success path and the end
  // of this method. The flag lets the first one through and makes the rest do nothing.
  auto released = std::make_shared<bool>(false);
  std::function<void()> release = [bar, released] {
    if (*released) return;
    *released = true;
    if (bar->release) bar->release();
  };
  if (services_.showLoadingBar) {
    *bar = services_.showLoadingBar([cancelled, release] {
      *cancelled = true;
      release();
    });
  }
  std::function<void(double, const QString&)> report = [bar](double percent, const QString& text) {
    if (bar->report) bar->report(percent, text);
  };
  QElapsedTimer stopwatch;
  stopwatch.start();
  track(QStringLiteral("optimal_group_photo_task_start"), {});
  report(0, QStringLiteral("正在启动…"));

  std::exception_ptr failure;
  std::optional<QString> shown;
  try {
    QFuture<bool> steps = runSteps(options, cancelled, report, release);
    const bool finished = co_await steps;
    // False means that the run was cancelled or has already shown its own message, so neither a
    // finish event nor the completion notice follows.
    if (finished) {
      TrackOptions done;
      done.result = 1;
      done.durationMs = stopwatch.elapsed();
      track(QStringLiteral("optimal_group_photo_task_finish"), done);
      // The replacements were applied but the planned expression edits were skipped, so completion
      // is shown as a warning that gives the reason.
      notice(edits_untried_ ? OgpNotice::Severity::warning : OgpNotice::Severity::info, QStringLiteral("完成"),
             edits_untried_ ? QStringLiteral("已对底图应用一键合成；无法试用表情模型（%1），未自动编辑表情").arg(*edits_untried_)
                            : QStringLiteral("已对底图应用一键合成"));
    }
  } catch (const std::exception& e) {
    failure = std::current_exception();
    shown = formatUserError(e);
  }
  if (failure) {
    qWarning().noquote() << QStringLiteral("OGP auto best failed: ") + errorText(failure);
    // A failure is tracked even after a cancel, but the user hears of it only if they did not
    // cancel.
    TrackOptions failed;
    failed.result = 0;
    failed.durationMs = stopwatch.elapsed();
    failed.errorMsg = autoBestCut(errorText(failure));
    track(QStringLiteral("optimal_group_photo_task_finish"), failed);
    if (!*cancelled) {
      release();
      notice(OgpNotice::Severity::error, QStringLiteral("失败"), *shown);
    }
  }
  release();
}

// True when the run completed; false when it ended early (its message, if
// any, shown). Errors propagate to the caller.
AsyncTask<bool> OgpAutoBestGroupRun::runSteps(OgpAutoBestOptions options, std::shared_ptr<bool> cancelled,
                                              std::function<void(double, const QString&)> report,
                                              std::function<void()> release) {
  const QString hint = QStringLiteral("提示");
  // Maps a step's own progress of 0 to 1 onto its stretch of the bar. With base 0 and span 18, a
  // value of 0.5 reports 9 percent. After a cancel nothing more is reported.
  auto phase = [cancelled, report](double base, double span) {
    return [cancelled, report, base, span](double f, const QString& m) {
      if (!*cancelled) report(base + span * f, m);
    };
  };

  QFuture<bool> checking = eyes_.ensureClosedEyeBatchForAutoBest([cancelled] { return *cancelled; }, phase(0, 18));
  const bool eyesDone = co_await checking;
  // Tested before the result, so a check that stopped because of the cancel is not reported as
  // failed.
  if (*cancelled) co_return false;
  if (!eyesDone) {
    release();
    notice(OgpNotice::Severity::warning, hint, QStringLiteral("闭眼检测失败，请稍后重试"));
    co_return false;
  }

  OgpClusterRepository clusters(detail_.database());
  OgpAutoBestGroupLogic::LoadFaces loadFaces = [this](qint64 imageId) -> QFuture<QList<OgpFaceModel>> {
    // Faces already cached are returned at once, without a database read.
    if (detail_.faceCache().contains(imageId)) return QtFuture::makeReadyFuture(detail_.faceCache().value(imageId));
    // The controller and the id are parameters and not captures. Parameters are copied into the
    // coroutine's frame, while captures would live in this temporary lambda, which is destroyed
    // while the read is still pending.
    return [](OgpProjectDetailController* detail, qint64 imageId) -> AsyncTask<QList<OgpFaceModel>> {
      QFuture<QList<OgpFaceModel>> reading = detail->database().read(
          [imageId](SqliteConnection& c) { return OgpClusterRepository::getFacesForImage(c, imageId); });
      QList<OgpFaceModel> faces = co_await reading;
      detail->cacheFaces(imageId, faces);
      co_return faces;
    }(&detail_, imageId);
  };
  const qint64 projectId = detail_.project().id;
  QFuture<std::optional<OgpAutoBestGroupPlan>> planning =
      OgpAutoBestGroupLogic::buildPlan(options.allowAutoFaceEdit, ogpAutoBestCandidatesFrom(clusters), loadFaces,
                                       options.manualBaseImageId, phase(18, 54), projectId, detail_.images());
  const std::optional<OgpAutoBestGroupPlan> plan = co_await planning;
  if (*cancelled) co_return false;
  // No plan means that no photo offered a usable face. A plan with no slots, handled next, means
  // that the base has nothing to improve.
  if (!plan) {
    release();
    notice(OgpNotice::Severity::warning, QStringLiteral("无法合成"), QStringLiteral("未检测到可用的人脸照片"));
    co_return false;
  }
  if (plan->slotCount == 0) {
    release();
    notice(OgpNotice::Severity::info, hint, QStringLiteral("底图上未检测到闭眼、侧脸、歪头、仰头或低头的人脸"));
    co_return false;
  }

  const qint64 baseId = plan->baseImage.id;
  QFuture<std::optional<OgpImageModel>> resolvingBase = detail_.resolveImage(baseId);
  const std::optional<OgpImageModel> base = co_await resolvingBase;
  // Thrown and not shown here, so run() logs, tracks and reports it like any other failure.
  if (!base) throw StateError(QStringLiteral("底图不存在"));

  QList<QPair<OgpExpressionControls, OgpFaceModel>> edits;
  for (const OgpFaceModel& face : plan->expressionEditTargets) {
    // A face for which no controls can be derived is left out without a message.
    if (auto controls = ogpAutoExpressionControlsForFace(face, options.replaceRange)) edits.append({*controls, face});
  }
  // Edits the installed expression model cannot make are left out: stored,
  // they would be undoable changes that change nothing.
  bool editsCannotChange = false;
  if (!edits.isEmpty()) {
    // The answer has three states: no value while the model is untried, true when it leaves the
    // pixels as they are, false when it can change them. Warming one of the planned faces is meant
    // to settle it for the whole list.
    if (!detail_.expressionModelKeepsPixels()) {
      QFuture<void> asking = detail_.warmSmartReplaceTargetFace(edits.first().second);
      co_await asking;
      if (*cancelled) co_return false;
    }
    // Still untried, the set could store edits that change nothing.
    if (!detail_.expressionModelKeepsPixels()) {
      // Kept as a member because run() also needs the reason for its completion message.
      edits_untried_ = detail_.expressionWarmFailure().value_or(QStringLiteral("未知原因"));
      qWarning().noquote() << QStringLiteral("OGP 一键合成: 表情模型无法试用，跳过 %1 张脸的自动编辑").arg(edits.size());
      edits.clear();
    } else if (*detail_.expressionModelKeepsPixels()) {
      qInfo().noquote() << QStringLiteral("OGP 一键合成: 表情模型无法改变表情，跳过 %1 张脸的自动编辑").arg(edits.size());
      edits.clear();
      editsCannotChange = true;
    }
  }
  QList<OgpAutoBestReplacement> replacements;
  // The plan may name a photo that has since been deleted or can no longer be found; its
  // replacement is dropped and the others stay.
  for (const OgpAutoBestReplacement& r : plan->replacements) {
    QFuture<std::optional<OgpImageModel>> resolvingDonor = detail_.resolveImage(r.source.imageId);
    const std::optional<OgpImageModel> donorImage = co_await resolvingDonor;
    if (donorImage && !donorImage->isDeleted) replacements << r;
  }
  // Ends before anything is written. The message follows the most specific cause first: model
  // untried, model without effect, then whether automatic edits were allowed at all.
  if (edits.isEmpty() && replacements.isEmpty()) {
    release();
    notice(OgpNotice::Severity::warning, hint,
           edits_untried_ ? QStringLiteral("未找到更合适的人脸照片；无法试用表情模型（%1），无法自动编辑，未修改照片").arg(*edits_untried_)
           : editsCannotChange
               ? QStringLiteral("未找到更合适的人脸照片；当前安装的表情模型无法改变表情，无法自动编辑，未修改照片")
           : options.allowAutoFaceEdit ? QStringLiteral("未找到更合适的人脸照片，也无法自动编辑，未修改照片")
                                       : QStringLiteral("未找到无瑕疵的人脸用来替换，未修改照片"));
    co_return false;
  }

  report(64, QStringLiteral("正在保存替换方案…"));
  if (*cancelled) co_return false;
  // The strokes and the history are loaded ahead of the write because pruning and pushEditOp
  // follow it. If a load fails here, nothing has been stored yet.
  QFuture<void> strokesLoad = detail_.ensureCloneStampStrokesLoaded(baseId);
  co_await strokesLoad;
  QFuture<void> historyLoad = detail_.ensureEditHistoryLoaded(baseId);
  co_await historyLoad;
  QFuture<bool> bakedCheck = detail_.imageUsesBakedFaces(baseId);
  const bool usesBaked = co_await bakedCheck;

  QList<AutoBestWrite> writes;
  QList<QPair<OgpFaceModel, OgpFaceModel>> smartPairs;  // (donor, target)
  for (const OgpAutoBestReplacement& r : replacements) {
    // The plan's face is exchanged for the one the photo currently shows, which may be a baked
    // face. The pose comparison and the stored row both use that one.
    QFuture<OgpFaceModel> activeTarget = detail_.activeFaceOnImage(baseId, r.target);
    const OgpFaceModel target = co_await activeTarget;
    QFuture<OgpFaceModel> activeDonor = detail_.activeFaceOnImage(r.source.imageId, r.source);
    const OgpFaceModel donor = co_await activeDonor;
    AutoBestWrite w{target, donor, {}};
    w.weights.fusionMode = ogpAutoBestFusionModeForPair(target, donor);
    // Identity enhancement applies to smart fusion alone, so a direct replacement is stored
    // without it even when the option is on.
    w.weights.identityEnhance = w.weights.fusionMode == kOgpFusionSmart && options.identityEnhance;
    w.weights.expressionWeight = options.expressionWeight;
    w.weights.eyeRetargetWeight = options.eyeRetargetWeight;
    w.weights.faceSharpenAmount = options.faceSharpenAmount;
    w.weights.lipRetargetWeight = options.lipRetargetWeight;
    w.weights.replaceRange = options.replaceRange;
    if (w.weights.fusionMode == kOgpFusionSmart) smartPairs.append({donor, target});
    writes << w;
  }
  for (const auto& [controls, face] : edits) {
    QFuture<OgpFaceModel> activeTarget = detail_.activeFaceOnImage(baseId, face);
    const OgpFaceModel target = co_await activeTarget;
    // An expression edit has no donor photo, so the face stands on both sides. The transfer
    // weights are zero and the controls, stored as JSON, describe the whole change.
    AutoBestWrite w{target, target, {}};
    w.weights.fusionMode = kOgpFusionExpression;
    w.weights.expressionWeight = 0;
    w.weights.eyeRetargetWeight = 0;
    w.weights.faceSharpenAmount = options.faceSharpenAmount;
    w.weights.lipRetargetWeight = 0;
    w.weights.replaceRange = options.replaceRange;
    w.weights.expressionControlsJson = ogpExpressionControlsToJsonText(controls);
    writes << w;
  }
  // The last point where a cancel leaves everything as it was.
  if (*cancelled) co_return false;
  // The lambda gets its own copy of the writes, so it does not depend on this coroutine's locals
  // while the database works.
  QFuture<AutoBestSaved> saving = detail_.database().runWrite([projectId, baseId, usesBaked, writes](SqliteConnection& c) {
    return autoBestWriteAll(c, projectId, baseId, usesBaked, writes);
  });
  const AutoBestSaved saved = co_await saving;

  // Committed: from here the run completes even when cancelled, so the
  // stored rows always get their history entry and their preview.
  QList<OgpCloneStampStroke> pruned;
  // Retouch strokes inside a smartly replaced area are removed pair by pair and collected, so that
  // undo can bring them back.
  for (const auto& [donor, target] : smartPairs) {
    QFuture<QList<OgpCloneStampStroke>> pruning =
        detail_.pruneRetouchStrokesInSmartReplaceRoi(baseId, donor, target, options.replaceRange);
    pruned << co_await pruning;
  }
  // A single entry covers all faces, so one undo reverts the whole composition. It is pushed
  // before the preview is composed, so a failure there still leaves the stored change undoable.
  detail_.pushEditOp(baseId, OgpBatchFusionEditOp{baseId, saved.pairsBefore, saved.aiEditsBefore, saved.pairsAfter, pruned});
  report(68, QStringLiteral("正在合成预览图…"));
  if (services_.regenerateFusedPreview) {
    QFuture<void> composing = services_.regenerateFusedPreview(baseId, [cancelled, report](double f, const QString& m) {
      // The fraction is clamped, so this step stays between 68 and 92 percent; 0.5 gives 80. The
      // refresh then continues at 94.
      if (!*cancelled) report(68 + 24 * std::clamp(f, 0.0, 1.0), m);
    });
    co_await composing;
  }

  QFuture<void> cover = OgpProjectRepository(detail_.database()).setPrimaryImageId(projectId, baseId);
  co_await cover;
  // The project is read again because the line above changed its primary image; the controller
  // would otherwise keep the old value.
  QFuture<std::optional<OgpProject>> reloading = detail_.database().read(
      [projectId](SqliteConnection& c) { return OgpProjectRepository::getProject(c, projectId); });
  const std::optional<OgpProject> project = co_await reloading;
  if (project) detail_.setProject(*project);
  report(94, QStringLiteral("正在刷新列表…"));
  release();
  QFuture<void> reloadingImages = detail_.reloadImagesKeepSelection(baseId);
  co_await reloadingImages;
  // Planning filled this cache before the rows were rewritten, so it is emptied and later lookups
  // read the database again.
  detail_.clearFaceCache();
  triggerMergeCelebrationAfterAutoBest(baseId);
  bus().emitEvent(QString::fromLatin1(events::kOgpProjectUpdated), projectId);
  bus().emitEvent(QString::fromLatin1(events::kOgpProjectCoverUpdated), projectId);
  co_return true;
}

void OgpAutoBestGroupRun::triggerMergeCelebrationAfterAutoBest(qint64 baseImageId) {
  if (detail_.images().isEmpty()) return;
  celebration_paths_.clear();
  // Collects the display path of every photo in list order, made absolute where possible, and
  // keeps the plain path if that yields nothing.
  for (const OgpImageModel& image : detail_.images()) {
    const QString path = ogpPreviewDisplayPath(detail_.project().path, image.id, image.path);
    const QString abs = QFileInfo(path).absoluteFilePath();
    celebration_paths_ << (abs.isEmpty() ? path : abs);
  }
  celebration_base_ = baseImageId;
  celebration_visible_ = true;
  // Emitted once, after paths, base and visibility are all set, so a listener does not see a
  // half-filled state.
  emit changed();
}

void OgpAutoBestGroupRun::dismissMergeCelebration() {
  // Clears the paths and the base together with the flag, so nothing of this composition is left
  // for the next one.
  celebration_visible_ = false;
  celebration_paths_.clear();
  celebration_base_.reset();
  emit changed();
}

}  // namespace zv::ogp

#include "moc_ogp_auto_best_group_run.cpp"

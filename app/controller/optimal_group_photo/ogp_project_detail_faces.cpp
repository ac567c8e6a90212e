// The detail controller's face replacement, expression edit and restores,
// with the donor candidates and the AI edits a face change paints over.
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_baked_repository.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "service/errors/error_format.h"
#include "service/model/model_init_manager.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "service/optimal_group_photo/ogp_smart_replace_region.h"
#include "utils/data_errors.h"

namespace zv::ogp {

namespace {

// Stored as the replace range of an expression edit, and the last fallback when
// planAiInpaintClearForFaceChange has no other scale for a face.
constexpr double kOgpExpressionReplaceRange = 2.3;

// Only the left eye's x is looked at; it stands for the whole set of key points. runFaceEdit
// refuses a target or donor that fails this test.
bool ogpFaceHasKeyPoints(const OgpFaceModel& face) { return face.leftEyeX.has_value(); }

// The face's anchor in ogp_faces, made first for a baked face without one.
qint64 ogpEnsureAnchorIn(SqliteConnection& c, OgpFaceModel& face) {
  // A face that is not baked is its own anchor.
  if (!face.isBakedFace) return face.id;
  if (!face.originalFaceId) {
    const qint64 anchor = OgpClusterRepository::insertOgpFaceAnchorFromBakedFace(c, face);
    // The link goes into the baked row and into the caller's copy, so a later call finds the
    // anchor instead of inserting another. Run this inside the caller's transaction, so that the
    // anchor and the link to it are kept or dropped together.
    OgpBakedFaceRepository::updateOriginalFaceId(c, face.id, anchor);
    face.originalFaceId = anchor;
  }
  return *face.originalFaceId;
}

// The edits overlapping the region, strictly; none for an empty region.
QList<OgpAiInpaintEdit> ogpAiEditsIntersectingFaceRegion(const QList<OgpAiInpaintEdit>& edits, const OgpRoi& region) {
  if (region.isEmpty()) return {};
  auto overlaps = [&region](double l, double t, double w, double h) {
    // Touching edges do not count. With a region from 10 to 20 across, an edit starting at 20
    // fails 20 < 20 and is left out, while one starting at 19 passes if it also overlaps
    // vertically.
    return region.left < l + w && l < region.right && region.top < t + h && t < region.bottom;
  };
  QList<OgpAiInpaintEdit> out;
  for (const OgpAiInpaintEdit& e : edits) {
    // Either rectangle is enough, the crop or the selection, and an edit matching with both is
    // still added once. The input order is kept.
    if (overlaps(e.cropLeft, e.cropTop, e.cropWidth, e.cropHeight) ||
        overlaps(e.selectionLeft, e.selectionTop, e.selectionWidth, e.selectionHeight))
      out << e;
  }
  return out;
}

// Carries the outcome of runFaceEdit's write transaction back to the coroutine. The target may
// have gained its anchor id there, and pairBefore is empty when the face had no replacement yet.
struct OgpStoredFaceEdit {
  OgpFaceModel target;
  std::optional<OgpReplacementPair> pairBefore;
  OgpReplacementPair pairAfter;
  qint64 sourceId = 0;
  QString faceName;
};

// How a failure notice names the face: its person, else the face itself.
QString ogpFaceNoticeName(SqliteConnection& c, qint64 anchorFaceId) {
  return OgpClusterRepository::clusterNameForFaceId(c, anchorFaceId).value_or(QStringLiteral("所选人脸"));
}

}  // namespace

// The string is a function-local static built on the first call, so the returned reference stays
// valid for callers that keep it.
const QString& ogpExpressionModelKeepsPixelsText() {
  static const QString text = QStringLiteral("当前安装的表情模型无法改变表情，照片保持原样");
  return text;
}

// Without a showNotice hook the message is dropped, so callers must report their outcome by other
// means as well, as runFaceEdit does with its bool.
void OgpProjectDetailController::notice(OgpNotice::Severity severity, const QString& title, const QString& text) const {
  if (services_.showNotice) services_.showNotice({severity, title, text});
}

void OgpProjectDetailController::emitProjectUpdated() const {
  bus().emitEvent(QString::fromLatin1(events::kOgpProjectUpdated), project_.id);
  bus().emitEvent(QString::fromLatin1(events::kOgpProjectCoverUpdated), project_.id);
}

// Finishes at once when no hook is set. An exception from the compose reaches the caller:
// runFaceEdit answers by taking the stored edit back, while the two restores only report it.
AsyncTask<void> OgpProjectDetailController::regenerateAfterEdit(qint64 imageId,
                                                                std::function<void(const QString&)> progress) {
  if (!services_.regenerateFusedPreview) co_return;
  QFuture<void> composing = services_.regenerateFusedPreview(imageId, std::move(progress));
  co_await composing;
}

// Passing no expression JSON is what makes runFaceEdit treat this as a replacement.
QFuture<bool> OgpProjectDetailController::applyFaceReplace(OgpFaceModel targetFace, OgpFaceModel donorFace,
                                                           QList<OgpAiInpaintEdit> aiEditsToRemove,
                                                           OgpFaceReplaceChoice choice) {
  return runFaceEdit(std::move(targetFace), std::move(donorFace), std::move(aiEditsToRemove), choice, std::nullopt);
}

// An expression edit is stored as a replacement of the face by itself: there is no donor, so
// runFaceEdit uses the target's own anchor as the source.
QFuture<bool> OgpProjectDetailController::applyFaceExpressionEdit(OgpFaceModel targetFace,
                                                                  OgpExpressionControls controls,
                                                                  QList<OgpAiInpaintEdit> aiEditsToRemove,
                                                                  double faceSharpenAmount) {
  OgpFaceReplaceChoice choice;
  choice.fusionMode = kOgpFusionExpression;
  choice.expressionWeight = 0;
  choice.faceSharpenAmount = faceSharpenAmount;
  choice.replaceRange = kOgpExpressionReplaceRange;
  // The controls travel as compact JSON and end up in the row's weights. The mere presence of this
  // string switches runFaceEdit to its expression branches.
  const QString json =
      QString::fromUtf8(QJsonDocument(ogpExpressionControlsToJson(controls)).toJson(QJsonDocument::Compact));
  return runFaceEdit(std::move(targetFace), std::nullopt, std::move(aiEditsToRemove), choice, json);
}

// Checks come first, then one write transaction, then the cache, stroke and preview steps, and
// last the undo entry and the reload. True is returned only after all of that; a refusal or
// failure shows a notice and gives false, and a controller destroyed meanwhile gives false without
// one.
AsyncTask<bool> OgpProjectDetailController::runFaceEdit(OgpFaceModel targetFace, std::optional<OgpFaceModel> donorFace,
                                                        QList<OgpAiInpaintEdit> aiEditsToRemove,
                                                        OgpFaceReplaceChoice choice,
                                                        std::optional<QString> expressionJson) {
  QPointer<OgpProjectDetailController> self(this);
  const bool expression = expressionJson.has_value();
  const bool modelsReady =
      services_.basicModelsReady ? services_.basicModelsReady() : ModelInitManager::instance().modelsReady();
  if (!modelsReady) {
    notice(OgpNotice::Severity::warning, QStringLiteral("提示"), QStringLiteral("识别功能还未就绪，请稍后再试"));
    co_return false;
  }
  // Only expression edits wait for this pack. The failure text is carried out of the handler, so
  // that self is tested before the notice is shown.
  if (expression) {
    std::optional<QString> packFailure;
    try {
      QFuture<void> waiting = services_.waitPackReady ? services_.waitPackReady(QStringLiteral("live_portrait"))
                                                      : ModelInitManager::instance().waitPackReady(
                                                            QStringLiteral("live_portrait"));
      co_await waiting;
    } catch (const std::exception& e) {
      packFailure = formatUserError(e);
    }
    if (!self) co_return false;
    if (packFailure) {
      notice(OgpNotice::Severity::error, QStringLiteral("错误"), QStringLiteral("合照模型未就绪：") + *packFailure);
      co_return false;
    }
  }
  if (!ogpFaceHasKeyPoints(targetFace) || (donorFace && !ogpFaceHasKeyPoints(*donorFace))) {
    notice(OgpNotice::Severity::warning, QStringLiteral("提示"),
           expression ? QStringLiteral("这张脸角度或清晰度不够，暂时无法编辑")
                      : QStringLiteral("这张脸角度或清晰度不够，暂时无法替换"));
    co_return false;
  }
  if (expression) {
    // The engine answers with the face's warm-up; an edit its model cannot
    // make is neither stored nor put on the undo list.
    if (!expression_keeps_pixels_) {
      // Cleared so that a text shown below comes from this try and not from an earlier warm-up. If
      // the warm-up ends early without an exception, there is no text and the notice goes out
      // without the parentheses.
      expression_warm_failure_.reset();
      co_await warmLandmarks(targetFace, true);
      if (!self) co_return false;
    }
    // Untried, the edit could be stored and announced while changing nothing.
    if (!expression_keeps_pixels_) {
      notice(OgpNotice::Severity::error, QStringLiteral("错误"),
             QStringLiteral("表情编辑未能进行：无法试用表情模型") +
                 (expression_warm_failure_ ? QStringLiteral("（") + *expression_warm_failure_ + QStringLiteral("）")
                                           : QString()));
      co_return false;
    }
    // Here the answer is known. True means the model would hand the photo back unchanged, so the
    // edit stops before the overlay is taken and before any row is written.
    if (*expression_keeps_pixels_) {
      notice(OgpNotice::Severity::warning, QStringLiteral("照片未改变"), ogpExpressionModelKeepsPixelsText());
      co_return false;
    }
  }
  std::function<void(const QString&)> progress;
  std::function<void()> release;
  // Without a hook both functions stay empty, which is why release is tested before it is called.
  if (services_.acquireLoadingOverlay) std::tie(progress, release) = services_.acquireLoadingOverlay();
  std::optional<QString> failure;
  try {
    QFuture<std::optional<OgpImageModel>> resolving = resolveImage(targetFace.imageId);
    const std::optional<OgpImageModel> image = co_await resolving;
    if (!self) co_return false;
    if (!image) throw StateError(QStringLiteral("目标图不存在"));
    const qint64 imageId = image->id;
    // The row is keyed on the face this returns for the image, not on the copy the caller passed
    // in.
    QFuture<OgpFaceModel> activeTarget = activeFaceOnImage(imageId, targetFace);
    OgpFaceModel target = co_await activeTarget;
    if (!self) co_return false;
    std::optional<OgpFaceModel> donor;
    if (donorFace) {
      QFuture<OgpFaceModel> activeDonor = activeFaceOnImage(donorFace->imageId, *donorFace);
      donor = co_await activeDonor;
      if (!self) co_return false;
    }
    // Awaited before the strokes are read for maxStroke and before an op is pushed.
    QFuture<void> history = ensureEditHistoryLoaded(imageId);
    co_await history;
    if (!self) co_return false;
    // The flag is kept for smart fusion only; with another mode, expression included, it is stored
    // as false.
    if (choice.fusionMode != kOgpFusionSmart) choice.identityEnhance = false;
    const int maxStroke = ogpMaxStrokeCommitSeq(cloneStampStrokesFor(imageId));
    const qint64 projectId = project_.id;
    const QList<OgpAiInpaintEdit> removed = aiEditsToRemove;
    // Removals, sequence and row commit together: a failure leaves none of them.
    QFuture<OgpStoredFaceEdit> storing = db_.runWrite([target, donor, removed, maxStroke, imageId, projectId, choice,
                                                        expressionJson](SqliteConnection& c) {
      return c.transaction([&] {
        OgpStoredFaceEdit out;
        out.target = target;
        OgpFaceModel source = donor.value_or(target);
        const qint64 targetAnchor = ogpEnsureAnchorIn(c, out.target);
        // Without a donor the target's anchor is reused. The source copy was taken before the
        // target got its anchor, so anchoring that copy would insert a second one for a baked
        // face.
        out.sourceId = donor ? ogpEnsureAnchorIn(c, source) : targetAnchor;
        // The patches are kept because the undo op built below carries these same edits and has to
        // be able to bring them back. runRestoreFace, which pushes no op, removes edits together
        // with their patches.
        for (const OgpAiInpaintEdit& e : removed) OgpAiInpaintEditRepository::removeByIdKeepPatch(c, e.id);
        // A baked target is stored under two ids, its anchor and its baked row; for a plain face
        // the second stays empty.
        const std::optional<qint64> bakedId = out.target.isBakedFace ? std::optional<qint64>(out.target.id)
                                                                     : std::nullopt;
        out.faceName = ogpFaceNoticeName(c, targetAnchor);
        // Must be read before the upsert, as this is the state an undo returns to.
        out.pairBefore = OgpReplacementRepository::pairForTarget(c, targetAnchor, bakedId);
        // Strokes and blends are ordered by the same kind of number, and the new blend has to land
        // above the highest stroke. With strokes up to 7 and an allocated 5 the result is 8; with
        // an allocated 12 it is 12.
        const qint64 seq = std::max<qint64>(maxStroke + 1, ogpAllocateBlendSeqForImage(c, imageId));
        OgpUpsertArgs args;
        args.projectId = projectId;
        args.targetFaceId = targetAnchor;
        args.sourceFaceId = out.sourceId;
        args.targetBakedFaceId = bakedId;
        args.blendSeq = seq;
        args.weights.fusionMode = choice.fusionMode;
        args.weights.replaceEyesOnly = choice.replaceEyesOnly;
        args.weights.identityEnhance = choice.identityEnhance;
        args.weights.expressionWeight = choice.expressionWeight;
        args.weights.eyeRetargetWeight = choice.eyeRetargetWeight;
        args.weights.lipRetargetWeight = choice.lipRetargetWeight;
        args.weights.faceSharpenAmount = choice.faceSharpenAmount;
        args.weights.replaceRange = choice.replaceRange;
        args.weights.expressionControlsJson = expressionJson;
        OgpReplacementRepository::upsert(c, args);
        // Read back so that the op holds the row as stored. If it cannot be found, the exception
        // leaves through the transaction and the whole edit fails.
        const std::optional<OgpReplacementPair> after = OgpReplacementRepository::pairForTarget(c, targetAnchor, bakedId);
        if (!after) throw StateError(QStringLiteral("人脸数据缺失"));
        out.pairAfter = *after;
        return out;
      });
    });
    const OgpStoredFaceEdit stored = co_await storing;
    if (!self) co_return false;
    // The key is the active face's own id, so for a baked face it is the baked row's id and not
    // the anchor. The per-target maps below are filled under it.
    const qint64 key = stored.target.id;
    // The fourth member, the pruned strokes, starts empty and is filled only if the prune step
    // below completes, so a rollback restores just what was really taken away.
    OgpFaceFusionEditOp op{key, stored.pairBefore, stored.pairAfter, {}, removed};
    // From here on the row is stored: a failing step takes it back, so the
    // face is never counted 已换 without a preview that shows it.
    std::exception_ptr stepFailure;
    try {
      // An expression edit records its source alone; a replacement also records the range it was
      // stored with.
      if (expression) {
        replacement_source_by_target_.insert(key, stored.sourceId);
      } else {
        syncReplacementMeta(key, stored.sourceId, stored.pairAfter.weights.replaceRange);
      }
      image_ids_with_replacements_.insert(imageId);
      // The flags can only have changed if this edit removed AI edits, so the refresh is skipped
      // otherwise.
      if (!removed.isEmpty()) {
        QFuture<void> flags = refreshImageEditFlags(imageId);
        co_await flags;
        if (!self) co_return false;
      }
      // Only smart fusion prunes retouch strokes around the face. What was pruned goes into the
      // op, so that an undo can put it back.
      if (!expression && choice.fusionMode == kOgpFusionSmart) {
        QFuture<QList<OgpCloneStampStroke>> pruning =
            pruneRetouchStrokesInSmartReplaceRoi(imageId, donor, stored.target, stored.pairAfter.weights.replaceRange);
        op.prunedStrokes = co_await pruning;
        if (!self) co_return false;
      }
      co_await regenerateAfterEdit(imageId, progress);
      if (!self) co_return false;
    } catch (...) {
      // The exception is only kept here, because C++ does not allow co_await inside a handler and
      // the rollback below has to await.
      stepFailure = std::current_exception();
    }
    if (stepFailure) {
      const QString what = expression ? QStringLiteral("的表情编辑未完成：") : QStringLiteral("的替换未完成：");
      QString text;
      try {
        // Rethrown just to recover its type: a std::exception yields a formatted text, anything
        // else the generic one.
        std::rethrow_exception(stepFailure);
      } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("OGP 人脸编辑失败，撤回本次修改: ") + errorText(e);
        text = stored.faceName + what + formatUserError(e);
      } catch (...) {
        text = stored.faceName + what + QStringLiteral("未知错误");
      }
      std::optional<QString> rollbackFailure;
      try {
        // Plays the op backwards, as an undo would, although it is not on the undo list yet.
        // Rollback and undo thus share one path and must both cope with an op whose later steps
        // never ran.
        QFuture<void> reverting = playEditOp(imageId, op, true, progress);
        co_await reverting;
      } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("OGP 撤回人脸编辑失败: ") + errorText(e);
        rollbackFailure = formatUserError(e);
      } catch (...) {
        rollbackFailure = QStringLiteral("未知错误");
      }
      if (!self) co_return false;
      // A rollback that worked leaves no undo entry, since there is nothing left to take back.
      if (rollbackFailure) {
        // Kept so that 撤销 can try the rest again.
        pushEditOp(imageId, op);
        text += QStringLiteral("；恢复原状也未完成：") + *rollbackFailure + QStringLiteral("，可点击撤销重试");
      } else {
        text += QStringLiteral("，已恢复原状");
      }
      // The step's exception has been consumed by now; setting this text is what makes the end of
      // the function show an error and return false.
      failure = text;
    } else {
      // Pushed only once the preview exists, so a normal undo entry stands for a completed edit.
      pushEditOp(imageId, op);
      co_await runReloadKeepSelection(imageId);
      if (!self) co_return false;
      emitProjectUpdated();
      notice(OgpNotice::Severity::success, QStringLiteral("完成"),
             expression ? QStringLiteral("已应用表情编辑") : QStringLiteral("已替换人脸"));
    }
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP 人脸编辑失败: ") + errorText(e);
    failure = formatUserError(e);
  }
  // Called before self is tested, as release is a local that does not need the controller's
  // members.
  if (release) release();
  if (!self) co_return false;
  if (failure) {
    notice(OgpNotice::Severity::error, QStringLiteral("错误"), *failure);
    co_return false;
  }
  co_return true;
}

// On a photo using baked faces the key doubles as the baked row id; otherwise it is a plain face
// id and the second argument stays empty. That is why the image is asked first.
QFuture<std::optional<OgpReplacementPair>> OgpProjectDetailController::pairForActiveFace(qint64 faceKey,
                                                                                        qint64 imageId) {
  return [](QPointer<OgpProjectDetailController> self, qint64 faceKey,
            qint64 imageId) -> AsyncTask<std::optional<OgpReplacementPair>> {
    QFuture<bool> asking = self->imageUsesBakedFaces(imageId);
    const bool baked = co_await asking;
    if (!self) co_return std::nullopt;
    QFuture<std::optional<OgpReplacementPair>> reading = self->db_.read([faceKey, baked](SqliteConnection& c) {
      return OgpReplacementRepository::pairForTarget(c, faceKey,
                                                     baked ? std::optional<qint64>(faceKey) : std::nullopt);
    });
    co_return co_await reading;
  }(this, faceKey, imageId);
}

// Whether baked faces apply is decided by the selected image. With none selected that cannot be
// asked, so the key is looked up as a plain face.
QFuture<std::optional<OgpReplacementWeights>> OgpProjectDetailController::weightsForTargetFaceOrNull(qint64 faceKey) {
  const std::optional<OgpImageModel> image = selectedImage();
  if (!image) {
    return db_.read([faceKey](SqliteConnection& c) {
      return OgpReplacementRepository::weightsForTarget(c, faceKey, std::nullopt);
    });
  }
  // The continuation uses nothing but the pair it is given, so it needs no guard against the
  // controller being gone.
  return pairForActiveFace(faceKey, image->id).then([](const std::optional<OgpReplacementPair>& pair) {
    return pair ? std::optional<OgpReplacementWeights>(pair->weights) : std::nullopt;
  });
}

// A face without a cluster has no candidates and gets an empty list without a database read.
QFuture<QList<OgpFaceModel>> OgpProjectDetailController::replacementPickSections(OgpFaceModel face) {
  if (!face.clusterId) return QtFuture::makeReadyFuture(QList<OgpFaceModel>{});
  const qint64 cluster = *face.clusterId, imageId = face.imageId, projectId = project_.id;
  return db_.read([cluster, imageId, projectId](SqliteConnection& c) {
    QList<OgpFaceModel> out;
    QSet<qint64> seen;
    for (const OgpFaceModel& f : OgpClusterRepository::getReplacementCandidates(c, cluster, imageId, projectId)) {
      // The first occurrence wins and the repository's order is kept: ids 4, 9, 4 give 4, 9.
      if (seen.contains(f.id)) continue;
      seen.insert(f.id);
      out << f;
    }
    return out;
  });
}

// Only plans and deletes nothing. The intersecting list holds the edits that overlap the face's
// paste region; toRemove adds those painted over its present replacement, and is in the form the
// apply and restore methods take as aiEditsToRemove.
QFuture<OgpAiEditClearPlan> OgpProjectDetailController::planAiInpaintClearForFaceChange(
    OgpFaceModel face, bool forRestore, std::optional<double> replaceRangeCropScale,
    std::optional<OgpFaceModel> sourceFace) {
  Q_UNUSED(forRestore);  // a restore removes the same edits
  return [](QPointer<OgpProjectDetailController> self, OgpFaceModel face, std::optional<double> scale,
            std::optional<OgpFaceModel> source) -> AsyncTask<OgpAiEditClearPlan> {
    QFuture<std::optional<OgpImageModel>> resolving = self->resolveImage(face.imageId);
    const std::optional<OgpImageModel> image = co_await resolving;
    if (!self || !image) co_return OgpAiEditClearPlan{};
    const qint64 imageId = image->id;
    QFuture<QList<OgpAiInpaintEdit>> reading = self->db_.read(
        [imageId](SqliteConnection& c) { return OgpAiInpaintEditRepository::editsForImageOrdered(c, imageId); });
    const QList<OgpAiInpaintEdit> edits = co_await reading;
    // With no edits the plan is empty whatever the region, so the sizing and the pair lookup are
    // spared.
    if (!self || edits.isEmpty()) co_return OgpAiEditClearPlan{};
    // The caller's scale wins, then the range remembered for this face, then 2.3, the range
    // expression edits are stored with.
    const double cropScale =
        scale.value_or(self->replace_range_by_target_.value(face.id, kOgpExpressionReplaceRange));
    QFuture<OgpLogicalSize> sizing = self->ensureWorkBaseLogical(*image);
    const OgpLogicalSize size = co_await sizing;
    if (!self) co_return OgpAiEditClearPlan{};
    // Mind the argument order: height comes before width.
    std::optional<OgpRoi> region = ogpSmartReplacePasteRoiOriginal(size.height, size.width, source, face, cropScale);
    // With no usable paste region the face box is used, turned from size into edges: x 100, y 50,
    // width 40, height 60 becomes left 100, top 50, right 140, bottom 110.
    if (!region || region->isEmpty()) region = OgpRoi{face.x, face.y, face.x + face.width, face.y + face.height};
    OgpAiEditClearPlan plan;
    plan.intersecting = ogpAiEditsIntersectingFaceRegion(edits, *region);
    QFuture<std::optional<OgpReplacementPair>> asking = self->pairForActiveFace(face.id, imageId);
    const std::optional<OgpReplacementPair> pair = co_await asking;
    if (!self) co_return OgpAiEditClearPlan{};
    QSet<qint64> seen;
    // Ids are noted as they are added, so the second pass cannot list an overlapping edit again.
    for (const OgpAiInpaintEdit& e : plan.intersecting) {
      if (!seen.contains(e.id)) plan.toRemove << e;
      seen.insert(e.id);
    }
    // Painted on top of the face's present replacement.
    if (pair) {
      for (const OgpAiInpaintEdit& e : edits) {
        // Position does not matter here, only order. If the replacement has sequence 5, an edit
        // with 6 is added even when it lies elsewhere on the photo, while 5 or 4 is left alone.
        if (e.blendSeq > pair->blendSeq && !seen.contains(e.id)) plan.toRemove << e;
        seen.insert(e.id);
      }
    }
    co_return plan;
  }(this, std::move(face), replaceRangeCropScale, std::move(sourceFace));
}

QFuture<void> OgpProjectDetailController::restoreFaceReplacement(QList<OgpAiInpaintEdit> aiEditsToRemove,
                                                                 qint64 imageId, qint64 faceKey) {
  return runRestoreFace(std::move(aiEditsToRemove), imageId, faceKey);
}

// Takes one face back to its unreplaced state. Unlike runFaceEdit it pushes no undo op and does
// not roll back a later failure; it rebuilds the history at the end and reports errors in a
// notice.
AsyncTask<void> OgpProjectDetailController::runRestoreFace(QList<OgpAiInpaintEdit> aiEditsToRemove, qint64 imageId,
                                                           qint64 faceKey) {
  QPointer<OgpProjectDetailController> self(this);
  std::function<void(const QString&)> progress;
  std::function<void()> release;
  if (services_.acquireLoadingOverlay) std::tie(progress, release) = services_.acquireLoadingOverlay();
  std::optional<QString> failure;
  try {
    QFuture<void> loading = ensureCloneStampStrokesLoaded(imageId);
    co_await loading;
    if (!self) co_return;
    // Read while the row still exists, because the pruning below needs its mode, source and range.
    QFuture<std::optional<OgpReplacementPair>> asking = pairForActiveFace(faceKey, imageId);
    const std::optional<OgpReplacementPair> pair = co_await asking;
    if (!self) co_return;
    QFuture<bool> bakedAsk = imageUsesBakedFaces(imageId);
    const bool baked = co_await bakedAsk;
    if (!self) co_return;
    // Mirrors runFaceEdit: only a smart replacement has the strokes in its region pruned.
    if (pair && pair->weights.fusionMode == kOgpFusionSmart) {
      QFuture<std::optional<OgpFaceModel>> finding = faceByActiveId(faceKey, imageId);
      const std::optional<OgpFaceModel> face = co_await finding;
      if (!self) co_return;
      // If the face can no longer be found the pruning is skipped, but the replacement is still
      // deleted below.
      if (face) {
        const qint64 sourceId = pair->sourceFaceId;
        QFuture<std::optional<OgpFaceModel>> donorReading = db_.read(
            [sourceId](SqliteConnection& c) { return OgpClusterRepository::getRepresentativeFace(c, sourceId); });
        const std::optional<OgpFaceModel> donor = co_await donorReading;
        if (!self) co_return;
        QFuture<QList<OgpCloneStampStroke>> pruning =
            pruneRetouchStrokesInSmartReplaceRoi(imageId, donor, *face, pair->weights.replaceRange);
        co_await pruning;
        if (!self) co_return;
      }
    }
    const QString folder = project_.path;
    // The AI edits and the replacement go in one transaction, which also answers whether the photo
    // has other replacements left, so that the answer matches the state just written.
    QFuture<bool> removing = db_.runWrite([aiEditsToRemove, folder, faceKey, baked, imageId](SqliteConnection& c) {
      return c.transaction([&] {
        if (!aiEditsToRemove.isEmpty()) OgpAiInpaintEditRepository::removeEditsWithPatches(c, aiEditsToRemove, folder);
        OgpReplacementRepository::removeByTargetFace(c, faceKey, baked ? std::optional<qint64>(faceKey) : std::nullopt);
        return OgpReplacementRepository::imageHasReplacements(c, imageId, baked);
      });
    });
    const bool stillReplaced = co_await removing;
    if (!self) co_return;
    // The in-memory state follows only after the write has succeeded; a failed transaction leaves
    // it matching the database.
    clearReplacementMeta(faceKey);
    // Other faces on the photo may still be replaced, so the mark goes only with the last one.
    if (!stillReplaced) image_ids_with_replacements_.remove(imageId);
    QFuture<void> flags = refreshImageEditFlags(imageId);
    co_await flags;
    if (!self) co_return;
    co_await regenerateAfterEdit(imageId, progress);
    if (!self) co_return;
    // Earlier ops may refer to the rows and patches just deleted, so the history is rebuilt from
    // what remains.
    QFuture<void> rebuilding = rebuildEditHistory(imageId);
    co_await rebuilding;
    if (!self) co_return;
    clearFaceCache();
    emit changed();
    emitProjectUpdated();
    notice(OgpNotice::Severity::success, QStringLiteral("完成"), QStringLiteral("已还原"));
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP 还原人脸失败: ") + errorText(e);
    failure = formatUserError(e);
  }
  if (release) release();
  if (!self) co_return;
  if (failure) notice(OgpNotice::Severity::error, QStringLiteral("错误"), *failure);
}

QFuture<void> OgpProjectDetailController::restoreAllFaceReplacementsForImage(qint64 imageId) {
  return runRestoreImage(imageId);
}

// Removes the four kinds of edit a photo can carry here: baked base, face replacements, AI edits
// and retouch strokes. Each is handled only if present.
AsyncTask<void> OgpProjectDetailController::runRestoreImage(qint64 imageId) {
  QPointer<OgpProjectDetailController> self(this);
  QFuture<void> loading = ensureCloneStampStrokesLoaded(imageId);
  co_await loading;
  if (!self) co_return;
  // Read into locals up front, because the sets are changed further down while later steps still
  // depend on the answers, and so that the write lambda can work from copies.
  const bool baked = image_ids_with_baked_base_.contains(imageId);
  const bool fused = image_ids_with_replacements_.contains(imageId);
  const bool ai = image_ids_with_ai_edits_.contains(imageId);
  const bool strokes = hasRetouchEditsFor(imageId);
  // Nothing to undo is answered with an info notice before the overlay is taken or the database is
  // written.
  if (!baked && !fused && !ai && !strokes) {
    notice(OgpNotice::Severity::info, QString(), QStringLiteral("当前照片无可还原的编辑"));
    co_return;
  }
  std::function<void(const QString&)> progress;
  std::function<void()> release;
  if (services_.acquireLoadingOverlay) std::tie(progress, release) = services_.acquireLoadingOverlay();
  std::optional<QString> failure;
  try {
    const QString folder = project_.path;
    QFuture<QList<OgpFaceModel>> clearing = db_.runWrite([baked, fused, ai, imageId, folder](SqliteConnection& c) {
      return c.transaction([&] {
        if (baked) {
          OgpBakedFaceRepository::removeForImage(c, imageId);
          OgpBakedImageRepository::removeForImage(c, imageId);
        }
        if (fused) OgpReplacementRepository::removeAllForTargetFacesOnImage(c, imageId, false);
        if (ai) OgpAiInpaintEditRepository::removeAllForImage(c, imageId, folder);
        return OgpClusterRepository::getFacesForImage(c, imageId);
      });
    });
    const QList<OgpFaceModel> faces = co_await clearing;
    if (!self) co_return;
    if (baked) {
      // The files go only after the commit: deleting them earlier would leave baked rows without
      // their picture if the transaction failed. The result is not checked, so a file that does
      // not exist is no error.
      QFile::remove(ogpBakedImagePath(folder, imageId));
      QFile::remove(ogpBakedImageTempPath(folder, imageId));
      image_ids_with_baked_base_.remove(imageId);
      // The cached size belongs to the baked base and must not be used for the original picture.
      work_base_logical_sizes_.remove(imageId);
    }
    if (fused) {
      for (const OgpFaceModel& f : faces) clearReplacementMeta(f.id);
      image_ids_with_replacements_.remove(imageId);
    }
    if (ai) image_ids_with_ai_edits_.remove(imageId);
    // A photo with nothing but strokes skips the compose.
    if (fused || ai || baked) {
      co_await regenerateAfterEdit(imageId, progress);
      if (!self) co_return;
    }
    if (strokes) {
      // Runs after the compose, so strokes stay in place if composing throws.
      clearRetouchStateForImageIds({imageId});
      const std::optional<OgpImageModel> selected = selectedImage();
      // The clone source is dropped only when the restored photo is the selected one; restoring
      // another photo leaves it alone.
      if (selected && selected->id == imageId) clone_stamp_source_.reset();
    }
    // Removing the baked base changes which face rows the photo uses, so the generation moves on;
    // the other restores keep the same set of faces.
    if (baked) ++face_data_generation_;
    QFuture<void> rebuilding = rebuildEditHistory(imageId);
    co_await rebuilding;
    if (!self) co_return;
    clearFaceCache();
    emit changed();
    emitProjectUpdated();
    notice(OgpNotice::Severity::success, QStringLiteral("完成"), QStringLiteral("已还原到原始底图"));
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("OGP 还原照片失败: ") + errorText(e);
    failure = formatUserError(e);
  }
  if (release) release();
  if (!self) co_return;
  if (failure) notice(OgpNotice::Severity::error, QStringLiteral("错误"), *failure);
}

}  // namespace zv::ogp

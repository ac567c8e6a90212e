/*
 * Turns a fusion timeline into compose steps and has the engine render them as a preview.
 * composePreviewPacked starts a coroutine that first waits for buildComposeSteps, then hands the
 * steps to the engine. Building the steps gathers runs of replacements, passes each run to the
 * caller's buildReplaceOps callback and resolves the patch files of AI edits in between.
 * ogpBuildReplaceOpsForPairs does the work such a callback needs, looking up faces and photos
 * through its sources. An exception in any of these stages travels through the awaited futures and
 * fails the preview.
 */
#include "service/optimal_group_photo/ogp_fusion_compose_service.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_expression_edit.h"
#include "service/model/async_task.h"
#include "utils/data_errors.h"

namespace zv::ogp {

namespace {

bridge::OgpAiInpaintCropContext cropContextOfEdit(const OgpAiInpaintEdit& e) {
  bridge::OgpAiInpaintCropContext c;
  c.cropLeft = e.cropLeft;
  c.cropTop = e.cropTop;
  c.cropWidth = e.cropWidth;
  c.cropHeight = e.cropHeight;
  c.selectionLeft = e.selectionLeft;
  c.selectionTop = e.selectionTop;
  c.selectionWidth = e.selectionWidth;
  c.selectionHeight = e.selectionHeight;
  c.uploadScale = e.uploadScale;
  // Clamped before the cast because the bridge fields are unsigned: a stored -1 would otherwise
  // become 4294967295 instead of 0.
  c.uploadPatchWidth = std::uint32_t(std::max<qint64>(0, e.uploadPatchWidth));
  c.uploadPatchHeight = std::uint32_t(std::max<qint64>(0, e.uploadPatchHeight));
  c.apiOutputWidth = std::uint32_t(std::max<qint64>(0, e.apiOutputWidth));
  c.apiOutputHeight = std::uint32_t(std::max<qint64>(0, e.apiOutputHeight));
  return c;
}

// A pair without stored controls gets the defaults. Text that is not a JSON object reaches the
// reader as an empty map, since Qt then returns an empty object rather than an error.
OgpExpressionControls controlsOfPair(const OgpReplacementPair& pair) {
  if (!pair.weights.expressionControlsJson) return defaultOgpExpressionControls();
  const QJsonObject map = QJsonDocument::fromJson(pair.weights.expressionControlsJson->toUtf8()).object();
  return ogpExpressionControlsFromJson(map);
}

// The parameters are taken by value because the coroutine suspends while the caller goes on;
// references could dangle by the time it resumes. A thrown StateError becomes the failure of the
// returned future.
AsyncTask<std::vector<bridge::OgpReplaceOp>> buildReplaceOpsTask(OgpReplaceOpSources sources,
                                                                 QList<OgpReplacementPair> pairs) {
  // Every pair's faces are asked for at once, so that the lookups do not
  // wait on each other's round trips; the answers are still checked pair by
  // pair, so the first pair that fails names the failure.
  QList<QFuture<std::optional<OgpFaceModel>>> targetLookups;
  QList<QFuture<std::optional<OgpFaceModel>>> donorLookups;
  for (const OgpReplacementPair& pair : pairs) {
    targetLookups << sources.targetFace(pair);
    if (pair.weights.fusionMode == kOgpFusionExpression) {
      // An expression edit has no donor face. The empty placeholder keeps both lookup lists at one
      // entry per pair, so index i belongs to the same pair in each of them.
      donorLookups << QtFuture::makeReadyFuture(std::optional<OgpFaceModel>());
    } else {
      donorLookups << sources.sourceFace(pair);
    }
  }
  std::vector<bridge::OgpReplaceOp> ops;
  ops.reserve(std::size_t(pairs.size()));
  for (qsizetype i = 0; i < pairs.size(); ++i) {
    const OgpReplacementPair& pair = pairs.at(i);
    QFuture<std::optional<OgpFaceModel>> targetLookup = targetLookups.at(i);
    const std::optional<OgpFaceModel> target = co_await targetLookup;
    if (!target) throw StateError(QStringLiteral("人脸数据缺失"));
    if (pair.weights.fusionMode == kOgpFusionExpression) {
      // The photo can be asked for only now, because its id comes from the face that has just been
      // found.
      QFuture<std::optional<OgpImageModel>> imageLookup = sources.image(target->imageId);
      const std::optional<OgpImageModel> image = co_await imageLookup;
      if (!image) throw StateError(QStringLiteral("目标图不存在"));
      // The target fills both face parameters, and the path is that of the target's own photo.
      ops.push_back(ogpReplaceOpForPair(pair, *target, *target, sources.workBaseAbsPath(*image)));
      continue;
    }
    QFuture<std::optional<OgpFaceModel>> donorLookup = donorLookups.at(i);
    const std::optional<OgpFaceModel> donor = co_await donorLookup;
    if (!donor) throw StateError(QStringLiteral("人脸数据缺失"));
    QFuture<std::optional<OgpImageModel>> imageLookup = sources.image(donor->imageId);
    const std::optional<OgpImageModel> image = co_await imageLookup;
    if (!image) throw StateError(QStringLiteral("用于替换的照片不存在"));
    ops.push_back(ogpReplaceOpForPair(pair, *target, *donor, sources.workBaseAbsPath(*image)));
  }
  co_return ops;
}

bridge::OgpFusionComposeStep faceStep(std::vector<bridge::OgpReplaceOp> ops) {
  bridge::OgpFusionComposeStep s;
  s.kind = kOgpComposeFaceStep;
  s.replaceOps = std::move(ops);
  return s;
}

// pending holds the replacements seen since the last AI edit. For the order R1, A1, R2, R3 it
// gives a face step with 1, a patch step, and a face step with 2 and 3.
AsyncTask<std::vector<bridge::OgpFusionComposeStep>> buildStepsTask(OgpBuildReplaceOps buildReplaceOps,
                                                                    QString projectFolder,
                                                                    QList<OgpFusionTimelineEntry> timeline) {
  std::vector<bridge::OgpFusionComposeStep> steps;
  QList<OgpReplacementPair> pending;
  for (const OgpFusionTimelineEntry& entry : timeline) {
    if (entry.kind == OgpFusionTimelineKind::faceReplace) {
      if (entry.pair) pending.push_back(*entry.pair);
      continue;
    }
    if (!pending.isEmpty()) {
      // The exchange hands over the run and empties pending in one go, so the next replacement
      // starts a new run and none is applied twice.
      QFuture<std::vector<bridge::OgpReplaceOp>> built = buildReplaceOps(std::exchange(pending, {}));
      std::vector<bridge::OgpReplaceOp> ops = co_await built;
      if (!ops.empty()) steps.push_back(faceStep(std::move(ops)));
    }
    // This check has to stay below the flush above. Done earlier, a skipped edit between
    // replacements 1 and 2 would let them merge into one step.
    if (!entry.edit || entry.edit->patchRelpath.isEmpty()) continue;
    // Only a patch inside the project's preview folder is read.
    const QString rel = entry.edit->patchRelpath;
    // The file lookup runs on a pool thread with its own copies of both strings. An unresolved
    // patch drops this edit alone and does not fail the timeline.
    QFuture<std::optional<QString>> resolving =
        QtConcurrent::run([projectFolder, rel] { return ogpResolvePatchFile(projectFolder, rel); });
    const std::optional<QString> patch = co_await resolving;
    if (!patch) continue;
    bridge::OgpFusionComposeStep s;
    s.kind = kOgpComposeAiPatchStep;
    s.patchPath = patch->toStdString();
    s.cropContext = cropContextOfEdit(*entry.edit);
    steps.push_back(std::move(s));
  }
  // Replacements after the last AI edit have no later edit to flush them.
  if (!pending.isEmpty()) {
    QFuture<std::vector<bridge::OgpReplaceOp>> built = buildReplaceOps(pending);
    std::vector<bridge::OgpReplaceOp> ops = co_await built;
    if (!ops.empty()) steps.push_back(faceStep(std::move(ops)));
  }
  co_return steps;
}

// The coroutine holds its own reference to the engine, so a running composition does not depend on
// the service object staying alive.
AsyncTask<std::optional<QByteArray>> composePreviewTask(std::shared_ptr<OptimalGroupPhotoService> engine,
                                                        QString basePath, OgpBuildReplaceOps buildReplaceOps,
                                                        OgpProgressCallback onProgress, QString projectFolder,
                                                        QList<OgpFusionTimelineEntry> timeline) {
  // An empty timeline ends before any progress is reported. One whose entries all yield no step
  // ends further down, after 0.02 has been sent.
  if (timeline.isEmpty()) co_return std::nullopt;
  if (onProgress) onProgress(0.02, QStringLiteral("正在生成预览…"));
  const QString absoluteBase = QFileInfo(basePath).absoluteFilePath();
  QFuture<std::vector<bridge::OgpFusionComposeStep>> building =
      OgpFusionComposeService::buildComposeSteps(std::move(buildReplaceOps), projectFolder, timeline);
  const std::vector<bridge::OgpFusionComposeStep> steps = co_await building;
  if (steps.empty()) co_return std::nullopt;
  OgpProgressCallback relay;
  if (onProgress) {
    // Maps the engine's 0 to 1 onto the range left after the steps are built: 0.5 becomes 0.485
    // and 1 becomes 0.92. Without a callback the relay stays empty.
    relay = [onProgress](double p, const QString& message) { onProgress(0.05 + 0.87 * p, message); };
  }
  QFuture<QByteArray> composing = engine->composeFusionTimelinePreviewWithProgress(absoluteBase, relay, steps);
  QByteArray packed = co_await composing;
  co_return packed;
}

}  // namespace

bridge::OgpReplaceOp ogpReplaceOpForPair(const OgpReplacementPair& pair, const OgpFaceModel& target,
                                         const OgpFaceModel& donor, const QString& donorWorkBaseAbsPath) {
  const OgpReplacementWeights& w = pair.weights;
  bridge::OgpReplaceOp op;
  // Set before the branch on the fusion mode, so for an expression edit the caller must pass the
  // path of the target's photo here.
  op.donorImagePath = donorWorkBaseAbsPath.toStdString();
  op.targetFace = ogpFaceToDetection(target);
  op.faceSharpenAmount = float(w.faceSharpenAmount);
  op.replaceRange = float(w.replaceRange);
  if (w.fusionMode == kOgpFusionExpression) {
    // The early return leaves the eyes-only, identity and weight fields at their defaults,
    // whatever the pair has stored for them.
    op.donorFace = op.targetFace;
    op.fusionMode = kOgpFusionExpression;
    op.expressionControls = controlsOfPair(pair);
    return op;
  }
  op.donorFace = ogpFaceToDetection(donor);
  op.fusionMode = w.fusionMode;
  op.replaceEyesOnly = w.replaceEyesOnly;
  // A stored identity flag counts in smart mode only; a direct pair that carries it still gets
  // false.
  op.identityEnhance = w.fusionMode == kOgpFusionSmart && w.identityEnhance;
  op.expressionWeight = float(w.expressionWeight);
  op.eyeRetargetWeight = float(w.eyeRetargetWeight);
  op.lipRetargetWeight = float(w.lipRetargetWeight);
  return op;
}

QFuture<std::vector<bridge::OgpReplaceOp>> ogpBuildReplaceOpsForPairs(OgpReplaceOpSources sources,
                                                                      QList<OgpReplacementPair> pairs) {
  if (pairs.isEmpty()) return QtFuture::makeReadyFuture(std::vector<bridge::OgpReplaceOp>{});
  return buildReplaceOpsTask(std::move(sources), std::move(pairs));
}

OgpFusionComposeService::OgpFusionComposeService(std::shared_ptr<OptimalGroupPhotoService> engine)
    : engine_(std::move(engine)) {}

QFuture<std::optional<QByteArray>> OgpFusionComposeService::composePreviewPacked(
    const QString& basePath, OgpBuildReplaceOps buildReplaceOps, OgpProgressCallback onProgress,
    const QString& projectFolder, const QList<OgpFusionTimelineEntry>& timeline) {
  return composePreviewTask(engine_, basePath, std::move(buildReplaceOps), std::move(onProgress), projectFolder,
                            timeline);
}

QFuture<std::vector<bridge::OgpFusionComposeStep>> OgpFusionComposeService::buildComposeSteps(
    OgpBuildReplaceOps buildReplaceOps, const QString& projectFolder, const QList<OgpFusionTimelineEntry>& timeline) {
  return buildStepsTask(std::move(buildReplaceOps), projectFolder, timeline);
}

}  // namespace zv::ogp

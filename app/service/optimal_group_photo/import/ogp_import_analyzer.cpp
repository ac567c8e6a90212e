/*
 * Sends the plan's photos through the engine as one batch and prepares the results for clustering.
 * Progress events are read to the end of the stream first, then the batch result is taken and
 * filed by normalized path. An empty optional means cancelled or failed; the failure paths put
 * their reason on the progress, where the importer reads it. The merge then joins fresh results
 * with faces already stored, as the plan demands.
 */
#include "service/optimal_group_photo/import/ogp_import_analyzer.h"

#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/ogp_import_face_gate.h"
#include "service/optimal_group_photo/ogp_import_incremental.h"
#include "service/errors/error_format.h"
#include "utils/import_path_filter.h"
#include "utils/read_stream.h"

namespace zv::ogp {

namespace {

// Lets a photo without a result or without faces keep its place in the cluster input.
bridge::ImageFaceResult emptyFaceResult(const QString& path) {
  bridge::ImageFaceResult r;
  r.path = path.toStdString();
  return r;
}

}  // namespace

// Engine, plan and session are references used after the coroutine resumes, so the caller must
// keep them alive until the future is done.
AsyncTask<std::optional<OgpImageAnalyzeResult>> analyzeOgpImport(OptimalGroupPhotoService& engine,
                                                                 const OgpImportPlan& plan,
                                                                 const OgpImageImportSession& session,
                                                                 QHash<QString, QString> sourcePathByWorking) {
  OgpImportProgressController* progress = session.progress();
  OgpImageAnalyzeResult out;
  std::vector<bridge::OgpImportPipelineImageInput> inputs;
  for (const QString& p : plan.analyzePaths) {
    const QString key = normalizeImportPath(p);
    out.analyzedPaths.insert(key);
    bridge::OgpImportPipelineImageInput in;
    // A RAW photo goes in with its source as path and the cached JPEG as workingPath; another
    // photo has just its own path.
    const auto raw = sourcePathByWorking.constFind(key);
    if (raw != sourcePathByWorking.constEnd()) {
      in.path = raw->toStdString();
      in.workingPath = key.toStdString();
    } else {
      in.path = key.toStdString();
    }
    inputs.push_back(std::move(in));
  }
  // Nothing to analyse is a valid result, not a failure, so the empty struct is returned and
  // clustering can go on with stored faces.
  if (inputs.empty()) co_return out;
  if (progress) progress->setPhaseMessage(QString());

  std::optional<QString> failure;
  try {
    QFuture<bridge::OgpImportImageProgress> stream = engine.runImportPipelineBatch(inputs, plan.detectClosedEyes,
                                                                                    kOgpImportFaceQualityGate);
    // Named before the await: GCC 12 destroys a co_await's temporaries twice.
    QFuture<bool> reading = readStream<bridge::OgpImportImageProgress>(
        stream, [progress](const bridge::OgpImportImageProgress& p) {
          if (progress) progress->applyEngineImageEvent(p);
          return true;
        });
    co_await reading;
  } catch (const std::exception& e) {
    failure = formatUserError(QStringLiteral("分析照片失败："), e);
  }
  if (failure) {
    if (progress) progress->setFailureReason(*failure);
    co_return std::nullopt;
  }
  // Checked after the stream has ended, since a cancelled batch may finish without an exception.
  if (session.isCancelled()) {
    // Taking it empties the engine's slot; its value does not matter.
    try {
      co_await engine.takeImportPipelineBatchResult();
    } catch (const std::exception&) {
    }
    // No reason is set here; the importer sees the session's cancel state and reports a cancel.
    co_return std::nullopt;
  }
  bridge::OgpImportPipelineBatchOutput output;
  bool taken = true;
  try {
    output = co_await engine.takeImportPipelineBatchResult();
  } catch (const std::exception&) {
    taken = false;
  }
  if (!taken) {
    if (progress) progress->setFailureReason(QStringLiteral("分析结果获取失败，请稍后重试"));
    co_return std::nullopt;
  }
  for (bridge::ImageFaceResult& r : output.imageResults) {
    // The key is built before the move, which would empty r.path. The importer looks results up by
    // the same normalized form.
    const QString key = normalizeImportPath(QString::fromStdString(r.path));
    out.imageResultsByPath.insert(key, std::move(r));
  }
  for (bridge::OgpEyeBatchOutput& e : output.eyeResults) {
    const QString key = normalizeImportPath(QString::fromStdString(e.path));
    out.eyeResultsByPath.insert(key, std::move(e));
  }
  co_return out;
}

// Builds the cluster input with one entry per photo, in the plan's order.
std::vector<bridge::ImageFaceResult> mergeOgpResultsForCluster(const OgpImageAnalyzeResult& analysed,
                                                               const OgpImportPlan& plan) {
  std::vector<bridge::ImageFaceResult> merged;
  auto resultFor = [&](const QString& path) {
    // The path is looked up as it stands, so one that differs from the normalized key would count
    // as a photo without faces.
    const auto it = analysed.imageResultsByPath.constFind(path);
    return it != analysed.imageResultsByPath.constEnd() ? *it : emptyFaceResult(path);
  };
  if (!plan.incremental) {
    for (const QString& p : plan.clusterPathsInOrder()) merged.push_back(resultFor(p));
    return merged;
  }
  // Stored photos come first with their cached faces, then the new ones: two stored and one new
  // photo give three entries, with the new one last.
  for (const OgpImageModel& image : plan.existingImages) {
    const QList<OgpFaceModel> faces = plan.facesByImageId.value(image.id);
    merged.push_back(faces.isEmpty() ? emptyFaceResult(image.path) : ogpImageFaceResultFromCachedFaces(faces, image));
  }
  for (const QString& p : plan.newPaths) merged.push_back(resultFor(p));
  return merged;
}

}  // namespace zv::ogp

/*
 * Carries an import through a chain of awaited stages: filter the paths, look up the project, make
 * a plan, analyse, cluster, and write. The results of the stages stay in locals of the coroutine,
 * and its one write call comes last, so an earlier exit has written no rows from here. Every
 * outcome carries the number of duplicates found by the filter. The session supplies the cancel
 * state, and its progress controller may be null, which is why its uses are guarded.
 */
#include "service/optimal_group_photo/import/ogp_image_import_service.h"

#include "data/database.h"
#include "data/optimal_group_photo/ogp_image_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "service/optimal_group_photo/import/ogp_import_analyzer.h"
#include "service/optimal_group_photo/import/ogp_import_cluster_step.h"
#include "service/optimal_group_photo/import/ogp_import_no_faces.h"
#include "service/optimal_group_photo/import/ogp_import_persist_step.h"
#include "utils/file_util.h"
#include "utils/import_path_filter.h"
#include "utils/photo_file_check.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

namespace zv::ogp {

OgpImageImportService::OgpImageImportService(qint64 projectId, AppDatabase& db, OptimalGroupPhotoService& engine,
                                             FaceClusterService& faces)
    : project_id_(projectId), db_(db), engine_(engine), faces_(faces) {}

QFuture<OgpImageImportBatch> OgpImageImportService::prepareBatch(QStringList paths) {
  // The lambda captures the paths and the project id by value, so the read does not reach back
  // into the service.
  return db_.read([paths, projectId = project_id_](SqliteConnection& c) {
    const QSet<QString> keys = OgpImageRepository::getExistingUserImagePathKeys(c, projectId);
    OgpImageImportBatch batch;
    // Catches a file given twice in the same call, which the stored keys cannot show. With B
    // already stored, the input A, A, B gives one path and a duplicateCount of 2.
    QSet<QString> taken;
    for (const QString& p : paths) {
      const QString key = normalizeImportPath(p);
      if (keys.contains(key) || taken.contains(key)) {
        ++batch.duplicateCount;
        continue;
      }
      taken.insert(key);
      // The normalized key goes on, not the path as given; later hash lookups use these entries
      // directly.
      batch.paths << key;
    }
    FileUtil::sortPathsByFileName(batch.paths);
    return batch;
  });
}

QFuture<OgpImageImportOutcome> OgpImageImportService::importPaths(QStringList paths, OgpImageImportSession* session) {
  return run(std::move(paths), session);
}

// The coroutine uses the service's members and the raw session pointer after it resumes, so both
// must outlive the returned future. The paths are taken by value for the same reason.
AsyncTask<OgpImageImportOutcome> OgpImageImportService::run(QStringList paths, OgpImageImportSession* session) {
  OgpImportProgressController* progress = session->progress();
  // Futures are named before they are awaited: GCC 12 destroys the
  // temporaries of a co_await expression twice.
  QFuture<OgpImageImportBatch> preparing = prepareBatch(paths);
  const OgpImageImportBatch batch = co_await preparing;
  const int duplicates = batch.duplicateCount;
  // An import with nothing new ends as cancelled, not as a success with zero photos; the duplicate
  // count lets the caller tell the cases apart.
  if (batch.isEmpty() || session->abortRequested()) co_return OgpImageImportOutcome::cancelled(duplicates);
  if (progress && progress->cancelRequested()) co_return OgpImageImportOutcome::cancelled(duplicates);
  // A reason left from an earlier run would otherwise win over the fallback text in
  // failedOrCancelled.
  if (progress) progress->clearFailureReason();
  const qint64 projectId = project_id_;
  QFuture<std::optional<OgpProject>> readingProject =
      db_.read([projectId](SqliteConnection& c) { return OgpProjectRepository::getProject(c, projectId); });
  const std::optional<OgpProject> project = co_await readingProject;
  if (!project) co_return OgpImageImportOutcome::failed(QStringLiteral("项目不存在"), duplicates);
  if (progress) progress->registerForImport(batch.paths);

  // Runs parallel to batch.paths: entry i is the file the pipeline uses for batch.paths[i]. The
  // loop over unopened photos depends on the equal order.
  QStringList enginePaths;
  for (const QString& p : batch.paths) enginePaths << ogpImportPipelinePath(project->path, p);
  const QHash<QString, QString> sourceByWorking = ogpSourcePathByWorking(project->path, batch.paths);
  QFuture<OgpImportPlan> resolving = db_.read(
      [projectId, enginePaths](SqliteConnection& c) { return OgpImportPlan::resolve(c, projectId, enginePaths); });
  const OgpImportPlan plan = co_await resolving;
  if (progress) progress->setBackgroundAnalyzePaths(plan.backgroundAnalyzePaths());

  // A cancel takes precedence over a failure, since a cancelled stage also returns an empty
  // optional. Otherwise the reason recorded on the progress is used, and the fallback when there
  // is none.
  auto failedOrCancelled = [&](const QString& fallback) {
    if (session->isCancelled()) return OgpImageImportOutcome::cancelled(duplicates);
    const std::optional<QString> reason = progress ? progress->failureReason() : std::nullopt;
    return OgpImageImportOutcome::failed(reason.value_or(fallback), duplicates);
  };

  QFuture<std::optional<OgpImageAnalyzeResult>> analysing = analyzeOgpImport(engine_, plan, *session, sourceByWorking);
  const std::optional<OgpImageAnalyzeResult> analysed = co_await analysing;
  if (!analysed) co_return failedOrCancelled(QStringLiteral("照片分析未完成，请稍后重试"));

  if (progress) progress->setPhaseMessage(QStringLiteral("正在分类人脸"));
  // Holds just the photos analysed in this run, to explain an import without faces; the merged
  // list below can also contain faces read from the database.
  std::vector<bridge::ImageFaceResult> analysedResults;
  for (const QString& p : plan.analyzePaths) {
    const auto it = analysed->imageResultsByPath.constFind(normalizeImportPath(p));
    if (it != analysed->imageResultsByPath.constEnd()) analysedResults.push_back(*it);
  }
  OgpClusterRunHooks hooks;
  hooks.isCancelled = [session] { return session->isCancelled(); };
  hooks.onStep = [progress](quint64 shown, quint64 total) {
    if (progress) progress->setPhaseMessage(QStringLiteral("正在分类人脸（%1/%2）").arg(shown).arg(total));
  };
  hooks.onFailure = [progress](const QString& reason) {
    if (progress) progress->setFailureReason(reason);
  };
  std::vector<bridge::ImageFaceResult> merged = mergeOgpResultsForCluster(*analysed, plan);
  std::function<QString()> noFaceReason = [analysedResults] { return explainOgpImportNoFaces(analysedResults); };
  QFuture<std::optional<bridge::ClusterResult>> clustering =
      runOgpClusterStep(faces_, std::move(merged), hooks, std::move(noFaceReason));
  const std::optional<bridge::ClusterResult> clusters = co_await clustering;
  if (!clusters) co_return failedOrCancelled(QStringLiteral("人脸整理未完成，请稍后重试"));

  // Photos the engine could not open stay out and are named, as a retouch
  // import names them; other failures of a photo keep it, without faces.
  QStringList unopened;
  QSet<QString> unreadablePaths;
  for (qsizetype i = 0; i < batch.paths.size(); ++i) {
    const QString engine = normalizeImportPath(enginePaths[i]);
    auto it = analysed->imageResultsByPath.constFind(engine);
    // A result may be filed under the source path instead of the working path, so both are tried.
    if (it == analysed->imageResultsByPath.constEnd()) it = analysed->imageResultsByPath.constFind(batch.paths[i]);
    if (it == analysed->imageResultsByPath.constEnd() || !it->error) continue;
    // The kind of failure is recognised by the start of the engine's message, so this text must
    // stay in step with it. Other errors fall through and the photo is kept.
    if (!QString::fromStdString(*it->error).startsWith(QStringLiteral("打开照片失败"))) continue;
    unopened << batch.paths[i];
    // Two forms are kept: the user's path for the message, and the engine's normalized path for
    // the persist step.
    unreadablePaths.insert(engine);
  }
  // Each named with why, read from the file on a worker.
  QFuture<QList<UnreadablePhoto>> telling = findUnreadablePhotos(unopened);
  const QList<UnreadablePhoto> told = co_await telling;
  QStringList unreadable;
  for (const QString& path : unopened) {
    // Stays in place when no reason was found for the path, giving for example
    // "IMG_01.jpg（无法打开照片）".
    QString why = QStringLiteral("无法打开照片");
    for (const UnreadablePhoto& u : told)
      if (u.path == path) why = u.reason;
    unreadable << QStringLiteral("%1（%2）").arg(QFileInfo(path).fileName(), why);
  }

  OgpImportPersistInput in;
  in.projectId = projectId;
  in.unreadablePaths = unreadablePaths;
  in.plan = plan;
  in.analysed = *analysed;
  in.clusterResult = *clusters;
  in.sourcePathByWorking = sourceByWorking;
  in.cancelled = session->cancelFlag();
  // The persist step is handed this flag and not the progress, so a cancel known only to the
  // controller has to be copied over before the write starts.
  if (progress && progress->cancelRequested()) *in.cancelled = true;
  QPointer<OgpImportProgressController> target(progress);
  in.onPhase = [target](const QString& phase) {
    if (!target) return;
    // The queued call runs in the event loop of the controller's thread, not in the code reporting
    // the phase, so a message can appear after the step it names has ended.
    QMetaObject::invokeMethod(
        target.data(),
        [target, phase] {
          if (target) target->setPhaseMessage(phase);
        },
        Qt::QueuedConnection);
  };
  in.onCheckpoint = session->onTransactionCheckpoint;
  QFuture<bool> writing = db_.runWrite([in](SqliteConnection& c) { return persistOgpImport(c, in); });
  const bool written = co_await writing;
  // False stands for a cancelled transaction; a database error instead leaves through the co_await
  // as an exception.
  if (!written) co_return OgpImageImportOutcome::cancelled(duplicates);
  // Five new paths with one unopened photo report 4 imported and name the fifth.
  co_return OgpImageImportOutcome::success(int(batch.paths.size() - unreadable.size()), duplicates, unreadable);
}

}  // namespace zv::ogp

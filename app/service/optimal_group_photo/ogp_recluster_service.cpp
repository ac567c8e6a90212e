/*
 * Groups a project's faces again from their stored features and saves the outcome. A coroutine
 * reads photos and faces, turns them into engine results, awaits the clustering step and then
 * rewrites the database in one transaction. Nothing is written before that last step, so every
 * earlier exit leaves the project as it was. Within the transaction the order matters: old
 * clusters are reset, new faces saved, and only then are eye states, replacement pairs and baked
 * faces tied to the new rows.
 */
#include "service/optimal_group_photo/ogp_recluster_service.h"

#include "data/database.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_image_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "service/model/async_task.h"
#include "service/native/face_cluster_service.h"
#include "service/optimal_group_photo/import/ogp_import_cluster_step.h"
#include "service/optimal_group_photo/import/ogp_import_types.h"
#include "service/optimal_group_photo/ogp_import_incremental.h"

#include <QPointer>

#include <algorithm>
#include <atomic>

namespace zv::ogp {

namespace {

struct ReclusterRead {
  QList<OgpImageModel> images;
  QList<QPair<qint64, QList<OgpFaceModel>>> facesByImage;  // photo order, ascending face id
};

// The callbacks are taken by value and live in the coroutine frame, so the lambdas referring to
// them stay valid across each co_await. The database and the face service are held by reference
// and must outlive the run.
AsyncTask<bool> runRecluster(AppDatabase& db, FaceClusterService& faces, qint64 projectId, OgpReclusterCallbacks cb) {
  auto cancelled = [&cb] { return cb.isCancelled && cb.isCancelled(); };
  auto progress = [&cb](double f, const QString& t) {
    if (cb.onProgress) cb.onProgress(f, t);
  };
  if (cancelled()) co_return false;
  QFuture<QList<OgpImageModel>> readingImages =
      db.read([projectId](SqliteConnection& c) { return OgpImageRepository::getProjectImages(c, projectId); });
  const QList<OgpImageModel> images = co_await readingImages;
  if (images.isEmpty()) co_return true;
  progress(0.05, QStringLiteral("正在汇总人脸特征…"));
  if (cancelled()) co_return false;
  QFuture<QList<OgpFaceModel>> readingFaces =
      db.read([projectId](SqliteConnection& c) { return OgpClusterRepository::getFacesForProject(c, projectId); });
  const QList<OgpFaceModel> stored = co_await readingFaces;
  QHash<qint64, QList<OgpFaceModel>> byImage;
  for (const OgpFaceModel& f : stored) byImage[f.imageId] << f;
  ReclusterRead read;
  std::vector<bridge::ImageFaceResult> results;
  int faceCount = 0;
  for (const OgpImageModel& image : images) {
    QList<OgpFaceModel> list = byImage.value(image.id);
    // Sorting by id makes the face order independent of the order in which the query returned the
    // rows.
    std::sort(list.begin(), list.end(), [](const OgpFaceModel& a, const OgpFaceModel& b) { return a.id < b.id; });
    faceCount += int(list.size());
    // A photo without faces still gets an entry with its path, so the engine input has one result
    // per photo, in photo order.
    if (list.isEmpty()) {
      bridge::ImageFaceResult empty;
      empty.path = image.path.toStdString();
      results.push_back(std::move(empty));
    } else {
      results.push_back(ogpImageFaceResultFromCachedFaces(list, image));
      read.facesByImage << qMakePair(image.id, list);
    }
  }
  // Photos exist but none has a stored face, so there is nothing to cluster and existing data is
  // left alone.
  if (faceCount == 0) co_return false;
  progress(0.12, QStringLiteral("正在分类人脸"));
  if (cancelled()) co_return false;
  OgpClusterRunHooks hooks;
  hooks.isCancelled = cancelled;
  hooks.onStep = [progress](quint64 shown, quint64 total) {
    progress(ogpReclusterStepFraction(shown, total), QStringLiteral("正在分类人脸（%1/%2）").arg(shown).arg(total));
  };
  // Named first: GCC 12 destroys temporaries of a co_await twice.
  QFuture<std::optional<bridge::ClusterResult>> clustering =
      runOgpClusterStep(faces, std::move(results), hooks, std::function<QString()>());
  const std::optional<bridge::ClusterResult> result = co_await clustering;
  // No result and a cancel end alike here, still ahead of any write.
  if (!result || cancelled()) co_return false;
  progress(0.74, QStringLiteral("正在保存整理结果"));
  if (cancelled()) co_return false;

  // The test runs on the event loop; the worker reads its answer.
  auto flag = std::make_shared<std::atomic_bool>(cancelled());
  // The lambda runs on the database side, so the faces and the cluster result are copied into it
  // rather than referred to.
  QFuture<bool> writing = db.runWrite([=, facesByImage = read.facesByImage, clusters = *result](SqliteConnection& c) {
    auto check = [&] {
      if (*flag) throw OgpImageImportAbort();
    };
    try {
      const std::optional<OgpProject> project = OgpProjectRepository::getProject(c, projectId);
      // Has to be read before the reset and save below, which replace the faces whose boxes the
      // snapshots hold. A project not yet clustered gets an empty list.
      const QList<OgpReplacementRemapSnapshot> snapshots =
          project && project->isClustered ? OgpReplacementRepository::snapshotsForRemap(c, projectId)
                                          : QList<OgpReplacementRemapSnapshot>();
      c.transaction([&] {
        check();
        OgpClusterRepository::resetClustering(c, projectId);
        check();
        OgpClusterRepository::saveClusterResult(c, clusters.clusters, clusters.imageResults, projectId);
        // Receives the faces as read at the start, since their old rows have been replaced by this
        // point.
        if (!facesByImage.isEmpty()) OgpClusterRepository::syncEyeStateAfterResave(c, {}, facesByImage, projectId);
        if (!snapshots.isEmpty()) ogpReinsertRemappedReplacements(c, projectId, snapshots);
        // Needs the new rows in place, because the baked faces are linked to the ids just saved.
        ogpRelinkBakedFacesToResavedFaces(c, projectId);
        check();
        OgpProjectRepository::updateProjectStats(c, projectId);
      });
    } catch (const OgpImageImportAbort&) {
      // Only the abort turns into a plain false; other exceptions pass through to the awaiting
      // coroutine.
      return false;
    }
    return true;
  });
  const bool written = co_await writing;
  if (!written) co_return false;
  progress(1.0, QStringLiteral("完成"));
  co_return true;
}

}  // namespace

double ogpReclusterStepFraction(quint64 shown, quint64 total) {
  // Clustering fills the span from 0.12 to 0.70, below the 0.74 reported for saving: 5 of 10 gives
  // 0.5 * 0.58 + 0.12 = 0.41. A total of 0 stays at the start and avoids the division.
  return total == 0 ? 0.12 : double(shown) / double(total) * 0.58 + 0.12;
}

QFuture<bool> reclusterFromCachedFaces(AppDatabase& db, FaceClusterService& faces, qint64 projectId,
                                       OgpReclusterCallbacks callbacks) {
  return runRecluster(db, faces, projectId, std::move(callbacks));
}

}  // namespace zv::ogp

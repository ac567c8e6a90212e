/*
 * Writes an analysed and clustered import to the database in one transaction. New photos are
 * inserted first, then the old clustering is replaced by the new one, and what hung on the old
 * faces (replacement pairs, baked faces, eye states) is carried over to the saved ones. The fresh
 * eye results and the project's statistics come last. A cancel is noticed at check points, where
 * an exception leaves the transaction and is turned into false outside it.
 */
#include "service/optimal_group_photo/import/ogp_import_persist_step.h"

#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_image_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "service/optimal_group_photo/import/ogp_import_types.h"
#include "service/optimal_group_photo/ogp_import_incremental.h"
#include "utils/import_path_filter.h"

#include <limits>

namespace zv::ogp {

namespace {

QVariant optionalSize(const std::optional<std::uint32_t>& v) { return v ? QVariant(qint64(*v)) : QVariant(); }

// A size beyond the signed 64-bit range is capped, since the plain cast would make it negative.
QVariant saturatedFileSize(const std::optional<std::uint64_t>& v) {
  if (!v) return QVariant();
  constexpr auto kMax = std::uint64_t(std::numeric_limits<qint64>::max());
  return QVariant(qint64(std::min(*v, kMax)));
}

// Has to run after the clusters are saved: it reads the faces back from the database to get the
// ids that the updates refer to.
void saveEyeResults(SqliteConnection& c, const OgpImportPersistInput& in, const std::function<void()>& check) {
  auto phase = [&](const QString& t) {
    if (in.onPhase) in.onPhase(t);
  };
  if (!in.plan.detectClosedEyes) {
    phase(QStringLiteral("已跳过闭眼检测（一键合成时会自动补检测）"));
    return;
  }
  if (in.analysed.eyeResultsByPath.isEmpty()) {
    phase(QStringLiteral("没有照片需要检查闭眼"));
    return;
  }
  phase(QStringLiteral("正在保存闭眼检查结果"));
  QList<OgpEyeStatusUpdate> updates;
  for (const OgpImageModel& image : OgpImageRepository::getProjectImages(c, in.projectId)) {
    const QString key = normalizeImportPath(image.path);
    // Photos that this import did not analyse keep the eye state they have by now. The lookup keys
    // are normalised paths, hence the normalising of the stored one.
    if (!in.analysed.analyzedPaths.contains(key)) continue;
    // Throws on a cancel, so a large project does not have to be walked to its end first.
    check();
    const auto eye = in.analysed.eyeResultsByPath.constFind(key);
    if (eye == in.analysed.eyeResultsByPath.constEnd()) continue;
    const QList<OgpFaceModel> faces = OgpClusterRepository::getFacesForImage(c, image.id);
    if (faces.isEmpty()) continue;
    // Face i takes the i-th flag and openness; past the end, open and none.
    for (qsizetype i = 0; i < faces.size(); ++i) {
      const std::size_t k = std::size_t(i);
      std::optional<double> minOpen;
      if (k < eye->faceMinEyeOpen.size() && eye->faceMinEyeOpen[k]) minOpen = double(*eye->faceMinEyeOpen[k]);
      updates << OgpEyeStatusUpdate{faces[i].id, k < eye->faceClosedEyes.size() && eye->faceClosedEyes[k], minOpen};
    }
  }
  // The checkpoint comes before the check, so a cancel set by the hook takes effect at once and no
  // eye state is written.
  if (in.onCheckpoint) in.onCheckpoint("eyes");
  check();
  if (!updates.isEmpty()) OgpClusterRepository::updateFacesEyeStatusBatch(c, updates);
}

}  // namespace

bool persistOgpImport(SqliteConnection& c, const OgpImportPersistInput& in) {
  auto phase = [&](const QString& t) {
    if (in.onPhase) in.onPhase(t);
  };
  auto check = [&] {
    // Throwing, rather than returning, is what makes the transaction roll back. Without a cancel
    // flag the import cannot be cancelled here.
    if (in.cancelled && *in.cancelled) throw OgpImageImportAbort();
  };
  try {
    c.transaction([&] {
      if (in.onCheckpoint) in.onCheckpoint("start");
      check();
      phase(QStringLiteral("正在保存照片"));
      QList<QVariantMap> rows;
      for (const QString& path : in.plan.newPaths) {
        // Compared as plain strings, so the unreadable paths must have the same normalised form as
        // the plan's new paths.
        if (in.unreadablePaths.contains(path)) continue;
        QVariantMap row{{"path", path}, {"source_path", in.sourcePathByWorking.value(path)}};
        // A new photo without an analysis result is still stored, with no size columns in its row.
        const auto result = in.analysed.imageResultsByPath.constFind(path);
        if (result != in.analysed.imageResultsByPath.constEnd()) {
          row.insert("width", optionalSize(result->imageWidth));
          row.insert("height", optionalSize(result->imageHeight));
          row.insert("file_size", saturatedFileSize(result->fileSize));
        }
        rows << row;
      }
      const QList<qint64> newImageIds = OgpImageRepository::batchInsertImages(c, rows, in.projectId);
      phase(QStringLiteral("正在保存人脸数据"));
      const std::optional<OgpProject> project = OgpProjectRepository::getProject(c, in.projectId);
      // A project that is not found counts as not clustered, and then the snapshot, reset and
      // relink steps are skipped.
      const bool clustered = project && project->isClustered;
      QList<OgpReplacementRemapSnapshot> snapshots;
      if (clustered && !in.plan.existingImages.isEmpty()) {
        // The snapshots must be taken before the reset below, while the old clustering is still
        // there to be read.
        snapshots = OgpReplacementRepository::snapshotsForRemap(c, in.projectId);
      }
      if (clustered) OgpClusterRepository::resetClustering(c, in.projectId);
      OgpClusterRepository::saveClusterResult(c, in.clusterResult.clusters, in.clusterResult.imageResults,
                                              in.projectId);
      // Both carry-over steps need the newly saved faces, so they cannot move above
      // saveClusterResult.
      if (!snapshots.isEmpty()) ogpReinsertRemappedReplacements(c, in.projectId, snapshots);
      if (clustered) ogpRelinkBakedFacesToResavedFaces(c, in.projectId);
      // Set for incremental imports only, where existing photos were not analysed again and their
      // eye states come from the cached faces.
      if (in.plan.cachedFacesByImageId && !in.plan.cachedFacesByImageId->isEmpty()) {
        QList<QPair<qint64, QList<OgpFaceModel>>> previous;
        for (const OgpImageModel& image : in.plan.existingImages) {
          const auto it = in.plan.cachedFacesByImageId->constFind(image.id);
          if (it != in.plan.cachedFacesByImageId->constEnd()) previous << qMakePair(image.id, *it);
        }
        // Photos inserted just now have no earlier eye state to take over.
        const QSet<qint64> skip(newImageIds.begin(), newImageIds.end());
        OgpClusterRepository::syncEyeStateAfterResave(c, skip, previous, in.projectId);
      }
      // Comes after the carry-over, so fresh results are written last for the photos that were
      // analysed.
      saveEyeResults(c, in, check);
      phase(QStringLiteral("正在收尾"));
      OgpProjectRepository::updateProjectStats(c, in.projectId);
      if (in.onCheckpoint) in.onCheckpoint("end");
      // The last point at which a cancel still undoes the import.
      check();
      phase(QStringLiteral("导入完成"));
    });
  } catch (const OgpImageImportAbort&) {
    return false;
  }
  return true;
}

}  // namespace zv::ogp

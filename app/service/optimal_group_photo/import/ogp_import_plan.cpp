/*
 * Decides which photos an import has to analyse and which stored faces it can reuse. resolve reads
 * the project, its photos and its faces, then chooses between an incremental import, which
 * analyses just the new photos, and a full one, which analyses all. Paths are compared as
 * normalised strings throughout, so new and stored paths both pass through normalizeImportPath
 * before any lookup.
 */
#include "service/optimal_group_photo/import/ogp_import_plan.h"

#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_image_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "service/optimal_group_photo/ogp_import_incremental.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "utils/import_path_filter.h"

#include <algorithm>

namespace zv::ogp {

QString ogpImportPipelinePath(const QString& projectFolder, const QString& path) {
  return isCameraRawPath(path) ? ogpRawWorkingJpegPath(projectFolder, path) : normalizeImportPath(path);
}

QHash<QString, QString> ogpSourcePathByWorking(const QString& projectFolder, const QStringList& paths) {
  QHash<QString, QString> out;
  for (const QString& p : paths) {
    // Photos that are not RAW get no entry, since their pipeline path is their own normalised
    // path.
    if (isCameraRawPath(p)) out.insert(ogpRawWorkingJpegPath(projectFolder, p), normalizeImportPath(p));
  }
  return out;
}

QStringList OgpImportPlan::backgroundAnalyzePaths() const {
  if (incremental) return {};
  const QSet<QString> fresh(newPaths.begin(), newPaths.end());
  QStringList out;
  for (const OgpImageModel& image : existingImages) {
    const QString key = normalizeImportPath(image.path);
    // A stored photo that is also among the new paths is left out, so it is not counted as
    // background work too.
    if (!fresh.contains(key)) out << key;
  }
  return out;
}

QStringList OgpImportPlan::clusterPathsInOrder() const {
  QStringList out;
  for (const OgpImageModel& image : existingImages) out << normalizeImportPath(image.path);
  // Existing photos come first in their stored order, then the new ones in the order given.
  return out + newPaths;
}

OgpImportPlan OgpImportPlan::resolve(SqliteConnection& c, qint64 projectId, const QStringList& newPaths) {
  OgpImportPlan plan;
  for (const QString& p : newPaths) plan.newPaths << normalizeImportPath(p);
  plan.existingImages = OgpImageRepository::getProjectImages(c, projectId);
  const std::optional<OgpProject> project = OgpProjectRepository::getProject(c, projectId);
  // Closed-eye detection is on when the project is not found.
  plan.detectClosedEyes = project ? project->autoDetectClosedEye : true;
  for (const OgpFaceModel& f : OgpClusterRepository::getFacesForProject(c, projectId)) {
    plan.facesByImageId[f.imageId] << f;
  }
  for (QList<OgpFaceModel>& faces : plan.facesByImageId) {
    // Sorted by id to give the faces of a photo a fixed order, whatever order the query returned.
    std::sort(faces.begin(), faces.end(), [](const OgpFaceModel& a, const OgpFaceModel& b) { return a.id < b.id; });
  }
  const QSet<QString> fresh(plan.newPaths.begin(), plan.newPaths.end());
  // All conditions must hold: an unclustered project, an import without new photos or faces that
  // cannot be reused lead to a full analysis.
  plan.incremental = project && project->isClustered && !plan.newPaths.isEmpty() &&
                     ogpCanReuseCachedFacesForIncremental(plan.facesByImageId, fresh, plan.existingImages);
  if (plan.incremental) {
    QHash<qint64, QList<OgpFaceModel>> cached;
    for (const OgpImageModel& image : plan.existingImages) {
      if (fresh.contains(normalizeImportPath(image.path))) continue;
      const QList<OgpFaceModel> faces = plan.facesByImageId.value(image.id);
      // A photo without stored faces gets no entry, so readers must expect a missing key.
      if (!faces.isEmpty()) cached.insert(image.id, faces);
    }
    // Assigned even when empty: the optional has a value exactly when the plan is incremental.
    plan.cachedFacesByImageId = cached;
    plan.analyzePaths = plan.newPaths;
  } else {
    // Reads existingImages and newPaths, so both must be filled by now.
    plan.analyzePaths = plan.clusterPathsInOrder();
  }
  return plan;
}

}  // namespace zv::ogp

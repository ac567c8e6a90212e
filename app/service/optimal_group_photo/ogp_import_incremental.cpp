/*
 * Carries face data across an incremental import. Cached faces can be turned back into engine
 * results in place of a new detection, provided their features are usable. Once faces have been
 * saved again under new ids, replacements and baked faces are tied to them by box overlap. The two
 * functions doing so read the stored faces, so they must run after the new ones are written.
 */
#include "service/optimal_group_photo/ogp_import_incremental.h"

#include "data/face_cluster/fc_sql.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "utils/import_path_filter.h"

#include <algorithm>

namespace zv::ogp {

bool ogpCanReuseCachedFacesForIncremental(const QHash<qint64, QList<OgpFaceModel>>& facesByImageId,
                                          const QSet<QString>& newPathSet, const QList<OgpImageModel>& existingImages) {
  if (newPathSet.isEmpty()) return false;
  for (const OgpImageModel& image : existingImages) {
    // Photos in the new set do not count, so their cached faces may lack features. `newPathSet`
    // must hold normalised paths, as only the photo's path is normalised here.
    if (newPathSet.contains(normalizeImportPath(image.path))) continue;
    for (const OgpFaceModel& f : facesByImageId.value(image.id)) {
      // One face without a usable feature rules out reuse for the whole project; a photo with no
      // cached faces does not.
      if (!f.feature || f.feature->size() < 4) return false;
    }
  }
  return true;
}

bridge::ImageFaceResult ogpImageFaceResultFromCachedFaces(const QList<OgpFaceModel>& faces, const OgpImageModel& image) {
  bridge::ImageFaceResult r;
  r.path = image.path.toStdString();
  for (const OgpFaceModel& f : faces) {
    // Skipped in both lists at once, so that index i still means the same face in `faces` and
    // `embeddings`.
    if (!f.feature || f.feature->size() < 4) continue;
    r.faces.push_back(ogpFaceDetectionOf(f));
    r.embeddings.push_back(fc::blobToEmbedding(*f.feature));
  }
  return r;
}

// Intersection over union: 10 by 10 boxes shifted by 2 in x share 80 of 120, which gives 0.67 and
// counts as a match below.
double ogpBoxIou(const QRectF& a, const QRectF& b) {
  const double iw = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
  const double ih = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
  const double inter = iw > 0 && ih > 0 ? iw * ih : 0.0;
  const double uni = a.width() * a.height() + b.width() * b.height() - inter;
  return uni > 0 ? inter / uni : 0.0;
}

// Ties go to the earlier face. Nothing is marked as taken, so two boxes may resolve to the same
// face.
std::optional<qint64> ogpFaceIdMatchingBox(const QRectF& box, const QList<OgpFaceModel>& faces) {
  std::optional<qint64> best;
  double bestRatio = 0;
  for (const OgpFaceModel& f : faces) {
    const double ratio = ogpBoxIou(box, QRectF(f.x, f.y, f.width, f.height));
    if (ratio > bestRatio) {
      bestRatio = ratio;
      best = f.id;
    }
  }
  if (bestRatio >= 0.5) return best;
  return std::nullopt;
}

void ogpReinsertRemappedReplacements(SqliteConnection& c, qint64 projectId,
                                     const QList<OgpReplacementRemapSnapshot>& snapshots) {
  QHash<qint64, QList<OgpFaceModel>> facesOf;
  // Loads a photo's faces once, however many snapshots name it. The returned reference must be
  // used before the next call, since an insert may move the hash's entries.
  auto faces = [&](qint64 imageId) -> const QList<OgpFaceModel>& {
    auto it = facesOf.find(imageId);
    if (it == facesOf.end()) it = facesOf.insert(imageId, OgpClusterRepository::getFacesForImage(c, imageId));
    return *it;
  };
  for (const OgpReplacementRemapSnapshot& s : snapshots) {
    const std::optional<qint64> target = ogpFaceIdMatchingBox(s.targetBox, faces(s.targetImageId));
    const std::optional<qint64> source = ogpFaceIdMatchingBox(s.sourceBox, faces(s.sourceImageId));
    // A replacement needs both its faces; if either has no match, it is not stored again.
    if (!target || !source) continue;
    // A copy, so the pair's other values carry over and just the two face ids change.
    OgpReplacementPair pair = s.pair;
    pair.targetFaceId = *target;
    pair.sourceFaceId = *source;
    OgpReplacementRepository::restorePair(c, pair, projectId);
  }
}

void ogpRelinkBakedFacesToResavedFaces(SqliteConnection& c, qint64 projectId) {
  const QList<QVariantMap> baked = c.query(
      QStringLiteral("SELECT b.id, b.image_id, b.x, b.y, b.width, b.height FROM ogp_baked_faces b JOIN ogp_images i ON "
                     "b.image_id = i.id WHERE i.project_id = ? AND i.is_deleted = 0 ORDER BY b.image_id, b.id"),
      {projectId});
  QHash<qint64, QList<OgpFaceModel>> facesOf;
  for (const QVariantMap& row : baked) {
    const qint64 imageId = row.value(QStringLiteral("image_id")).toLongLong();
    auto it = facesOf.find(imageId);
    if (it == facesOf.end()) it = facesOf.insert(imageId, OgpClusterRepository::getFacesForImage(c, imageId));
    const QRectF box(row.value(QStringLiteral("x")).toDouble(), row.value(QStringLiteral("y")).toDouble(),
                     row.value(QStringLiteral("width")).toDouble(), row.value(QStringLiteral("height")).toDouble());
    const std::optional<qint64> anchor = ogpFaceIdMatchingBox(box, *it);
    // Stays empty when no face matches or the match has no cluster. The update below then clears
    // the link, so the row does not keep an id from before the faces were saved again.
    QVariant cluster;
    if (anchor) {
      for (const OgpFaceModel& f : *it)
        if (f.id == *anchor && f.clusterId) cluster = *f.clusterId;
    }
    c.execute(QStringLiteral("UPDATE ogp_baked_faces SET original_face_id = ?, cluster_id = ? WHERE id = ?"),
              {anchor ? QVariant(*anchor) : QVariant(), cluster, row.value(QStringLiteral("id"))});
  }
}

}  // namespace zv::ogp

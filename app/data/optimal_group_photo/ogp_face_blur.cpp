/*
 * Marks faces by comparing their sharpness with the median of the same cluster's faces in other
 * photos, with one query per face that has both a cluster and a sharpness.
 */
#include "data/optimal_group_photo/ogp_face_blur.h"

#include <algorithm>

#include "data/sqlite/sqlite_connection.h"

namespace zv::ogp {

bool ogpFaceBlurrierThanOthers(std::optional<double> own, QList<double> others) {
  if (!own || others.isEmpty()) return false;
  std::sort(others.begin(), others.end());
  const qsizetype n = others.size();
  // For {100, 200, 300, 10000} the median is 250 and the limit 87.5, so one extreme frame hardly
  // moves it.
  const double median = n % 2 ? others[n / 2] : (others[n / 2 - 1] + others[n / 2]) / 2;
  return *own < kOgpBlurRatio * median;
}

void ogpMarkBlurrierThanBurst(SqliteConnection& c, QList<OgpFaceModel>& faces) {
  for (OgpFaceModel& face : faces) {
    // Cleared first, so a face skipped below does not keep an earlier mark.
    face.blurrierThanBurst = false;
    if (!face.clusterId || !face.sharpness) continue;
    QList<double> others;
    for (const QVariantMap& row : c.query(
             QStringLiteral("SELECT ogp_faces.sharpness AS s FROM ogp_faces INNER JOIN ogp_images ON "
                            "ogp_faces.image_id = ogp_images.id WHERE ogp_faces.cluster_id = ? AND "
                            "ogp_faces.image_id != ? AND ogp_images.is_deleted = 0 AND ogp_faces.sharpness IS NOT NULL"),
             {*face.clusterId, face.imageId})) {
      others << row.value(QStringLiteral("s")).toDouble();
    }
    face.blurrierThanBurst = ogpFaceBlurrierThanOthers(face.sharpness, others);
  }
}

}  // namespace zv::ogp

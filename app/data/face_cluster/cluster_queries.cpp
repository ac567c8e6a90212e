/*
 * Holds the SQL that the face-clustering code shares for faces, people and photos. Reads join
 * fc_faces to fc_images and skip photos marked deleted, so a face on such a photo is treated as
 * absent although its row still exists. The writing functions keep the stored photo count and
 * representative face of a cluster in step with its faces. They start no transaction themselves,
 * so the caller decides what belongs together.
 */
#include "data/face_cluster/cluster_queries.h"

#include "data/face_cluster/fc_sql.h"
#include "data/sqlite/sqlite_connection.h"

#include <QDebug>
#include <QSet>

namespace zv::fc::queries {

// Empty when the face is unknown or its photo is deleted. Errors are logged and also give an empty
// result, so a list of people still loads when one portrait cannot be read.
std::optional<FaceModel> representativeFace(SqliteConnection& c, qint64 faceId) {
  try {
    const auto rows = c.query(QStringLiteral("SELECT %1 FROM fc_faces f JOIN fc_images i ON i.id = f.image_id "
                                             "WHERE f.id = ? AND i.is_deleted = 0")
                                  .arg(QLatin1String(kFaceWithImageColumns)),
                              {faceId});
    if (rows.isEmpty()) return std::nullopt;
    return FaceModel::fromMap(rows.first());
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("❌ 获取代表性人脸信息失败: ") + QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

// Unlike representativeFace, a failing query or row conversion here reaches the caller.
QList<FaceModel> clusterFaces(SqliteConnection& c, qint64 clusterId) {
  QList<FaceModel> out;
  const auto rows = c.query(QStringLiteral("SELECT %1 FROM fc_faces f JOIN fc_images i ON i.id = f.image_id "
                                           "WHERE f.cluster_id = ? AND i.is_deleted = 0 ORDER BY f.id")
                                .arg(QLatin1String(kFaceWithImageColumns)),
                            {clusterId});
  for (const QVariantMap& row : rows) out << FaceModel::fromMap(row);
  return out;
}

void recountCluster(SqliteConnection& c, qint64 clusterId, qint64 now) {
  // DISTINCT counts photos, not faces: faces on photos 7, 7 and 9 give 2. A cluster with no live
  // faces gets 0.
  c.execute(QStringLiteral("UPDATE fc_clusters SET image_count = (SELECT COUNT(DISTINCT f.image_id) FROM fc_faces f "
                           "JOIN fc_images i ON i.id = f.image_id WHERE f.cluster_id = ? AND i.is_deleted = 0), "
                           "updated_at = ? WHERE id = ?"),
            {clusterId, now, clusterId});
}

// The face is not checked against the cluster, so the caller must pass a matching pair.
void setRepresentative(SqliteConnection& c, qint64 clusterId, qint64 faceId) {
  c.execute(QStringLiteral("UPDATE fc_clusters SET representative_face_id = ?, updated_at = ? WHERE id = ?"),
            {faceId, nowMs(), clusterId});
}

void ensureRepresentative(SqliteConnection& c, qint64 clusterId) {
  const auto rows = c.query(QStringLiteral("SELECT representative_face_id FROM fc_clusters WHERE id = ?"), {clusterId});
  // A reference that is already set is kept even if its face has since moved; clear it first to
  // force a new choice.
  if (rows.isEmpty() || !rows.first().value("representative_face_id").isNull()) return;
  const QVariant face = c.queryValue(QStringLiteral("SELECT f.id FROM fc_faces f JOIN fc_images i ON i.id = f.image_id "
                                                    "WHERE f.cluster_id = ? AND i.is_deleted = 0 LIMIT 1"),
                                     {clusterId});
  // With no face on a live photo the column stays NULL.
  if (!face.isNull()) setRepresentative(c, clusterId, face.toLongLong());
}

std::vector<std::pair<qint64, qint64>> qualifyingPhotoFaceCounts(SqliteConnection& c, qint64 projectId,
                                                                  const std::optional<QList<qint64>>& clusterIds) {
  std::vector<std::pair<qint64, qint64>> out;
  // An empty list means no filter, the same as no list, and not "no people".
  const bool filtered = clusterIds && !clusterIds->isEmpty();
  // The person filter only selects photos; the count covers all faces on them. A photo with one
  // chosen person and four strangers yields 5.
  const QString base = QStringLiteral(
      "SELECT i.id AS id, (SELECT COUNT(*) FROM fc_faces a WHERE a.image_id = i.id) AS faces FROM fc_images i "
      "WHERE i.project_id = ? AND i.is_deleted = 0 AND EXISTS (SELECT 1 FROM fc_faces f JOIN fc_clusters k ON "
      "k.id = f.cluster_id WHERE f.image_id = i.id AND k.is_isolated = 0 AND k.project_id = ?%1)");
  auto run = [&](const QString& sql, const QVariantList& args) {
    for (const QVariantMap& row : c.query(sql, args)) {
      out.emplace_back(row.value("id").toLongLong(), row.value("faces").toLongLong());
    }
  };
  if (!filtered) {
    run(base.arg(QString()), {projectId, projectId});
    return out;
  }
  // One query per slice of ids; a photo found twice keeps one entry.
  QSet<qint64> seen;
  forEachIdChunk(*clusterIds, [&](const QVariantList& chunk) {
    // The two project ids fill the first two marks, so the ids of the slice must follow them.
    QVariantList args{projectId, projectId};
    args << chunk;
    for (const QVariantMap& row :
         c.query(base.arg(QStringLiteral(" AND k.id IN (%1)").arg(placeholders(int(chunk.size())))), args)) {
      const qint64 id = row.value("id").toLongLong();
      // Needed because a photo showing people from two different slices is returned by both
      // queries. Its face count is the same each time, so the first entry is enough.
      if (!seen.contains(id)) {
        seen.insert(id);
        out.emplace_back(id, row.value("faces").toLongLong());
      }
    }
  });
  return out;
}

}  // namespace zv::fc::queries

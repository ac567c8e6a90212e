// Face and person writes of OgpClusterRepository: a clustering result, the
// reset before it, eye state, single inserts and deletes.
#include "data/optimal_group_photo/ogp_cluster_repository.h"

#include "data/database.h"
#include "data/face_cluster/fc_sql.h"
#include "data/optimal_group_photo/ogp_face_encoding.h"
#include "utils/data_errors.h"

#include <QHash>

#include <algorithm>

namespace zv::ogp {

namespace {

// An absent measurement becomes a null QVariant, which keeps "not measured" apart from a real 0.
QVariant optionalValue(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

// Gives 0 when the project has no live photo at this path. Callers take 0 as "skip this photo", so
// it must never be used as an image id.
qint64 liveImageIdForPath(SqliteConnection& c, const QString& path, qint64 projectId) {
  const QVariant id = c.queryValue(
      QStringLiteral("SELECT id FROM ogp_images WHERE path = ? AND project_id = ? AND is_deleted = 0 LIMIT 1"),
      {path, projectId});
  return id.isNull() ? 0 : id.toLongLong();
}

// Counts live photos, not faces: a person with two faces in photo 5 and one in photo 7 gets
// image_count 2. The count is read from ogp_faces.cluster_id, so run this after the links have
// been changed.
void recountOgpCluster(SqliteConnection& c, qint64 clusterId) {
  const QVariant count = c.queryValue(
      QStringLiteral("SELECT COUNT(DISTINCT ogp_images.id) AS count FROM ogp_faces INNER JOIN ogp_images ON "
                     "ogp_faces.image_id = ogp_images.id WHERE ogp_faces.cluster_id = ? AND ogp_images.is_deleted = 0"),
      {clusterId});
  c.execute(QStringLiteral("UPDATE ogp_clusters SET image_count = ? WHERE id = ?"), {count.toLongLong(), clusterId});
}

// The insert loop indexes embeddings by face number, so a shorter list would be read past its end.
// Surplus embeddings are accepted and ignored.
void checkEmbeddings(const bridge::ImageFaceResult& result) {
  if (result.embeddings.size() < result.faces.size()) {
    throw StateError(QStringLiteral("人脸特征数量少于人脸数量：%1").arg(QString::fromStdString(result.path)));
  }
}

}  // namespace

// Each update overwrites both eye columns: one without a probability clears the probability stored
// earlier.
void OgpClusterRepository::updateFacesEyeStatusBatch(SqliteConnection& c, const QList<OgpEyeStatusUpdate>& updates) {
  if (updates.isEmpty()) return;
  c.transaction([&] {
    for (const OgpEyeStatusUpdate& u : updates) {
      c.execute(QStringLiteral("UPDATE ogp_faces SET has_closed_eye = ?, min_eye_open_prob = ? WHERE id = ?"),
                {u.hasClosed ? 1 : 0, optionalValue(u.minEyeOpenProb), u.faceId});
    }
  });
}

// Carries eye state across a re-save, where the faces got new row ids. Old and new faces are
// paired by rank of id: old ids 4 and 9 against new ids 21 and 22 give 4 to 21 and 9 to 22. This
// holds only if the re-save inserted the faces in their former order. It opens no transaction of
// its own.
void OgpClusterRepository::syncEyeStateAfterResave(SqliteConnection& c, const QSet<qint64>& skipImageIds,
                                                   const QList<QPair<qint64, QList<OgpFaceModel>>>& previousFaces,
                                                   qint64 projectId) {
  for (const auto& [imageId, faces] : previousFaces) {
    // Skipped photos keep the eye state that their new rows already have.
    if (skipImageIds.contains(imageId)) continue;
    QList<OgpFaceModel> previous = faces;
    std::sort(previous.begin(), previous.end(), [](const OgpFaceModel& a, const OgpFaceModel& b) { return a.id < b.id; });
    const QList<QVariantMap> rows = c.query(
        QStringLiteral("SELECT id FROM ogp_faces WHERE image_id = ? AND image_id IN (SELECT id FROM ogp_images WHERE "
                       "project_id = ? AND is_deleted = 0) ORDER BY id ASC"),
        {imageId, projectId});
    // With a different number of faces the ranks no longer match, so the photo is left alone
    // rather than given another face's state.
    if (rows.size() != previous.size()) continue;
    for (qsizetype i = 0; i < rows.size(); ++i) {
      c.execute(QStringLiteral("UPDATE ogp_faces SET has_closed_eye = ?, min_eye_open_prob = ? WHERE id = ?"),
                {previous[i].hasClosedEye ? 1 : 0, optionalValue(previous[i].minEyeOpenProb),
                 rows[i].value(QStringLiteral("id"))});
    }
  }
}

// Works in a fixed order inside one transaction: faces, cluster rows, links from faces to
// clusters, names, project totals. Each step needs the row ids of the one before. Nothing here
// removes earlier rows, so saving again without resetClustering adds a second set of faces and
// clusters.
void OgpClusterRepository::saveClusterResult(SqliteConnection& c, const std::vector<bridge::FaceCluster>& clusters,
                                             const std::vector<bridge::ImageFaceResult>& imageResults,
                                             qint64 projectId) {
  c.transaction([&] {
    // Face numbers count every face of every result, written or not, so the
    // members of the clusters keep pointing at their own faces.
    QHash<quint64, qint64> faceRow;
    quint64 number = 0;
    // One statement for the whole batch: the faces are most of the work.
    SqliteStatement insertFace = c.prepare(QStringLiteral("INSERT INTO ogp_faces (%1) VALUES (%2)")
                                               .arg(ogpFaceRowColumns().join(QStringLiteral(", ")),
                                                    fc::placeholders(int(ogpFaceRowColumns().size()))));
    for (const bridge::ImageFaceResult& result : imageResults) {
      // Checked before the photo lookup, so a short embedding list throws even for a photo that
      // would be skipped.
      checkEmbeddings(result);
      const qint64 imageId = liveImageIdForPath(c, QString::fromStdString(result.path), projectId);
      if (imageId == 0) {
        // With results of 2, 3 and 1 faces and no live photo for the second, numbers 2 to 4 are
        // passed over and faceRow holds 0, 1 and 5.
        number += result.faces.size();
        continue;
      }
      for (size_t k = 0; k < result.faces.size(); ++k, ++number) {
        // The values are bound by position, so they must come in the order of ogpFaceRowColumns.
        // The named list also outlives run(), as borrowed blobs require.
        const QVariantList values = ogpFaceRowValues(imageId, result.faces[k], result.embeddings[k], false);
        insertFace.bindAll(values, SqliteStatement::Blobs::Borrowed);
        insertFace.run();
        insertFace.reset();
        // The row id has to be read before anything else is inserted on this connection.
        faceRow.insert(number, c.lastInsertRowId());
      }
    }

    const qint64 now = fc::nowMs();
    // Runs parallel to clusters. An unassigned group gets no row and keeps 0.
    std::vector<qint64> rowOf(clusters.size(), 0);
    for (size_t i = 0; i < clusters.size(); ++i) {
      if (clusters[i].isUnassigned) continue;
      // image_count starts at 0 because no face is linked yet; the recount below sets it.
      rowOf[i] = c.insert(QStringLiteral("ogp_clusters"), {{"project_id", projectId},
                                                           {"image_count", 0},
                                                           {"is_isolated", clusters[i].isIsolated ? 1 : 0},
                                                           {"created_at", now},
                                                           {"updated_at", now}});
    }
    SqliteStatement setCluster = c.prepare(QStringLiteral("UPDATE ogp_faces SET cluster_id = ? WHERE id = ?"));
    for (size_t i = 0; i < clusters.size(); ++i) {
      const bridge::FaceCluster& cl = clusters[i];
      if (!cl.isUnassigned && rowOf[i] == 0) continue;
      // Faces of an unassigned group are written with a null cluster instead of a row id.
      const QVariant cluster = cl.isUnassigned ? QVariant() : QVariant(rowOf[i]);
      for (quint64 member : cl.faceIndices) {
        const auto row = faceRow.constFind(member);
        // Numbers without a row belong to faces of skipped photos, or lie outside the results.
        if (row == faceRow.constEnd()) continue;
        setCluster.bindAll({cluster, *row});
        setCluster.run();
        setCluster.reset();
      }
      if (cl.isUnassigned) continue;
      // If the representative face was not stored, the column is left as the insert made it.
      if (faceRow.contains(cl.representativeFaceIndex)) {
        c.execute(QStringLiteral("UPDATE ogp_clusters SET representative_face_id = ? WHERE id = ?"),
                  {faceRow.value(cl.representativeFaceIndex), rowOf[i]});
      }
      // Must follow the member loop, since it counts the links written there.
      recountOgpCluster(c, rowOf[i]);
    }

    // The bridge record's face count is the engine's order of its persons.
    std::vector<size_t> order;
    for (size_t i = 0; i < clusters.size(); ++i) {
      if (!clusters[i].isUnassigned) order.push_back(i);
    }
    // Ascending, so face counts 3, 1, 2 are named 人物3, 人物1, 人物2. The stable sort keeps clusters
    // with equal counts in their given order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return clusters[a].faceCount < clusters[b].faceCount; });
    int counter = 1;
    for (size_t i : order) {
      // The counter moves only when a name is written, so the numbers have no gaps.
      if (rowOf[i] == 0) continue;
      c.execute(QStringLiteral("UPDATE ogp_clusters SET name = ? WHERE id = ?"),
                {QStringLiteral("人物%1").arg(counter++), rowOf[i]});
    }

    // Isolated clusters count as clusters but not as persons: four groups, one unassigned and one
    // isolated, give cluster_count 3 and person_count 2.
    int persons = 0;
    int stored = 0;
    for (const bridge::FaceCluster& cl : clusters) {
      if (cl.isUnassigned) continue;
      ++stored;
      if (!cl.isIsolated) ++persons;
    }
    c.execute(QStringLiteral("UPDATE ogp_projects SET person_count = ?, cluster_count = ?, is_clustered = 1, "
                             "updated_at = ? WHERE id = ?"),
              {persons, stored, now, projectId});
  });
}

// Returns the project to its unclustered state. Rows of ogp_images stay, and so do the faces of
// photos marked as deleted.
void OgpClusterRepository::resetClustering(SqliteConnection& c, qint64 projectId) {
  c.transaction([&] {
    QList<qint64> ids;
    for (const QVariantMap& row :
         c.query(QStringLiteral("SELECT id FROM ogp_clusters WHERE project_id = ?"), {projectId})) {
      ids.append(row.value(QStringLiteral("id")).toLongLong());
    }
    fc::forEachIdChunk(ids, [&](const QVariantList& chunk) {
      const QString marks = fc::placeholders(int(chunk.size()));
      // Unlinks faces before their clusters go. This matters for faces of deleted photos: the
      // DELETE further down spares them, and they would otherwise keep the id of a cluster that is
      // gone.
      c.execute(QStringLiteral("UPDATE ogp_faces SET cluster_id = NULL WHERE cluster_id IN (%1)").arg(marks), chunk);
      c.execute(QStringLiteral("DELETE FROM ogp_clusters WHERE id IN (%1)").arg(marks), chunk);
    });
    c.execute(QStringLiteral("DELETE FROM ogp_faces WHERE image_id IN (SELECT id FROM ogp_images WHERE project_id = ? "
                             "AND is_deleted = 0)"),
              {projectId});
    c.execute(QStringLiteral("UPDATE ogp_projects SET is_clustered = 0, person_count = 0, cluster_count = 0, "
                             "primary_image_id = NULL, updated_at = ? WHERE id = ?"),
              {fc::nowMs(), projectId});
  });
}

// Adds the faces of one photo without a cluster. Unlike saveClusterResult, it needs exactly one
// embedding per face and returns silently on a mismatch. An unknown or deleted photo also writes
// nothing, and the caller is not told.
void OgpClusterRepository::insertOgpFacesFromImageResultUnclustered(SqliteConnection& c, const QString& imagePath,
                                                                    const bridge::ImageFaceResult& result,
                                                                    qint64 projectId) {
  if (result.faces.size() != result.embeddings.size()) return;
  c.transaction([&] {
    const qint64 imageId = liveImageIdForPath(c, imagePath, projectId);
    if (imageId == 0) return;
    for (size_t k = 0; k < result.faces.size(); ++k) {
      c.insert(QStringLiteral("ogp_faces"), ogpFaceRowMap(imageId, result.faces[k], result.embeddings[k], false));
    }
  });
}

// Returns the new row id. The caller supplies the image id, which is not checked here for being
// live or in a given project.
qint64 OgpClusterRepository::insertOgpFaceFromPipelineDetection(SqliteConnection& c, const bridge::FaceDetection& face,
                                                                const std::vector<float>& embedding, bool hasClosedEye,
                                                                qint64 imageId, std::optional<double> minEyeOpenProb) {
  QVariantMap row = ogpFaceRowMap(imageId, face, embedding, hasClosedEye);
  // Without a probability the column is left out of the insert altogether.
  if (minEyeOpenProb) row.insert(QStringLiteral("min_eye_open_prob"), *minEyeOpenProb);
  return c.insert(QStringLiteral("ogp_faces"), row);
}

// Copies a baked face into ogp_faces as an ordinary row of the same photo and returns the new id.
// No cluster is set.
qint64 OgpClusterRepository::insertOgpFaceAnchorFromBakedFace(SqliteConnection& c, const OgpFaceModel& baked) {
  QVariantMap row{{"image_id", baked.imageId},
                  {"x", baked.x},
                  {"y", baked.y},
                  {"width", baked.width},
                  {"height", baked.height},
                  {"confidence", optionalValue(baked.confidence)},
                  {"feature", baked.feature.value_or(QByteArray())},
                  {"has_closed_eye", baked.hasClosedEye ? 1 : 0},
                  {"min_eye_open_prob", optionalValue(baked.minEyeOpenProb)},
                  {"head_pitch_deg", optionalValue(baked.headPitchDeg)},
                  {"head_yaw_deg", optionalValue(baked.headYawDeg)},
                  {"head_roll_deg", optionalValue(baked.headRollDeg)},
                  {"sharpness", optionalValue(baked.sharpness)}};
  // leftEyeX stands for the whole landmark set: without it neither the five points nor the dense
  // landmarks are written, even if the baked face has the latter.
  if (baked.leftEyeX) {
    row.insert({{"left_eye_x", optionalValue(baked.leftEyeX)},     {"left_eye_y", optionalValue(baked.leftEyeY)},
                {"right_eye_x", optionalValue(baked.rightEyeX)},   {"right_eye_y", optionalValue(baked.rightEyeY)},
                {"nose_x", optionalValue(baked.noseX)},            {"nose_y", optionalValue(baked.noseY)},
                {"left_mouth_x", optionalValue(baked.leftMouthX)}, {"left_mouth_y", optionalValue(baked.leftMouthY)},
                {"right_mouth_x", optionalValue(baked.rightMouthX)}, {"right_mouth_y", optionalValue(baked.rightMouthY)}});
    // Absent landmarks and an encoder that returns nothing both end as a null column.
    const std::optional<QString> dense = baked.landmarks106 ? encodeLandmarks106(*baked.landmarks106) : std::nullopt;
    row.insert(QStringLiteral("landmarks_106_json"), dense ? QVariant(*dense) : QVariant());
  }
  return c.insert(QStringLiteral("ogp_faces"), row);
}

// The cluster is looked up first, because the link is lost with the row. Then the representative
// is handed on, the face deleted and the cluster recounted.
void OgpClusterRepository::deleteFaceById(SqliteConnection& c, qint64 faceId) {
  c.transaction([&] {
    const QVariant cluster = c.queryValue(QStringLiteral("SELECT cluster_id FROM ogp_faces WHERE id = ?"), {faceId});
    // A null cluster can mean an unclustered face or no such face; this second query tells them
    // apart.
    const bool found = !c.query(QStringLiteral("SELECT id FROM ogp_faces WHERE id = ?"), {faceId}).isEmpty();
    if (!found) return;
    if (!cluster.isNull()) {
      const QVariant representative = c.queryValue(
          QStringLiteral("SELECT representative_face_id FROM ogp_clusters WHERE id = ?"), {cluster});
      if (!representative.isNull() && representative.toLongLong() == faceId) {
        // The lowest remaining id takes over: deleting representative 3 from faces 3, 8 and 12
        // promotes 8. If no other face is left, next is null and clears the column; the cluster
        // row itself stays.
        const QVariant next = c.queryValue(
            QStringLiteral("SELECT id FROM ogp_faces WHERE cluster_id = ? AND id != ? ORDER BY id ASC LIMIT 1"),
            {cluster, faceId});
        c.execute(QStringLiteral("UPDATE ogp_clusters SET representative_face_id = ? WHERE id = ?"), {next, cluster});
      }
    }
    c.execute(QStringLiteral("DELETE FROM ogp_faces WHERE id = ?"), {faceId});
    // Done after the delete, so the removed face no longer counts.
    if (!cluster.isNull()) recountOgpCluster(c, cluster.toLongLong());
  });
}

QFuture<void> OgpClusterRepository::updateFacesEyeStatusBatch(QList<OgpEyeStatusUpdate> updates) {
  // Nothing to write, so no write is queued and the future is already finished.
  if (updates.isEmpty()) return QtFuture::makeReadyFuture();
  return db_.runWrite([updates](SqliteConnection& c) { updateFacesEyeStatusBatch(c, updates); });
}

QFuture<void> OgpClusterRepository::insertOgpFacesFromImageResultUnclustered(QString imagePath,
                                                                            bridge::ImageFaceResult result,
                                                                            qint64 projectId) {
  // The lambda owns its path and result, so they do not depend on this call's parameters staying
  // alive.
  return db_.runWrite([imagePath, result = std::move(result), projectId](SqliteConnection& c) {
    insertOgpFacesFromImageResultUnclustered(c, imagePath, result, projectId);
  });
}

QFuture<void> OgpClusterRepository::deleteFaceById(qint64 faceId) {
  return db_.runWrite([faceId](SqliteConnection& c) { deleteFaceById(c, faceId); });
}

}  // namespace zv::ogp

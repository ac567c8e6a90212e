// Saving a clustering result and resetting a project: the two whole-run
// operations of ClusterRepository, one transaction each.
#include "data/face_cluster/cluster_repository.h"

#include "data/database.h"
#include "data/face_cluster/cluster_queries.h"
#include "data/face_cluster/fc_sql.h"

#include <QHash>

#include <algorithm>

namespace zv::fc {

namespace {

// Inserts the faces of the photos that belong to the project; returns the
// new row id under each engine face number (faces of unknown photos keep
// their numbers but get no row).
QHash<quint64, qint64> insertFaces(SqliteConnection& c, const std::vector<bridge::ImageFaceResult>& results,
                                   qint64 projectId) {
  QHash<quint64, qint64> rowOf;
  // Runs over the faces of all photos in result order, the numbering that the clusters'
  // faceIndices use. With two faces on the first photo and one on the second, the second photo's
  // face is number 2.
  quint64 index = 0;
  for (const bridge::ImageFaceResult& result : results) {
    // Deleted photos do not match, and if a path is stored more than once the lowest id wins.
    const QVariant imageId = c.queryValue(
        QStringLiteral("SELECT id FROM fc_images WHERE project_id = ? AND path = ? AND is_deleted = 0 ORDER BY id LIMIT 1"),
        {projectId, QString::fromStdString(result.path)});
    if (imageId.isNull()) {
      // The numbers of the skipped faces are used up all the same; without this step later faces
      // would be linked to the wrong persons.
      index += result.faces.size();
      continue;
    }
    for (size_t k = 0; k < result.faces.size(); ++k, ++index) {
      const bridge::FaceDetection& face = result.faces[k];
      const std::vector<float> empty;
      // There may be fewer embeddings than faces; a face without one is stored with the blob of an
      // empty vector. The named empty vector lets both branches yield a reference, so no embedding
      // is copied.
      const std::vector<float>& embedding = k < result.embeddings.size() ? result.embeddings[k] : empty;
      // The row has no cluster_id: a face starts without a person and is linked once the persons
      // have ids.
      QVariantMap row{{"image_id", imageId},
                      {"x", double(face.box.x)},
                      {"y", double(face.box.y)},
                      {"width", double(face.box.width)},
                      {"height", double(face.box.height)},
                      {"confidence", double(face.score)},
                      {"feature", embeddingToBlob(embedding)}};
      // Without landmarks the key-point columns are left out of the insert and stay NULL.
      if (face.landmarks) {
        const bridge::FaceLandmark& l = *face.landmarks;
        row.insert({{"left_eye_x", double(l.leftEye.first)},    {"left_eye_y", double(l.leftEye.second)},
                    {"right_eye_x", double(l.rightEye.first)},  {"right_eye_y", double(l.rightEye.second)},
                    {"nose_x", double(l.nose.first)},           {"nose_y", double(l.nose.second)},
                    {"left_mouth_x", double(l.leftMouth.first)}, {"left_mouth_y", double(l.leftMouth.second)},
                    {"right_mouth_x", double(l.rightMouth.first)}, {"right_mouth_y", double(l.rightMouth.second)}});
      }
      rowOf.insert(index, c.insert(QStringLiteral("fc_faces"), row));
    }
  }
  return rowOf;
}

}  // namespace

// Stores faces, then persons, then the links between them, since each link needs the row ids of
// both sides. Names and project totals come last. Rows of an earlier run are not removed here;
// resetClustering does that.
QFuture<void> ClusterRepository::saveClusterResult(std::vector<bridge::FaceCluster> clusters,
                                                   std::vector<bridge::ImageFaceResult> imageResults, qint64 projectId,
                                                   std::optional<QList<qint64>> targetPersonIds) {
  return db_.runWrite([clusters = std::move(clusters), imageResults = std::move(imageResults), projectId,
                       targetPersonIds](SqliteConnection& c) {
    c.transaction([&] {
      const QHash<quint64, qint64> faceRow = insertFaces(c, imageResults, projectId);
      const qint64 now = nowMs();
      // Runs parallel to clusters and holds the new person's row id. An empty entry marks an
      // unassigned cluster, and the later loops rely on that to skip it.
      std::vector<std::optional<qint64>> personOf(clusters.size());
      for (size_t i = 0; i < clusters.size(); ++i) {
        const bridge::FaceCluster& cl = clusters[i];
        if (cl.isUnassigned) continue;
        QVariant target;
        // The index is a position in the list of persons sent, not a row id. With two persons
        // sent, index 1 gives the second one's id, while index 2 or a missing list leaves
        // target_person_id NULL.
        if (targetPersonIds && cl.targetPersonIndex && *cl.targetPersonIndex < quint64(targetPersonIds->size())) {
          target = targetPersonIds->at(qsizetype(*cl.targetPersonIndex));
        }
        // The zero count holds only until the recount below, which needs the faces to be linked
        // first.
        personOf[i] = c.insert(QStringLiteral("fc_clusters"), {{"project_id", projectId},
                                                               {"image_count", 0},
                                                               {"is_isolated", cl.isIsolated ? 1 : 0},
                                                               {"target_person_id", target},
                                                               {"created_at", now},
                                                               {"updated_at", now}});
      }
      for (size_t i = 0; i < clusters.size(); ++i) {
        const bridge::FaceCluster& cl = clusters[i];
        const QVariant person = personOf[i] ? QVariant(*personOf[i]) : QVariant();
        // For an unassigned cluster the person is NULL, so its faces stay stored but belong to
        // nobody. Numbers without a row come from photos the project does not hold live.
        for (quint64 face : cl.faceIndices) {
          if (!faceRow.contains(face)) continue;
          c.execute(QStringLiteral("UPDATE fc_faces SET cluster_id = ? WHERE id = ?"), {person, faceRow.value(face)});
        }
        if (!personOf[i]) continue;
        // The representative may lie on a skipped photo; the person then gets no avatar here.
        if (faceRow.contains(cl.representativeFaceIndex)) {
          c.execute(QStringLiteral("UPDATE fc_clusters SET representative_face_id = ? WHERE id = ?"),
                    {faceRow.value(cl.representativeFaceIndex), *personOf[i]});
        }
        queries::recountCluster(c, *personOf[i], now);
      }
      // Default names: fewest faces first, numbered over stored persons.
      std::vector<size_t> order;
      for (size_t i = 0; i < clusters.size(); ++i) {
        if (personOf[i]) order.push_back(i);
      }
      // Stable, so persons with equal counts keep the engine's order. The count compared is the
      // engine's own, which can include faces that got no row. With counts 3 and 1, the second
      // cluster becomes 人物1 and the first 人物2.
      std::stable_sort(order.begin(), order.end(),
                       [&](size_t a, size_t b) { return clusters[a].faceCount < clusters[b].faceCount; });
      int number = 1;
      for (size_t i : order) {
        c.execute(QStringLiteral("UPDATE fc_clusters SET name = ? WHERE id = ?"),
                  {QStringLiteral("人物%1").arg(number++), *personOf[i]});
      }
      int persons = 0;
      int stored = 0;
      for (size_t i = 0; i < clusters.size(); ++i) {
        if (!personOf[i]) continue;
        ++stored;
        // Suspected groups count as clusters but not as persons. One confirmed, one suspected and
        // one unassigned cluster give cluster_count 2 and person_count 1.
        if (!clusters[i].isIsolated) ++persons;
      }
      c.execute(QStringLiteral("UPDATE fc_projects SET person_count = ?, cluster_count = ?, is_clustered = 1, "
                               "updated_at = ? WHERE id = ?"),
                {persons, stored, now, projectId});
    });
  });
}

// Removes scenes, persons and the faces of live photos in one transaction. The photos, the
// project's image_count and the target persons are left as they are.
QFuture<void> ClusterRepository::resetClustering(qint64 projectId) {
  return db_.runWrite([projectId](SqliteConnection& c) {
    QList<qint64> persons;
    for (const QVariantMap& row : c.query(QStringLiteral("SELECT id FROM fc_clusters WHERE project_id = ?"), {projectId})) {
      persons << row.value("id").toLongLong();
    }
    c.transaction([&] {
      // The scene links go before the scenes they belong to. Deleted photos are included, so they
      // keep no link to a removed scene.
      c.execute(QStringLiteral("DELETE FROM fc_image_scenes WHERE image_id IN (SELECT id FROM fc_images WHERE "
                               "project_id = ?)"),
                {projectId});
      c.execute(QStringLiteral("DELETE FROM fc_scene_clusters WHERE project_id = ?"), {projectId});
      // Long id lists are split so that one statement does not bind too many parameters. Within a
      // chunk the faces are released before their persons are deleted; this matters for faces on
      // deleted photos, which outlive the reset and would otherwise refer to missing persons.
      forEachIdChunk(persons, [&](const QVariantList& chunk) {
        const QString in = placeholders(int(chunk.size()));
        c.execute(QStringLiteral("UPDATE fc_faces SET cluster_id = NULL WHERE cluster_id IN (%1)").arg(in), chunk);
        c.execute(QStringLiteral("DELETE FROM fc_clusters WHERE id IN (%1)").arg(in), chunk);
      });
      // Faces on deleted photos are kept, now without a person.
      c.execute(QStringLiteral("DELETE FROM fc_faces WHERE image_id IN (SELECT id FROM fc_images WHERE project_id = ? "
                               "AND is_deleted = 0)"),
                {projectId});
      c.execute(QStringLiteral("UPDATE fc_projects SET is_clustered = 0, person_count = 0, cluster_count = 0, "
                               "is_scene_split = 0, updated_at = ? WHERE id = ?"),
                {nowMs(), projectId});
    });
  });
}

}  // namespace zv::fc

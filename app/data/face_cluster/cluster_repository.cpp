/*
 * Reads and edits the people (clusters) found in a project's photos, along with their faces and
 * images. Reads go through AppDatabase::read and changes through runWrite, and results come back
 * as futures; the callbacks capture their arguments by value because they may run after the call
 * has returned. Shared SQL lives in the queries namespace. The photo count and representative face
 * are stored on the cluster row, so code that moves faces has to refresh them: first
 * updateClusterImageCount, then the representative face.
 */
#include "data/face_cluster/cluster_repository.h"

#include "data/database.h"
#include "data/face_cluster/cluster_queries.h"
#include "data/face_cluster/fc_sql.h"
#include "utils/file_util.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>

namespace zv::fc {

ClusterRepository::ClusterRepository(AppDatabase& db) : db_(db) {}
ClusterRepository::ClusterRepository() : db_(AppDatabase::instance()) {}

// Isolated clusters are included. The order follows the stored image_count, so it is only as
// current as the last recount; equal counts fall back to the id to keep the list steady.
QFuture<QList<ClusterModel>> ClusterRepository::getProjectClusters(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    QList<ClusterModel> out;
    const auto rows = c.query(
        QStringLiteral("SELECT * FROM fc_clusters WHERE project_id = ? ORDER BY image_count DESC, id ASC"), {projectId});
    for (const QVariantMap& row : rows) {
      ClusterModel m = ClusterModel::fromMap(row);
      // The representative is loaded separately and stays empty when its photo is deleted, without
      // dropping the cluster from the list.
      if (m.representativeFaceId) m.representativeFace = queries::representativeFace(c, *m.representativeFaceId);
      double sum = 0;
      int n = 0;
      for (const FaceModel& f : queries::clusterFaces(c, m.id)) {
        // Faces without a confidence are left out of both sum and divisor: 0.9, none and 0.7
        // average to 0.8, not 0.53.
        if (f.confidence) {
          sum += *f.confidence;
          ++n;
        }
      }
      // With no measured face the average keeps the model's initial value, which also avoids
      // dividing by zero.
      if (n > 0) m.averageConfidence = sum / n;
      out << m;
    }
    return out;
  });
}

QFuture<std::optional<FaceModel>> ClusterRepository::getRepresentativeFace(qint64 faceId) {
  return db_.read([faceId](SqliteConnection& c) { return queries::representativeFace(c, faceId); });
}

// The result has an entry for each requested id. An unknown cluster and one without a name both
// map to an empty optional, so callers cannot tell them apart here.
QFuture<QHash<qint64, std::optional<QString>>> ClusterRepository::getClusterNames(QList<qint64> clusterIds) {
  return db_.read([clusterIds](SqliteConnection& c) {
    QHash<qint64, std::optional<QString>> out;
    for (qint64 id : clusterIds) {
      const auto rows = c.query(QStringLiteral("SELECT name FROM fc_clusters WHERE id = ? LIMIT 1"), {id});
      const QVariant name = rows.isEmpty() ? QVariant() : rows.first().value(QStringLiteral("name"));
      out.insert(id, name.isNull() ? std::nullopt : std::optional<QString>(name.toString()));
    }
    return out;
  });
}

QFuture<QList<FaceModel>> ClusterRepository::getClusterFaces(qint64 clusterId) {
  return db_.read([clusterId](SqliteConnection& c) { return queries::clusterFaces(c, clusterId); });
}

// At most nine faces, from the clusters with the highest stored photo counts. The inner joins drop
// clusters with no representative or with one on a deleted photo, and the next clusters move up to
// fill the nine places.
QFuture<QList<FaceModel>> ClusterRepository::getProjectClustersRepresentativeFaces(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    QList<FaceModel> out;
    const auto rows = c.query(QStringLiteral("SELECT %1 FROM fc_clusters c JOIN fc_faces f ON f.id = "
                                             "c.representative_face_id JOIN fc_images i ON i.id = f.image_id "
                                             "WHERE c.project_id = ? AND c.is_isolated = 0 AND i.is_deleted = 0 "
                                             "ORDER BY c.image_count DESC, c.id ASC LIMIT 9")
                                  .arg(QLatin1String(kFaceWithImageColumns)),
                              {projectId});
    for (const QVariantMap& row : rows) out << FaceModel::fromMap(row);
    return out;
  });
}

QFuture<std::optional<FaceModel>> ClusterRepository::getFaceByImageAndCluster(qint64 imageId, qint64 clusterId) {
  return db_.read([imageId, clusterId](SqliteConnection& c) -> std::optional<FaceModel> {
    // One person can have several faces on a photo; LIMIT 1 without an order picks one of them,
    // with no promise which.
    const auto rows = c.query(QStringLiteral("SELECT %1 FROM fc_faces f JOIN fc_images i ON i.id = f.image_id "
                                             "WHERE f.image_id = ? AND f.cluster_id = ? AND i.is_deleted = 0 LIMIT 1")
                                  .arg(QLatin1String(kFaceWithImageColumns)),
                              {imageId, clusterId});
    if (rows.isEmpty()) return std::nullopt;
    return FaceModel::fromMap(rows.first());
  });
}

// Photos with the fewest faces come first, so portraits of the person alone precede group
// pictures. The order is made in C++ because the file name comparison is not available to the SQL.
QFuture<QList<ImageModel>> ClusterRepository::getClusterImages(qint64 clusterId) {
  return db_.read([clusterId](SqliteConnection& c) {
    struct Entry {
      ImageModel image;
      qint64 faces;
      // Taken from the path once per photo, so that the sort does not have to split paths in each
      // comparison.
      QString fileName;
    };
    std::vector<Entry> entries;
    // face_count covers all faces on the photo, not just this person's. Selecting through IN lists
    // a photo once even when the person appears on it twice.
    const auto rows = c.query(QStringLiteral("SELECT i.*, (SELECT COUNT(*) FROM fc_faces a WHERE a.image_id = i.id) "
                                             "AS face_count FROM fc_images i WHERE i.is_deleted = 0 AND i.id IN "
                                             "(SELECT image_id FROM fc_faces WHERE cluster_id = ?)"),
                              {clusterId});
    for (const QVariantMap& row : rows) {
      ImageModel m = ImageModel::fromMap(row);
      entries.push_back({m, row.value("face_count").toLongLong(), QFileInfo(m.path).fileName()});
    }
    // The id decides last, since std::sort does not keep equal elements in their former order.
    // Photos with 1, 3 and 1 faces and names b, a and a come out as a (1), b (1), a (3).
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.faces != b.faces) return a.faces < b.faces;
      const int byName = FileUtil::compareFileNames(a.fileName, b.fileName);
      if (byName != 0) return byName < 0;
      return a.image.id < b.image.id;
    });
    QList<ImageModel> out;
    for (const Entry& e : entries) out << e.image;
    return out;
  });
}

// Covers photos without detected faces as well as those whose faces all lack a cluster. One
// assigned face is enough to take a photo off the list.
QFuture<QList<ImageModel>> ClusterRepository::getUnclassifiedImages(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    QList<ImageModel> out;
    const auto rows = c.query(QStringLiteral("SELECT i.* FROM fc_images i WHERE i.project_id = ? AND i.is_deleted = 0 "
                                             "AND NOT EXISTS (SELECT 1 FROM fc_faces f WHERE f.image_id = i.id AND "
                                             "f.cluster_id IS NOT NULL) ORDER BY i.id"),
                              {projectId});
    for (const QVariantMap& row : rows) out << ImageModel::fromMap(row);
    return out;
  });
}

// Uses the same conditions as getUnclassifiedImages, so a change to one must be made in the other
// or count and list will disagree.
QFuture<int> ClusterRepository::getUnclassifiedImageCount(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    return c
        .queryValue(QStringLiteral("SELECT COUNT(DISTINCT i.id) FROM fc_images i WHERE i.project_id = ? AND "
                                   "i.is_deleted = 0 AND NOT EXISTS (SELECT 1 FROM fc_faces f WHERE f.image_id = i.id "
                                   "AND f.cluster_id IS NOT NULL)"),
                    {projectId})
        .toInt();
  });
}

// Unknown and deleted photos are missing from the result, so it can be shorter than the request.
// The order of the request is not kept: rows are sorted by id within each slice, and the slices
// follow one another.
QFuture<QList<ImageModel>> ClusterRepository::getImagesByIds(QList<qint64> imageIds) {
  // Answers at once without using the database.
  if (imageIds.isEmpty()) return QtFuture::makeReadyFuture(QList<ImageModel>());
  return db_.read([imageIds](SqliteConnection& c) {
    QList<ImageModel> out;
    forEachIdChunk(imageIds, [&](const QVariantList& chunk) {
      const auto rows = c.query(QStringLiteral("SELECT * FROM fc_images WHERE is_deleted = 0 AND id IN (%1) ORDER BY id")
                                    .arg(placeholders(int(chunk.size()))),
                                chunk);
      for (const QVariantMap& row : rows) out << ImageModel::fromMap(row);
    });
    return out;
  });
}

// Highest number of faces on one qualifying photo, for instance 5 when the photos hold 2 and 5.
// Strangers on the photo count too, since the numbers come from qualifyingPhotoFaceCounts.
QFuture<int> ClusterRepository::getMaxFaceCountByClusterIds(qint64 projectId, std::optional<QList<qint64>> clusterIds) {
  return db_.read([projectId, clusterIds](SqliteConnection& c) {
    int best = 0;
    for (const auto& [id, faces] : queries::qualifyingPhotoFaceCounts(c, projectId, clusterIds)) {
      best = std::max(best, int(faces));
    }
    // Never below 1, even when no photo qualifies.
    return best > 0 ? best : 1;
  });
}

QFuture<QSet<qint64>> ClusterRepository::getGroupPhotoImageIdsByClusterIds(qint64 projectId, int minFaceCount,
                                                                           std::optional<QList<qint64>> clusterIds) {
  return db_.read([projectId, minFaceCount, clusterIds](SqliteConnection& c) {
    QSet<qint64> out;
    for (const auto& [id, faces] : queries::qualifyingPhotoFaceCounts(c, projectId, clusterIds)) {
      // The limit is inclusive: with a minimum of 3, photos with 3 and 5 faces are kept and one
      // with 2 is not.
      if (faces >= minFaceCount) out.insert(id);
    }
    return out;
  });
}

QFuture<ClusterModel> ClusterRepository::createCluster(std::optional<QString> name, qint64 projectId) {
  return db_.runWrite([name, projectId](SqliteConnection& c) {
    ClusterModel m;
    m.projectId = projectId;
    m.name = name;
    // The clock is read once, so both timestamps are equal and the returned model carries the same
    // values as the stored row.
    m.createdAt = m.updatedAt = nowMs();
    // The database assigns the id, which is why the model gets it last. A missing name is stored
    // as NULL; the cluster starts with no photos and not isolated.
    m.id = c.insert(QStringLiteral("fc_clusters"), {{"project_id", projectId},
                                                    {"name", name ? QVariant(*name) : QVariant()},
                                                    {"image_count", 0},
                                                    {"is_isolated", 0},
                                                    {"created_at", m.createdAt},
                                                    {"updated_at", m.updatedAt}});
    return m;
  });
}

// An absent name writes NULL and so removes the current one.
QFuture<int> ClusterRepository::updateClusterName(qint64 clusterId, std::optional<QString> name) {
  return db_.runWrite([clusterId, name](SqliteConnection& c) {
    return c.execute(QStringLiteral("UPDATE fc_clusters SET name = ?, updated_at = ? WHERE id = ?"),
                     {name ? QVariant(*name) : QVariant(), nowMs(), clusterId});
  });
}

// The project is part of the condition, so a cluster id belonging to another project changes
// nothing.
QFuture<int> ClusterRepository::updateProjectClusterName(qint64 projectId, qint64 clusterId, QString name) {
  return db_.runWrite([projectId, clusterId, name](SqliteConnection& c) {
    return c.execute(QStringLiteral("UPDATE fc_clusters SET name = ?, updated_at = ? WHERE id = ? AND project_id = ?"),
                     {name, nowMs(), clusterId, projectId});
  });
}

// Name and cover path are written by one statement and cannot drift apart. Leaving the path out
// stores NULL, which erases an earlier path instead of keeping it.
QFuture<void> ClusterRepository::updateClusterNameWithNamedCoverPath(qint64 clusterId, QString name,
                                                                     std::optional<QString> namedCoverPath) {
  return db_.runWrite([clusterId, name, namedCoverPath](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE fc_clusters SET name = ?, named_cover_image_path = ?, updated_at = ? WHERE id = ?"),
              {name, namedCoverPath ? QVariant(*namedCoverPath) : QVariant(), nowMs(), clusterId});
  });
}

// Also renews updated_at on the project's clusters that had no cover path.
QFuture<void> ClusterRepository::clearNamedCoverImagePathByProject(qint64 projectId) {
  return db_.runWrite([projectId](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE fc_clusters SET named_cover_image_path = NULL, updated_at = ? WHERE project_id = ?"),
              {nowMs(), projectId});
  });
}

// Writes 0 and so ends the isolation; it never sets it. Afterwards the cluster counts in the
// queries that demand is_isolated = 0, such as the group photo search and the nine representative
// faces.
QFuture<void> ClusterRepository::updateClusterIsolated(qint64 clusterId) {
  return db_.runWrite([clusterId](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE fc_clusters SET is_isolated = 0, updated_at = ? WHERE id = ?"), {nowMs(), clusterId});
  });
}

QFuture<void> ClusterRepository::updateClusterRepresentativeFace(qint64 clusterId, qint64 faceId) {
  return db_.runWrite([clusterId, faceId](SqliteConnection& c) { queries::setRepresentative(c, clusterId, faceId); });
}

// Call this after faces have moved or photos were deleted, because image_count is a stored figure
// that does not follow by itself.
QFuture<void> ClusterRepository::updateClusterImageCount(qint64 clusterId) {
  return db_.runWrite([clusterId](SqliteConnection& c) { queries::recountCluster(c, clusterId, nowMs()); });
}

QFuture<void> ClusterRepository::ensureRepresentativeFace(qint64 clusterId) {
  return db_.runWrite([clusterId](SqliteConnection& c) { queries::ensureRepresentative(c, clusterId); });
}

// Drops a representative that no longer stands for the cluster and looks for another. It relies on
// the stored image_count, so the count must be refreshed beforehand.
QFuture<void> ClusterRepository::clearRepresentativeFaceIfNeeded(qint64 clusterId) {
  return db_.runWrite([clusterId](SqliteConnection& c) {
    const auto rows =
        c.query(QStringLiteral("SELECT image_count, representative_face_id FROM fc_clusters WHERE id = ?"), {clusterId});
    // Nothing to clear. A cluster without a representative is not given one here;
    // ensureRepresentativeFace does that.
    if (rows.isEmpty() || rows.first().value("representative_face_id").isNull()) return;
    const qint64 faceId = rows.first().value("representative_face_id").toLongLong();
    const auto clear = [&] {
      c.execute(QStringLiteral("UPDATE fc_clusters SET representative_face_id = NULL, updated_at = ? WHERE id = ?"),
                {nowMs(), clusterId});
    };
    // A count of zero means no face on a live photo, so a search for a replacement would find
    // nothing.
    if (rows.first().value("image_count").toLongLong() == 0) {
      clear();
      return;
    }
    // Null when the face is gone, its photo is deleted or it belongs to no cluster; all three make
    // the representative invalid.
    const QVariant owner = c.queryValue(QStringLiteral("SELECT f.cluster_id FROM fc_faces f JOIN fc_images i ON i.id = "
                                                       "f.image_id WHERE f.id = ? AND i.is_deleted = 0"),
                                        {faceId});
    // Still valid, so the row and its updated_at stay untouched. If face 12 moved from cluster 3
    // to 4, the owner is 4 and cluster 3 goes on to replace it.
    if (!owner.isNull() && owner.toLongLong() == clusterId) return;
    // Must come before the next call, because ensureRepresentative leaves a column that is not
    // NULL alone.
    clear();
    queries::ensureRepresentative(c, clusterId);
  });
}

QFuture<void> ClusterRepository::deleteClusters(QList<qint64> clusterIds) {
  if (clusterIds.isEmpty()) return QtFuture::makeReadyFuture();
  return db_.runWrite([clusterIds](SqliteConnection& c) {
    // One transaction spans all slices, so a failure in a later slice also brings back the
    // clusters removed by earlier ones.
    c.transaction([&] {
      forEachIdChunk(clusterIds, [&](const QVariantList& chunk) {
        const QString in = placeholders(int(chunk.size()));
        // Faces are kept and only detached, and this precedes the DELETE so that no face points at
        // a missing cluster. Photos left without an assigned face then show up as unclassified.
        c.execute(QStringLiteral("UPDATE fc_faces SET cluster_id = NULL WHERE cluster_id IN (%1)").arg(in), chunk);
        c.execute(QStringLiteral("DELETE FROM fc_clusters WHERE id IN (%1)").arg(in), chunk);
      });
    });
  });
}

// Moves the faces of the source clusters to the target, recounts it and removes the sources, all
// or nothing. Only the target's count and updated_at change on its row: its name and
// representative stay, so a target without a representative still needs ensureRepresentativeFace.
QFuture<qint64> ClusterRepository::mergeClusters(QList<qint64> sourceClusterIds, qint64 targetClusterId) {
  return db_.runWrite([sourceClusterIds, targetClusterId](SqliteConnection& c) {
    const qint64 now = nowMs();
    c.transaction([&] {
      forEachIdChunk(sourceClusterIds, [&](const QVariantList& chunk) {
        // The target fills the mark in SET, which stands before the ids in the statement.
        QVariantList args{targetClusterId};
        args << chunk;
        c.execute(QStringLiteral("UPDATE fc_faces SET cluster_id = ? WHERE cluster_id IN (%1)")
                      .arg(placeholders(int(chunk.size()))),
                  args);
      });
      // Runs after all slices have moved and counts afresh instead of adding: a target on photos 1
      // and 2 merged with a source on 2 and 3 gives 3, not 4.
      queries::recountCluster(c, targetClusterId, now);
      // A separate pass, so that the source rows go only once none of their faces refers to them.
      forEachIdChunk(sourceClusterIds, [&](const QVariantList& chunk) {
        c.execute(QStringLiteral("DELETE FROM fc_clusters WHERE id IN (%1)").arg(placeholders(int(chunk.size()))), chunk);
      });
    });
    return targetClusterId;
  });
}

}  // namespace zv::fc

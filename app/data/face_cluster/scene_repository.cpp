/*
 * Keeps the scenes of a project as rows of fc_scene_clusters and ties photos to them through
 * fc_image_scenes, where one photo may belong to several scenes. Reads go through db_.read and
 * writes through db_.runWrite, as lambdas that capture their arguments by value because they may
 * run after the caller has returned. Writes over lists run in one transaction, and the link and
 * touch helpers open none of their own, so they belong inside a caller's. Scene order, sort_order
 * and then id, also decides which export folder keeps its plain name when two scenes clash.
 */
#include "data/face_cluster/scene_repository.h"

#include "data/database.h"
#include "data/face_cluster/fc_sql.h"
#include "utils/data_errors.h"
#include "utils/export_name.h"

#include <QDebug>
#include <QMap>

#include <algorithm>

namespace zv::fc {

// Builds the numeral from tens and units. For 35, 35 / 10 gives 三, then 十, then 35 % 10 gives 五,
// so "三十五".
QString fcChineseNumeral(int n) {
  // The empty slot 0 keeps each digit at its own index and lets round tens end in 十: 20 becomes 二
  // + 十 + nothing.
  static const QStringList kDigits = {QString(), "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  if (n < 1) return QStringLiteral("零");
  if (n < 10) return kDigits[n];
  if (n == 10) return QStringLiteral("十");
  // The teens carry no leading 一: 11 is "十一", not "一十一".
  if (n < 20) return QStringLiteral("十") + kDigits[n % 10];
  if (n < 100) return kDigits[n / 10] + QStringLiteral("十") + kDigits[n % 10];
  return QString::number(n);
}

// Callers pass a position counted from 1; 0 or less would read "场景零".
QString fcSceneDefaultName(int n) { return QStringLiteral("场景") + fcChineseNumeral(n); }

namespace {

// OR IGNORE turns a pair that is already linked into a no-op, so copying or moving a photo into a
// scene that holds it does not fail. It leaves updated_at alone; callers use touch for that.
void link(SqliteConnection& c, qint64 imageId, qint64 sceneId) {
  c.execute(QStringLiteral("INSERT OR IGNORE INTO fc_image_scenes (image_id, scene_cluster_id) VALUES (?, ?)"),
            {imageId, sceneId});
}

// Takes the time from the caller so that all scenes changed in one transaction get the same stamp.
// An unknown id changes no row.
void touch(SqliteConnection& c, qint64 sceneId, qint64 now) {
  c.execute(QStringLiteral("UPDATE fc_scene_clusters SET updated_at = ? WHERE id = ?"), {now, sceneId});
}

// The id breaks ties between equal sort_order values, which keeps the order stable for both the
// listing and the export folder names.
QList<FcSceneCluster> scenesOf(SqliteConnection& c, qint64 projectId) {
  QList<FcSceneCluster> out;
  for (const QVariantMap& row : c.query(QStringLiteral("SELECT * FROM fc_scene_clusters WHERE project_id = ? ORDER BY "
                                                       "sort_order ASC, id ASC"),
                                        {projectId})) {
    out << FcSceneCluster::fromMap(row);
  }
  return out;
}

// Different scene names can give the same folder name ("A/B" becomes "A_B"), so results that share
// a parent folder still have to pass through uniqueExportName.
QString sceneFolderName(const QString& name) { return sanitizeExportName(name, QStringLiteral("scene")); }

}  // namespace

// Holds a reference, so the database must outlive the repository.
FcSceneRepository::FcSceneRepository(AppDatabase& db) : db_(db) {}
FcSceneRepository::FcSceneRepository() : db_(AppDatabase::instance()) {}

QFuture<QList<FcSceneCluster>> FcSceneRepository::listSceneClusters(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) { return scenesOf(c, projectId); });
}

QFuture<QList<FcSceneClusterRow>> FcSceneRepository::listSceneClusterRows(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    QList<FcSceneClusterRow> out;
    // Subqueries rather than joins keep scenes without photos in the list. The two look at
    // different sets: link_count takes every link, including those of deleted photos, while
    // cover_path takes the live photo with the lowest id. With photos 1 (deleted), 2 and 3 linked,
    // the count is 3 and the cover is photo 2.
    const auto rows = c.query(
        QStringLiteral("SELECT s.*, (SELECT COUNT(*) FROM fc_image_scenes l WHERE l.scene_cluster_id = s.id) AS "
                       "link_count, (SELECT i.path FROM fc_image_scenes l JOIN fc_images i ON i.id = l.image_id WHERE "
                       "l.scene_cluster_id = s.id AND i.is_deleted = 0 ORDER BY i.id LIMIT 1) AS cover_path FROM "
                       "fc_scene_clusters s WHERE s.project_id = ? ORDER BY s.sort_order ASC, s.id ASC"),
        {projectId});
    for (const QVariantMap& row : rows) {
      FcSceneClusterRow r;
      r.cluster = FcSceneCluster::fromMap(row);
      r.imageCount = row.value("link_count").toInt();
      // Null means that the scene has no live photo; coverPath then stays unset instead of
      // becoming an empty path.
      if (!row.value("cover_path").isNull()) r.coverPath = row.value("cover_path").toString();
      out << r;
    }
    return out;
  });
}

QFuture<QList<ImageModel>> FcSceneRepository::listSceneClusterImages(qint64 sceneId) {
  return db_.read([sceneId](SqliteConnection& c) {
    QList<ImageModel> out;
    // COALESCE treats a null is_deleted as live.
    for (const QVariantMap& row :
         c.query(QStringLiteral("SELECT i.* FROM fc_images i JOIN fc_image_scenes l ON l.image_id = i.id WHERE "
                                "l.scene_cluster_id = ? AND COALESCE(i.is_deleted, 0) = 0 ORDER BY i.id ASC"),
                 {sceneId})) {
      out << ImageModel::fromMap(row);
    }
    return out;
  });
}

// Scenes without links have no key in the result, so a missing key means an empty scene. Links of
// deleted photos are included.
QFuture<QHash<qint64, QSet<qint64>>> FcSceneRepository::mapSceneClusterIdToImageIds(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    QHash<qint64, QSet<qint64>> out;
    for (const QVariantMap& row : c.query(QStringLiteral("SELECT l.scene_cluster_id AS s, l.image_id AS i FROM "
                                                         "fc_image_scenes l JOIN fc_scene_clusters s ON s.id = "
                                                         "l.scene_cluster_id WHERE s.project_id = ?"),
                                          {projectId})) {
      out[row.value("s").toLongLong()].insert(row.value("i").toLongLong());
    }
    return out;
  });
}

// Works in two passes: first every scene gets a unique folder name, in scene order, then the links
// are turned into a folder list per photo. Two scenes named "A/B" give "A_B" and "A_B_2". A photo
// without a link gets no entry, and the caller falls back to unassignedFolderName.
QFuture<FcExportSceneFolders> FcSceneRepository::mapImageIdToExportSceneFolderNames(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    FcExportSceneFolders out;
    const QList<FcSceneCluster> scenes = scenesOf(c, projectId);
    // Without scenes there is nothing the fallback folder could clash with, so no suffix is
    // needed.
    if (scenes.isEmpty()) {
      out.unassignedFolderName = sceneFolderName(QStringLiteral("未分场景"));
      return out;
    }
    QSet<QString> taken;
    QHash<qint64, QString> folderOf;
    // The names handed out so far collect in taken, so the earlier scene keeps the plain name and
    // later ones get the suffix.
    for (const FcSceneCluster& s : scenes) folderOf.insert(s.id, uniqueExportName(sceneFolderName(s.name), taken));
    // Reserved after the scenes: a scene that is itself called 未分场景 keeps its name, and the
    // fallback folder becomes "未分场景_2".
    out.unassignedFolderName = uniqueExportName(sceneFolderName(QStringLiteral("未分场景")), taken);
    // The ordering puts the folders of each photo in scene order, whatever order the links were
    // added in.
    const auto rows = c.query(QStringLiteral("SELECT l.image_id AS i, l.scene_cluster_id AS s FROM fc_image_scenes l "
                                             "JOIN fc_scene_clusters s ON s.id = l.scene_cluster_id WHERE "
                                             "s.project_id = ? ORDER BY l.image_id, s.sort_order, s.id"),
                              {projectId});
    QHash<qint64, QSet<qint64>> seen;
    for (const QVariantMap& row : rows) {
      const qint64 image = row.value("i").toLongLong();
      const qint64 scene = row.value("s").toLongLong();
      // Skips a repeated pair and any link whose scene got no folder above, so a photo does not
      // list a folder twice.
      if (seen[image].contains(scene) || !folderOf.contains(scene)) continue;
      seen[image].insert(scene);
      out.byImageId[image] << folderOf.value(scene);
    }
    return out;
  });
}

// The name is stored as given, with no trimming or uniqueness check;
// mapImageIdToExportSceneFolderNames does the cleaning for folders.
QFuture<void> FcSceneRepository::updateSceneClusterName(qint64 sceneId, QString name) {
  return db_.runWrite([sceneId, name](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE fc_scene_clusters SET name = ?, updated_at = ? WHERE id = ?"), {name, nowMs(), sceneId});
  });
}

// The name comes from the number of scenes and the position from the largest sort_order, so the
// two can drift apart. With one remaining scene at sort_order 6, the new one is "场景二" at 7, even
// if the remaining scene has that name too.
QFuture<qint64> FcSceneRepository::insertEmptySceneCluster(qint64 projectId) {
  return db_.runWrite([projectId](SqliteConnection& c) {
    const QVariant top =
        c.queryValue(QStringLiteral("SELECT MAX(sort_order) FROM fc_scene_clusters WHERE project_id = ?"), {projectId});
    // MAX over no rows is null; -1 makes the first scene start at sort_order 0.
    const qint64 largest = top.isNull() ? -1 : top.toLongLong();
    const qint64 count =
        c.queryValue(QStringLiteral("SELECT COUNT(*) FROM fc_scene_clusters WHERE project_id = ?"), {projectId}).toLongLong();
    const qint64 now = nowMs();
    return c.insert(QStringLiteral("fc_scene_clusters"), {{"project_id", projectId},
                                                          {"name", fcSceneDefaultName(int(count + 1))},
                                                          {"sort_order", largest + 1},
                                                          {"created_at", now},
                                                          {"updated_at", now}});
  });
}

QFuture<void> FcSceneRepository::deleteSceneClusters(QList<qint64> sceneIds) {
  if (sceneIds.isEmpty()) return QtFuture::makeReadyFuture();
  return db_.runWrite([sceneIds](SqliteConnection& c) {
    c.transaction([&] {
      // Chunks keep the IN list within SQLite's limit on bound values. The placeholders are built
      // per chunk because the last one may be shorter, and the surrounding transaction joins all
      // chunks into one change.
      forEachIdChunk(sceneIds, [&](const QVariantList& chunk) {
        c.execute(QStringLiteral("DELETE FROM fc_scene_clusters WHERE id IN (%1)").arg(placeholders(int(chunk.size()))),
                  chunk);
      });
    });
  });
}

// Takes the photos out of every scene they are in. The scenes stay, even when left empty, and
// their updated_at does not change.
QFuture<void> FcSceneRepository::deleteImageSceneLinks(QList<qint64> imageIds) {
  if (imageIds.isEmpty()) return QtFuture::makeReadyFuture();
  return db_.runWrite([imageIds](SqliteConnection& c) {
    c.transaction([&] {
      forEachIdChunk(imageIds, [&](const QVariantList& chunk) {
        c.execute(
            QStringLiteral("DELETE FROM fc_image_scenes WHERE image_id IN (%1)").arg(placeholders(int(chunk.size()))),
            chunk);
      });
    });
  });
}

QFuture<void> FcSceneRepository::copyImagesToSceneClusters(QList<qint64> imageIds, QList<qint64> sceneIds) {
  if (imageIds.isEmpty() || sceneIds.isEmpty()) return QtFuture::makeReadyFuture();
  // Repeated scene ids are dropped here so that each scene is filled and stamped once; repeated
  // photo ids are left to the OR IGNORE in link.
  QList<qint64> distinct;
  for (qint64 id : sceneIds) {
    if (!distinct.contains(id)) distinct << id;
  }
  return db_.runWrite([imageIds, distinct](SqliteConnection& c) {
    const qint64 now = nowMs();
    c.transaction([&] {
      for (qint64 scene : distinct) {
        for (qint64 image : imageIds) link(c, image, scene);
        touch(c, scene, now);
      }
    });
  });
}

QFuture<void> FcSceneRepository::moveImagesFromSceneToScene(QList<qint64> imageIds, qint64 fromSceneId,
                                                            qint64 toSceneId) {
  // The equal-scene exit matters: the delete and insert below would otherwise link photos that
  // were not in the scene before.
  if (imageIds.isEmpty() || fromSceneId == toSceneId) return QtFuture::makeReadyFuture();
  return db_.runWrite([imageIds, fromSceneId, toSceneId](SqliteConnection& c) {
    const qint64 now = nowMs();
    c.transaction([&] {
      for (qint64 image : imageIds) {
        c.execute(QStringLiteral("DELETE FROM fc_image_scenes WHERE image_id = ? AND scene_cluster_id = ?"),
                  {image, fromSceneId});
        // Runs whether or not the delete found a link, so a photo that was not in the source scene
        // still ends up in the target. One already in the target keeps its single link.
        link(c, image, toSceneId);
      }
      touch(c, fromSceneId, now);
      touch(c, toSceneId, now);
    });
  });
}

QFuture<void> FcSceneRepository::mergeSceneClusters(QList<qint64> sceneIds, qint64 targetSceneId) {
  QList<qint64> sources;
  for (qint64 id : sceneIds) {
    // The target must not be among the sources, or the loop below would delete its links and its
    // row. Merging {a, b} into b handles a alone.
    if (id != targetSceneId && !sources.contains(id)) sources << id;
  }
  if (sources.isEmpty()) return QtFuture::makeReadyFuture();
  return db_.runWrite([sources, targetSceneId](SqliteConnection& c) {
    const qint64 now = nowMs();
    c.transaction([&] {
      for (qint64 source : sources) {
        // Links are copied before the source's own are deleted, since the SELECT reads them. OR
        // IGNORE covers photos that are in both scenes.
        c.execute(QStringLiteral("INSERT OR IGNORE INTO fc_image_scenes (image_id, scene_cluster_id) SELECT image_id, ? "
                                 "FROM fc_image_scenes WHERE scene_cluster_id = ?"),
                  {targetSceneId, source});
        c.execute(QStringLiteral("DELETE FROM fc_image_scenes WHERE scene_cluster_id = ?"), {source});
        c.execute(QStringLiteral("DELETE FROM fc_scene_clusters WHERE id = ?"), {source});
      }
      touch(c, targetSceneId, now);
    });
  });
}

QFuture<void> FcSceneRepository::replaceProjectScenes(QList<qint64> imageIds, QList<int> labels, qint64 projectId) {
  // Reported through the future rather than thrown, so callers handle it like a database error,
  // and nothing has been written yet.
  if (imageIds.size() != labels.size()) {
    return QtFuture::makeExceptionalFuture(std::make_exception_ptr(StateError(QStringLiteral("imageIds 与 labels 长度不一致"))));
  }
  QList<int> distinct;
  for (int l : labels) {
    if (!distinct.contains(l)) distinct << l;
  }
  // Empty input keeps the existing scenes and leaves is_scene_split as it is.
  if (distinct.isEmpty()) return QtFuture::makeReadyFuture();
  std::sort(distinct.begin(), distinct.end(), [](int a, int b) {
    // When exactly one of the two is -1, the other one goes first; otherwise plain ascending order
    // applies. Labels {2, 0, -1, 0} reduce to {2, 0, -1} and sort to {0, 2, -1}.
    if ((a == -1) != (b == -1)) return b == -1;
    return a < b;
  });
  return db_.runWrite([imageIds, labels, distinct, projectId](SqliteConnection& c) {
    // Photos per label, used in the log line below.
    QMap<int, int> counts;
    for (int l : labels) counts[l] += 1;
    const qint64 now = nowMs();
    c.transaction([&] {
      // Old links are found through the photos of the project, not through its scenes, and go in
      // the same transaction that writes the new ones.
      c.execute(QStringLiteral("DELETE FROM fc_image_scenes WHERE image_id IN (SELECT id FROM fc_images WHERE "
                               "project_id = ?)"),
                {projectId});
      c.execute(QStringLiteral("DELETE FROM fc_scene_clusters WHERE project_id = ?"), {projectId});
      QHash<int, qint64> sceneOf;
      // Counts the numbered scenes apart from i, which is the sort_order. Names follow the
      // position and not the label value: labels 0 and 7 become 场景一 and 场景二.
      int k = 0;
      for (int i = 0; i < distinct.size(); ++i) {
        const int label = distinct[i];
        const QString name = label == -1 ? QStringLiteral("其他") : fcSceneDefaultName(++k);
        const qint64 id = c.insert(QStringLiteral("fc_scene_clusters"), {{"project_id", projectId},
                                                                         {"name", name},
                                                                         {"sort_order", i},
                                                                         {"created_at", now},
                                                                         {"updated_at", now}});
        sceneOf.insert(label, id);
        qDebug().noquote() << QStringLiteral("[fc_scene_split][persist] project=%1 label=%2 scene=%3 name=%4 count=%5")
                                  .arg(projectId)
                                  .arg(label)
                                  .arg(id)
                                  .arg(name)
                                  .arg(counts.value(label));
      }
      // Every label has an entry in sceneOf because distinct was built from the same list. The
      // equal lengths checked at the start make labels[j] valid.
      for (qsizetype j = 0; j < imageIds.size(); ++j) link(c, imageIds[j], sceneOf.value(labels[j]));
      c.execute(QStringLiteral("UPDATE fc_projects SET is_scene_split = 1, updated_at = ? WHERE id = ?"), {now, projectId});
    });
  });
}

}  // namespace zv::fc

#include "data/group_photo_roster/gpr_store_repository.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include "data/database.h"
#include "data/face_cluster/fc_sql.h"

namespace zv {

namespace {

QVariant gprNullable(const auto& value) { return value ? QVariant(*value) : QVariant(); }

QList<qint64> gprInsertFaceRows(SqliteConnection& c, qint64 projectId, const QList<GprFaceRowInput>& rows, qint64 now) {
  QList<qint64> ids;
  ids.reserve(rows.size());
  for (const GprFaceRowInput& r : rows) {
    ids << c.insert(QStringLiteral("gpr_group_face"), {{"project_id", projectId},
                                                       {"x", r.x},
                                                       {"y", r.y},
                                                       {"width", r.width},
                                                       {"height", r.height},
                                                       {"confidence", gprNullable(r.confidence)},
                                                       {"feature", r.feature},
                                                       {"landmark_blob", gprNullable(r.landmarkBlob)},
                                                       {"grid_row", gprNullable(r.gridRow)},
                                                       {"grid_col", gprNullable(r.gridCol)},
                                                       {"matched_name", gprNullable(r.matchedName)},
                                                       {"match_score", gprNullable(r.matchScore)},
                                                       {"id_image_id", gprNullable(r.idImageId)},
                                                       {"updated_at", now}});
  }
  return ids;
}

template <typename Record>
QList<Record> gprReadAll(SqliteConnection& c, const QString& sql, qint64 projectId) {
  QList<Record> out;
  for (const QVariantMap& row : c.query(sql, {projectId})) out << Record::fromMap(row);
  return out;
}

}  // namespace

GprStoreRepository::GprStoreRepository(AppDatabase& db) : db_(db) {}
GprStoreRepository::GprStoreRepository() : db_(AppDatabase::instance()) {}

QFuture<std::optional<GprGroupImage>> GprStoreRepository::getGroupImage(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) -> std::optional<GprGroupImage> {
    const auto rows =
        c.query(QStringLiteral("SELECT * FROM gpr_group_image WHERE project_id = ? LIMIT 1"), {projectId});
    if (rows.isEmpty()) return std::nullopt;
    return GprGroupImage::fromMap(rows.first());
  });
}

QFuture<QList<GprGroupFace>> GprStoreRepository::listGroupFaces(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    return gprReadAll<GprGroupFace>(c, QStringLiteral("SELECT * FROM gpr_group_face WHERE project_id = ? ORDER BY id"),
                                    projectId);
  });
}

QFuture<QList<GprRecycledGroupFace>> GprStoreRepository::listRecycledGroupFaces(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    return gprReadAll<GprRecycledGroupFace>(
        c,
        QStringLiteral("SELECT * FROM gpr_group_face_recycle WHERE project_id = ? ORDER BY deleted_at DESC, id DESC"),
        projectId);
  });
}

QFuture<QList<GprIdImage>> GprStoreRepository::listIdImages(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    return gprReadAll<GprIdImage>(c, QStringLiteral("SELECT * FROM gpr_id_image WHERE project_id = ? ORDER BY id"),
                                  projectId);
  });
}

QFuture<void> GprStoreRepository::setGroupImage(qint64 projectId, QString storedPath, std::optional<int> width,
                                                std::optional<int> height) {
  return db_.runWrite([=](SqliteConnection& c) {
    c.transaction([&] {
      c.execute(QStringLiteral("DELETE FROM gpr_group_image WHERE project_id = ?"), {projectId});
      c.insert(QStringLiteral("gpr_group_image"), {{"project_id", projectId},
                                                   {"stored_path", storedPath},
                                                   {"width", gprNullable(width)},
                                                   {"height", gprNullable(height)},
                                                   {"created_at", fc::nowMs()}});
    });
  });
}

QFuture<void> GprStoreRepository::updateGroupImageDimensions(qint64 projectId, int width, int height) {
  return db_.runWrite([=](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE gpr_group_image SET width = ?, height = ? WHERE project_id = ?"),
              {width, height, projectId});
  });
}

QFuture<void> GprStoreRepository::deleteGroupImageAndFaces(qint64 projectId) {
  return db_.runWrite([projectId](SqliteConnection& c) {
    c.transaction([&] {
      for (const char* table : {"gpr_group_face_recycle", "gpr_group_face", "gpr_group_image"}) {
        c.execute(QStringLiteral("DELETE FROM %1 WHERE project_id = ?").arg(QLatin1String(table)), {projectId});
      }
    });
  });
}

QFuture<QList<qint64>> GprStoreRepository::insertGroupFaces(qint64 projectId, QList<GprFaceRowInput> rows) {
  return db_.runWrite([projectId, rows = std::move(rows)](SqliteConnection& c) {
    const qint64 now = fc::nowMs();
    return c.transaction([&] {
      c.execute(QStringLiteral("DELETE FROM gpr_group_face WHERE project_id = ?"), {projectId});
      return gprInsertFaceRows(c, projectId, rows, now);
    });
  });
}

QFuture<QList<qint64>> GprStoreRepository::appendGroupFaces(qint64 projectId, QList<GprFaceRowInput> rows) {
  if (rows.isEmpty()) return QtFuture::makeReadyFuture(QList<qint64>());
  return db_.runWrite([projectId, rows = std::move(rows)](SqliteConnection& c) {
    const qint64 now = fc::nowMs();
    return c.transaction([&] { return gprInsertFaceRows(c, projectId, rows, now); });
  });
}

QFuture<void> GprStoreRepository::batchUpdateFaceGridAndMatch(QList<GprGridMatchRow> rows) {
  return db_.runWrite([rows = std::move(rows)](SqliteConnection& c) {
    const qint64 now = fc::nowMs();
    c.transaction([&] {
      for (const GprGridMatchRow& r : rows) {
        c.execute(QStringLiteral("UPDATE gpr_group_face SET grid_row = ?, grid_col = ?, matched_name = ?, "
                                 "match_score = ?, id_image_id = ?, updated_at = ? WHERE id = ?"),
                  {r.gridRow, r.gridCol, gprNullable(r.matchedName), gprNullable(r.matchScore),
                   gprNullable(r.idImageId), now, r.id});
      }
    });
  });
}

QFuture<void> GprStoreRepository::updateGroupFaceMatch(qint64 faceId, std::optional<qint64> idImageId,
                                                       std::optional<double> matchScore,
                                                       std::optional<QString> matchedName) {
  return db_.runWrite([=](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE gpr_group_face SET matched_name = ?, match_score = ?, id_image_id = ?, "
                             "updated_at = ? WHERE id = ?"),
              {gprNullable(matchedName), gprNullable(matchScore), gprNullable(idImageId), fc::nowMs(), faceId});
  });
}

QFuture<void> GprStoreRepository::insertRecycledGroupFaceSnapshot(qint64 projectId, double x, double y, double width,
                                                                  double height, std::optional<double> confidence,
                                                                  QByteArray feature,
                                                                  std::optional<QByteArray> landmarkBlob) {
  return db_.runWrite([=](SqliteConnection& c) {
    const qint64 now = fc::nowMs();
    c.insert(QStringLiteral("gpr_group_face_recycle"), {{"project_id", projectId},
                                                        {"x", x},
                                                        {"y", y},
                                                        {"width", width},
                                                        {"height", height},
                                                        {"confidence", gprNullable(confidence)},
                                                        {"feature", feature},
                                                        {"landmark_blob", gprNullable(landmarkBlob)},
                                                        {"updated_at", now},
                                                        {"deleted_at", now}});
  });
}

QFuture<QList<GprFaceRect>> GprStoreRepository::listGroupFaceRecycleBoxesForFilter(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    QList<GprFaceRect> out;
    for (const QVariantMap& row :
         c.query(QStringLiteral("SELECT x, y, width, height FROM gpr_group_face_recycle WHERE project_id = ?"),
                 {projectId})) {
      out << GprFaceRect{row.value("x").toDouble(), row.value("y").toDouble(), row.value("width").toDouble(),
                         row.value("height").toDouble()};
    }
    return out;
  });
}

QFuture<void> GprStoreRepository::moveGroupFaceToRecycle(GprGroupFace face) {
  return db_.runWrite([face = std::move(face)](SqliteConnection& c) {
    const qint64 now = fc::nowMs();
    c.transaction([&] {
      const int deleted = c.execute(QStringLiteral("DELETE FROM gpr_group_face WHERE id = ? AND project_id = ?"),
                                    {face.id, face.projectId});
      if (deleted == 0) return;
      c.insert(QStringLiteral("gpr_group_face_recycle"), {{"project_id", face.projectId},
                                                          {"x", face.x},
                                                          {"y", face.y},
                                                          {"width", face.width},
                                                          {"height", face.height},
                                                          {"confidence", gprNullable(face.confidence)},
                                                          {"feature", face.feature},
                                                          {"landmark_blob", gprNullable(face.landmarkBlob)},
                                                          {"grid_row", gprNullable(face.gridRow)},
                                                          {"grid_col", gprNullable(face.gridCol)},
                                                          {"matched_name", gprNullable(face.matchedName)},
                                                          {"match_score", gprNullable(face.matchScore)},
                                                          {"id_image_id", gprNullable(face.idImageId)},
                                                          {"updated_at", face.updatedAt},
                                                          {"deleted_at", now}});
    });
  });
}

QFuture<void> GprStoreRepository::restoreRecycledGroupFace(qint64 projectId, qint64 recycleId) {
  return db_.runWrite([=](SqliteConnection& c) {
    const qint64 now = fc::nowMs();
    c.transaction([&] {
      const auto rows =
          c.query(QStringLiteral("SELECT * FROM gpr_group_face_recycle WHERE id = ? AND project_id = ? LIMIT 1"),
                  {recycleId, projectId});
      if (rows.isEmpty()) return;
      const GprGroupFace stored = GprGroupFace::fromMap(rows.first());
      c.insert(QStringLiteral("gpr_group_face"), {{"project_id", projectId},
                                                  {"x", stored.x},
                                                  {"y", stored.y},
                                                  {"width", stored.width},
                                                  {"height", stored.height},
                                                  {"confidence", gprNullable(stored.confidence)},
                                                  {"feature", stored.feature},
                                                  {"landmark_blob", gprNullable(stored.landmarkBlob)},
                                                  {"grid_row", gprNullable(stored.gridRow)},
                                                  {"grid_col", gprNullable(stored.gridCol)},
                                                  {"matched_name", gprNullable(stored.matchedName)},
                                                  {"match_score", gprNullable(stored.matchScore)},
                                                  {"id_image_id", gprNullable(stored.idImageId)},
                                                  {"updated_at", now}});
      c.execute(QStringLiteral("DELETE FROM gpr_group_face_recycle WHERE id = ?"), {recycleId});
    });
  });
}

QFuture<qint64> GprStoreRepository::insertIdImage(qint64 projectId, QString displayName, QString storedPath,
                                                  std::optional<int> width, std::optional<int> height,
                                                  QByteArray feature) {
  return db_.runWrite([=](SqliteConnection& c) {
    return c.insert(QStringLiteral("gpr_id_image"), {{"project_id", projectId},
                                                     {"display_name", displayName},
                                                     {"stored_path", storedPath},
                                                     {"width", gprNullable(width)},
                                                     {"height", gprNullable(height)},
                                                     {"feature", feature},
                                                     {"created_at", fc::nowMs()}});
  });
}

QFuture<void> GprStoreRepository::updateIdImageClusterFields(qint64 id, QByteArray feature,
                                                             std::optional<double> avatarX,
                                                             std::optional<double> avatarY,
                                                             std::optional<double> avatarW,
                                                             std::optional<double> avatarH) {
  return db_.runWrite([=](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE gpr_id_image SET feature = ?, avatar_x = ?, avatar_y = ?, avatar_w = ?, "
                             "avatar_h = ? WHERE id = ?"),
              {feature, gprNullable(avatarX), gprNullable(avatarY), gprNullable(avatarW), gprNullable(avatarH), id});
  });
}

QFuture<void> GprStoreRepository::deleteIdImage(qint64 idImageId, qint64 projectId) {
  return db_.runWrite([=](SqliteConnection& c) {
    const std::optional<QString> storedPath = c.transaction([&]() -> std::optional<QString> {
      const auto rows = c.query(QStringLiteral("SELECT stored_path FROM gpr_id_image WHERE id = ? AND project_id = ?"),
                                {idImageId, projectId});
      if (rows.isEmpty()) return std::nullopt;
      c.execute(QStringLiteral("UPDATE gpr_group_face SET id_image_id = NULL, matched_name = NULL, "
                               "match_score = NULL, updated_at = ? WHERE project_id = ? AND id_image_id = ?"),
                {fc::nowMs(), projectId, idImageId});
      c.execute(QStringLiteral("DELETE FROM gpr_id_image WHERE id = ?"), {idImageId});
      return rows.first().value("stored_path").toString();
    });
    // The rows are gone either way; a file that cannot go stays on disk.
    if (storedPath && !storedPath->trimmed().isEmpty() && QFileInfo(*storedPath).isFile()) {
      if (!QFile::remove(*storedPath)) qWarning("gpr: could not delete person photo %s", qUtf8Printable(*storedPath));
    }
  });
}

QFuture<void> GprStoreRepository::updateIdImageDisplayName(QString displayName, qint64 idImageId) {
  return db_.runWrite([=](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE gpr_id_image SET display_name = ? WHERE id = ?"), {displayName, idImageId});
  });
}

QFuture<void> GprStoreRepository::syncGroupFaceMatchedNamesForIdImage(qint64 idImageId, QString name,
                                                                      qint64 projectId) {
  return db_.runWrite([=](SqliteConnection& c) {
    c.execute(QStringLiteral("UPDATE gpr_group_face SET matched_name = ?, updated_at = ? "
                             "WHERE project_id = ? AND id_image_id = ?"),
              {name, fc::nowMs(), projectId, idImageId});
  });
}

}  // namespace zv

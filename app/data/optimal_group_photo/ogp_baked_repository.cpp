#include "data/optimal_group_photo/ogp_baked_repository.h"

#include "data/database.h"
#include "data/face_cluster/fc_row_reader.h"
#include "data/face_cluster/fc_sql.h"
#include "data/optimal_group_photo/ogp_face_encoding.h"
#include "data/optimal_group_photo/ogp_image_repository.h"

namespace zv::ogp {

namespace {

const QString& bakedFaceSelect() {
  static const QString sql = QStringLiteral(
      "SELECT ogp_baked_faces.*, ogp_images.id AS img_id, ogp_images.project_id, ogp_images.path AS image_path, "
      "ogp_images.source_path AS image_source_path, ogp_images.width AS image_width, "
      "ogp_images.height AS image_height, ogp_images.file_size AS image_file_size, "
      "ogp_images.created_at AS image_created_at, ogp_images.star_rating AS image_star_rating "
      "FROM ogp_baked_faces INNER JOIN ogp_images ON ogp_baked_faces.image_id = ogp_images.id ");
  return sql;
}

QList<OgpFaceModel> readBakedFaces(SqliteConnection& c, const QString& where, const QVariantList& args) {
  QList<OgpFaceModel> faces;
  for (const QVariantMap& row : c.query(bakedFaceSelect() + where, args)) faces.append(OgpFaceModel::fromMap(row));
  return faces;
}

std::optional<OgpFaceModel> firstOf(const QList<OgpFaceModel>& faces) {
  if (faces.isEmpty()) return std::nullopt;
  return faces.first();
}

QVariant bakedOrNull(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); }

}  // namespace

OgpBakedImageModel OgpBakedImageModel::fromMap(const QVariantMap& row) {
  OgpBakedImageModel m;
  m.id = fc::requireInt(row, "id");
  m.imageId = fc::requireInt(row, "image_id");
  m.path = fc::requireText(row, "path");
  m.width = fc::optInt(row, "width");
  m.height = fc::optInt(row, "height");
  m.fileSize = fc::optInt(row, "file_size");
  m.bakedAt = fc::requireInt(row, "baked_at");
  return m;
}

OgpBakedImageRepository::OgpBakedImageRepository(AppDatabase& db) : db_(db) {}
OgpBakedImageRepository::OgpBakedImageRepository() : db_(AppDatabase::instance()) {}

void OgpBakedImageRepository::upsert(SqliteConnection& c, std::optional<qint64> fileSize, std::optional<qint64> height,
                                     qint64 imageId, const QString& path, std::optional<qint64> width) {
  const qint64 now = fc::nowMs();
  removeForImage(c, imageId);
  c.insert(QStringLiteral("ogp_baked_images"), {{"image_id", imageId},
                                                {"path", normalizeOgpPath(path)},
                                                {"width", bakedOrNull(width)},
                                                {"height", bakedOrNull(height)},
                                                {"file_size", bakedOrNull(fileSize)},
                                                {"baked_at", now}});
}

std::optional<OgpBakedImageModel> OgpBakedImageRepository::getByImageId(SqliteConnection& c, qint64 imageId) {
  const QList<QVariantMap> rows =
      c.query(QStringLiteral("SELECT * FROM ogp_baked_images WHERE image_id = ? LIMIT 1"), {imageId});
  if (rows.isEmpty()) return std::nullopt;
  return OgpBakedImageModel::fromMap(rows.first());
}

QSet<qint64> OgpBakedImageRepository::imageIdsWithBakedInProject(SqliteConnection& c, qint64 projectId) {
  QSet<qint64> ids;
  for (const QVariantMap& row :
       c.query(QStringLiteral("SELECT b.image_id AS iid FROM ogp_baked_images b INNER JOIN ogp_images i ON "
                              "b.image_id = i.id WHERE i.project_id = ? AND i.is_deleted = 0"),
               {projectId})) {
    ids.insert(row.value(QStringLiteral("iid")).toLongLong());
  }
  return ids;
}

void OgpBakedImageRepository::removeForImage(SqliteConnection& c, qint64 imageId) {
  c.execute(QStringLiteral("DELETE FROM ogp_baked_images WHERE image_id = ?"), {imageId});
}

QFuture<std::optional<OgpBakedImageModel>> OgpBakedImageRepository::getByImageId(qint64 imageId) {
  return db_.read([imageId](SqliteConnection& c) { return getByImageId(c, imageId); });
}

QFuture<QSet<qint64>> OgpBakedImageRepository::imageIdsWithBakedInProject(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) { return imageIdsWithBakedInProject(c, projectId); });
}

OgpBakedFaceRepository::OgpBakedFaceRepository(AppDatabase& db) : db_(db) {}
OgpBakedFaceRepository::OgpBakedFaceRepository() : db_(AppDatabase::instance()) {}

QList<OgpFaceModel> OgpBakedFaceRepository::getFacesForImage(SqliteConnection& c, qint64 imageId) {
  return readBakedFaces(c, QStringLiteral("WHERE ogp_baked_faces.image_id = ? ORDER BY ogp_baked_faces.id ASC"),
                        {imageId});
}

std::optional<OgpFaceModel> OgpBakedFaceRepository::getById(SqliteConnection& c, qint64 bakedFaceId) {
  return firstOf(readBakedFaces(c, QStringLiteral("WHERE ogp_baked_faces.id = ? LIMIT 1"), {bakedFaceId}));
}

std::optional<OgpFaceModel> OgpBakedFaceRepository::getByOriginalFaceId(SqliteConnection& c, qint64 imageId,
                                                                        qint64 faceId) {
  return firstOf(readBakedFaces(
      c, QStringLiteral("WHERE ogp_baked_faces.image_id = ? AND ogp_baked_faces.original_face_id = ? LIMIT 1"),
      {imageId, faceId}));
}

void OgpBakedFaceRepository::replaceForImage(SqliteConnection& c, qint64 bakedImageId,
                                             const QHash<int, qint64>& clusterIdByIndex,
                                             const std::optional<bridge::OgpEyeBatchOutput>& eyes, qint64 imageId,
                                             const bridge::ImageFaceResult& faces,
                                             const QHash<int, qint64>& anchorIdByIndex) {
  if (faces.faces.size() != faces.embeddings.size()) return;
  removeForImage(c, imageId);
  for (size_t i = 0; i < faces.faces.size(); ++i) {
    const int index = int(i);
    bool closed = false;
    if (eyes && i < eyes->faceClosedEyes.size()) closed = eyes->faceClosedEyes[i];
    QVariantMap row = ogpFaceRowMap(imageId, faces.faces[i], faces.embeddings[i], closed);
    row.insert(QStringLiteral("baked_image_id"), bakedImageId);
    row.insert(QStringLiteral("original_face_id"),
               anchorIdByIndex.contains(index) ? QVariant(anchorIdByIndex.value(index)) : QVariant());
    row.insert(QStringLiteral("cluster_id"),
               clusterIdByIndex.contains(index) ? QVariant(clusterIdByIndex.value(index)) : QVariant());
    if (eyes && i < eyes->faceMinEyeOpen.size() && eyes->faceMinEyeOpen[i]) {
      row.insert(QStringLiteral("min_eye_open_prob"), double(*eyes->faceMinEyeOpen[i]));
    }
    c.insert(QStringLiteral("ogp_baked_faces"), row);
  }
}

void OgpBakedFaceRepository::updateOriginalFaceId(SqliteConnection& c, qint64 bakedFaceId, qint64 faceId) {
  c.execute(QStringLiteral("UPDATE ogp_baked_faces SET original_face_id = ? WHERE id = ?"), {faceId, bakedFaceId});
}

void OgpBakedFaceRepository::updateFacesEyeStatusBatch(SqliteConnection& c, const QList<OgpEyeStatusUpdate>& updates) {
  if (updates.isEmpty()) return;
  c.transaction([&] {
    for (const OgpEyeStatusUpdate& u : updates) {
      c.execute(QStringLiteral("UPDATE ogp_baked_faces SET has_closed_eye = ?, min_eye_open_prob = ? WHERE id = ?"),
                {u.hasClosed ? 1 : 0, u.minEyeOpenProb ? QVariant(*u.minEyeOpenProb) : QVariant(), u.faceId});
    }
  });
}

void OgpBakedFaceRepository::removeForImage(SqliteConnection& c, qint64 imageId) {
  c.execute(QStringLiteral("DELETE FROM ogp_baked_faces WHERE image_id = ?"), {imageId});
}

QFuture<QList<OgpFaceModel>> OgpBakedFaceRepository::getFacesForImage(qint64 imageId) {
  return db_.read([imageId](SqliteConnection& c) { return getFacesForImage(c, imageId); });
}

QFuture<std::optional<OgpFaceModel>> OgpBakedFaceRepository::getById(qint64 bakedFaceId) {
  return db_.read([bakedFaceId](SqliteConnection& c) { return getById(c, bakedFaceId); });
}

QFuture<std::optional<OgpFaceModel>> OgpBakedFaceRepository::getByOriginalFaceId(qint64 imageId, qint64 faceId) {
  return db_.read([imageId, faceId](SqliteConnection& c) { return getByOriginalFaceId(c, imageId, faceId); });
}

QFuture<void> OgpBakedFaceRepository::updateOriginalFaceId(qint64 bakedFaceId, qint64 faceId) {
  return db_.runWrite([bakedFaceId, faceId](SqliteConnection& c) { updateOriginalFaceId(c, bakedFaceId, faceId); });
}

QFuture<void> OgpBakedFaceRepository::updateFacesEyeStatusBatch(QList<OgpEyeStatusUpdate> updates) {
  if (updates.isEmpty()) return QtFuture::makeReadyFuture();
  return db_.runWrite([updates](SqliteConnection& c) { updateFacesEyeStatusBatch(c, updates); });
}

}  // namespace zv::ogp

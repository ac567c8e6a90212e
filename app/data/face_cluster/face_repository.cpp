/*
 * Changes which person the faces on given photos belong to, copies faces between persons and adds
 * placeholder faces. The batch methods differ in their SQL and argument order and share one helper
 * that runs the statement for each photo inside a transaction. None of them touches the counts or
 * avatars stored with the persons, so callers refresh those afterwards.
 */
#include "data/face_cluster/face_repository.h"

#include "data/database.h"

namespace zv::fc {

namespace {

// The callback supplies the bound values for one photo and must list them in the order of the
// question marks in the SQL. List and callback are captured by value because the write may run
// after the caller has returned.
QFuture<void> perPhoto(AppDatabase& db, const QList<qint64>& imageIds, const QString& sql,
                       std::function<QVariantList(qint64 imageId)> args) {
  return db.runWrite([imageIds, sql, args](SqliteConnection& c) {
    c.transaction([&] {
      for (qint64 id : imageIds) c.execute(sql, args(id));
    });
  });
}

}  // namespace

FaceRepository::FaceRepository(AppDatabase& db) : db_(db) {}
FaceRepository::FaceRepository() : db_(AppDatabase::instance()) {}

// The inner join drops the faces of deleted photos, so a deleted or unknown photo gives an empty
// list rather than an error.
QFuture<QList<FaceModel>> FaceRepository::getImageFaces(qint64 imageId) {
  return db_.read([imageId](SqliteConnection& c) {
    QList<FaceModel> out;
    const auto rows = c.query(QStringLiteral("SELECT %1 FROM fc_faces f JOIN fc_images i ON i.id = f.image_id "
                                             "WHERE f.image_id = ? AND i.is_deleted = 0 ORDER BY f.id")
                                  .arg(QLatin1String(kFaceWithImageColumns)),
                              {imageId});
    for (const QVariantMap& row : rows) out << FaceModel::fromMap(row);
    return out;
  });
}

QFuture<void> FaceRepository::batchUpdateFacesClusterIdByImageAndCluster(QList<qint64> imageIds, qint64 targetClusterId,
                                                                         qint64 sourceClusterId) {
  // An empty list returns a finished future without queuing a write.
  if (imageIds.isEmpty()) return QtFuture::makeReadyFuture();
  return perPhoto(db_, imageIds, QStringLiteral("UPDATE fc_faces SET cluster_id = ? WHERE image_id = ? AND cluster_id = ?"),
           [=](qint64 id) { return QVariantList{targetClusterId, id, sourceClusterId}; });
}

QFuture<void> FaceRepository::batchSetUnclassifiedFacesClusterId(qint64 clusterId, QList<qint64> imageIds) {
  if (imageIds.isEmpty()) return QtFuture::makeReadyFuture();
  // Faces that already have a person are left alone, even on the listed photos.
  return perPhoto(db_, imageIds, QStringLiteral("UPDATE fc_faces SET cluster_id = ? WHERE image_id = ? AND cluster_id IS NULL"),
           [=](qint64 id) { return QVariantList{clusterId, id}; });
}

QFuture<void> FaceRepository::batchClearFacesClusterIdByImageAndCluster(qint64 clusterId, QList<qint64> imageIds) {
  if (imageIds.isEmpty()) return QtFuture::makeReadyFuture();
  // Here the photo comes first in the SQL, so the arguments are the other way round from the
  // methods above. Other persons' faces on the photo keep their link.
  return perPhoto(db_, imageIds, QStringLiteral("UPDATE fc_faces SET cluster_id = NULL WHERE image_id = ? AND cluster_id = ?"),
           [=](qint64 id) { return QVariantList{id, clusterId}; });
}

// The first question mark stands in the SELECT list and puts the target in place of the source's
// cluster_id. The originals stay, a photo without a source face adds nothing, and a photo listed
// twice is copied twice.
QFuture<void> FaceRepository::batchCopyFacesByImageAndCluster(QList<qint64> imageIds, qint64 sourceClusterId,
                                                              qint64 targetClusterId) {
  if (imageIds.isEmpty()) return QtFuture::makeReadyFuture();
  return perPhoto(db_, imageIds,
           QStringLiteral("INSERT INTO fc_faces (image_id, cluster_id, x, y, width, height, confidence, feature, "
                          "left_eye_x, left_eye_y, right_eye_x, right_eye_y, nose_x, nose_y, left_mouth_x, "
                          "left_mouth_y, right_mouth_x, right_mouth_y) SELECT image_id, ?, x, y, width, height, "
                          "confidence, feature, left_eye_x, left_eye_y, right_eye_x, right_eye_y, nose_x, nose_y, "
                          "left_mouth_x, left_mouth_y, right_mouth_x, right_mouth_y FROM fc_faces WHERE image_id = ? "
                          "AND cluster_id = ? ORDER BY id"),
           [=](qint64 id) { return QVariantList{targetClusterId, id, sourceClusterId}; });
}

// The box starts at 0,0 and takes the size passed in. The feature is 2048 zero bytes, 512 floats
// of 4 bytes, and confidence and key points are left out of the insert.
QFuture<qint64> FaceRepository::createPlaceholderFace(qint64 clusterId, qint64 imageId, double height, double width) {
  return db_.runWrite([=](SqliteConnection& c) {
    return c.insert(QStringLiteral("fc_faces"), {{"image_id", imageId},
                                                 {"cluster_id", clusterId},
                                                 {"x", 0.0},
                                                 {"y", 0.0},
                                                 {"width", width},
                                                 {"height", height},
                                                 {"feature", QByteArray(2048, '\0')}});
  });
}

}  // namespace zv::fc

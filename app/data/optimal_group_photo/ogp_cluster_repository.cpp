// Face and person reads of OgpClusterRepository, and the record conversions.
#include "data/optimal_group_photo/ogp_face_blur.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"

#include "data/database.h"
#include "data/face_cluster/fc_row_reader.h"
#include "data/optimal_group_photo/ogp_face_encoding.h"
#include "utils/data_errors.h"

#include <algorithm>

namespace zv::ogp {

namespace {

// The lower bound is inclusive: a score of exactly 0.6 still counts as similar.
constexpr double kSimilarFaceMinScore = 0.6;
constexpr int kSimilarFaceMax = 80;
// Bound as the LIMIT of getProjectClustersRepresentativeFaces.
constexpr int kCardAvatars = 9;

// The photo's id, path, width, height and so on get aliases because ogp_faces.* already brings an
// id, width and height of its own. Without them a face's box size and its photo's size would share
// a column name. The queries that use this list must join ogp_images.
const QString& faceWithImageColumns() {
  static const QString columns = QStringLiteral(
      "ogp_faces.*, ogp_images.id AS img_id, ogp_images.project_id, ogp_images.path AS image_path, "
      "ogp_images.source_path AS image_source_path, ogp_images.width AS image_width, "
      "ogp_images.height AS image_height, ogp_images.file_size AS image_file_size, "
      "ogp_images.created_at AS image_created_at, ogp_images.star_rating AS image_star_rating");
  return columns;
}

// The row reader is built on the first row, while the statement is stepping, and is reused for the
// rows after it; a query without rows builds none. A required column that cannot be read, such as
// text in x, throws and ends the whole read, so no partial list comes back.
QList<OgpFaceModel> readOgpFaces(SqliteConnection& c, const QString& sql, const QVariantList& args) {
  QList<OgpFaceModel> faces;
  std::optional<fc::StatementRow> row;
  c.queryEach(sql, args, [&](const SqliteStatement& statement) {
    if (!row) row.emplace(statement);
    faces.append(OgpFaceModel::fromRow(*row));
  });
  return faces;
}

}  // namespace

// Keeps a reference, so the database has to outlive the repository.
OgpClusterRepository::OgpClusterRepository(AppDatabase& db) : db_(db) {}
OgpClusterRepository::OgpClusterRepository() : db_(AppDatabase::instance()) {}

// Selects from ogp_faces alone, so the faces carry no photo record, and a deleted photo's faces
// are returned too. Ascending id is the order in which the faces were inserted.
QList<OgpFaceModel> OgpClusterRepository::getFacesForImage(SqliteConnection& c, qint64 imageId) {
  QList<OgpFaceModel> faces =
      readOgpFaces(c, QStringLiteral("SELECT * FROM ogp_faces WHERE image_id = ? ORDER BY id ASC"), {imageId});
  // Works on the photo's complete list, after the read. The project-wide and candidate reads below
  // do not take this step.
  ogpMarkBlurrierThanBurst(c, faces);
  return faces;
}

// There is no ORDER BY, so the order is SQLite's choice; a caller that needs one has to sort, as
// the similar-face search does by score.
QList<OgpFaceModel> OgpClusterRepository::getFacesForProject(SqliteConnection& c, qint64 projectId) {
  return readOgpFaces(c,
                      QStringLiteral("SELECT %1 FROM ogp_faces INNER JOIN ogp_images ON ogp_faces.image_id = "
                                     "ogp_images.id WHERE ogp_images.project_id = ? AND ogp_images.is_deleted = 0")
                          .arg(faceWithImageColumns()),
                      {projectId});
}

// The inner join also gives none for a face whose photo row does not exist.
std::optional<OgpFaceModel> OgpClusterRepository::getRepresentativeFace(SqliteConnection& c, qint64 faceId) {
  const QList<OgpFaceModel> faces =
      readOgpFaces(c,
                   QStringLiteral("SELECT %1 FROM ogp_faces INNER JOIN ogp_images ON ogp_faces.image_id = "
                                  "ogp_images.id WHERE ogp_faces.id = ?")
                       .arg(faceWithImageColumns()),
                   {faceId});
  if (faces.isEmpty()) return std::nullopt;
  return faces.first();
}

// Starts from the clusters and follows representative_face_id. A cluster whose representative is
// NULL or sits on a deleted photo therefore drops out of the result, even if it has other faces.
// The most photographed clusters come first; equal counts have no fixed order.
QList<OgpFaceModel> OgpClusterRepository::getProjectClustersRepresentativeFaces(SqliteConnection& c,
                                                                               qint64 projectId) {
  return readOgpFaces(
      c,
      QStringLiteral("SELECT %1 FROM ogp_clusters INNER JOIN ogp_faces ON ogp_faces.id = "
                     "ogp_clusters.representative_face_id INNER JOIN ogp_images ON ogp_faces.image_id = ogp_images.id "
                     "WHERE ogp_clusters.project_id = ? AND ogp_images.is_deleted = 0 "
                     "ORDER BY ogp_clusters.image_count DESC LIMIT ?")
          .arg(faceWithImageColumns()),
      {projectId, kCardAvatars});
}

// Leaves out the whole photo, not just one face, so another face of the same cluster on that photo
// is no candidate either. Faces without a cluster cannot match, since NULL equals nothing in SQL.
QList<OgpFaceModel> OgpClusterRepository::getReplacementCandidates(SqliteConnection& c, qint64 clusterId,
                                                                  qint64 excludeImageId, qint64 projectId) {
  return readOgpFaces(c,
                      QStringLiteral("SELECT %1 FROM ogp_faces INNER JOIN ogp_images ON ogp_faces.image_id = "
                                     "ogp_images.id WHERE ogp_images.project_id = ? AND ogp_images.is_deleted = 0 "
                                     "AND ogp_faces.cluster_id = ? AND ogp_faces.image_id != ? ORDER BY ogp_faces.id")
                          .arg(faceWithImageColumns()),
                      {projectId, clusterId, excludeImageId});
}

// Loads the project's live faces and scores them one by one in memory, so the cost grows with the
// number of faces in the project. Clusters play no part, which lets it find a person whose faces
// were split over several clusters or left without one.
QList<OgpFaceModel> OgpClusterRepository::getSimilarFaceReplacementCandidates(SqliteConnection& c,
                                                                             qint64 excludeImageId, qint64 projectId,
                                                                             const OgpFaceModel& target) {
  const QByteArray targetFeature = target.feature.value_or(QByteArray());
  std::vector<std::pair<double, OgpFaceModel>> scored;
  // The loop variable is a non-const reference into the temporary list, so that a face that passes
  // can be moved into scored and not copied.
  for (OgpFaceModel& face : getFacesForProject(c, projectId)) {
    if (face.imageId == excludeImageId || face.id == target.id) continue;
    const double score = faceFeatureDotProduct(targetFeature, face.feature.value_or(QByteArray()));
    if (score >= kSimilarFaceMinScore) scored.emplace_back(score, std::move(face));
  }
  // Stable, so faces with equal scores keep the order in which they were read.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QList<OgpFaceModel> out;
  // The cut comes after the sort: with 81 faces over the bound, the one dropped is the lowest
  // score and not the last one read.
  for (size_t i = 0; i < scored.size() && i < size_t(kSimilarFaceMax); ++i) out.append(scored[i].second);
  return out;
}

// The map orders the photos by id on its own; the query's order is what sorts the face ids inside
// each list. A photo without faces has no key.
QMap<qint64, QList<qint64>> OgpClusterRepository::userPhotoFaceIdsSortedByImageId(SqliteConnection& c,
                                                                                  qint64 projectId) {
  QMap<qint64, QList<qint64>> ids;
  for (const QVariantMap& row :
       c.query(QStringLiteral("SELECT f.id AS fid, f.image_id AS iid FROM ogp_faces f INNER JOIN ogp_images i ON "
                              "f.image_id = i.id WHERE i.project_id = ? AND i.is_deleted = 0 "
                              "ORDER BY f.image_id ASC, f.id ASC"),
               {projectId})) {
    ids[row.value(QStringLiteral("iid")).toLongLong()].append(row.value(QStringLiteral("fid")).toLongLong());
  }
  return ids;
}

std::optional<QString> OgpClusterRepository::clusterNameForFaceId(SqliteConnection& c, qint64 faceId) {
  const QVariant name = c.queryValue(
      QStringLiteral("SELECT c.name FROM ogp_clusters c INNER JOIN ogp_faces f ON f.cluster_id = c.id "
                     "WHERE f.id = ? LIMIT 1"),
      {faceId});
  // One test for several cases: a face that is unknown or has no cluster yields no row, and a
  // cluster may hold a NULL name. None of these gives a string.
  if (name.typeId() != QMetaType::QString) return std::nullopt;
  const QString trimmed = name.toString().trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// This and the queued members below wrap the static form of the same name, picked by its
// connection argument. The lambdas hold copies of their arguments because they may run after the
// caller has returned, and they use nothing of the repository object itself.
QFuture<QList<OgpFaceModel>> OgpClusterRepository::getFacesForImage(qint64 imageId) {
  return db_.read([imageId](SqliteConnection& c) { return getFacesForImage(c, imageId); });
}

QFuture<QList<OgpFaceModel>> OgpClusterRepository::getFacesForProject(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) { return getFacesForProject(c, projectId); });
}

QFuture<std::optional<OgpFaceModel>> OgpClusterRepository::getRepresentativeFace(qint64 faceId) {
  return db_.read([faceId](SqliteConnection& c) { return getRepresentativeFace(c, faceId); });
}

QFuture<QList<OgpFaceModel>> OgpClusterRepository::getProjectClustersRepresentativeFaces(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) { return getProjectClustersRepresentativeFaces(c, projectId); });
}

QFuture<QList<OgpFaceModel>> OgpClusterRepository::getReplacementCandidates(qint64 clusterId, qint64 excludeImageId,
                                                                           qint64 projectId) {
  return db_.read([=](SqliteConnection& c) { return getReplacementCandidates(c, clusterId, excludeImageId, projectId); });
}

QFuture<QList<OgpFaceModel>> OgpClusterRepository::getSimilarFaceReplacementCandidates(qint64 excludeImageId,
                                                                                      qint64 projectId,
                                                                                      OgpFaceModel target) {
  // The target is captured by value, feature bytes included, and then passed on by reference to
  // that copy.
  return db_.read([=](SqliteConnection& c) {
    return getSimilarFaceReplacementCandidates(c, excludeImageId, projectId, target);
  });
}

QFuture<std::optional<QString>> OgpClusterRepository::clusterNameForFaceId(qint64 faceId) {
  return db_.read([faceId](SqliteConnection& c) { return clusterNameForFaceId(c, faceId); });
}

QList<OgpEyeStatusUpdate> ogpBuildEyeStatusUpdates(const QList<bool>& closedFlags, const QList<OgpFaceModel>& faces,
                                                   const QList<std::optional<double>>& minEyeOpenProbs) {
  QList<OgpEyeStatusUpdate> updates;
  for (qsizetype i = 0; i < faces.size(); ++i) {
    // The bounds tests come before the element reads, so lists shorter than faces are fine.
    // Entries beyond the last face are ignored.
    updates.append({faces[i].id, i < closedFlags.size() && closedFlags[i],
                    i < minEyeOpenProbs.size() ? minEyeOpenProbs[i] : std::nullopt});
  }
  return updates;
}

fc::FaceModel ogpFaceToFcFace(const OgpFaceModel& face) {
  fc::FaceModel out;
  out.id = face.id;
  out.imageId = face.imageId;
  out.clusterId = face.clusterId;
  out.x = face.x;
  out.y = face.y;
  out.width = face.width;
  out.height = face.height;
  out.feature = face.feature;
  out.leftEyeX = face.leftEyeX;
  out.leftEyeY = face.leftEyeY;
  out.rightEyeX = face.rightEyeX;
  out.rightEyeY = face.rightEyeY;
  out.noseX = face.noseX;
  out.noseY = face.noseY;
  out.leftMouthX = face.leftMouthX;
  out.leftMouthY = face.leftMouthY;
  out.rightMouthX = face.rightMouthX;
  out.rightMouthY = face.rightMouthY;
  out.confidence = face.confidence;
  // Faces from getFacesForImage have no photo record, and the result then has none either.
  if (face.image) {
    fc::ImageModel image;
    image.id = face.image->id;
    image.projectId = face.image->projectId;
    image.path = face.image->path;
    // The stored size is 64-bit and the target's is int; a missing size leaves the field at its
    // default.
    if (face.image->width) image.width = int(*face.image->width);
    if (face.image->height) image.height = int(*face.image->height);
    image.fileSize = face.image->fileSize;
    out.image = image;
  }
  return out;
}

bridge::FaceDetection ogpFaceToDetection(const OgpFaceModel& face) {
  bridge::FaceDetection d = ogpFaceDetectionOf(face);
  // ogpFaceDetectionOf fills the landmarks only when the ten coordinates are all present, so this
  // one test stands for each of them: a face lacking just noseY is refused here.
  if (!d.landmarks) throw StateError(QStringLiteral("人脸 %1 缺少五点关键点").arg(face.id));
  return d;
}

bridge::FaceDetection ogpFaceDetectionOf(const OgpFaceModel& face) {
  bridge::FaceDetection d;
  d.box = {float(face.x), float(face.y), float(face.width), float(face.height)};
  d.score = float(face.confidence.value_or(1.0));
  const std::optional<double> coords[] = {face.leftEyeX,   face.leftEyeY,   face.rightEyeX,   face.rightEyeY,
                                          face.noseX,      face.noseY,      face.leftMouthX,  face.leftMouthY,
                                          face.rightMouthX, face.rightMouthY};
  // All or nothing, since the lines below dereference the ten values without testing them again.
  if (std::all_of(std::begin(coords), std::end(coords), [](const std::optional<double>& v) { return v.has_value(); })) {
    bridge::FaceLandmark l;
    l.leftEye = {float(*face.leftEyeX), float(*face.leftEyeY)};
    l.rightEye = {float(*face.rightEyeX), float(*face.rightEyeY)};
    l.nose = {float(*face.noseX), float(*face.noseY)};
    l.leftMouth = {float(*face.leftMouthX), float(*face.leftMouthY)};
    l.rightMouth = {float(*face.rightMouthX), float(*face.rightMouthY)};
    // The dense points live inside the landmark record, so a face with 106 points but one missing
    // eye, nose or mouth coordinate loses them here too.
    if (face.landmarks106) {
      std::vector<bridge::F32Pair> dense;
      dense.reserve(size_t(face.landmarks106->size()));
      for (const QPointF& p : *face.landmarks106) dense.emplace_back(float(p.x()), float(p.y()));
      l.densePoints = std::move(dense);
    }
    d.landmarks = std::move(l);
  }
  // The angles are independent of one another and of the landmarks. An absent one stays unset
  // instead of becoming 0, which would read as a measured angle.
  if (face.headPitchDeg) d.headPitchDeg = float(*face.headPitchDeg);
  if (face.headYawDeg) d.headYawDeg = float(*face.headYawDeg);
  if (face.headRollDeg) d.headRollDeg = float(*face.headRollDeg);
  return d;
}

}  // namespace zv::ogp

/*
 * Stores the target persons of a project with a representative face and its reference photo, and
 * reads them back together with the fc_clusters rows that point at them. Reads fill one SQL
 * template with different link columns, filters and orders, and TargetPersonModel::fromMap splits
 * each joined row into person, face and photo. Writing takes either two steps,
 * batchInsertTargetPersonImages and then saveTargetPersonClusterResult with the returned map, or
 * one through replaceTargetPersons. Clusters refer to faces by a running index over all photo
 * results, so imageResults must keep the order the clusters were computed from.
 */
#include "data/face_cluster/target_person_repository.h"

#include "data/database.h"
#include "data/face_cluster/fc_row_reader.h"
#include "data/face_cluster/fc_sql.h"

namespace zv::fc {

namespace {

// Person row, face (tpf) and photo (tpi) columns; `%1` the link columns,
// `%2` the filter, `%3` the order.
constexpr const char* kPersonQuery =
    "SELECT tp.id AS id, tp.created_at AS created_at, tpf.id AS face_id, tpf.feature AS feature, tpf.x AS x, "
    "tpf.y AS y, tpf.width AS width, tpf.height AS height, tpf.confidence AS confidence, tpf.left_eye_x AS left_eye_x, "
    "tpf.left_eye_y AS left_eye_y, tpf.right_eye_x AS right_eye_x, tpf.right_eye_y AS right_eye_y, tpf.nose_x AS "
    "nose_x, tpf.nose_y AS nose_y, tpf.left_mouth_x AS left_mouth_x, tpf.left_mouth_y AS left_mouth_y, "
    "tpf.right_mouth_x AS right_mouth_x, tpf.right_mouth_y AS right_mouth_y, tpf.created_at AS face_created_at, "
    "tpi.id AS image_id, tpi.project_id AS image_project_id, tpi.path AS image_path, tpi.width AS image_width, "
    "tpi.height AS image_height, tpi.file_size AS image_file_size, tpi.created_at AS image_created_at, %1 "
    "FROM fc_target_persons tp JOIN fc_target_person_faces tpf ON tpf.target_person_id = tp.id "
    "JOIN fc_target_person_images tpi ON tpi.id = tpf.target_person_image_id WHERE tp.project_id = ? %2 ORDER BY %3";

// SUM over no clusters is null, hence the COALESCE to 0. When several clusters point at one
// person, the sum covers all of them, while the id and name are taken from a single row.
constexpr const char* kLinkColumns =
    "COALESCE((SELECT SUM(image_count) FROM fc_clusters k WHERE k.target_person_id = tp.id), 0) AS "
    "matched_image_count, (SELECT k.id FROM fc_clusters k WHERE k.target_person_id = tp.id LIMIT 1) AS cluster_id, "
    "(SELECT k.name FROM fc_clusters k WHERE k.target_person_id = tp.id LIMIT 1) AS cluster_name";
// EXISTS instead of a join, so a person with several clusters still gives one row.
constexpr const char* kLinked = "AND EXISTS (SELECT 1 FROM fc_clusters k WHERE k.target_person_id = tp.id)";
// Sorts by the alias matched_image_count, so whatever fills %1 has to define that column. Equal
// counts fall back to the creation time.
constexpr const char* kByCount = "matched_image_count DESC, tp.created_at";

// Binds the project id alone: the template has one placeholder, and text put in for the filter
// must not add another.
QList<TargetPersonModel> persons(SqliteConnection& c, const QString& sql, qint64 projectId) {
  QList<TargetPersonModel> out;
  for (const QVariantMap& row : c.query(sql, {projectId})) out << TargetPersonModel::fromMap(row);
  return out;
}

// Reference photo rows; path to new row id (a repeated path keeps the last id).
QHash<QString, qint64> insertImages(SqliteConnection& c, const QList<TargetPersonImageInsertData>& items,
                                    qint64 projectId) {
  // Taken once, so all photos of a batch share the same created_at.
  const qint64 now = nowMs();
  QHash<QString, qint64> out;
  for (const TargetPersonImageInsertData& item : items) {
    out.insert(item.path, c.insert(QStringLiteral("fc_target_person_images"),
                                   {{"project_id", projectId},
                                    {"path", item.path},
                                    {"width", item.width ? QVariant(*item.width) : QVariant()},
                                    {"height", item.height ? QVariant(*item.height) : QVariant()},
                                    {"file_size", item.fileSize ? QVariant(*item.fileSize) : QVariant()},
                                    {"created_at", now}}));
  }
  return out;
}

// Every cluster becomes "目标人物N" with its representative face.
void insertPersons(SqliteConnection& c, const std::vector<bridge::FaceCluster>& clusters,
                   const std::vector<bridge::ImageFaceResult>& imageResults,
                   const QHash<QString, qint64>& pathToImageId, qint64 projectId) {
  // Points into imageResults instead of copying the detection; valid here because the results
  // outlive this call.
  struct Face {
    qint64 imageId;
    const bridge::FaceDetection* detection;
  };
  QHash<quint64, Face> faces;
  QHash<quint64, const std::vector<float>*> embeddings;
  // Faces and embeddings are numbered separately across all photos. With two faces in the first
  // photo and one in the second, the indexes are 0, 1 and 2. One index is later used for both
  // tables, so the embeddings of a result must match its faces in number and order.
  quint64 faceIndex = 0;
  quint64 embeddingIndex = 0;
  for (const bridge::ImageFaceResult& result : imageResults) {
    const QString path = QString::fromStdString(result.path);
    for (const bridge::FaceDetection& face : result.faces) {
      // A face whose photo has no row is left out, but the index below still advances; otherwise
      // every later face would be assigned to the wrong cluster.
      if (pathToImageId.contains(path)) faces.insert(faceIndex, {pathToImageId.value(path), &face});
      ++faceIndex;
    }
    for (const std::vector<float>& e : result.embeddings) embeddings.insert(embeddingIndex++, &e);
  }
  // Numbering starts at 1 on every call and does not look at persons already stored.
  int number = 0;
  for (const bridge::FaceCluster& cluster : clusters) {
    // Read per cluster and shared by the person and its face row. Lists sort by the person's
    // created_at, so persons normally come back in cluster order, though equal stamps leave the
    // order open.
    const qint64 now = nowMs();
    const qint64 personId = c.insert(QStringLiteral("fc_target_persons"), {{"project_id", projectId},
                                                                          {"name", QStringLiteral("目标人物%1").arg(++number)},
                                                                          {"created_at", now},
                                                                          {"updated_at", now}});
    const quint64 rep = cluster.representativeFaceIndex;
    // The person row is already written at this point. Without a known face or embedding it keeps
    // its number but gets no face row, and the inner joins of kPersonQuery then leave it out of
    // the lists.
    if (!faces.contains(rep) || !embeddings.contains(rep)) continue;
    const Face& face = faces[rep];
    const bridge::FaceDetection& d = *face.detection;
    QVariantMap row{{"target_person_id", personId},
                    {"target_person_image_id", face.imageId},
                    {"feature", embeddingToBlob(*embeddings.value(rep))},
                    {"x", double(d.box.x)},
                    {"y", double(d.box.y)},
                    {"width", double(d.box.width)},
                    {"height", double(d.box.height)},
                    {"confidence", double(d.score)},
                    {"created_at", now}};
    // Landmarks are optional. Without them the ten columns are not named in the insert, which is
    // why TargetPersonFaceModel reads them as optional values.
    if (d.landmarks) {
      const bridge::FaceLandmark& l = *d.landmarks;
      row.insert({{"left_eye_x", double(l.leftEye.first)},    {"left_eye_y", double(l.leftEye.second)},
                  {"right_eye_x", double(l.rightEye.first)},  {"right_eye_y", double(l.rightEye.second)},
                  {"nose_x", double(l.nose.first)},           {"nose_y", double(l.nose.second)},
                  {"left_mouth_x", double(l.leftMouth.first)}, {"left_mouth_y", double(l.leftMouth.second)},
                  {"right_mouth_x", double(l.rightMouth.first)}, {"right_mouth_y", double(l.rightMouth.second)}});
    }
    c.insert(QStringLiteral("fc_target_person_faces"), row);
  }
}

// Opens no transaction itself, because replaceTargetPersons has to run it in the same one as the
// inserts that follow.
void deleteAll(SqliteConnection& c, qint64 projectId) {
  c.execute(QStringLiteral("DELETE FROM fc_target_persons WHERE project_id = ?"), {projectId});
  c.execute(QStringLiteral("DELETE FROM fc_target_person_images WHERE project_id = ?"), {projectId});
}

}  // namespace

// Expects the plain column names of fc_target_person_images; a joined row has to be mapped to them
// first. The id, project and path are required, a missing width, height or file size stays unset,
// and a missing creation time becomes 0.
TargetPersonImageModel TargetPersonImageModel::fromMap(const QVariantMap& map) {
  TargetPersonImageModel m;
  m.id = requireInt(map, "id");
  m.projectId = requireInt(map, "project_id");
  m.path = requireText(map, "path");
  if (auto w = optInt(map, "width")) m.width = int(*w);
  if (auto h = optInt(map, "height")) m.height = int(*h);
  m.fileSize = optInt(map, "file_size");
  m.createdAt = optInt(map, "created_at").value_or(0);
  return m;
}

// Reads "id" as the id of the face, and width and height as those of the face box, not of the
// photo. The box is required; the feature, confidence and landmarks may be absent.
TargetPersonFaceModel TargetPersonFaceModel::fromMap(const QVariantMap& map) {
  TargetPersonFaceModel f;
  f.id = requireInt(map, "id");
  f.feature = optBlob(map, "feature");
  f.x = requireReal(map, "x");
  f.y = requireReal(map, "y");
  f.width = requireReal(map, "width");
  f.height = requireReal(map, "height");
  f.confidence = optReal(map, "confidence");
  f.leftEyeX = optReal(map, "left_eye_x");
  f.leftEyeY = optReal(map, "left_eye_y");
  f.rightEyeX = optReal(map, "right_eye_x");
  f.rightEyeY = optReal(map, "right_eye_y");
  f.noseX = optReal(map, "nose_x");
  f.noseY = optReal(map, "nose_y");
  f.leftMouthX = optReal(map, "left_mouth_x");
  f.leftMouthY = optReal(map, "left_mouth_y");
  f.rightMouthX = optReal(map, "right_mouth_x");
  f.rightMouthY = optReal(map, "right_mouth_y");
  return f;
}

// Splits one row of kPersonQuery. There "id" is the person, the face columns have plain names, and
// the photo columns carry an image_ prefix because width, height and created_at exist on both
// sides.
TargetPersonModel TargetPersonModel::fromMap(const QVariantMap& row) {
  TargetPersonModel p;
  p.id = requireInt(row, "id");
  // Checked first because the face reader requires the box columns; without both ids the person
  // simply has no face.
  if (optInt(row, "face_id") && optInt(row, "image_id")) {
    QVariantMap face = row;
    // Done on a copy: the face reader looks for "id", which in the joined row still holds the
    // person's id.
    face.insert("id", row.value("face_id"));
    p.face = TargetPersonFaceModel::fromMap(face);
  }
  if (optInt(row, "image_id") && optText(row, "image_path")) {
    // Maps the prefixed columns back to the names the photo reader expects, so that the photo does
    // not pick up the size of the face box.
    p.image = TargetPersonImageModel::fromMap({{"id", row.value("image_id")},
                                               {"project_id", row.value("image_project_id")},
                                               {"path", row.value("image_path")},
                                               {"width", row.value("image_width")},
                                               {"height", row.value("image_height")},
                                               {"file_size", row.value("image_file_size")},
                                               {"created_at", row.value("image_created_at")}});
  }
  // A missing count reads as 0, whereas a person without a cluster keeps clusterId and clusterName
  // unset.
  p.matchedImageCount = int(optInt(row, "matched_image_count").value_or(0));
  p.clusterId = optInt(row, "cluster_id");
  p.clusterName = optText(row, "cluster_name");
  return p;
}

TargetPersonRepository::TargetPersonRepository(AppDatabase& db) : db_(db) {}
TargetPersonRepository::TargetPersonRepository() : db_(AppDatabase::instance()) {}

// Counts the person rows alone, without the face and photo joins of the lists.
QFuture<int> TargetPersonRepository::getProjectTargetPersonCount(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    return c.queryValue(QStringLiteral("SELECT COUNT(*) as count FROM fc_target_persons WHERE project_id = ?"), {projectId})
        .toInt();
  });
}

QFuture<QList<TargetPersonModel>> TargetPersonRepository::getProjectTargetPersons(qint64 projectId,
                                                                                 bool sortByImageCount) {
  return db_.read([projectId, sortByImageCount](SqliteConnection& c) {
    // The three texts go into one arg call, which replaces %1, %2 and %3 in a single pass, so a
    // percent sign in one of them would not be taken for a marker. The filter is empty here, which
    // keeps persons with and without clusters.
    return persons(c,
                   QString::fromLatin1(kPersonQuery)
                       .arg(QLatin1String(kLinkColumns), QString(),
                            sortByImageCount ? QLatin1String(kByCount) : QLatin1String("tp.created_at")),
                   projectId);
  });
}

QFuture<QList<TargetPersonModel>> TargetPersonRepository::getMatchedTargetPersons(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    // Same columns as the full list, but the filter keeps persons that at least one cluster points
    // at, those with the most photos first.
    return persons(
        c, QString::fromLatin1(kPersonQuery).arg(QLatin1String(kLinkColumns), QLatin1String(kLinked), QLatin1String(kByCount)),
        projectId);
  });
}

QFuture<QList<TargetPersonModel>> TargetPersonRepository::getUnmatchedTargetPersons(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) {
    // Nothing is linked here, so constants replace the cluster subqueries while keeping the column
    // names that fromMap and kByCount rely on. As every count is 0, the order is in effect by
    // creation time.
    return persons(c,
                   QString::fromLatin1(kPersonQuery)
                       .arg(QStringLiteral("0 AS matched_image_count, NULL AS cluster_id, NULL AS cluster_name"),
                            QStringLiteral("AND NOT EXISTS (SELECT 1 FROM fc_clusters k WHERE k.target_person_id = tp.id)"),
                            QLatin1String(kByCount)),
                   projectId);
  });
}

// First of the two writing steps. The returned map from path to row id is what
// saveTargetPersonClusterResult needs to tie faces to their photos, so the paths here must equal
// those in the face results.
QFuture<QHash<QString, qint64>> TargetPersonRepository::batchInsertTargetPersonImages(
    QList<TargetPersonImageInsertData> items, qint64 projectId) {
  return db_.runWrite([items, projectId](SqliteConnection& c) {
    return c.transaction([&] { return insertImages(c, items, projectId); });
  });
}

QFuture<void> TargetPersonRepository::saveTargetPersonClusterResult(std::vector<bridge::FaceCluster> clusters,
                                                                    std::vector<bridge::ImageFaceResult> imageResults,
                                                                    QHash<QString, qint64> pathToImageId,
                                                                    qint64 projectId) {
  // The vectors are moved into the lambda to avoid copying the embeddings. Existing persons stay;
  // this adds to them, unlike replaceTargetPersons.
  return db_.runWrite([clusters = std::move(clusters), imageResults = std::move(imageResults), pathToImageId,
                       projectId](SqliteConnection& c) {
    c.transaction([&] { insertPersons(c, clusters, imageResults, pathToImageId, projectId); });
  });
}

QFuture<void> TargetPersonRepository::replaceTargetPersons(QList<TargetPersonImageInsertData> images,
                                                           std::vector<bridge::FaceCluster> clusters,
                                                           std::vector<bridge::ImageFaceResult> imageResults,
                                                           qint64 projectId) {
  return db_.runWrite([images, clusters = std::move(clusters), imageResults = std::move(imageResults),
                       projectId](SqliteConnection& c) {
    // Deleting and inserting share one transaction, so the new set takes the place of the old one
    // as a unit.
    c.transaction([&] {
      deleteAll(c, projectId);
      // insertImages is evaluated as an argument, so the photo rows exist before the first face
      // refers to them.
      insertPersons(c, clusters, imageResults, insertImages(c, images, projectId), projectId);
    });
  });
}

QFuture<void> TargetPersonRepository::deleteAllTargetPersons(qint64 projectId) {
  return db_.runWrite([projectId](SqliteConnection& c) { c.transaction([&] { deleteAll(c, projectId); }); });
}

QFuture<void> TargetPersonRepository::deleteTargetPerson(qint64 targetPersonId) {
  return db_.runWrite([targetPersonId](SqliteConnection& c) {
    // The photo is looked up through the face row, so this comes before anything is deleted. Null
    // means that the person has no face, and no photo is touched.
    const QVariant image = c.queryValue(
        QStringLiteral("SELECT target_person_image_id FROM fc_target_person_faces WHERE target_person_id = ?"),
        {targetPersonId});
    if (!image.isNull()) {
      // Several persons can come from one group photo. Its row is removed just when no face of
      // another person uses it: if persons 1 and 2 share a photo, deleting 1 keeps it and deleting
      // 2 afterwards removes it.
      const QVariant other = c.queryValue(QStringLiteral("SELECT id FROM fc_target_person_faces WHERE "
                                                         "target_person_image_id = ? AND target_person_id != ? LIMIT 1"),
                                          {image, targetPersonId});
      if (other.isNull()) c.execute(QStringLiteral("DELETE FROM fc_target_person_images WHERE id = ?"), {image});
    }
    // Runs in both cases, so a person without a face is deleted as well.
    c.execute(QStringLiteral("DELETE FROM fc_target_persons WHERE id = ?"), {targetPersonId});
  });
}

}  // namespace zv::fc

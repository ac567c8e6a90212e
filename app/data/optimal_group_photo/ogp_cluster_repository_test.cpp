/*
 * Checks the cluster repository against a fixture database: rows go in through the repository or
 * raw SQL, and come back through the other of the two or through the queued members. The first
 * tests cover saving and resetting a clustering, the next ones candidate search and deletion. A
 * longer test compares the repository's row reading, value by value, with a slower reference
 * reader over sound and damaged rows. The rest cover inserts without clustering, eye state,
 * cluster names and the list helper for eye updates.
 */
#include <gtest/gtest.h>

#include "data/face_cluster/fc_sql.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_face_encoding.h"
#include "database/ogp_db_fixture.h"
#include "utils/data_errors.h"

#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace zv::ogp {
namespace {

using zv::testing_support::awaitFuture;
using zv::testing_support::awaitResult;

// Only x varies, which lets later queries pick out a stored face by its x.
bridge::FaceDetection detection(float x) {
  bridge::FaceDetection d;
  d.box = {x, 1, 20, 20};
  d.score = 0.9f;
  return d;
}

// Face i has x = i and the embedding {i, 1}, so the box and the feature of a stored row can both
// be traced to its index within the photo.
bridge::ImageFaceResult result(const std::string& path, int faces) {
  bridge::ImageFaceResult r;
  r.path = path;
  for (int i = 0; i < faces; ++i) {
    r.faces.push_back(detection(float(i)));
    r.embeddings.push_back({float(i), 1.0f});
  }
  return r;
}

// Members are face indices counted through all image results in order, not per photo. The order
// argument goes into faceCount and is free of the real member count, so a test can choose the
// sequence of the names. The member list must not be empty, as its first entry becomes the
// representative.
bridge::FaceCluster cluster(quint64 id, std::vector<std::uint64_t> members, quint64 order, bool isolated = false,
                            bool noise = false) {
  bridge::FaceCluster c;
  c.clusterId = id;
  c.faceIndices = members;
  c.representativeFaceIndex = members.front();
  c.faceCount = order;
  c.isIsolated = isolated;
  c.isUnassigned = noise;
  return c;
}

class OgpClusterRepo : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    OgpDbFixture::SetUp();
    p = addProject();
  }
  // The left join keeps a face without a cluster in the result; its NULL name reads as an empty
  // string. Path and x together must pick out a single face.
  QString clusterNameOfFaceAt(const QString& path, double x) {
    return value("SELECT c.name FROM ogp_faces f JOIN ogp_images i ON f.image_id = i.id LEFT JOIN ogp_clusters c ON "
                 "f.cluster_id = c.id WHERE i.path = ? AND f.x = ?",
                 {path, x})
        .toString();
  }
  qint64 p = 0;
};

TEST_F(OgpClusterRepo, SavedResultNamesPersonsByOrderAndKeepsNumbersOverGonePhotos) {
  addImage(p, "/a.jpg");
  addImage(p, "/gone.jpg", 1, 1);
  addImage(p, "/c.jpg");
  // Faces: /a.jpg 0,1; /gone.jpg 2,3 (deleted photo); /c.jpg 4,5,6.
  const std::vector<bridge::ImageFaceResult> results{result("/a.jpg", 2), result("/gone.jpg", 2), result("/c.jpg", 3)};
  // Faces on the deleted photo keep their indices, so 4 is still the first face of /c.jpg. The
  // names follow ascending faceCount: cluster 2 with 2 becomes 人物1, cluster 3 with 5 becomes 人物2
  // and cluster 1 with 7 becomes 人物3. The unassigned cluster 4 gets no row.
  const std::vector<bridge::FaceCluster> clusters{cluster(1, {0, 4}, 7), cluster(2, {1, 5}, 2),
                                                  cluster(3, {2, 6}, 5, true), cluster(4, {3}, 1, false, true)};
  sql([&](SqliteConnection& c) { OgpClusterRepository::saveClusterResult(c, clusters, results, p); });

  // Seven faces came in and the two on the deleted photo are not stored.
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_faces").toInt(), 5);
  EXPECT_EQ(clusterNameOfFaceAt("/a.jpg", 0), "人物3");
  EXPECT_EQ(clusterNameOfFaceAt("/c.jpg", 0), "人物3");
  EXPECT_EQ(clusterNameOfFaceAt("/a.jpg", 1), "人物1");
  EXPECT_EQ(clusterNameOfFaceAt("/c.jpg", 1), "人物1");
  EXPECT_EQ(clusterNameOfFaceAt("/c.jpg", 2), "人物2");
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_clusters").toInt(), 3);
  // Members 0 and 4 lie on two live photos. 人物2 has members 2 and 6, and 2 is on the deleted
  // photo, so its count is 1.
  EXPECT_EQ(value("SELECT image_count FROM ogp_clusters WHERE name = '人物3'").toInt(), 2);
  EXPECT_EQ(value("SELECT image_count FROM ogp_clusters WHERE name = '人物2'").toInt(), 1);
  // The isolated cluster counts as a cluster but not as a person: 2 persons, 3 clusters, and the
  // project is marked clustered.
  EXPECT_EQ(value("SELECT person_count || '/' || cluster_count || '/' || is_clustered FROM ogp_projects").toString(),
            "2/3/1");
  // The representative of the isolated person was on the deleted photo.
  EXPECT_TRUE(value("SELECT representative_face_id FROM ogp_clusters WHERE name = '人物2'").isNull());

  // Blob decodes as little-endian floats; faces of one photo ascend in engine order.
  const QByteArray blob = value("SELECT feature FROM ogp_faces WHERE x = 1 AND image_id = "
                                "(SELECT id FROM ogp_images WHERE path = '/c.jpg')")
                              .toByteArray();
  // The face at x = 1 on /c.jpg has index 1 there, hence the embedding {1, 1}.
  EXPECT_EQ(fc::blobToEmbedding(blob), (std::vector<float>{1.0f, 1.0f}));
  EXPECT_EQ(foreignKeyViolations(), 0);
}

// The first photo's result is complete and the second has two faces with one embedding. The
// caller's transaction has to roll back, so that not even the sound photo's face remains.
TEST_F(OgpClusterRepo, ShortEmbeddingListAbortsTheWholeSave) {
  addImage(p, "/a.jpg");
  addImage(p, "/b.jpg");
  bridge::ImageFaceResult shortResult = result("/b.jpg", 2);
  shortResult.embeddings.pop_back();
  EXPECT_THROW(sql([&](SqliteConnection& c) {
                 c.transaction([&] {
                   OgpClusterRepository::saveClusterResult(c, {cluster(1, {0}, 1)},
                                                           {result("/a.jpg", 1), shortResult}, p);
                 });
               }),
               DataError);
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_faces").toInt(), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_clusters").toInt(), 0);
  EXPECT_EQ(value("SELECT is_clustered FROM ogp_projects").toInt(), 0);
}

TEST_F(OgpClusterRepo, ResetDropsPersonsAndLiveFacesButKeepsFacesOfDeletedPhotos) {
  const qint64 live = addImage(p, "/a.jpg");
  const qint64 gone = addImage(p, "/b.jpg", 1, 1);
  const qint64 person = addCluster(p);
  addFace(live, person);
  const qint64 kept = addFace(gone, person);
  // Gives the project non-zero counters and a primary photo, so that the checks after the reset
  // show they were cleared and not merely unset from the start.
  exec("UPDATE ogp_projects SET is_clustered = 1, person_count = 1, cluster_count = 1, primary_image_id = ?", {live});
  sql([&](SqliteConnection& c) { OgpClusterRepository::resetClustering(c, p); });
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_clusters").toInt(), 0);
  // group_concat doubles as a count: with more than one face left the text would hold a comma and
  // not convert to the kept id.
  EXPECT_EQ(value("SELECT group_concat(id) FROM ogp_faces").toLongLong(), kept);
  // The kept face survives the loss of its cluster, with its link set to NULL.
  EXPECT_TRUE(value("SELECT cluster_id FROM ogp_faces").isNull());
  EXPECT_EQ(value("SELECT is_clustered + person_count + cluster_count FROM ogp_projects").toInt(), 0);
  EXPECT_TRUE(value("SELECT primary_image_id FROM ogp_projects").isNull());
  // Without persons it still clears the live faces.
  addFace(live);
  // The face just added goes, and the one on the deleted photo stays for a second time.
  sql([&](SqliteConnection& c) { OgpClusterRepository::resetClustering(c, p); });
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_faces").toInt(), 1);
}

// Only the first component is non-zero, so the dot product with the target's {1, 0, 0, 0} is
// simply that first value. extra lengthens the vector beyond the target's four floats.
QByteArray featureOf(double first, int extra = 0) {
  std::vector<float> v(4 + size_t(extra), 0.0f);
  v[0] = float(first);
  return fc::embeddingToBlob(v);
}

TEST_F(OgpClusterRepo, SimilarCandidatesPassAtPointSixAndStopAtEighty) {
  const qint64 own = addImage(p, "/own.jpg");
  const qint64 other = addImage(p, "/other.jpg");
  OgpFaceModel target;
  target.id = addFace(own, {}, featureOf(1.0));
  target.feature = featureOf(1.0);
  addFace(own, {}, featureOf(0.9));  // same photo: never a candidate
  const qint64 exact = addFace(other, {}, featureOf(0.6));
  addFace(other, {}, featureOf(0.5999));
  addFace(other, {}, featureOf(5.0, 1));  // another embedding length scores 0
  // Scores run from 0.700 to 0.779 in steps of 0.001. With the face at 0.6 that makes 81 that
  // pass, one more than the limit.
  for (int i = 0; i < 80; ++i) addFace(other, {}, featureOf(0.7 + i * 0.001));
  OgpClusterRepository repo(db());
  const QList<OgpFaceModel> found = awaitResult(repo.getSimilarFaceReplacementCandidates(own, p, target));
  ASSERT_EQ(found.size(), 80);
  // The best is the last one added: 0.7 + 79 * 0.001. The tolerance allows for features being
  // stored as 32-bit floats.
  EXPECT_NEAR(faceFeatureDotProduct(*target.feature, *found.first().feature), 0.779, 1e-6);
  for (const OgpFaceModel& f : found) EXPECT_NE(f.id, exact);  // the 81st, at exactly 0.6
  ASSERT_TRUE(found.first().image);
  EXPECT_EQ(found.first().image->path, "/other.jpg");

  // exact + 1 is the 0.5999 face and exact + 2 the one with the longer embedding, so the ids above
  // them are the 80 high scorers. Once these are gone, the face at exactly 0.6 is the sole one to
  // pass.
  exec("DELETE FROM ogp_faces WHERE x = 1 AND id > ? AND id != ?", {exact + 2, exact});
  const QList<OgpFaceModel> few = awaitResult(repo.getSimilarFaceReplacementCandidates(own, p, target));
  ASSERT_EQ(few.size(), 1);
  EXPECT_EQ(few.first().id, exact);
}

TEST_F(OgpClusterRepo, DeletingTheRepresentativeMovesItToTheLowestRemainingFace) {
  const qint64 live = addImage(p, "/a.jpg");
  const qint64 gone = addImage(p, "/b.jpg", 1, 1);
  const qint64 person = addCluster(p);
  const qint64 first = addFace(live, person);
  const qint64 second = addFace(gone, person);
  // Two faces but a count of 1, because the second face's photo is deleted.
  exec("UPDATE ogp_clusters SET representative_face_id = ?, image_count = 1", {first});
  OgpClusterRepository repo(db());
  ASSERT_TRUE(awaitFuture(repo.deleteFaceById(first)));
  // The representative may move to a face on a deleted photo, while image_count counts live photos
  // and so falls to 0.
  EXPECT_EQ(value("SELECT representative_face_id FROM ogp_clusters").toLongLong(), second);
  EXPECT_EQ(value("SELECT image_count FROM ogp_clusters").toInt(), 0);
  ASSERT_TRUE(awaitFuture(repo.deleteFaceById(second)));
  // With no face left the cluster has no representative, but its row stays.
  EXPECT_TRUE(value("SELECT representative_face_id FROM ogp_clusters").isNull());
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_clusters").toInt(), 1);
  // An unknown id is no error: the call finishes and changes nothing.
  ASSERT_TRUE(awaitFuture(repo.deleteFaceById(12345)));
  EXPECT_EQ(foreignKeyViolations(), 0);
}

TEST_F(OgpClusterRepo, ReadsStoredValuesLeniantlyWhereAllowedAndStrictlyWhereRequired) {
  const qint64 image = addImage(p, "/a.jpg");
  const qint64 face = addFace(image);
  // Optional values are read leniently: a closed-eye flag of 2 counts as true, and a landmark list
  // with one point instead of 106 reads as none. The star rating of 7 set next comes back as 5.
  exec("UPDATE ogp_faces SET has_closed_eye = 2, landmarks_106_json = '[[1,2]]' WHERE id = ?", {face});
  exec("UPDATE ogp_images SET star_rating = 7");
  OgpClusterRepository repo(db());
  const std::optional<OgpFaceModel> read = awaitResult(repo.getRepresentativeFace(face));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->hasClosedEye);
  EXPECT_FALSE(read->landmarks106);
  ASSERT_TRUE(read->image);
  EXPECT_EQ(read->image->starRating, 5);
  // The read by photo does not join the photo table, so there is no photo record to fill.
  EXPECT_FALSE(awaitResult(repo.getFacesForImage(image)).first().image);

  // SQLite keeps text in a numeric column when it cannot convert it. Box coordinates are required,
  // so this must throw and not read as 0.
  exec("UPDATE ogp_faces SET x = 'left' WHERE id = ?", {face});
  EXPECT_THROW(sql([&](SqliteConnection& c) { return OgpClusterRepository::getFacesForImage(c, image); }), DataError);
}

// How face rows were read before the repository took columns from the
// stepping statement: a column map per row, the landmark text through the
// general JSON reading. The reference the repository's reads must match.
QList<OgpFaceModel> ogpFacesThroughMaps(SqliteConnection& c, const QString& query, const QVariantList& args) {
  QList<OgpFaceModel> faces;
  for (const QVariantMap& row : c.query(query, args)) {
    OgpFaceModel f = OgpFaceModel::fromMap(row);
    const QVariant dense = row.value(QStringLiteral("landmarks_106_json"));
    // A NULL or a blob is not a string, so it is decoded as empty text.
    f.landmarks106 = decodeLandmarks106Generic(dense.typeId() == QMetaType::QString ? dense.toString() : QString());
    faces << f;
  }
  return faces;
}

// A detection as the import stores it: box, five points and 106 points on
// an ellipse with fractional coordinates.
bridge::FaceDetection ogpStoredDetection(float cx, float cy) {
  bridge::FaceDetection d;
  d.box = {cx - 150, cy - 190, 300, 380};
  d.score = 0.93f;
  std::vector<bridge::F32Pair> dense(106);
  for (size_t k = 0; k < dense.size(); ++k) {
    // The last angle is 105 * 0.0593, about 6.23, just short of the full turn at 6.28, so the
    // points go round once without repeating.
    const float t = float(k) * 0.0593f;
    dense[k] = {cx + 147.3f * std::cos(t), cy + 181.9f * std::sin(t)};
  }
  d.landmarks = bridge::FaceLandmark{
      {cx - 60, cy - 36}, {cx + 60, cy - 36}, {cx, cy + 10}, {cx - 40.5f, cy + 89}, {cx + 40.5f, cy + 89}, dense};
  return d;
}

// Compares bytes, which is stricter than ==: 0.0 and -0.0 differ. It also lets a NaN match an
// identical NaN, where == would fail. This suits plain values without padding, such as double or
// QPointF.
template <typename T>
bool ogpSameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool ogpSameOptional(const std::optional<double>& a, const std::optional<double>& b) {
  // Once the presence of both is known to be equal, testing a is enough before dereferencing the
  // two.
  return a.has_value() == b.has_value() && (!a || ogpSameBits(*a, *b));
}

// The trace puts the face id into failure messages. The ASSERT lines guard the dereferences after
// them, but they leave only this helper; the calling test goes on.
void ogpExpectSameFace(const OgpFaceModel& a, const OgpFaceModel& b) {
  SCOPED_TRACE(a.id);
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.imageId, b.imageId);
  EXPECT_EQ(a.clusterId, b.clusterId);
  EXPECT_TRUE(ogpSameBits(a.x, b.x) && ogpSameBits(a.y, b.y) && ogpSameBits(a.width, b.width) &&
              ogpSameBits(a.height, b.height));
  EXPECT_EQ(a.feature, b.feature);
  // The optional reals are compared through this table of member pointers, so an optional real
  // added to the face model is not compared until it is listed here.
  const std::optional<double> OgpFaceModel::*points[] = {
      &OgpFaceModel::leftEyeX,    &OgpFaceModel::leftEyeY,    &OgpFaceModel::rightEyeX,   &OgpFaceModel::rightEyeY,
      &OgpFaceModel::noseX,       &OgpFaceModel::noseY,       &OgpFaceModel::leftMouthX,  &OgpFaceModel::leftMouthY,
      &OgpFaceModel::rightMouthX, &OgpFaceModel::rightMouthY, &OgpFaceModel::confidence,  &OgpFaceModel::minEyeOpenProb,
      &OgpFaceModel::headPitchDeg, &OgpFaceModel::headYawDeg, &OgpFaceModel::headRollDeg};
  for (const auto member : points) EXPECT_TRUE(ogpSameOptional(a.*member, b.*member));
  ASSERT_EQ(a.landmarks106.has_value(), b.landmarks106.has_value());
  if (a.landmarks106) {
    ASSERT_EQ(a.landmarks106->size(), b.landmarks106->size());
    for (qsizetype i = 0; i < a.landmarks106->size(); ++i) {
      EXPECT_TRUE(ogpSameBits((*a.landmarks106)[i], (*b.landmarks106)[i])) << i;
    }
  }
  EXPECT_EQ(a.hasClosedEye, b.hasClosedEye);
  EXPECT_EQ(a.originalFaceId, b.originalFaceId);
  EXPECT_EQ(a.isBakedFace, b.isBakedFace);
  ASSERT_EQ(a.image.has_value(), b.image.has_value());
  if (a.image) {
    EXPECT_EQ(a.image->id, b.image->id);
    EXPECT_EQ(a.image->projectId, b.image->projectId);
    EXPECT_EQ(a.image->path, b.image->path);
    EXPECT_EQ(a.image->sourcePath, b.image->sourcePath);
    EXPECT_EQ(a.image->width, b.image->width);
    EXPECT_EQ(a.image->height, b.image->height);
    EXPECT_EQ(a.image->fileSize, b.image->fileSize);
    EXPECT_EQ(a.image->createdAt, b.image->createdAt);
    EXPECT_EQ(a.image->starRating, b.image->starRating);
  }
}

TEST_F(OgpClusterRepo, FaceReadsMatchTheColumnMapReadingOnStoredAndDamagedRows) {
  const qint64 shot = addImage(p, "/shot.jpg");
  const qint64 other = addImage(p, "/other.jpg");
  const qint64 person = addCluster(p);
  exec("UPDATE ogp_images SET width = 6000, height = 4000, star_rating = 7, source_path = '/raw.cr3' WHERE id = ?",
       {shot});
  const QList<qint64> faces = sql([&](SqliteConnection& c) {
    QList<qint64> ids;
    for (int i = 0; i < 12; ++i) {
      // The offsets of 611.3 and 17.7 give coordinates with fractions, so rounding in either
      // reader would show up.
      bridge::FaceDetection d = ogpStoredDetection(300.0f + 611.3f * float(i), 500.0f + 17.7f * float(i));
      // Pitch goes on faces 0, 3, 6 and 9, yaw on 1, 4, 7 and 10, and the others have neither, so
      // present and missing angles mix. Odd faces get a roll of -0.0, whose sign an ordinary
      // comparison would not check.
      if (i % 3 == 0) d.headPitchDeg = -1.2f;
      if (i % 3 == 1) d.headYawDeg = 0.37f;
      d.headRollDeg = i % 2 ? std::optional<float>(-0.0f) : std::nullopt;
      const bool closed = i % 4 == 0;
      // Faces 0 to 7 go on the first photo and 8 to 11 on the other. Faces 0, 4 and 8 are stored
      // as closed, with a low openness to match.
      ids << OgpClusterRepository::insertOgpFaceFromPipelineDetection(
          c, d, std::vector<float>(4, 0.25f * float(i)), closed, i < 8 ? shot : other, closed ? 0.05 : 0.95);
    }
    return ids;
  });
  ASSERT_EQ(faces.size(), 12);
  // Two members on the first photo and one on the other, for the candidate check at the end of the
  // comparison.
  exec("UPDATE ogp_faces SET cluster_id = ? WHERE id IN (?, ?, ?)", {person, faces[0], faces[1], faces[9]});
  const QString real = value("SELECT landmarks_106_json FROM ogp_faces WHERE id = ?", {faces[3]}).toString();
  // The variants below are edits of this text, so it must be a real nested list or they would test
  // nothing.
  ASSERT_TRUE(real.startsWith("[["));
  QString wholeNumbers = real;
  // Strips the decimals, so a coordinate such as 512.0 becomes 512, still valid JSON but in a form
  // the insert does not write.
  wholeNumbers.replace(QRegularExpression(QStringLiteral("\\.[0-9]+")), QString());
  // Entry k is applied to face k + 3, which leaves faces 0 to 2 as inserted. The added spaces and
  // the whole numbers are still readable lists. NULL, empty text, a single point, a missing last
  // bracket, a blob, a bare number and a byte that is not valid UTF-8 must give no points.
  const struct {
    const char* assignment;
    QVariant text;
  } damaged[] = {
      {"landmarks_106_json = NULL", {}},
      {"landmarks_106_json = ?", QStringLiteral("")},
      {"landmarks_106_json = ?", QStringLiteral("[[1,2]]")},
      {"landmarks_106_json = ?", QString(real).replace(",", ", ")},
      {"landmarks_106_json = ?", wholeNumbers},
      {"landmarks_106_json = ?", real.chopped(1)},
      {"landmarks_106_json = CAST(? AS BLOB)", real},
      {"landmarks_106_json = 5, width = 30", {}},
      {"landmarks_106_json = CAST(x'5b5bff5d5d' AS TEXT), min_eye_open_prob = NULL", {}},
  };
  for (size_t i = 0; i < std::size(damaged); ++i) {
    QVariantList args;
    // Entries without a text have no placeholder for it, so the id is then the sole argument.
    if (damaged[i].text.isValid()) args << damaged[i].text;
    args << faces[qsizetype(i) + 3];
    exec(QStringLiteral("UPDATE ogp_faces SET %1 WHERE id = ?").arg(QLatin1String(damaged[i].assignment)), args);
  }

  // Selects the same columns with the same join and conditions as getFacesForProject. Neither
  // query has an ORDER BY and the faces are paired by index below, so a change to one of them has
  // to be made in the other.
  const QString joined = QStringLiteral(
      "SELECT ogp_faces.*, ogp_images.id AS img_id, ogp_images.project_id, ogp_images.path AS image_path, "
      "ogp_images.source_path AS image_source_path, ogp_images.width AS image_width, "
      "ogp_images.height AS image_height, ogp_images.file_size AS image_file_size, "
      "ogp_images.created_at AS image_created_at, ogp_images.star_rating AS image_star_rating FROM ogp_faces "
      "INNER JOIN ogp_images ON ogp_faces.image_id = ogp_images.id WHERE ogp_images.project_id = ? "
      "AND ogp_images.is_deleted = 0");
  sql([&](SqliteConnection& c) {
    for (const qint64 image : {shot, other}) {
      const QList<OgpFaceModel> read = OgpClusterRepository::getFacesForImage(c, image);
      const QList<OgpFaceModel> reference =
          ogpFacesThroughMaps(c, QStringLiteral("SELECT * FROM ogp_faces WHERE image_id = ? ORDER BY id ASC"), {image});
      ASSERT_EQ(read.size(), reference.size());
      for (qsizetype i = 0; i < read.size(); ++i) ogpExpectSameFace(read[i], reference[i]);
    }
    const QList<OgpFaceModel> project = OgpClusterRepository::getFacesForProject(c, p);
    const QList<OgpFaceModel> reference = ogpFacesThroughMaps(c, joined, {p});
    ASSERT_EQ(project.size(), 12);
    ASSERT_EQ(project.size(), reference.size());
    for (qsizetype i = 0; i < project.size(); ++i) ogpExpectSameFace(project[i], reference[i]);
    for (const OgpFaceModel& face : project) {
      ASSERT_TRUE(face.image);
      if (face.imageId == shot) {
        // The stored rating was 7, above the top value of 5.
        EXPECT_EQ(face.image->starRating, 5);
        EXPECT_EQ(face.image->sourcePath, QStringLiteral("/raw.cr3"));
      }
    }
    // The cluster's faces are 0, 1 and 9; leaving out the second photo removes 9.
    EXPECT_EQ(OgpClusterRepository::getReplacementCandidates(c, person, other, p).size(), 2);
  });

  // Each kind of stored landmark text reads as the reference reads it; the
  // sound ones give all 106 points.
  const QList<OgpFaceModel> read = awaitResult(OgpClusterRepository(db()).getFacesForProject(p));
  ASSERT_EQ(read.size(), 12);
  // Indexed by order of insertion. Faces 6 and 7 are the ones with extra spaces and whole numbers,
  // the two edited texts that still decode.
  const bool expectPoints[] = {true, true, true, false, false, false, true, true, false, false, false, false};
  for (const OgpFaceModel& face : read) {
    // The project read promises no order, so the id is looked up to find the face's place in the
    // table.
    const qsizetype i = faces.indexOf(face.id);
    EXPECT_EQ(face.landmarks106.has_value(), expectPoints[i]) << i;
    if (face.landmarks106) {
      EXPECT_EQ(face.landmarks106->size(), 106);
    }
    // This row's width was changed together with its landmark text; the unreadable text must not
    // keep the other columns from being read.
    if (i == 10) {
      EXPECT_EQ(face.width, 30.0);
    }
  }

  // A bad required column has to fail in both readers, not just in the faster one.
  exec("UPDATE ogp_faces SET x = 'left' WHERE id = ?", {faces[11]});
  EXPECT_THROW(sql([&](SqliteConnection& c) { return OgpClusterRepository::getFacesForProject(c, p); }), DataError);
  EXPECT_THROW(sql([&](SqliteConnection& c) { return ogpFacesThroughMaps(c, joined, {p}); }), DataError);
}

TEST_F(OgpClusterRepo, UnclusteredInsertWritesDenseLandmarksAndHeadPose) {
  const qint64 image = addImage(p, "/a.jpg");
  bridge::ImageFaceResult r = result("/a.jpg", 1);
  std::vector<bridge::F32Pair> dense(106, {1.0f, 2.5f});
  // A whole number and a fraction: the text check below expects 512 to be written as 512.0, while
  // 3.25 keeps its digits.
  dense[0] = {512.0f, 3.25f};
  r.faces[0].landmarks = bridge::FaceLandmark{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, dense};
  r.faces[0].headPitchDeg = -1.0f;
  OgpClusterRepository repo(db());
  ASSERT_TRUE(awaitFuture(repo.insertOgpFacesFromImageResultUnclustered("/a.jpg", r, p)));
  r.embeddings.clear();  // counts differ: nothing written
  ASSERT_TRUE(awaitFuture(repo.insertOgpFacesFromImageResultUnclustered("/a.jpg", r, p)));
  const QList<OgpFaceModel> faces = awaitResult(repo.getFacesForImage(image));
  ASSERT_EQ(faces.size(), 1);
  EXPECT_TRUE(value("SELECT landmarks_106_json FROM ogp_faces").toString().startsWith("[[512.0,3.25],[1.0,2.5],"));
  ASSERT_TRUE(faces[0].landmarks106);
  EXPECT_EQ(faces[0].landmarks106->first(), QPointF(512, 3.25));
  EXPECT_EQ(faces[0].headPitchDeg, -1.0);
  // The detection had no yaw, and it must come back as missing and not as 0.
  EXPECT_FALSE(faces[0].headYawDeg);
  // Takes the stored face back to an engine record, dense points included.
  const bridge::FaceDetection back = ogpFaceToDetection(faces[0]);
  EXPECT_EQ(back.landmarks->densePoints->size(), 106u);
  OgpFaceModel noPoints = faces[0];
  // One missing coordinate out of ten is enough for the conversion to refuse the face.
  noPoints.noseY.reset();
  EXPECT_THROW(ogpFaceToDetection(noPoints), StateError);
}

TEST_F(OgpClusterRepo, EyeStateComesBackByPositionOnlyWhenTheFaceCountMatches) {
  const qint64 same = addImage(p, "/same.jpg");
  const qint64 grown = addImage(p, "/grown.jpg");
  // The list is deliberately out of id order. Sorted, id 10 (open, no probability) goes to the
  // first new face and id 20 (closed, 0.1) to the second, which gives the expected "0:-,1:0.1".
  QList<OgpFaceModel> before(2);
  before[0].id = 20;
  before[0].hasClosedEye = true;
  before[0].minEyeOpenProb = 0.1;
  before[1].id = 10;  // sorted by id: this one goes first
  for (int i = 0; i < 2; ++i) addFace(same);
  // Three faces now against two before: positions can no longer be matched, so this photo has to
  // be left alone.
  for (int i = 0; i < 3; ++i) addFace(grown);
  // Sets the flags by hand, so that any write to this photo would lower the sum of 3 checked
  // below.
  exec("UPDATE ogp_faces SET has_closed_eye = 1 WHERE image_id = ?", {grown});
  sql([&](SqliteConnection& c) {
    OgpClusterRepository::syncEyeStateAfterResave(c, {}, {{same, before}, {grown, before}}, p);
  });
  EXPECT_EQ(value("SELECT group_concat(has_closed_eye || ':' || ifnull(min_eye_open_prob, '-'), ',') FROM "
                  "(SELECT * FROM ogp_faces WHERE image_id = ? ORDER BY id)",
                  {same})
                .toString(),
            "0:-,1:0.1");
  EXPECT_EQ(value("SELECT SUM(has_closed_eye) FROM ogp_faces WHERE image_id = ?", {grown}).toInt(), 3);

  OgpClusterRepository repo(db());
  const qint64 first = value("SELECT MIN(id) FROM ogp_faces WHERE image_id = ?", {grown}).toLongLong();
  // A single update replaces both values: the flag goes from 1 to 0 and the openness from none to
  // 0.75.
  ASSERT_TRUE(awaitFuture(repo.updateFacesEyeStatusBatch({{first, false, 0.75}})));
  EXPECT_EQ(value("SELECT has_closed_eye || ':' || min_eye_open_prob FROM ogp_faces WHERE id = ?", {first}).toString(),
            "0:0.75");
  const QMap<qint64, QList<qint64>> ids =
      sql([&](SqliteConnection& c) { return OgpClusterRepository::userPhotoFaceIdsSortedByImageId(c, p); });
  // Photos come in ascending id, which here is the order in which they were added.
  EXPECT_EQ(ids.keys(), QList<qint64>({same, grown}));
  EXPECT_EQ(ids.value(grown).size(), 3);
  EXPECT_EQ(ids.value(grown).first(), first);
}

TEST_F(OgpClusterRepo, ClusterNamesAreTrimmedAndBlankNamesAreNone) {
  const qint64 image = addImage(p, "/a.jpg");
  const qint64 person = addCluster(p);
  const qint64 face = addFace(image, person);
  const qint64 loose = addFace(image);
  OgpClusterRepository repo(db());
  const struct {
    QVariant stored;
    std::optional<QString> read;
  } cases[] = {{QString("  人物1 "), QString("人物1")}, {QString("   "), std::nullopt}, {QVariant(), std::nullopt}};
  for (const auto& c : cases) {
    // The project has a single cluster, so the update needs no condition. The empty QVariant binds
    // as NULL.
    exec("UPDATE ogp_clusters SET name = ?", {c.stored});
    EXPECT_EQ(awaitResult(repo.clusterNameForFaceId(face)), c.read);
  }
  // A face outside any cluster has no name to find, which differs from a cluster whose name is
  // blank but gives the same answer.
  EXPECT_EQ(awaitResult(repo.clusterNameForFaceId(loose)), std::nullopt);
}

TEST(OgpEyeStatusUpdates, ShortListsGiveOpenEyesAndNoProbability) {
  QList<OgpFaceModel> faces(3);
  for (int i = 0; i < 3; ++i) faces[i].id = 10 + i;
  // Two flags and one probability for three faces: face 0 has both, face 1 has a flag but no
  // probability, and face 2 lies past the end of both lists.
  const QList<OgpEyeStatusUpdate> u = ogpBuildEyeStatusUpdates({true, false}, faces, {0.25});
  ASSERT_EQ(u.size(), 3);
  EXPECT_TRUE(u[0].hasClosed);
  EXPECT_EQ(u[0].minEyeOpenProb, 0.25);
  EXPECT_FALSE(u[1].hasClosed);
  EXPECT_FALSE(u[1].minEyeOpenProb);
  EXPECT_FALSE(u[2].hasClosed);
  EXPECT_EQ(u[2].faceId, 12);
}

}  // namespace
}  // namespace zv::ogp

#include <gtest/gtest.h>

#include "data/face_cluster/fc_sql.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_face_encoding.h"
#include "database/ogp_db_fixture.h"
#include "utils/data_errors.h"

#include <cmath>

namespace zv::ogp {
namespace {

using zv::testing_support::awaitFuture;
using zv::testing_support::awaitResult;

bridge::FaceDetection detection(float x) {
  bridge::FaceDetection d;
  d.box = {x, 1, 20, 20};
  d.score = 0.9f;
  return d;
}

bridge::ImageFaceResult result(const std::string& path, int faces) {
  bridge::ImageFaceResult r;
  r.path = path;
  for (int i = 0; i < faces; ++i) {
    r.faces.push_back(detection(float(i)));
    r.embeddings.push_back({float(i), 1.0f});
  }
  return r;
}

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
  const std::vector<bridge::FaceCluster> clusters{cluster(1, {0, 4}, 7), cluster(2, {1, 5}, 2),
                                                  cluster(3, {2, 6}, 5, true), cluster(4, {3}, 1, false, true)};
  sql([&](SqliteConnection& c) { OgpClusterRepository::saveClusterResult(c, clusters, results, p); });

  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_faces").toInt(), 5);
  EXPECT_EQ(clusterNameOfFaceAt("/a.jpg", 0), "人物3");
  EXPECT_EQ(clusterNameOfFaceAt("/c.jpg", 0), "人物3");
  EXPECT_EQ(clusterNameOfFaceAt("/a.jpg", 1), "人物1");
  EXPECT_EQ(clusterNameOfFaceAt("/c.jpg", 1), "人物1");
  EXPECT_EQ(clusterNameOfFaceAt("/c.jpg", 2), "人物2");
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_clusters").toInt(), 3);
  EXPECT_EQ(value("SELECT image_count FROM ogp_clusters WHERE name = '人物3'").toInt(), 2);
  EXPECT_EQ(value("SELECT image_count FROM ogp_clusters WHERE name = '人物2'").toInt(), 1);
  EXPECT_EQ(value("SELECT person_count || '/' || cluster_count || '/' || is_clustered FROM ogp_projects").toString(),
            "2/3/1");
  // The representative of the isolated person was on the deleted photo.
  EXPECT_TRUE(value("SELECT representative_face_id FROM ogp_clusters WHERE name = '人物2'").isNull());

  // Blob decodes as little-endian floats; faces of one photo ascend in engine order.
  const QByteArray blob = value("SELECT feature FROM ogp_faces WHERE x = 1 AND image_id = "
                                "(SELECT id FROM ogp_images WHERE path = '/c.jpg')")
                              .toByteArray();
  EXPECT_EQ(fc::blobToEmbedding(blob), (std::vector<float>{1.0f, 1.0f}));
  EXPECT_EQ(foreignKeyViolations(), 0);
}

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
  exec("UPDATE ogp_projects SET is_clustered = 1, person_count = 1, cluster_count = 1, primary_image_id = ?", {live});
  sql([&](SqliteConnection& c) { OgpClusterRepository::resetClustering(c, p); });
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_clusters").toInt(), 0);
  EXPECT_EQ(value("SELECT group_concat(id) FROM ogp_faces").toLongLong(), kept);
  EXPECT_TRUE(value("SELECT cluster_id FROM ogp_faces").isNull());
  EXPECT_EQ(value("SELECT is_clustered + person_count + cluster_count FROM ogp_projects").toInt(), 0);
  EXPECT_TRUE(value("SELECT primary_image_id FROM ogp_projects").isNull());
  // Without persons it still clears the live faces.
  addFace(live);
  sql([&](SqliteConnection& c) { OgpClusterRepository::resetClustering(c, p); });
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_faces").toInt(), 1);
}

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
  for (int i = 0; i < 80; ++i) addFace(other, {}, featureOf(0.7 + i * 0.001));
  OgpClusterRepository repo(db());
  const QList<OgpFaceModel> found = awaitResult(repo.getSimilarFaceReplacementCandidates(own, p, target));
  ASSERT_EQ(found.size(), 80);
  EXPECT_NEAR(faceFeatureDotProduct(*target.feature, *found.first().feature), 0.779, 1e-6);
  for (const OgpFaceModel& f : found) EXPECT_NE(f.id, exact);  // the 81st, at exactly 0.6
  ASSERT_TRUE(found.first().image);
  EXPECT_EQ(found.first().image->path, "/other.jpg");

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
  exec("UPDATE ogp_clusters SET representative_face_id = ?, image_count = 1", {first});
  OgpClusterRepository repo(db());
  ASSERT_TRUE(awaitFuture(repo.deleteFaceById(first)));
  EXPECT_EQ(value("SELECT representative_face_id FROM ogp_clusters").toLongLong(), second);
  EXPECT_EQ(value("SELECT image_count FROM ogp_clusters").toInt(), 0);
  ASSERT_TRUE(awaitFuture(repo.deleteFaceById(second)));
  EXPECT_TRUE(value("SELECT representative_face_id FROM ogp_clusters").isNull());
  EXPECT_EQ(value("SELECT COUNT(*) FROM ogp_clusters").toInt(), 1);
  ASSERT_TRUE(awaitFuture(repo.deleteFaceById(12345)));
  EXPECT_EQ(foreignKeyViolations(), 0);
}

TEST_F(OgpClusterRepo, ReadsStoredValuesLeniantlyWhereAllowedAndStrictlyWhereRequired) {
  const qint64 image = addImage(p, "/a.jpg");
  const qint64 face = addFace(image);
  exec("UPDATE ogp_faces SET has_closed_eye = 2, landmarks_106_json = '[[1,2]]' WHERE id = ?", {face});
  exec("UPDATE ogp_images SET star_rating = 7");
  OgpClusterRepository repo(db());
  const std::optional<OgpFaceModel> read = awaitResult(repo.getRepresentativeFace(face));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->hasClosedEye);
  EXPECT_FALSE(read->landmarks106);
  ASSERT_TRUE(read->image);
  EXPECT_EQ(read->image->starRating, 5);
  EXPECT_FALSE(awaitResult(repo.getFacesForImage(image)).first().image);

  exec("UPDATE ogp_faces SET x = 'left' WHERE id = ?", {face});
  EXPECT_THROW(sql([&](SqliteConnection& c) { return OgpClusterRepository::getFacesForImage(c, image); }), DataError);
}

TEST_F(OgpClusterRepo, UnclusteredInsertWritesDenseLandmarksAndHeadPose) {
  const qint64 image = addImage(p, "/a.jpg");
  bridge::ImageFaceResult r = result("/a.jpg", 1);
  std::vector<bridge::F32Pair> dense(106, {1.0f, 2.5f});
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
  EXPECT_FALSE(faces[0].headYawDeg);
  const bridge::FaceDetection back = ogpFaceToDetection(faces[0]);
  EXPECT_EQ(back.landmarks->densePoints->size(), 106u);
  OgpFaceModel noPoints = faces[0];
  noPoints.noseY.reset();
  EXPECT_THROW(ogpFaceToDetection(noPoints), StateError);
}

TEST_F(OgpClusterRepo, EyeStateComesBackByPositionOnlyWhenTheFaceCountMatches) {
  const qint64 same = addImage(p, "/same.jpg");
  const qint64 grown = addImage(p, "/grown.jpg");
  QList<OgpFaceModel> before(2);
  before[0].id = 20;
  before[0].hasClosedEye = true;
  before[0].minEyeOpenProb = 0.1;
  before[1].id = 10;  // sorted by id: this one goes first
  for (int i = 0; i < 2; ++i) addFace(same);
  for (int i = 0; i < 3; ++i) addFace(grown);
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
  ASSERT_TRUE(awaitFuture(repo.updateFacesEyeStatusBatch({{first, false, 0.75}})));
  EXPECT_EQ(value("SELECT has_closed_eye || ':' || min_eye_open_prob FROM ogp_faces WHERE id = ?", {first}).toString(),
            "0:0.75");
  const QMap<qint64, QList<qint64>> ids =
      sql([&](SqliteConnection& c) { return OgpClusterRepository::userPhotoFaceIdsSortedByImageId(c, p); });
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
    exec("UPDATE ogp_clusters SET name = ?", {c.stored});
    EXPECT_EQ(awaitResult(repo.clusterNameForFaceId(face)), c.read);
  }
  EXPECT_EQ(awaitResult(repo.clusterNameForFaceId(loose)), std::nullopt);
}

TEST(OgpEyeStatusUpdates, ShortListsGiveOpenEyesAndNoProbability) {
  QList<OgpFaceModel> faces(3);
  for (int i = 0; i < 3; ++i) faces[i].id = 10 + i;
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

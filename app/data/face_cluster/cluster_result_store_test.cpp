/*
 * Feeds hand-made engine results to saveClusterResult and checks the rows it leaves, then checks
 * what resetClustering removes. Small builders create faces, photos and clusters, and the clusters
 * refer to faces by their running number over the photos passed in the same call. A photo's path
 * must match a stored one for its faces to get rows, so the tests add the photos first. The
 * database is read with plain SQL after the future has finished.
 */
#include <gtest/gtest.h>

#include "data/face_cluster/cluster_repository.h"
#include "data/face_cluster/scene_repository.h"
#include "database/fc_db_fixture.h"

namespace zv::fc {
namespace {

using zv::testing_support::awaitResult;
using zv::testing_support::awaitFuture;

// Only x differs between faces. The last landmark member is left empty, as the store does not
// write it.
bridge::FaceDetection face(float x, bool landmarks = true) {
  bridge::FaceDetection d;
  d.box = {x, 1, 20, 30};
  d.score = 0.8f;
  if (landmarks) d.landmarks = bridge::FaceLandmark{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, std::nullopt};
  return d;
}

bridge::ImageFaceResult photo(const QString& path, int faces) {
  bridge::ImageFaceResult r;
  r.path = path.toStdString();
  for (int i = 0; i < faces; ++i) {
    // The second face of every photo has no landmarks, so one result covers both the filled and
    // the NULL key points.
    r.faces.push_back(face(float(i), i != 1));
    // The first value repeats the face's position within its photo, which lets a test recognise a
    // stored embedding.
    r.embeddings.push_back({float(i), 0.5f});
  }
  return r;
}

// The list must not be empty, since its first face becomes the representative. The face count is
// taken from the list, so it also decides the order of the default names.
bridge::FaceCluster cluster(std::vector<std::uint64_t> faces, bool isolated = false, bool noise = false,
                            std::optional<std::uint64_t> target = std::nullopt) {
  bridge::FaceCluster c;
  c.faceIndices = faces;
  c.representativeFaceIndex = faces.front();
  c.faceCount = faces.size();
  c.isIsolated = isolated;
  c.isUnassigned = noise;
  c.targetPersonIndex = target;
  return c;
}

class ClusterResultStore : public testing::FcDbFixture {};

// Photos a (3 faces), b (2 faces); clusters: a person of three faces, a
// suspected group of one, and noise of one.
TEST_F(ClusterResultStore, SavesPersonsNamedByFaceCountWithCountsAndNoiseWithoutPerson) {
  const qint64 p = addProject();
  const qint64 a = addImage(p, "/a.jpg");
  const qint64 b = addImage(p, "/b.jpg");
  ClusterRepository repo(db());
  // Photo a holds faces 0 to 2 and photo b faces 3 and 4. The person therefore spans both photos,
  // the suspect lies on b and the noise is a's second face.
  ASSERT_TRUE(awaitFuture(repo.saveClusterResult({cluster({0, 2, 3}), cluster({4}, true), cluster({1}, false, true)},
                                                 {photo("/a.jpg", 3), photo("/b.jpg", 2)}, p)));

  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_faces").toInt(), 5);
  // Two clusters are stored but only one is a confirmed person; the noise adds to neither.
  EXPECT_EQ(value("SELECT cluster_count || '/' || person_count || '/' || is_clustered FROM fc_projects").toString(),
            "2/1/1");
  // Numbering starts with the fewest faces, so the suspect's one face comes before the person's
  // three.
  EXPECT_EQ(value("SELECT name FROM fc_clusters WHERE is_isolated = 1").toString(), "人物1");
  EXPECT_EQ(value("SELECT name FROM fc_clusters WHERE is_isolated = 0").toString(), "人物2");
  // Three faces on two photos count as 2.
  EXPECT_EQ(value("SELECT image_count FROM fc_clusters WHERE is_isolated = 0").toInt(), 2);
  // The noise face (a's second) has no person and no key points.
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_faces WHERE cluster_id IS NULL AND image_id = ? AND left_eye_x IS NULL", {a})
                .toInt(),
            1);
  EXPECT_EQ(value("SELECT f.image_id FROM fc_clusters c JOIN fc_faces f ON f.id = c.representative_face_id WHERE "
                  "c.is_isolated = 1")
                .toLongLong(),
            b);
  const QByteArray blob = value("SELECT feature FROM fc_faces WHERE image_id = ? ORDER BY id LIMIT 1", {b}).toByteArray();
  // The first face on b is face 3 overall but position 0 in its photo, hence the leading 0. The
  // blob must decode to the same floats.
  EXPECT_EQ(blobToEmbedding(blob), (std::vector<float>{0.0f, 0.5f}));
}

TEST_F(ClusterResultStore, UnknownPhotoKeepsLaterFaceNumbersAndTargetIndexMustLieInList) {
  const qint64 p = addProject();
  addImage(p, "/b.jpg");
  ClusterRepository repo(db());
  // Faces 0..1 lie on a photo the project does not hold; face 2 on b.
  ASSERT_TRUE(awaitFuture(repo.saveClusterResult({cluster({0, 2}, false, false, 1), cluster({1}, false, false, 0)},
                                                 {photo("/gone.jpg", 2), photo("/b.jpg", 1)}, p, QList<qint64>{})));
  // Just face 2 gets a row, which shows that the unknown photo still used up numbers 0 and 1.
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_faces").toInt(), 1);
  // The target list is given but empty, so indexes 1 and 0 both lie outside it and no link is
  // stored.
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_clusters WHERE target_person_id IS NOT NULL").toInt(), 0);
  // The join finds the person of face 2. The other person is stored too, but its one face has no
  // row.
  EXPECT_EQ(value("SELECT c.image_count FROM fc_faces f JOIN fc_clusters c ON c.id = f.cluster_id").toInt(), 1);
}

TEST_F(ClusterResultStore, TargetIndexLinksThePersonSentAtThatPosition) {
  const qint64 p = addProject();
  addImage(p, "/a.jpg");
  const qint64 t1 = sql([&](SqliteConnection& c) {
    return c.insert("fc_target_persons", {{"project_id", p}, {"created_at", 1}, {"updated_at", 1}});
  });
  const qint64 t2 = sql([&](SqliteConnection& c) {
    return c.insert("fc_target_persons", {{"project_id", p}, {"created_at", 1}, {"updated_at", 1}});
  });
  ClusterRepository repo(db());
  // Index 1 is the last valid position and gives t2; index 2 is one past the end and gives NULL.
  ASSERT_TRUE(awaitFuture(repo.saveClusterResult({cluster({0}, false, false, 1), cluster({1}, false, false, 2)},
                                                 {photo("/a.jpg", 2)}, p, QList<qint64>{t1, t2})));
  // group_concat skips NULL, so the missing link is turned into text to stay visible. Ordering by
  // id follows the order of the clusters passed in.
  EXPECT_EQ(value("SELECT group_concat(COALESCE(target_person_id, 'null')) FROM (SELECT target_person_id FROM "
                  "fc_clusters ORDER BY id)")
                .toString(),
            QString("%1,null").arg(t2));
}

TEST_F(ClusterResultStore, ResetClearsPersonsFacesAndScenesButKeepsCountsOfPhotosAndTargets) {
  const qint64 p = addProject();
  const qint64 a = addImage(p, "/a.jpg");
  const qint64 gone = addImage(p, "/gone.jpg", true);
  exec("UPDATE fc_projects SET image_count = 1 WHERE id = ?", {p});
  ClusterRepository repo(db());
  ASSERT_TRUE(awaitFuture(repo.saveClusterResult({cluster({0})}, {photo("/a.jpg", 1)}, p)));
  // Added after the save because a result cannot create faces on a deleted photo.
  addFace(gone, std::nullopt);
  FcSceneRepository scenes(db());
  // The deleted photo is passed as well, so the reset is tried with scene data that involves both
  // photos.
  ASSERT_TRUE(awaitFuture(scenes.replaceProjectScenes({a, gone}, {0, -1}, p)));
  sql([&](SqliteConnection& c) {
    return c.insert("fc_target_persons", {{"project_id", p}, {"created_at", 1}, {"updated_at", 1}});
  });

  ASSERT_TRUE(awaitFuture(repo.resetClustering(p)));
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_clusters").toInt(), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_scene_clusters").toInt(), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_image_scenes").toInt(), 0);
  // Only the face of the deleted photo stays.
  EXPECT_EQ(value("SELECT group_concat(image_id) FROM fc_faces").toLongLong(), gone);
  // Four cleared columns followed by the untouched image_count of 1.
  EXPECT_EQ(value("SELECT is_clustered || is_scene_split || person_count || cluster_count || image_count FROM "
                  "fc_projects")
                .toString(),
            "00001");
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_target_persons").toInt(), 1);
}

}  // namespace
}  // namespace zv::fc

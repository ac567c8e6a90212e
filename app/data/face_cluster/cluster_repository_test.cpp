/*
 * Runs the face-cluster repositories against a database prepared by the fixture and compares what
 * they return with what the tables hold. Rows are set up through fixture helpers or raw SQL, so a
 * test can create states such as an avatar on a deleted photo. Every call gives a future that is
 * awaited before the next check reads the database. Most checks then read columns with plain SQL,
 * which keeps them independent of the query methods.
 */
#include <gtest/gtest.h>

#include "data/face_cluster/cluster_repository.h"
#include "data/face_cluster/face_repository.h"
#include "data/face_cluster/image_repository.h"
#include "data/face_cluster/project_repository.h"
#include "database/fc_db_fixture.h"
#include "utils/app_paths.h"

#include <QDir>
#include <QFileInfo>

namespace zv::fc {
namespace {

using zv::testing_support::awaitFuture;
using zv::testing_support::awaitResult;

class ClusterRepo : public testing::FcDbFixture {
 protected:
  // The base set-up comes first because addProject needs a database to insert into.
  void SetUp() override {
    FcDbFixture::SetUp();
    p = addProject();
  }
  qint64 p = 0;
};

TEST_F(ClusterRepo, RepresentativeFaceIsRepairedFromLivePhotosOrCleared) {
  ClusterRepository repo(db());
  const qint64 person = addCluster(p, "a");
  // The third argument stores the photo as deleted, so its face row exists while its photo is not
  // live.
  const qint64 gone = addImage(p, "/gone.jpg", true);
  const qint64 live = addImage(p, "/live.jpg");
  const qint64 stale = addFace(gone, person);
  const qint64 fresh = addFace(live, person);
  // Set by raw SQL to get an avatar whose photo has been deleted.
  exec("UPDATE fc_clusters SET representative_face_id = ? WHERE id = ?", {stale, person});
  ASSERT_TRUE(awaitFuture(repo.updateClusterImageCount(person)));

  const QList<ClusterModel> read = awaitResult(repo.getProjectClusters(p));
  ASSERT_EQ(read.size(), 1);
  // The stored id still points to the stale face, but the model carries no face because that photo
  // is deleted. The count is 1 because the deleted photo is left out.
  EXPECT_FALSE(read[0].representativeFace.has_value());
  EXPECT_EQ(read[0].imageCount, 1);

  // Clearing also repairs: the stale avatar is replaced by the person's face on the live photo,
  // not just set to NULL.
  ASSERT_TRUE(awaitFuture(repo.clearRepresentativeFaceIfNeeded(person)));
  EXPECT_EQ(value("SELECT representative_face_id FROM fc_clusters").toLongLong(), fresh);

  // No live photo left: the face is cleared and none chosen.
  exec("UPDATE fc_images SET is_deleted = 1 WHERE id = ?", {live});
  ASSERT_TRUE(awaitFuture(repo.updateClusterImageCount(person)));
  ASSERT_TRUE(awaitFuture(repo.clearRepresentativeFaceIfNeeded(person)));
  EXPECT_TRUE(value("SELECT representative_face_id FROM fc_clusters").isNull());
}

TEST_F(ClusterRepo, MergeMovesFacesRecountsAndDeletesSources) {
  ClusterRepository repo(db());
  const qint64 a = addCluster(p, "a"), b = addCluster(p, "b"), t = addCluster(p, "t");
  const qint64 i1 = addImage(p, "/1.jpg"), i2 = addImage(p, "/2.jpg"), dead = addImage(p, "/3.jpg", true);
  addFace(i1, a);
  addFace(i1, b);
  addFace(i2, b);
  addFace(dead, a);
  EXPECT_EQ(awaitResult(repo.mergeClusters({a, b}, t)), t);
  // All four faces move, including the one on the deleted photo.
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_faces WHERE cluster_id = ?", {t}).toInt(), 4);
  // The count is of live photos, not faces: /1.jpg holds two of the moved faces but counts once,
  // /2.jpg counts once and the deleted photo not at all, which gives 2.
  EXPECT_EQ(value("SELECT image_count FROM fc_clusters WHERE id = ?", {t}).toInt(), 2);
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_clusters").toInt(), 1);
  // An empty list must delete nothing, so the target is still there.
  ASSERT_TRUE(awaitFuture(repo.deleteClusters({})));
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_clusters").toInt(), 1);
}

TEST_F(ClusterRepo, PhotoQueriesOrderAndCountAsTheViewsShowThem) {
  ClusterRepository repo(db());
  const qint64 person = addCluster(p, "a");
  const qint64 suspect = addCluster(p, "s", true);
  const qint64 group = addImage(p, "/x/a1.jpg");
  const qint64 ten = addImage(p, "/x/b10.jpg");
  const qint64 two = addImage(p, "/y/b2.jpg");
  const qint64 loose = addImage(p, "/x/loose.jpg");
  const qint64 bare = addImage(p, "/x/bare.jpg");
  addImage(p, "/x/deleted.jpg", true);
  for (qint64 img : {group, ten, two}) addFace(img, person);
  // With this unassigned face and the suspected one below, the group photo holds three faces,
  // while b10 and b2 hold one each.
  addFace(group, std::nullopt);
  addFace(group, suspect);
  addFace(loose, std::nullopt);

  QList<qint64> order;
  for (const ImageModel& m : awaitResult(repo.getClusterImages(person))) order << m.id;
  // The two single-face photos come before the group photo. Between them b2 precedes b10 by
  // natural number order, although b10 has the lower id and its folder sorts first.
  EXPECT_EQ(order, (QList<qint64>{two, ten, group}));
  QList<qint64> unclassified;
  for (const ImageModel& m : awaitResult(repo.getUnclassifiedImages(p))) unclassified << m.id;
  // A photo with no faces counts as unclassified, just like one whose single face has no person.
  // The group photo does not, despite its unassigned face, because other faces on it have persons.
  EXPECT_EQ(unclassified, (QList<qint64>{loose, bare}));
  EXPECT_EQ(awaitResult(repo.getUnclassifiedImageCount(p)), 2);
  EXPECT_EQ(awaitResult(repo.getMaxFaceCountByClusterIds(p, std::nullopt)), 3);
  // A suspected person does not qualify a photo, so nothing matches and the answer is 1 rather
  // than the group photo's 3.
  EXPECT_EQ(awaitResult(repo.getMaxFaceCountByClusterIds(p, QList<qint64>{suspect})), 1);
  EXPECT_EQ(awaitResult(repo.getGroupPhotoImageIdsByClusterIds(p, 2, std::nullopt)), (QSet<qint64>{group}));

  FaceRepository faces(db());
  ASSERT_TRUE(awaitFuture(faces.batchCopyFacesByImageAndCluster({group}, person, suspect)));
  // The suspect had one face on the group photo and gains one copy of the person's face there.
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_faces WHERE cluster_id = ?", {suspect}).toInt(), 2);
}

TEST_F(ClusterRepo, LongIdListsRunInSlicesOfOneTransaction) {
  ImageRepository images(db());
  QList<ImageInsertItem> items;
  for (int i = 0; i < 1203; ++i) items << ImageInsertItem{QString("/many/%1.jpg").arg(i)};
  items << ImageInsertItem{"/many/0.jpg"};  // the same file twice is kept once
  EXPECT_EQ(awaitResult(images.batchInsertImages(items, p)), 1203);
  // A path the project already holds is skipped too, so no row is added.
  EXPECT_EQ(awaitResult(images.batchInsertImages({ImageInsertItem{"/many/5.jpg"}}, p)), 0);
  QList<qint64> ids;
  for (const ImageModel& m : awaitResult(images.getProjectImages(p))) ids << m.id;
  EXPECT_EQ(awaitResult(images.deleteImages(ids)), 1203);
  ProjectRepository projects(db());
  ASSERT_TRUE(awaitFuture(projects.updateProjectStats(p)));
  // The deleted photos keep their rows, so the statistics must count live photos to reach 0.
  EXPECT_EQ(value("SELECT image_count FROM fc_projects").toInt(), 0);
  EXPECT_EQ(awaitResult(images.deleteImages({})), 0);
}

TEST_F(ClusterRepo, DeletingAProjectCascadesAndSparesAFolderAnotherProjectUses) {
  ProjectRepository projects(db());
  const qint64 id = awaitResult(projects.createProject("同名", std::nullopt));
  const std::optional<Project> created = awaitResult(projects.getProject(id));
  ASSERT_TRUE(created.has_value());
  EXPECT_TRUE(QFileInfo(created->path).isDir());
  // An older project keeps its files in the legacy folder of the same name.
  const QString legacy = AppPaths::getProjectPath("同名");
  ASSERT_TRUE(QDir().mkpath(legacy));
  // This second project shares the name but has its own path, so deletion has to go by the stored
  // path and not by the name.
  addProject("同名", legacy);
  const qint64 image = addImage(id, "/a.jpg");
  addFace(image, addCluster(id, "x"));

  EXPECT_EQ(awaitResult(projects.deleteProject(id)), 1);
  EXPECT_FALSE(QFileInfo::exists(created->path));
  EXPECT_TRUE(QFileInfo(legacy).isDir());
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_faces").toInt(), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_clusters").toInt(), 0);
  // The result is the number of projects deleted, so a second call with the same id gives 0.
  EXPECT_EQ(awaitResult(projects.deleteProject(id)), 0);
}

}  // namespace
}  // namespace zv::fc

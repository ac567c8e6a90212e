/*
 * Runs the scene repository against a fixture database and checks the stored rows with plain SQL,
 * so a wrong write is not hidden by the repository's own reads. The numeral helpers are tested
 * without a database. Calls return futures, so the tests wait for each one before they look at the
 * tables or start the next step.
 */
#include <gtest/gtest.h>

#include "data/face_cluster/scene_repository.h"
#include "database/fc_db_fixture.h"

namespace zv::fc {
namespace {

using zv::testing_support::awaitFuture;
using zv::testing_support::awaitResult;

TEST(FcChineseNumeral, NamesNumbersAsTheSceneNamesRead) {
  // Picks values on both sides of the branch limits: 10 and 11, 99 and 100, and 20 for a round
  // ten.
  const std::vector<std::pair<int, QString>> cases = {{0, "零"},      {7, "七"},       {10, "十"},  {11, "十一"},
                                                      {20, "二十"},   {35, "三十五"},  {99, "九十九"}, {100, "100"}};
  for (const auto& [n, text] : cases) {
    SCOPED_TRACE(n);
    EXPECT_EQ(fcChineseNumeral(n), text);
  }
  EXPECT_EQ(fcSceneDefaultName(3), "场景三");
}

// Gives each test one project with four photos, /s0.jpg to /s3.jpg, and no scenes.
class SceneRepo : public testing::FcDbFixture {
 protected:
  void SetUp() override {
    // The base set-up goes first because addProject and addImage need its database.
    FcDbFixture::SetUp();
    p = addProject();
    for (int i = 0; i < 4; ++i) photos << addImage(p, QString("/s%1.jpg").arg(i));
  }
  QString sceneNames() {
    // The inner SELECT does the sorting so that the names are joined in scene order, for example
    // "场景一:0,其他:1".
    return value("SELECT group_concat(name || ':' || sort_order, ',') FROM (SELECT * FROM fc_scene_clusters ORDER BY "
                 "sort_order, id)")
        .toString();
  }
  qint64 p = 0;
  QList<qint64> photos;
};

TEST_F(SceneRepo, SplitLabelsBecomeScenesInLabelOrderWithOthersLast) {
  FcSceneRepository repo(db());
  // Photo 0 has label 2, which sorts after 0 and so becomes 场景二; the two photos labelled 0 share
  // 场景一.
  ASSERT_TRUE(awaitFuture(repo.replaceProjectScenes(photos, {2, 0, -1, 0}, p)));
  EXPECT_EQ(sceneNames(), "场景一:0,场景二:1,其他:2");
  EXPECT_EQ(value("SELECT s.name FROM fc_image_scenes l JOIN fc_scene_clusters s ON s.id = l.scene_cluster_id WHERE "
                  "l.image_id = ?",
                  {photos[0]})
                .toString(),
            "场景二");
  EXPECT_EQ(value("SELECT is_scene_split FROM fc_projects").toInt(), 1);

  // A length mismatch fails and changes nothing.
  QFuture<void> bad = repo.replaceProjectScenes(photos, {1}, p);
  // True here means that the future finished, not that it succeeded; the stored error comes out of
  // waitForFinished on the next line.
  ASSERT_TRUE(awaitFuture(bad));
  EXPECT_THROW(bad.waitForFinished(), StateError);
  EXPECT_EQ(sceneNames(), "场景一:0,场景二:1,其他:2");
}

TEST_F(SceneRepo, EmptyScenesTakeTheNextNumeralAndSortPosition) {
  FcSceneRepository repo(db());
  const qint64 first = awaitResult(repo.insertEmptySceneCluster(p));
  EXPECT_EQ(sceneNames(), "场景一:0");
  // Moves the sort position away from the count, so the next scene shows that the name follows the
  // count (二) and the position follows the maximum (6).
  exec("UPDATE fc_scene_clusters SET sort_order = 5 WHERE id = ?", {first});
  awaitResult(repo.insertEmptySceneCluster(p));
  EXPECT_EQ(sceneNames(), "场景一:5,场景二:6");
  ASSERT_TRUE(awaitFuture(repo.deleteSceneClusters({first})));
  // One scene is left, so the name is 场景二 again while the position goes on to 7.
  awaitResult(repo.insertEmptySceneCluster(p));
  EXPECT_EQ(sceneNames(), "场景二:6,场景二:7");
}

TEST_F(SceneRepo, ExportFolderNamesAreCleanedAndUnique) {
  FcSceneRepository repo(db());
  for (const char* name : {"A/B", "A/B", "  ", ".hidden", "未分场景"}) {
    const qint64 id = awaitResult(repo.insertEmptySceneCluster(p));
    ASSERT_TRUE(awaitFuture(repo.updateSceneClusterName(id, QString::fromUtf8(name))));
  }
  const QList<FcSceneCluster> scenes = awaitResult(repo.listSceneClusters(p));
  // The ids are out of order and one is repeated; the expected folders still come in scene order,
  // each once.
  ASSERT_TRUE(awaitFuture(repo.copyImagesToSceneClusters({photos[0]}, {scenes[1].id, scenes[0].id, scenes[1].id})));
  const FcExportSceneFolders folders = awaitResult(repo.mapImageIdToExportSceneFolderNames(p));
  EXPECT_EQ(folders.byImageId.value(photos[0]), (QStringList{"A_B", "A_B_2"}));
  // An unlinked photo has no entry at all, rather than an empty list.
  EXPECT_FALSE(folders.byImageId.contains(photos[1]));
  EXPECT_EQ(folders.unassignedFolderName, "未分场景_2");
  // The folder names of the other scenes, through a photo linked to each.
  ASSERT_TRUE(awaitFuture(repo.copyImagesToSceneClusters({photos[1]}, {scenes[2].id, scenes[3].id})));
  EXPECT_EQ(awaitResult(repo.mapImageIdToExportSceneFolderNames(p)).byImageId.value(photos[1]),
            (QStringList{"_", "_hidden"}));
}

TEST_F(SceneRepo, MergeAndMoveKeepOneLinkPerPhotoAndRowsCountDeletedPhotos) {
  FcSceneRepository repo(db());
  const qint64 a = awaitResult(repo.insertEmptySceneCluster(p));
  const qint64 b = awaitResult(repo.insertEmptySceneCluster(p));
  ASSERT_TRUE(awaitFuture(repo.copyImagesToSceneClusters({photos[0], photos[1]}, {a})));
  ASSERT_TRUE(awaitFuture(repo.copyImagesToSceneClusters({photos[1], photos[2]}, {b})));
  // Merging a scene into itself must leave both scenes in place.
  ASSERT_TRUE(awaitFuture(repo.mergeSceneClusters({b}, b)));
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_scene_clusters").toInt(), 2);

  // Photo 1 starts in both scenes, so the move must end with one link and not fail on the existing
  // pair.
  ASSERT_TRUE(awaitFuture(repo.moveImagesFromSceneToScene({photos[1]}, a, b)));
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_image_scenes WHERE image_id = ?", {photos[1]}).toInt(), 1);

  // Before the merge a holds photo 0 and b holds photos 1 and 2, which makes three links in b.
  ASSERT_TRUE(awaitFuture(repo.mergeSceneClusters({a, b}, b)));
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_image_scenes WHERE scene_cluster_id = ?", {b}).toInt(), 3);

  exec("UPDATE fc_images SET is_deleted = 1 WHERE id = ?", {photos[0]});
  const QList<FcSceneClusterRow> rows = awaitResult(repo.listSceneClusterRows(p));
  ASSERT_EQ(rows.size(), 1);
  // The row count keeps the deleted photo 0, while the cover moves on to photo 1 and the photo
  // list shrinks to two.
  EXPECT_EQ(rows[0].imageCount, 3);
  EXPECT_EQ(rows[0].coverPath, std::optional<QString>("/s1.jpg"));
  EXPECT_EQ(awaitResult(repo.listSceneClusterImages(b)).size(), 2);
}

}  // namespace
}  // namespace zv::fc

/*
 * Checks the project repository against both a fixture database and real folders, since most of
 * its rules concern how the two stay in step. Projects in id folders come from createProject,
 * while legacy ones are built by adding a row that points to a folder named after the project.
 * Small marker files show whether a folder was kept, moved or removed. The last test covers the
 * counters and the removal of dependent rows.
 */
#include <gtest/gtest.h>

#include "data/optimal_group_photo/ogp_project_repository.h"
#include "database/ogp_db_fixture.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zv::ogp {
namespace {

using zv::testing_support::awaitFuture;
using zv::testing_support::awaitResult;

// The projects root is created up front, so tests can place folders under it before the repository
// has made any.
class OgpProjectRepo : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    OgpDbFixture::SetUp();
    AppPaths::ensureOgpProjectsRootExists();
  }
  // A project of an earlier version, living in its legacy name folder.
  qint64 addLegacyProject(const QString& name, bool withFolder) {
    // The path is stored in the row either way; withFolder decides whether it exists on disk,
    // which is what resolving a folder depends on.
    const QString folder = AppPaths::getOgpProjectPath(name);
    if (withFolder) {
      EXPECT_TRUE(QDir().mkpath(folder));
    }
    return addProject(name, folder);
  }
  // Creates an empty marker file. ASSERT_TRUE works here because the helper returns void; a
  // failure ends the helper, not the calling test.
  void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
};

TEST_F(OgpProjectRepo, CreatesIdFoldersAndKeepsAnotherProjectsLegacyFolderOfTheSameName) {
  // The older project claims the name folder, so creating a second project of that name must not
  // clear it as a leftover.
  const qint64 older = addLegacyProject("合影", true);
  touch(AppPaths::getOgpProjectPath("合影") + "/keep.jpg");
  OgpProjectRepository repo(db());
  const qint64 id = awaitResult(repo.createProject("合影", false));
  const std::optional<OgpProject> created = awaitResult(repo.getProject(id));
  ASSERT_TRUE(created);
  EXPECT_EQ(created->path, AppPaths::getOgpProjectPathById(id));
  EXPECT_TRUE(QFileInfo(created->path).isDir());
  EXPECT_FALSE(created->autoDetectClosedEye);
  EXPECT_EQ(created->createdAt, created->updatedAt);
  EXPECT_TRUE(QFileInfo::exists(AppPaths::getOgpProjectPath("合影") + "/keep.jpg"));

  // Deleting either one leaves the other's folder in place.
  EXPECT_EQ(awaitResult(repo.deleteProject(id)), 1);
  // The new project's own folder is gone, but the shared name folder stays because the older row
  // still names it as its path.
  EXPECT_FALSE(QFileInfo::exists(created->path));
  EXPECT_TRUE(QFileInfo::exists(AppPaths::getOgpProjectPath("合影") + "/keep.jpg"));
  // A second delete finds no row and reports 0.
  EXPECT_EQ(awaitResult(repo.deleteProject(id)), 0);
  EXPECT_EQ(awaitResult(repo.getAllProjects()).size(), 1);
  EXPECT_EQ(awaitResult(repo.getProject(older))->path, AppPaths::getOgpProjectPath("合影"));
}

TEST_F(OgpProjectRepo, ResolvesFoldersOnReadAndStoresTheChange) {
  const qint64 legacy = addLegacyProject("旧项目", true);
  // This row names a folder that is not there, so reading it must fall back to the id folder.
  const qint64 lost = addLegacyProject("丢失", false);
  OgpProjectRepository repo(db());
  EXPECT_EQ(awaitResult(repo.getProject(legacy))->path, AppPaths::getOgpProjectPath("旧项目"));
  EXPECT_EQ(awaitResult(repo.getProject(lost))->path, AppPaths::getOgpProjectPathById(lost));
  // Read with plain SQL to show that the new path was saved and not merely returned.
  EXPECT_EQ(value("SELECT path FROM ogp_projects WHERE id = ?", {lost}).toString(),
            AppPaths::getOgpProjectPathById(lost));
  // A flag of 2 must not read as true, as isClustered shows below.
  exec("UPDATE ogp_projects SET is_clustered = 2 WHERE id = ?", {legacy});
  const OgpProject read = *awaitResult(repo.getProject(legacy));
  EXPECT_TRUE(read.autoDetectClosedEye);
  EXPECT_FALSE(read.isClustered);
}

TEST_F(OgpProjectRepo, RenamesNameFoldersButNeverOntoAnExistingFolder) {
  OgpProjectRepository repo(db());
  const qint64 byId = awaitResult(repo.createProject("甲", true));
  // The value 5 is a marker: it survives only if renaming to the same name writes nothing.
  exec("UPDATE ogp_projects SET updated_at = 5 WHERE id = ?", {byId});
  ASSERT_TRUE(awaitFuture(repo.renameProject(byId, "甲")));
  EXPECT_EQ(value("SELECT updated_at FROM ogp_projects WHERE id = ?", {byId}).toLongLong(), 5);
  ASSERT_TRUE(awaitFuture(repo.renameProject(byId, "乙")));
  // The new name is stored while the path stays on the id folder.
  EXPECT_EQ(awaitResult(repo.getProject(byId))->path, AppPaths::getOgpProjectPathById(byId));
  EXPECT_EQ(awaitResult(repo.getProject(byId))->name, "乙");

  const qint64 legacy = addLegacyProject("丙", true);
  touch(AppPaths::getOgpProjectPath("丙") + "/a.jpg");
  ASSERT_TRUE(awaitFuture(repo.renameProject(legacy, "丁")));
  // The marker file arrives under the new name, so the folder was moved and not created afresh.
  EXPECT_TRUE(QFileInfo::exists(AppPaths::getOgpProjectPath("丁") + "/a.jpg"));
  EXPECT_EQ(awaitResult(repo.getProject(legacy))->path, AppPaths::getOgpProjectPath("丁"));

  const qint64 other = addLegacyProject("戊", true);
  touch(AppPaths::getOgpProjectPath("戊") + "/b.jpg");
  QFuture<void> clash = repo.renameProject(legacy, "戊");
  // The exception thrown in the database job is kept in the future and thrown again by
  // waitForFinished.
  EXPECT_THROW(clash.waitForFinished(), StateError);
  // After the refused rename both folders still hold their own files, and the row keeps its
  // previous name.
  EXPECT_TRUE(QFileInfo::exists(AppPaths::getOgpProjectPath("戊") + "/b.jpg"));
  EXPECT_TRUE(QFileInfo::exists(AppPaths::getOgpProjectPath("丁") + "/a.jpg"));
  EXPECT_EQ(awaitResult(repo.getProject(legacy))->name, "丁");
  EXPECT_EQ(awaitResult(repo.getProject(other))->path, AppPaths::getOgpProjectPath("戊"));
}

TEST_F(OgpProjectRepo, StatsCountLivePhotosAndPersonsWithAnyFaceAndCascadesLeaveNoOrphans) {
  const qint64 p = addProject();
  const qint64 live = addImage(p, "/a.jpg");
  // The last argument marks this photo as deleted. It drops out of the photo count, yet its face
  // still keeps a cluster counted.
  const qint64 gone = addImage(p, "/b.jpg", 1, 1);
  const qint64 person = addCluster(p);
  const qint64 isolated = addCluster(p, true);
  addCluster(p);  // no faces
  addFace(live, person);
  const qint64 onGone = addFace(gone, isolated);
  OgpProjectRepository repo(db());
  ASSERT_TRUE(awaitFuture(repo.updateProjectStats(p)));
  // One live photo, two clusters with faces and one person: the isolated cluster counts only in
  // the second number, and the cluster without faces in neither.
  EXPECT_EQ(value("SELECT image_count || '/' || cluster_count || '/' || person_count FROM ogp_projects").toString(),
            "1/2/1");
  // Adds rows to the baked and replacement tables that point at each other and at the deleted
  // photo's face, so the delete below has to reach through several levels. Parents are inserted
  // before children because the later rows need their ids.
  sql([&](SqliteConnection& c) {
    const qint64 baked = c.insert("ogp_baked_images", {{"image_id", gone}, {"path", "/x.jpg"}, {"baked_at", 1}});
    const qint64 bakedFace = c.insert("ogp_baked_faces", {{"baked_image_id", baked}, {"image_id", gone},
                                                          {"original_face_id", onGone}, {"x", 1.0}, {"y", 1.0},
                                                          {"width", 1.0}, {"height", 1.0}, {"feature", QByteArray(4, 0)}});
    c.insert("ogp_face_replacements", {{"project_id", p}, {"target_face_id", onGone}, {"source_face_id", onGone},
                                       {"target_baked_face_id", bakedFace}, {"updated_at", 1}});
    return 0;
  });
  ASSERT_TRUE(awaitFuture(repo.setPrimaryImageId(p, live)));
  EXPECT_EQ(awaitResult(repo.getProject(p))->primaryImageId, live);
  EXPECT_EQ(awaitResult(repo.deleteProject(p)), 1);
  // Deleting the project must empty each dependent table, and the foreign key check confirms that
  // no reference is left dangling.
  for (const char* table : {"ogp_images", "ogp_faces", "ogp_clusters", "ogp_baked_images", "ogp_baked_faces",
                            "ogp_face_replacements"}) {
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0) << table;
  }
  EXPECT_EQ(foreignKeyViolations(), 0);
}

}  // namespace
}  // namespace zv::ogp

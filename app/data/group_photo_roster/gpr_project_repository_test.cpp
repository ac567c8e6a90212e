#include "data/group_photo_roster/gpr_project_repository.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/group_photo_roster/gpr_store_repository.h"
#include "database/database_test_support.h"
#include "database/gpr_db_fixture.h"
#include "utils/app_paths.h"

namespace zv {
namespace {

using testing_support::awaitResult;
using testing_support::settle;

void gprTouch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

class GprProjects : public testing_support::GprDbFixture {
 protected:
  void TearDown() override {
    for (const QString& folder : cleanup) QDir(folder).removeRecursively();
    GprDbFixture::TearDown();
  }
  // A project of an older version, in the folder named after it.
  qint64 addLegacyProject(const QString& name) {
    const QString folder = AppPaths::getGprProjectPath(name);
    EXPECT_TRUE(QDir().mkpath(folder));
    cleanup << folder;
    return addProject(name, folder);
  }
  QStringList cleanup;
};

TEST_F(GprProjects, CreateMakesAnIdFolderAndReadsResolveTheFolder) {
  GprProjectRepository repo(db());
  const qint64 id = awaitResult(repo.createProject(QStringLiteral("三年二班")));
  const std::optional<GprProject> p = awaitResult(repo.getProject(id));
  ASSERT_TRUE(p.has_value());
  cleanup << p->path;
  EXPECT_EQ(p->path, AppPaths::getGprProjectPathById(id));
  EXPECT_TRUE(QFileInfo(AppPaths::getGprIdPhotosDir(p->path)).isDir());
  EXPECT_EQ(p->idPhotoCount, 0);
  EXPECT_FALSE(p->description.has_value());

  // A stored path that no longer holds is corrected on read; the gap setting stays.
  exec("UPDATE gpr_projects SET path = '/moved/away', gpr_adjacent_gap_ui = 40 WHERE id = ?", {id});
  EXPECT_EQ(awaitResult(repo.getAllProjects()).first().path, p->path);
  EXPECT_EQ(value("SELECT path FROM gpr_projects WHERE id = ?", {id}).toString(), p->path);
  EXPECT_EQ(value("SELECT gpr_adjacent_gap_ui FROM gpr_projects WHERE id = ?", {id}).toInt(), 40);

  const QVariant before = value("SELECT updated_at FROM gpr_projects");
  EXPECT_FALSE(awaitResult(repo.getProject(id + 100)).has_value());
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_projects").toInt(), 1);
  EXPECT_EQ(value("SELECT updated_at FROM gpr_projects"), before);
}

TEST_F(GprProjects, StatisticsCountPersonPhotosAndLiveFaces) {
  GprProjectRepository repo(db());
  GprStoreRepository store(db());
  const qint64 id = addProject();
  exec("UPDATE gpr_projects SET id_photo_count = 5, group_face_count = 5 WHERE id = ?", {id});
  settle(repo.updateProjectStats(id));
  EXPECT_EQ(value("SELECT id_photo_count + group_face_count FROM gpr_projects").toInt(), 0);
  EXPECT_GT(value("SELECT updated_at FROM gpr_projects").toLongLong(), 1);

  GprFaceRowInput face;
  face.feature = gprFeatureBlob({1});
  face.width = face.height = 10;
  awaitResult(store.insertGroupFaces(id, {face, face, face}));
  awaitResult(store.insertIdImage(id, QStringLiteral("甲"), QString(), {}, {}, gprFeaturePlaceholder()));
  settle(store.moveGroupFaceToRecycle(awaitResult(store.listGroupFaces(id)).first()));
  settle(repo.updateProjectStats(id));
  EXPECT_EQ(value("SELECT id_photo_count FROM gpr_projects").toInt(), 1);
  EXPECT_EQ(value("SELECT group_face_count FROM gpr_projects").toInt(), 2);
}

TEST_F(GprProjects, TwoProjectsOfOneNameKeepTheirFolders) {
  GprProjectRepository repo(db());
  const qint64 legacy = addLegacyProject(QStringLiteral("毕业照"));
  const QString legacyFolder = AppPaths::getGprProjectPath(QStringLiteral("毕业照"));
  gprTouch(legacyFolder + QStringLiteral("/group.jpg"));

  // A name folder no row names is a leftover and goes; one a row names stays.
  const QString orphan = AppPaths::getGprProjectPath(QStringLiteral("孤"));
  gprTouch(orphan + QStringLiteral("/old.jpg"));
  cleanup << orphan << AppPaths::getGprProjectPathById(awaitResult(repo.createProject(QStringLiteral("孤"))));
  EXPECT_FALSE(QFileInfo::exists(orphan));

  const qint64 fresh = awaitResult(repo.createProject(QStringLiteral("毕业照")));
  cleanup << AppPaths::getGprProjectPathById(fresh);
  EXPECT_TRUE(QFile::exists(legacyFolder + QStringLiteral("/group.jpg")));

  EXPECT_EQ(awaitResult(repo.deleteProject(fresh)), 1);
  EXPECT_FALSE(QFileInfo::exists(AppPaths::getGprProjectPathById(fresh)));
  EXPECT_TRUE(QFile::exists(legacyFolder + QStringLiteral("/group.jpg")));
  EXPECT_EQ(awaitResult(repo.getProject(legacy))->path, legacyFolder);

  // Two older rows naming one folder: deleting one keeps it for the other.
  const qint64 twin = addProject(QStringLiteral("毕业照"), legacyFolder);
  EXPECT_EQ(awaitResult(repo.deleteProject(twin)), 1);
  EXPECT_TRUE(QFile::exists(legacyFolder + QStringLiteral("/group.jpg")));
  // The last one takes it along.
  EXPECT_EQ(awaitResult(repo.deleteProject(legacy)), 1);
  EXPECT_FALSE(QFileInfo::exists(legacyFolder));
  EXPECT_EQ(awaitResult(repo.deleteProject(legacy)), 0);
}

TEST_F(GprProjects, DeletingAProjectTakesItsRowsAlong) {
  GprProjectRepository repo(db());
  GprStoreRepository store(db());
  const qint64 id = awaitResult(repo.createProject(QStringLiteral("删")));
  const qint64 keep = addProject(QStringLiteral("留"));
  GprFaceRowInput face;
  face.feature = gprFeatureBlob({1});
  for (qint64 project : {id, keep}) {
    const qint64 person = awaitResult(store.insertIdImage(project, QStringLiteral("甲"), QString(), {}, {}, {}));
    face.idImageId = person;
    awaitResult(store.insertGroupFaces(project, {face, face}));
    settle(store.setGroupImage(project, QStringLiteral("/g.jpg"), {}, {}));
    settle(store.moveGroupFaceToRecycle(awaitResult(store.listGroupFaces(project)).first()));
  }
  EXPECT_EQ(awaitResult(repo.deleteProject(id)), 1);
  for (const char* table : {"gpr_group_image", "gpr_group_face", "gpr_group_face_recycle", "gpr_id_image"}) {
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE project_id = ?").arg(QLatin1String(table)), {id}).toInt(),
        0)
        << table;
    EXPECT_GT(
        value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE project_id = ?").arg(QLatin1String(table)), {keep}).toInt(),
        0)
        << table;
  }
}

TEST_F(GprProjects, RenamingMovesOnlyLegacyFolders) {
  GprProjectRepository repo(db());
  GprStoreRepository store(db());
  const qint64 byId = awaitResult(repo.createProject(QStringLiteral("甲班")));
  const QString idFolder = AppPaths::getGprProjectPathById(byId);
  cleanup << idFolder;
  settle(repo.renameProject(byId, QStringLiteral("乙班")));
  std::optional<GprProject> p = awaitResult(repo.getProject(byId));
  EXPECT_EQ(p->name, QStringLiteral("乙班"));
  EXPECT_EQ(p->path, idFolder);

  const qint64 legacy = addLegacyProject(QStringLiteral("旧班"));
  const QString oldFolder = AppPaths::getGprProjectPath(QStringLiteral("旧班"));
  gprTouch(oldFolder + QStringLiteral("/g.jpg"));
  settle(store.setGroupImage(legacy, oldFolder + QStringLiteral("/g.jpg"), {}, {}));
  awaitResult(
      store.insertIdImage(legacy, QStringLiteral("甲"), oldFolder + QStringLiteral("/id_photos/a.jpg"), {}, {}, {}));
  awaitResult(store.insertIdImage(legacy, QStringLiteral("乙"), QString(), {}, {}, {}));

  const QString newFolder = AppPaths::getGprProjectPath(QStringLiteral("新班"));
  cleanup << newFolder;
  settle(repo.renameProject(legacy, QStringLiteral("新班")));
  p = awaitResult(repo.getProject(legacy));
  EXPECT_EQ(p->path, newFolder);
  EXPECT_TRUE(QFile::exists(newFolder + QStringLiteral("/g.jpg")));
  EXPECT_FALSE(QFileInfo::exists(oldFolder));
  EXPECT_EQ(awaitResult(store.getGroupImage(legacy))->storedPath, newFolder + QStringLiteral("/g.jpg"));
  const QList<GprIdImage> photos = awaitResult(store.listIdImages(legacy));
  EXPECT_EQ(photos[0].storedPath, newFolder + QStringLiteral("/id_photos/a.jpg"));
  EXPECT_EQ(photos[1].storedPath, QString());

  // Onto a folder that exists: refused, nothing changes.
  const QString taken = AppPaths::getGprProjectPath(QStringLiteral("占用"));
  ASSERT_TRUE(QDir().mkpath(taken));
  cleanup << taken;
  gprTouch(taken + QStringLiteral("/keep.jpg"));
  EXPECT_NE(testing::failureOf(repo.renameProject(legacy, QStringLiteral("占用"))), nullptr);
  EXPECT_TRUE(QFile::exists(taken + QStringLiteral("/keep.jpg")));
  EXPECT_EQ(awaitResult(repo.getProject(legacy))->name, QStringLiteral("新班"));
  EXPECT_TRUE(QFile::exists(newFolder + QStringLiteral("/g.jpg")));
}

}  // namespace
}  // namespace zv

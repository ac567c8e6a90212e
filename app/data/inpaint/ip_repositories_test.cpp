/*
 * Runs the inpaint records and repositories against a real database and real folders. The record
 * test needs no database; the others use the shared fixture to add rows, create marker files and
 * wait for the repositories' futures. A file named keep.txt marks a folder's content, so its
 * presence afterwards shows whether the folder was emptied, moved or left alone. Some checks run
 * the sqlite3 program on the database file, to see the stored state independently of the
 * repositories.
 */
#include "data/inpaint/ip_image_repository.h"
#include "data/inpaint/ip_project_repository.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include "database/kind_repos_fixture.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"

namespace zv {
namespace {

using testing_support::awaitResult;

class IpRepos : public testing_support::KindReposFixture<IpProject, IpProjectRepository, IpImageRepository> {
 protected:
  IpRepos() : KindReposFixture(QStringLiteral("ip_projects")) {}
};

// Separates columns that may be null (count, selection, brush ratio) from those that must be
// present. A null in the first group becomes a default, while a missing column in the second
// throws.
TEST(IpRecords, NullsReadAsDefaultsIntegersAsRealsAndWrongTypesFail) {
  const QVariantMap row{{"id", 4LL},
                        {"name", "穿帮"},
                        {"path", "/p"},
                        {"created_at", 10LL},
                        {"updated_at", 20LL},
                        {"image_count", QVariant()},
                        {"current_selected_image_id", QVariant()},
                        {"brush_ratio", QVariant()}};
  const IpProject p = IpProject::fromMap(row);
  EXPECT_EQ(p.imageCount, 0);
  EXPECT_EQ(p.currentSelectedImageId, 0);
  EXPECT_DOUBLE_EQ(p.brushRatio, 0.15);
  QVariantMap whole = row;
  // SQLite can hand back a whole number as an integer, so a ratio stored as 1 has to read as 1.0.
  whole.insert("brush_ratio", 1LL);
  EXPECT_DOUBLE_EQ(IpProject::fromMap(whole).brushRatio, 1.0);
  // The nulls were replaced by defaults on the first read, so the round trip compares records
  // rather than the original row.
  EXPECT_EQ(IpProject::fromMap(p.toMap()), p);
  EXPECT_EQ(p.toMap().size(), 8);
  // Removes one required column at a time from an otherwise good row, so each is shown to be
  // checked on its own.
  for (const char* column : {"id", "name", "path", "created_at", "updated_at"}) {
    QVariantMap broken = row;
    broken.remove(QString::fromLatin1(column));
    EXPECT_THROW(IpProject::fromMap(broken), StateError) << column;
  }
  QVariantMap text = row;
  text.insert("brush_ratio", QStringLiteral("big"));
  EXPECT_THROW(IpProject::fromMap(text), StateError);

  const QVariantMap image{{"id", 3LL}, {"project_id", 1LL}, {"path", "/a.jpg"}, {"created_at", 5LL}, {"file_size", QVariant()}};
  EXPECT_FALSE(IpImage::fromMap(image).fileSize.has_value());
  QVariantMap badSize = image;
  badSize.insert("file_size", QStringLiteral("big"));
  EXPECT_THROW(IpImage::fromMap(badSize), StateError);
}

TEST_F(IpRepos, CreationGivesAFreshIdFolderAndDeletionCascadesKeepingThePhotos) {
  // A folder left by a lost database under the next id is emptied.
  const qint64 next = value("SELECT COALESCE(MAX(id), 0) + 1 FROM ip_projects").toLongLong();
  // Plants a marker file in the folder the next project will take; its absence after creation
  // proves the folder was emptied.
  const QString leftover = folderWithFile(AppPaths::getIpProjectPathById(next));
  const qint64 id = awaitResult(projects().createProject(QStringLiteral("婚纱")));
  // The checks below compare with the folder of the predicted id, so a different id ends the test
  // here.
  ASSERT_EQ(id, next);
  const IpProject p = read(id);
  EXPECT_EQ(p.path, leftover);
  EXPECT_FALSE(QFileInfo::exists(leftover + "/keep.txt"));
  EXPECT_TRUE(QFileInfo(QDir(p.path).filePath("edits")).isDir());
  EXPECT_TRUE(QFileInfo(QDir(p.path).filePath("cache")).isDir());
  EXPECT_DOUBLE_EQ(p.brushRatio, 0.15);
  EXPECT_EQ(p.createdAt, p.updatedAt);

  // The schema as the database file holds it.
  const QString sqlite = QStringLiteral("/usr/bin/sqlite3");
  QProcess schema;
  // The program opens the file in its own process and so sees what was committed, not the
  // application connection's view.
  schema.start(sqlite, {tempPath("zorvik_ai/db/zorvik_ai.db"), ".schema ip_images"});
  ASSERT_TRUE(schema.waitForFinished(30000));
  const QString ddl = QString::fromUtf8(schema.readAllStandardOutput());
  EXPECT_TRUE(ddl.contains("REFERENCES ip_projects(id) ON DELETE CASCADE")) << ddl.toStdString();
  EXPECT_TRUE(ddl.contains("idx_ip_images_project_id")) << ddl.toStdString();


  // The photo lies outside the project folder, as a photographer's own file would, and must
  // outlive the project.
  const QString photo = folderWithFile(tempPath("photos")) + "/keep.txt";
  awaitResult(images().addImage(id, photo, 12));
  // The same path is added a second time, now without a size, which leaves the cascade two rows to
  // remove.
  awaitResult(images().addImage(id, photo, std::nullopt));
  EXPECT_EQ(awaitResult(projects().deleteProject(id)), 1);
  // Deleting an id that no longer exists reports 0 rows instead of throwing.
  EXPECT_EQ(awaitResult(projects().deleteProject(id)), 0);
  // The cascade as the database itself reports it.
  QProcess count;
  count.start(sqlite, {tempPath("zorvik_ai/db/zorvik_ai.db"), "SELECT COUNT(*) FROM ip_images"});
  ASSERT_TRUE(count.waitForFinished(30000));
  EXPECT_EQ(QString::fromUtf8(count.readAllStandardOutput()).trimmed(), QStringLiteral("0"));
  EXPECT_FALSE(QFileInfo::exists(p.path));
  EXPECT_TRUE(QFileInfo::exists(photo));
}

TEST_F(IpRepos, FoldersAnotherProjectUsesAreNeitherDeletedNorReplaced) {
  const QString named = folderWithFile(AppPaths::getIpProjectPath(QStringLiteral("旧")));
  const qint64 old = addProjectRow(QStringLiteral("旧"), named);
  // The new project gets a folder named by its id, so sharing a name does not bring it near the
  // older project's files.
  awaitResult(projects().createProject(QStringLiteral("旧")));  // same name
  EXPECT_TRUE(QFileInfo::exists(named + "/keep.txt"));

  const QString other = folderWithFile(AppPaths::getIpProjectPath(QStringLiteral("别的")));
  const qint64 moved = addProjectRow(QStringLiteral("别的"), other);
  // This folder is named after its project, so the rename would move it to a path the first
  // project uses. It throws, and both marker files must still be in place.
  EXPECT_THROW(finish(projects().renameProject(moved, QStringLiteral("旧"))), FileSystemError);
  EXPECT_TRUE(QFileInfo::exists(named + "/keep.txt"));
  EXPECT_TRUE(QFileInfo::exists(other + "/keep.txt"));

  // With a free name the folder moves along with its content, and the stored path follows.
  finish(projects().renameProject(moved, QStringLiteral("新")));
  EXPECT_EQ(read(moved).path, AppPaths::getIpProjectPath(QStringLiteral("新")));
  EXPECT_TRUE(QFileInfo::exists(read(moved).path + "/keep.txt"));

  // Deleting a project named like the old one leaves the old one's folder.
  const qint64 twin = addProjectRow(QStringLiteral("旧"), AppPaths::getIpProjectPathById(999));
  // The twin shares the name but is stored under the folder for id 999; a deletion that derived
  // the folder from the name would remove the wrong one.
  EXPECT_EQ(awaitResult(projects().deleteProject(twin)), 1);
  EXPECT_TRUE(QFileInfo::exists(named + "/keep.txt"));
  EXPECT_EQ(read(old).path, named);
}

TEST_F(IpRepos, RenamesSettingsCountsAndNineOldestCovers) {
  const qint64 id = awaitResult(projects().createProject(QStringLiteral("a")));
  const IpProject before = read(id);
  // Renaming to the current name must not count as an update, so the timestamp stays.
  finish(projects().renameProject(id, QStringLiteral("a")));
  EXPECT_EQ(read(id).updatedAt, before.updatedAt);
  finish(projects().renameProject(id, QStringLiteral("b")));
  EXPECT_EQ(read(id).name, QStringLiteral("b"));
  // A folder named by id stays where it is when the project is renamed, unlike the name-based
  // folders of the previous test.
  EXPECT_EQ(read(id).path, before.path);
  finish(projects().renameProject(12345, QStringLiteral("c")));  // no such project

  const qint64 lost = addProjectRow(QStringLiteral("丢失"), QStringLiteral("/nowhere"));
  // A stored path that does not exist is read as the folder for the project's id, and reading must
  // not create that folder.
  EXPECT_EQ(read(lost).path, AppPaths::getIpProjectPathById(lost));
  EXPECT_FALSE(QFileInfo::exists(AppPaths::getIpProjectPathById(lost)));

  // The page's copy writes selection and brush but never the count.
  awaitResult(images().addImage(id, "/x.jpg", 1));
  finish(projects().updateProjectStats(id));
  EXPECT_EQ(read(id).imageCount, 1);
  // The copy comes from a record read before the photo was added, so writing its count back would
  // undo the 1 that updateProjectStats stored.
  IpProject stale = before.copyWith({.row = {.currentSelectedImageId = 9}, .brushRatio = 0.07});
  EXPECT_EQ(awaitResult(projects().updateProject(stale)), 1);
  EXPECT_EQ(read(id).imageCount, 1);
  EXPECT_EQ(read(id).currentSelectedImageId, 9);
  EXPECT_DOUBLE_EQ(read(id).brushRatio, 0.07);

  // An empty id list gives an empty result.
  EXPECT_TRUE(awaitResult(images().getProjectsImagesLimit({})).isEmpty());
  const qint64 many = addProjectRow("many", "/m");
  const qint64 empty = addProjectRow("empty", "/e");
  // Timestamps fall as the number rises: 0.jpg gets 100 and 11.jpg gets 89, so the last row
  // inserted is the oldest. Sorting by insertion order would therefore give a different result
  // from sorting by time.
  for (int i = 0; i < 12; ++i) {
    sql([&](SqliteConnection& c) {
      return c.insert("ip_images", {{"project_id", many}, {"path", QString("/m/%1.jpg").arg(i)}, {"created_at", 100 - i}});
    });
  }
  const auto covers = awaitResult(images().getProjectsImagesLimit({many, id, empty}));
  // The limit of nine applies to each project, oldest first: 11.jpg (89) down to 3.jpg (97), which
  // leaves out 2, 1 and 0.
  ASSERT_EQ(covers.value(many).size(), 9);
  EXPECT_EQ(covers.value(many).first().path, QStringLiteral("/m/11.jpg"));
  EXPECT_EQ(covers.value(many).last().path, QStringLiteral("/m/3.jpg"));
  EXPECT_EQ(covers.value(id).size(), 1);
  // A project without photos has no entry at all, so callers cannot count on finding each
  // requested id.
  EXPECT_FALSE(covers.contains(empty));
  const QList<IpImage> listed = awaitResult(images().getProjectImages(many));
  // The full listing has the same oldest-first order but no limit.
  ASSERT_EQ(listed.size(), 12);
  EXPECT_EQ(listed.first().path, QStringLiteral("/m/11.jpg"));
  EXPECT_EQ(awaitResult(images().deleteImage(listed.first().id)), 1);
  EXPECT_EQ(awaitResult(images().getProjectImages(many)).size(), 11);
}

}  // namespace
}  // namespace zv

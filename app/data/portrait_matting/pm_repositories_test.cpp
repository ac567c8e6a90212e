#include "data/portrait_matting/pm_image_repository.h"
#include "data/portrait_matting/pm_project_repository.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "database/kind_repos_fixture.h"
#include "tool_output.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"

namespace zv {
namespace {

using testing_support::awaitResult;
using testing_support::toolOutput;

class PmRepos : public testing_support::KindReposFixture<PmProject, PmProjectRepository, PmImageRepository> {
 protected:
  PmRepos() : KindReposFixture(QStringLiteral("pm_projects")) {}
};

TEST(PmRecords, ReadRowsWithTheirDefaultsAndRefuseWrongTypes) {
  const QVariantMap row{{"id", 3LL},           {"project_id", 1LL},          {"path", "/a.jpg"},
                        {"created_at", 5LL},   {"file_size", QVariant()},    {"background_index", QVariant()},
                        {"edge_adjust", 1LL},  {"subject_scale", QVariant()}, {"has_preview", 2LL},
                        {"preview_edge_adjust", 0.5}, {"id_photo_crop_enabled", 1LL}, {"id_photo_spec_id", QVariant()}};
  const PmImage m = PmImage::fromMap(row);
  EXPECT_EQ(m.backgroundIndex, 0);
  EXPECT_DOUBLE_EQ(m.edgeAdjust, 1.0);  // integers read as numbers
  EXPECT_DOUBLE_EQ(m.subjectScale, 1.0);
  EXPECT_FALSE(m.hasPreview);  // only 1 is a preview
  EXPECT_TRUE(m.idPhotoCropEnabled);
  EXPECT_TRUE(m.idPhotoSpecId.isEmpty());
  QVariantMap badSize = row;
  badSize.insert("file_size", QStringLiteral("big"));
  EXPECT_THROW(PmImage::fromMap(badSize), StateError);

  const QVariantMap project{{"id", 4LL}, {"name", "证件"}, {"path", "/p"}, {"created_at", 10LL},
                            {"updated_at", 20LL}, {"image_count", QVariant()}, {"current_selected_image_id", QVariant()}};
  const PmProject p = PmProject::fromMap(project);
  EXPECT_EQ(p.imageCount, 0);
  EXPECT_EQ(p.currentSelectedImageId, 0);
  EXPECT_EQ(PmProject::fromMap(p.toMap()), p);
  EXPECT_EQ(p.toMap().size(), 7);
  for (const char* column : {"id", "name", "path", "created_at", "updated_at"}) {
    QVariantMap broken = project;
    broken.remove(QString::fromLatin1(column));
    EXPECT_THROW(PmProject::fromMap(broken), StateError) << column;
  }
}

TEST_F(PmRepos, DeletingAProjectCascadesToItsPhotosAndKeepsTheFiles) {
  // As the sqlite3 shell shows the file: one key, to the project, cascading.
  ASSERT_EQ(value("SELECT COUNT(*) FROM pm_images").toInt(), 0);  // the schema is written
  const QString file = tempPath(QStringLiteral("zorvik_ai/db/zorvik_ai.db"));
  int code = -1;
  const QString schema = toolOutput(QStringLiteral("sqlite3"), {file, QStringLiteral(".schema pm_images")}, &code);
  ASSERT_EQ(code, 0) << schema.toStdString();
  EXPECT_TRUE(schema.contains(QStringLiteral("REFERENCES pm_projects(id) ON DELETE CASCADE"))) << schema.toStdString();
  const QString keys = toolOutput(
      QStringLiteral("sqlite3"),
      {file, QStringLiteral("SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list('pm_images')")},
      &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(keys, QStringLiteral("pm_projects|project_id|id|CASCADE"));

  const qint64 id = awaitResult(projects().createProject(QStringLiteral("婚纱")));
  const PmProject p = read(id);
  EXPECT_EQ(p.path, AppPaths::getPmProjectPathById(id));
  EXPECT_TRUE(QFileInfo(QDir(p.path).filePath("cache")).isDir());
  const QString photo = folderWithFile(tempPath("photos")) + "/keep.txt";
  awaitResult(images().addImage(id, photo, 12));
  awaitResult(images().addImage(id, photo, std::nullopt));

  EXPECT_EQ(awaitResult(projects().deleteProject(id)), 1);
  EXPECT_EQ(awaitResult(projects().deleteProject(id)), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pm_images").toInt(), 0);
  EXPECT_FALSE(QFileInfo::exists(p.path));
  EXPECT_TRUE(QFileInfo::exists(photo));
}

TEST_F(PmRepos, FoldersAnotherProjectUsesAreNeitherDeletedNorReplaced) {
  // An older project keeps its files in the folder named after "旧".
  const QString named = folderWithFile(AppPaths::getPmProjectPath(QStringLiteral("旧")));
  const qint64 old = addProjectRow(QStringLiteral("旧"), named);
  awaitResult(projects().createProject(QStringLiteral("旧")));  // same name
  EXPECT_TRUE(QFileInfo::exists(named + "/keep.txt"));

  // Renaming a name-based project onto that folder is refused, and nothing moves.
  const QString other = folderWithFile(AppPaths::getPmProjectPath(QStringLiteral("别的")));
  const qint64 moved = addProjectRow(QStringLiteral("别的"), other);
  EXPECT_THROW(finish(projects().renameProject(moved, QStringLiteral("旧"))), FileSystemError);
  EXPECT_TRUE(QFileInfo::exists(named + "/keep.txt"));
  EXPECT_TRUE(QFileInfo::exists(other + "/keep.txt"));
  EXPECT_EQ(read(moved).name, QStringLiteral("别的"));

  // A free name moves the folder with it.
  finish(projects().renameProject(moved, QStringLiteral("新")));
  EXPECT_EQ(read(moved).path, AppPaths::getPmProjectPath(QStringLiteral("新")));
  EXPECT_TRUE(QFileInfo::exists(read(moved).path + "/keep.txt"));
  EXPECT_EQ(read(old).path, named);
}

TEST_F(PmRepos, RenamesPathsAndCountsFollowTheRows) {
  const qint64 id = awaitResult(projects().createProject(QStringLiteral("a")));
  const PmProject before = read(id);
  finish(projects().renameProject(id, QStringLiteral("a")));
  EXPECT_EQ(read(id).updatedAt, before.updatedAt);  // same name: nothing written
  finish(projects().renameProject(id, QStringLiteral("b")));
  EXPECT_EQ(read(id).name, QStringLiteral("b"));
  EXPECT_EQ(read(id).path, before.path);  // an id folder stays

  // A row whose folders are both missing reads (and stores) the id path,
  // without creating it.
  const qint64 lost = addProjectRow(QStringLiteral("丢失"), QStringLiteral("/nowhere"));
  EXPECT_EQ(read(lost).path, AppPaths::getPmProjectPathById(lost));
  EXPECT_EQ(value("SELECT path FROM pm_projects WHERE id = ?", {lost}).toString(), AppPaths::getPmProjectPathById(lost));
  EXPECT_FALSE(QFileInfo::exists(AppPaths::getPmProjectPathById(lost)));

  // A page's stale copy never writes the photo count back.
  awaitResult(images().addImage(id, "/x.jpg", 1));
  finish(projects().updateProjectStats(id));
  EXPECT_EQ(read(id).imageCount, 1);
  PmProject stale = before;
  stale.currentSelectedImageId = 9;
  EXPECT_EQ(awaitResult(projects().updateProject(stale)), 1);
  EXPECT_EQ(read(id).imageCount, 1);
  EXPECT_EQ(read(id).currentSelectedImageId, 9);
}

TEST_F(PmRepos, CoversAreTheNineOldestAndSettingsRoundTrip) {
  EXPECT_TRUE(awaitResult(images().getProjectsImagesLimit({})).isEmpty());
  const qint64 a = addProjectRow("a", "/a");
  const qint64 b = addProjectRow("b", "/b");
  const qint64 empty = addProjectRow("c", "/c");
  QList<qint64> ids;
  for (int i = 0; i < 12; ++i) {
    ids << sql([&](SqliteConnection& c) {
      return c.insert("pm_images", {{"project_id", a}, {"path", QString("/a/%1.jpg").arg(i)}, {"created_at", 100 - i}});
    });
  }
  awaitResult(images().addImage(b, "/b/1.png", 3));
  const auto covers = awaitResult(images().getProjectsImagesLimit({a, b, empty}));
  ASSERT_EQ(covers.value(a).size(), 9);
  EXPECT_EQ(covers.value(a).first().path, QStringLiteral("/a/11.jpg"));  // oldest first
  EXPECT_EQ(covers.value(b).size(), 1);
  EXPECT_FALSE(covers.contains(empty));

  PmImage edited = awaitResult(images().getProjectImages(b)).first();
  edited.backgroundIndex = 13;
  edited.edgeAdjust = 0.25;
  edited.subjectOffsetX = 50;
  edited.subjectOffsetY = -20;
  edited.subjectScale = 0.5;
  edited.hasPreview = true;
  edited.previewEdgeAdjust = 0.25;
  edited.idPhotoCropEnabled = true;
  edited.idPhotoSpecId = QStringLiteral("1inch");
  edited.path = QStringLiteral("/moved.png");  // never rewritten
  finish(images().updateImageSettings(edited));
  PmImage back = awaitResult(images().getProjectImages(b)).first();
  EXPECT_EQ(back.path, QStringLiteral("/b/1.png"));
  back.path = edited.path;
  EXPECT_EQ(back, edited);
  EXPECT_TRUE(back.previewValid());
  finish(images().invalidatePreview(back.id));
  EXPECT_FALSE(awaitResult(images().getProjectImages(b)).first().hasPreview);
  EXPECT_EQ(awaitResult(images().deleteImage(back.id)), 1);
  EXPECT_TRUE(awaitResult(images().getProjectImages(b)).isEmpty());
}

}  // namespace
}  // namespace zv

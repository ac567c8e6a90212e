#include "data/portrait_retouch/pr_project_repository.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "database/pr_db_fixture.h"
#include "utils/data_errors.h"

namespace zv {
namespace {

using testing_support::awaitResult;

class PrProjectRepo : public testing_support::PrDbFixture {
 protected:
  PrProjectRepository& repo() {
    if (!repo_) repo_ = std::make_unique<PrProjectRepository>(db());
    return *repo_;
  }
  PrProject read(qint64 id) {
    const std::optional<PrProject> p = awaitResult(repo().getProject(id));
    EXPECT_TRUE(p.has_value()) << id;
    return p.value_or(PrProject{});
  }
  QString storedPath(qint64 id) {
    return value(QStringLiteral("SELECT path FROM pr_projects WHERE id = ?"), {id}).toString();
  }
  std::unique_ptr<PrProjectRepository> repo_;
};

TEST(PrProjectRecord, ReadsRowsAndRefusesWrongTypes) {
  const QVariantMap row{{"id", 4LL},  {"name", "婚纱"}, {"path", "/p"}, {"created_at", 10LL}, {"updated_at", 20LL},
                        {"image_count", QVariant()},   {"current_selected_image_id", 7LL},   {"current_panel", QVariant()},
                        {"realtime_color_adjust", 2LL}};
  const PrProject p = PrProject::fromMap(row);
  EXPECT_EQ(p.imageCount, 0);
  EXPECT_EQ(p.currentSelectedImageId, 7);
  EXPECT_EQ(p.currentPanel, 1);
  EXPECT_FALSE(p.realtimeColorAdjust);  // only 1 reads true
  const PrProject flagged = p.copyWith({.row = {.name = QStringLiteral("n")}, .realtimeColorAdjust = true});
  EXPECT_EQ(flagged.toMap().value("realtime_color_adjust").toInt(), 1);
  EXPECT_EQ(flagged.toMap().size(), 9);
  EXPECT_EQ(PrProject::fromMap(flagged.toMap()), flagged);
  EXPECT_EQ(flagged.createdAt, 10);

  for (const char* column : {"id", "name", "path", "created_at", "updated_at"}) {
    QVariantMap broken = row;
    broken.insert(QString::fromLatin1(column), QString::fromLatin1(column) == "name" || QString::fromLatin1(column) == "path"
                                                  ? QVariant(5LL)
                                                  : QVariant(QStringLiteral("x")));
    EXPECT_THROW(PrProject::fromMap(broken), StateError) << column;
  }

  const QVariantMap image{{"id", 1LL}, {"project_id", 4LL}, {"path", "/a.jpg"}, {"created_at", 3LL},
                          {"file_size", QVariant()}, {"shoot_time_ms", 99LL}};
  const PrImage m = PrImage::fromMap(image);
  EXPECT_FALSE(m.fileSize.has_value());
  EXPECT_EQ(m.shootTimeMs, 99);
  QVariantMap noTime = image;
  noTime.remove("created_at");
  EXPECT_THROW(PrImage::fromMap(noTime), StateError);
}

TEST_F(PrProjectRepo, NewProjectHasAnEmptyIdFolderAndItsDefaults) {
  const QString leftover = folderWithFile(AppPaths::getPrProjectPath(QStringLiteral("婚礼 A")));
  const qint64 a = awaitResult(repo().createProject(QStringLiteral("婚礼 A")));
  const qint64 b = awaitResult(repo().createProject(QStringLiteral("婚礼 A")));
  const PrProject p = read(a);
  EXPECT_EQ(p.path, root() + QStringLiteral("/pr_") + QString::number(a));
  EXPECT_TRUE(QFileInfo(p.path).isDir());
  EXPECT_TRUE(QDir(p.path).isEmpty());
  EXPECT_EQ(p.imageCount, 0);
  EXPECT_EQ(p.currentPanel, 1);
  EXPECT_FALSE(p.realtimeColorAdjust);
  EXPECT_EQ(p.createdAt, p.updatedAt);
  EXPECT_NE(read(b).path, p.path);
  // The folder an earlier layout left under this name belonged to nobody.
  EXPECT_FALSE(QFileInfo::exists(leftover));
  const QList<PrProject> all = awaitResult(repo().getAllProjects());
  ASSERT_EQ(all.size(), 2);
  EXPECT_GE(all[0].createdAt, all[1].createdAt);
}

TEST_F(PrProjectRepo, CreatingNeverTakesTheFolderOfAnotherProject) {
  // An older project keeps its files in the folder "Team_A"; "Team A" and
  // "Team:A" both clean to that name.
  const QString legacy = folderWithFile(AppPaths::getPrProjectPath(QStringLiteral("Team A")));
  const qint64 old = addProjectRow(QStringLiteral("Team A"), legacy);
  awaitResult(repo().createProject(QStringLiteral("Team:A")));
  EXPECT_TRUE(QFileInfo::exists(legacy + QStringLiteral("/keep.txt")));
  EXPECT_EQ(read(old).path, legacy);
}

TEST_F(PrProjectRepo, PathsHealToTheFolderInUse) {
  const qint64 empty = addProjectRow(QStringLiteral("中断"), QString());
  const qint64 gone = awaitResult(repo().createProject(QStringLiteral("gone")));
  ASSERT_TRUE(QDir(read(gone).path).removeRecursively());
  const QString legacy = folderWithFile(AppPaths::getPrProjectPath(QStringLiteral("old one")));
  const qint64 named = addProjectRow(QStringLiteral("old one"), QStringLiteral("/somewhere/else"));

  awaitResult(repo().getAllProjects());
  EXPECT_EQ(storedPath(empty), AppPaths::getPrProjectPathById(empty));
  EXPECT_EQ(storedPath(gone), AppPaths::getPrProjectPathById(gone));
  EXPECT_EQ(storedPath(named), legacy);
}

TEST_F(PrProjectRepo, RenamingKeepsIdFoldersAndMovesNameFolders) {
  const qint64 id = awaitResult(repo().createProject(QStringLiteral("a")));
  exec(QStringLiteral("UPDATE pr_projects SET updated_at = 5 WHERE id = ?"), {id});
  finish(repo().renameProject(id, QStringLiteral("a")));
  EXPECT_EQ(read(id).updatedAt, 5);  // same name: nothing written
  const QString folder = read(id).path;
  finish(repo().renameProject(id, QStringLiteral("b")));
  EXPECT_EQ(read(id).name, QStringLiteral("b"));
  EXPECT_EQ(read(id).path, folder);
  EXPECT_GT(read(id).updatedAt, 5);

  const QString oldFolder = folderWithFile(AppPaths::getPrProjectPath(QStringLiteral("old")));
  const qint64 legacy = addProjectRow(QStringLiteral("old"), oldFolder);
  finish(repo().renameProject(legacy, QStringLiteral("new name")));
  const QString moved = AppPaths::getPrProjectPath(QStringLiteral("new name"));
  EXPECT_EQ(read(legacy).path, moved);
  EXPECT_TRUE(QFileInfo::exists(moved + QStringLiteral("/keep.txt")));
  EXPECT_FALSE(QFileInfo::exists(oldFolder));

  // A name folder that vanished: the new one is created empty. The row
  // points at its vanished folder by path while an id folder is missing
  // too, so it resolves to its id folder, which is id-based: the name only.
  const qint64 vanished = addProjectRow(QStringLiteral("v"), QStringLiteral("/x"));
  finish(repo().renameProject(vanished, QStringLiteral("w")));
  EXPECT_EQ(read(vanished).name, QStringLiteral("w"));
  EXPECT_FALSE(QFileInfo::exists(AppPaths::getPrProjectPath(QStringLiteral("w"))));
}

TEST_F(PrProjectRepo, RenamingOntoAFolderAnotherProjectUsesIsRefused) {
  const QString mine = folderWithFile(AppPaths::getPrProjectPath(QStringLiteral("mine")));
  const QString theirs = folderWithFile(AppPaths::getPrProjectPath(QStringLiteral("theirs")));
  const qint64 me = addProjectRow(QStringLiteral("mine"), mine);
  addProjectRow(QStringLiteral("theirs"), theirs);
  EXPECT_THROW(finish(repo().renameProject(me, QStringLiteral("theirs"))), FileSystemError);
  EXPECT_TRUE(QFileInfo::exists(theirs + QStringLiteral("/keep.txt")));
  EXPECT_TRUE(QFileInfo::exists(mine + QStringLiteral("/keep.txt")));
  EXPECT_EQ(read(me).name, QStringLiteral("mine"));
}

TEST_F(PrProjectRepo, DeletionRemovesRowsCachesAndOnlyFreeFoldersInsideTheRoot) {
  EXPECT_EQ(awaitResult(repo().deleteProject(404)), 0);

  const qint64 id = awaitResult(repo().createProject(QStringLiteral("del")));
  const QString folder = read(id).path;
  addImageRow(id, QStringLiteral("/photos/a.CR2"), 1);
  addImageRow(id, QStringLiteral("/photos/b.jpg"), 2);
  folderWithFile(folder + QStringLiteral("/cache"));
  EXPECT_EQ(awaitResult(repo().deleteProject(id)), 1);
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM pr_images WHERE project_id = ?"), {id}).toInt(), 0);
  EXPECT_FALSE(awaitResult(repo().getProject(id)).has_value());

  // A name folder that is a link to a folder outside the root: rows and the
  // RAW preview go, the link goes, the folder it points at stays.
  const QString outside = folderWithFile(tempPath(QStringLiteral("outside")));
  folderWithFile(outside + QStringLiteral("/cache"));
  const qint64 far = addProjectRow(QStringLiteral("far"), outside);
  ASSERT_TRUE(QFile::link(outside, AppPaths::getPrProjectPath(QStringLiteral("far"))));
  const qint64 rawFar = addImageRow(far, QStringLiteral("/photos/c.nef"), 1);
  const QString preview = outside + QStringLiteral("/cache/") + QString::number(rawFar) + QStringLiteral("_raw_preview.jpg");
  {
    QFile f(preview);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(awaitResult(repo().deleteProject(far)), 1);
  EXPECT_FALSE(QFileInfo::exists(preview));
  EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM pr_images")).toInt(), 0);
}

TEST_F(PrProjectRepo, DeletionKeepsAFolderAnotherProjectResolvesTo) {
  const QString shared = folderWithFile(AppPaths::getPrProjectPath(QStringLiteral("Team A")));
  const qint64 first = addProjectRow(QStringLiteral("Team A"), shared);
  const qint64 second = addProjectRow(QStringLiteral("Team:A"), shared);
  EXPECT_EQ(awaitResult(repo().deleteProject(second)), 1);
  EXPECT_TRUE(QFileInfo::exists(shared + QStringLiteral("/keep.txt")));
  EXPECT_EQ(read(first).path, shared);
  EXPECT_EQ(awaitResult(repo().deleteProject(first)), 1);
  EXPECT_FALSE(QFileInfo::exists(shared));
}

TEST_F(PrProjectRepo, StatsCountThePhotos) {
  const qint64 id = awaitResult(repo().createProject(QStringLiteral("s")));
  for (int i = 0; i < 3; ++i) addImageRow(id, QStringLiteral("/p/%1.jpg").arg(i), i);
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  finish(repo().updateProjectStats(id));
  const PrProject p = read(id);
  EXPECT_EQ(p.imageCount, 3);
  EXPECT_GE(p.updatedAt, before);
  const PrProject edited = p.copyWith({.row = {.currentSelectedImageId = 2}, .currentPanel = 3, .realtimeColorAdjust = true});
  EXPECT_EQ(awaitResult(repo().updateProject(edited)), 1);
  EXPECT_EQ(read(id), edited);
}

}  // namespace
}  // namespace zv

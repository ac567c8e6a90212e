/*
 * Runs the project store against a test database and real folders under the smart-pick projects
 * root. Projects made through create own a folder on disk, while those from the fixture's
 * addProject are rows planted directly, for cases the repository wouldn't produce itself. Folder
 * checks always pair the stored path with what is on disk. Any folder a test may leave behind has
 * to be listed in cleanup, since dropping the database doesn't touch it.
 */
#include "data/smart_pick/sp_project_repository.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "database/sp_db_fixture.h"
#include "utils/app_paths.h"

namespace zv {
namespace {

using testing_support::awaitResult;
using testing_support::settle;

class SpProjects : public testing_support::SpDbFixture {
 protected:
  void TearDown() override {
    // A listed folder may have been moved or deleted by the test; removing one that no longer
    // exists does no harm.
    for (const QString& folder : cleanup) QDir(folder).removeRecursively();
    SpDbFixture::TearDown();
  }
  qint64 create(const QString& name, const SpSmartPickSettings& settings = {}) {
    const qint64 id = awaitResult(projects->createProject(name, settings));
    // Records the path actually stored, which may carry a "_2" ending, rather than working it out
    // from the name.
    cleanup << awaitResult(projects->getProject(id))->path;
    return id;
  }
  // Dereferences the optional directly, so the id must belong to an existing project.
  QString pathOf(qint64 id) { return awaitResult(projects->getProject(id))->path; }
  // Returns void because ASSERT_TRUE leaves the function with a plain return. The single byte
  // makes the folder around the file non-empty.
  static void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  QStringList cleanup;
};

TEST_F(SpProjects, CreateWritesTheSettingsInFieldOrderAndAFolderOfItsOwn) {
  SpSmartPickSettings settings;
  settings.blurSensitivity = SpSensitivity::strong;
  const qint64 id = create(QStringLiteral("婚礼 A"), settings);
  const QVariantMap row = rows("SELECT * FROM sp_projects WHERE id = ?", {id}).first();
  // Compares the text itself, so a change in key order fails here even if the parsed settings are
  // equal.
  EXPECT_EQ(row.value("settings_json").toString(), settings.toJsonText());
  EXPECT_EQ(row.value("created_at"), row.value("updated_at"));
  EXPECT_TRUE(row.value("description").isNull());
  EXPECT_EQ(row.value("path").toString(), AppPaths::getSpProjectPath(QStringLiteral("婚礼 A")));
  EXPECT_TRUE(QFileInfo(pathOf(id)).isDir());
  EXPECT_EQ(awaitResult(projects->getProject(id))->settings(), settings);

  // A second project whose name cleans alike gets its own folder.
  const qint64 twin = create(QStringLiteral("婚礼 A"));
  EXPECT_NE(pathOf(twin), pathOf(id));
  EXPECT_TRUE(QFileInfo(pathOf(twin)).isDir());
  EXPECT_EQ(awaitResult(projects->getAllProjects()).size(), 2);
}

TEST_F(SpProjects, RowsReadWithDefaultsAndClampedState) {
  // 7 lies above the highest known state and is read as completed.
  const qint64 plain = addProject(QStringLiteral("a"), {{"pick_session_state", 7}});
  // Unreadable settings text gives default settings instead of an error, so the project can still
  // be opened.
  exec("UPDATE sp_projects SET settings_json = 'not json' WHERE id = ?", {plain});
  const SpProject p = *awaitResult(projects->getProject(plain));
  EXPECT_EQ(p.pickSessionState, SpPickSessionState::completed);
  EXPECT_EQ(p.settings(), SpSmartPickSettings{});
  EXPECT_FALSE(p.pickStartedAt.has_value());
  EXPECT_FALSE(awaitResult(projects->getProject(plain + 99)).has_value());
  // Deleting an unknown id reports 0 and doesn't fail the future.
  EXPECT_EQ(awaitResult(projects->deleteProject(plain + 99)), 0);

  // A row another writer left NULL where a default would stand reads as the default.
  EXPECT_EQ(SpProject::fromMap({{"id", 1}, {"name", "n"}, {"path", "/p"}, {"created_at", 1}, {"updated_at", 2},
                                {"settings_json", QVariant()}, {"pick_session_state", QVariant()}})
                .settingsJson,
            "{}");
  // A missing optional value falls back to a default, but an id of the wrong type must throw
  // rather than turn into some number.
  EXPECT_THROW(SpProject::fromMap({{"id", "x"}, {"name", "n"}, {"path", "/p"}, {"created_at", 1}, {"updated_at", 2}}),
               std::exception);
}

TEST_F(SpProjects, SessionWritesMoveTheStateAndTimes) {
  const qint64 id = addProject();
  settle(projects->startPickSession(id));
  SpProject p = *awaitResult(projects->getProject(id));
  EXPECT_EQ(p.pickSessionState, SpPickSessionState::running);
  ASSERT_TRUE(p.pickStartedAt.has_value());
  // Equality holds because the start writes one clock reading to both columns.
  EXPECT_EQ(*p.pickStartedAt, p.updatedAt);
  settle(projects->completePickSession(id));
  p = *awaitResult(projects->getProject(id));
  EXPECT_EQ(p.pickSessionState, SpPickSessionState::completed);
  EXPECT_TRUE(p.pickCompletedAt.has_value());
  settle(projects->startPickSession(id));
  // The session was completed just before, so this shows that a restart erases the old completion
  // time.
  EXPECT_FALSE(awaitResult(projects->getProject(id))->pickCompletedAt.has_value());
  settle(projects->stopPickSession(id));
  p = *awaitResult(projects->getProject(id));
  EXPECT_EQ(p.pickSessionState, SpPickSessionState::notStarted);
  EXPECT_FALSE(p.pickStartedAt.has_value());
}

TEST_F(SpProjects, StatsCountLivePhotosAndThoseWithoutAnyMarkOrFailure) {
  const qint64 id = addProject();
  for (int i = 0; i < 6; ++i) addImage(id, QStringLiteral("ok%1.jpg").arg(i));
  addImage(id, "gone.jpg", {{"is_deleted", 1}});
  addImage(id, "manual.jpg", {{"m_blur", 1}});
  addImage(id, "ai.jpg", {{"ai_duplicate", 1}});
  addImage(id, "both.jpg", {{"m_closed_eye", 1}, {"ai_underexposure", 1}});
  addImage(id, "failed.jpg", {{"analysis_state", 4}});
  settle(projects->updateProjectStats(id));
  const SpProject p = *awaitResult(projects->getProject(id));
  // Eleven rows less the deleted one gives 10. Of these, manual, ai, both and failed drop out,
  // leaving 6; the photo with two marks is taken off once.
  EXPECT_EQ(p.totalPhotoCount, 10);
  EXPECT_EQ(p.normalPhotoCount, 6);
}

TEST_F(SpProjects, RenameMovesTheFolderOnlyOntoAFreeOne) {
  const qint64 id = create(QStringLiteral("旧"));
  const QString old = pathOf(id);
  // The note travels with the project: finding it later under a new path proves the folder was
  // moved, not made anew.
  touch(old + QStringLiteral("/note.txt"));

  // Same cleaned name: the folder stays, the name and time are written.
  settle(projects->renameProject(id, QStringLiteral("旧")));
  EXPECT_EQ(pathOf(id), old);

  // An empty stray folder at the new name is replaced by the project's.
  const QString fresh = AppPaths::getSpProjectPath(QStringLiteral("新"));
  cleanup << fresh;
  // Made outside the repository, so it is on disk but in no row, and being empty it may be
  // replaced.
  ASSERT_TRUE(QDir().mkpath(fresh));
  settle(projects->renameProject(id, QStringLiteral("新")));
  EXPECT_EQ(pathOf(id), fresh);
  EXPECT_EQ(awaitResult(projects->getProject(id))->name, QStringLiteral("新"));
  EXPECT_TRUE(QFileInfo::exists(fresh + QStringLiteral("/note.txt")));
  EXPECT_FALSE(QFileInfo::exists(old));

  // A folder with someone's files, or one another project uses, stays
  // untouched; the project gets a folder of its own.
  const QString busy = AppPaths::getSpProjectPath(QStringLiteral("满"));
  cleanup << busy << busy + QStringLiteral("_2");
  ASSERT_TRUE(QDir().mkpath(busy));
  // One file is enough to make the folder count as taken, which sends the project to the "_2"
  // name.
  touch(busy + QStringLiteral("/keep.txt"));
  settle(projects->renameProject(id, QStringLiteral("满")));
  EXPECT_TRUE(QFileInfo::exists(busy + QStringLiteral("/keep.txt")));
  EXPECT_EQ(pathOf(id), busy + QStringLiteral("_2"));
  EXPECT_TRUE(QFileInfo::exists(busy + QStringLiteral("_2/note.txt")));

  const qint64 other = create(QStringLiteral("邻居"));
  const QString neighbour = pathOf(other);
  // The neighbour's folder is empty on disk, so it is the other project's row alone that protects
  // it.
  settle(projects->renameProject(id, QStringLiteral("邻居")));
  EXPECT_TRUE(QFileInfo(neighbour).isDir());
  EXPECT_NE(pathOf(id), neighbour);
  EXPECT_EQ(pathOf(other), neighbour);
}

TEST_F(SpProjects, DeleteTakesPhotosAndKeepsAFolderAnotherRowUses) {
  const qint64 id = create(QStringLiteral("删"));
  addImage(id, "a.jpg");
  const QString folder = pathOf(id);
  // Planted with the same path, a state createProject avoids by picking a free folder.
  const qint64 sharer = addProject(QStringLiteral("共"), {{"path", folder}});
  EXPECT_EQ(awaitResult(projects->deleteProject(id)), 1);
  // The first delete removes its row and photos but leaves the folder to the sharer. The second
  // finds no other user, and the folder goes too.
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_EQ(value("SELECT COUNT(*) FROM sp_images").toInt(), 0);
  EXPECT_EQ(awaitResult(projects->deleteProject(sharer)), 1);
  EXPECT_FALSE(QFileInfo::exists(folder));
}

}  // namespace
}  // namespace zv

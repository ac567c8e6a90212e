/*
 * Runs the project list controller on a fixture database: rows are written behind its back, then
 * its list and covers are compared with them. Updates arrive asynchronously, so the tests wait on
 * the visible result while Qt processes events.
 */
#include "controller/smart_pick/sp_project_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QtTest/QTest>

#include <memory>

#include "database/sp_db_fixture.h"
#include "utils/event_bus.h"

namespace zv {
namespace {

using testing_support::awaitResult;
using testing_support::settle;

class SpProjectList : public testing_support::SpDbFixture {
 protected:
  void TearDown() override {
    // The controller works on the fixture's database, so it has to go before the base class tears
    // that down.
    list.reset();
    for (const QString& f : cleanup) QDir(f).removeRecursively();
    SpDbFixture::TearDown();
  }
  SpProjectController& open() {
    list = std::make_unique<SpProjectController>(&db());
    list->onInit();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isLoading(); }, 5000));
    return *list;
  }
  QList<qint64> ids() const {
    QList<qint64> out;
    for (const SpProject& p : list->projects()) out << p.id;
    return out;
  }
  std::unique_ptr<SpProjectController> list;
  QStringList cleanup;
};

TEST_F(SpProjectList, ListsNewestFirstWithTwoOldestCovers) {
  const qint64 old = addProject("old", {{"created_at", 1}});
  const qint64 fresh = addProject("fresh", {{"created_at", 9}});
  // Inserted out of time order on purpose: by time a (3) and b (5) are the covers, and c (7) is
  // left out.
  addImage(old, "b.jpg", {{"created_at", 5}});
  addImage(old, "a.jpg", {{"created_at", 3}});
  addImage(old, "c.jpg", {{"created_at", 7}});
  SpProjectController& c = open();
  EXPECT_EQ(ids(), QList<qint64>({fresh, old}));
  EXPECT_EQ(c.coverPaths().value(old), QStringList({"/photos/a.jpg", "/photos/b.jpg"}));
  // Checked separately because value() gives an empty list for a missing key too.
  ASSERT_TRUE(c.coverPaths().contains(fresh));
  EXPECT_TRUE(c.coverPaths().value(fresh).isEmpty());

  const std::optional<SpProject> made = awaitResult(c.createProject(QStringLiteral("新"), {}).future());
  ASSERT_TRUE(made.has_value());
  cleanup << made->path;
  EXPECT_EQ(ids().first(), made->id);
  EXPECT_TRUE(c.coverPaths().value(made->id).isEmpty());
}

TEST_F(SpProjectList, EventsPatchOneProjectOrReloadAll) {
  const qint64 a = addProject("a", {{"created_at", 5}});
  SpProjectController& c = open();

  addImage(a, "x.jpg");
  // Changes the row without telling the controller, so the new total can reach it through the
  // event below.
  exec("UPDATE sp_projects SET total_photo_count = 1 WHERE id = ?", {a});
  bus().emitEvent(events::kSpProjectUpdated, a);
  // Covers are read after the project row has been patched in, so once the cover shows, the new
  // photo count is there as well.
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.coverPaths().value(a).size() == 1; }, 5000));
  EXPECT_EQ(c.projects().first().totalPhotoCount, 1);

  // Made elsewhere: placed by its creation time.
  const qint64 older = addProject("older", {{"created_at", 1}});
  const qint64 newer = addProject("newer", {{"created_at", 9}});
  bus().emitEvent(events::kSpProjectUpdated, older);
  bus().emitEvent(events::kSpProjectUpdated, newer);
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.projects().size() == 3; }, 5000));
  // Creation times 9, 5 and 1, whatever order the two events were handled in.
  EXPECT_EQ(ids(), QList<qint64>({newer, a, older}));

  // Deleted meanwhile: its card and cover go.
  exec("DELETE FROM sp_projects WHERE id = ?", {a});
  bus().emitEvent(events::kSpProjectUpdated, a);
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.projects().size() == 2; }, 5000));
  EXPECT_FALSE(c.coverPaths().contains(a));

  // Any other payload reloads everything.
  exec("UPDATE sp_projects SET name = 'renamed' WHERE id = ?", {older});
  // Text carries no project id, so the controller falls back to loading the whole list; the oldest
  // project stays last.
  bus().emitEvent(events::kSpProjectUpdated, QStringLiteral("all"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.projects().last().name == "renamed"; }, 5000));

  settle(c.deleteProject(newer).future());
  EXPECT_EQ(ids(), QList<qint64>({older}));
  EXPECT_FALSE(c.coverPaths().contains(newer));
}

}  // namespace
}  // namespace zv

/*
 * Runs the project list controller against the fixture's database and the real event bus. One test
 * covers loading, creating and renaming, the other the event listeners, the deletion overlay and
 * the removal of listeners on close.
 */
#include "controller/portrait_retouch/pr_project_controller.h"

#include <gtest/gtest.h>

#include "data/portrait_retouch/pr_project_repository.h"
#include "database/pr_db_fixture.h"

namespace zv {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

class PrProjectList : public testing_support::PrDbFixture {
 protected:
  std::unique_ptr<PrProjectController> make() {
    PrProjectListServices services;
    services.database = &db();
    // Both callbacks write into one list, so a test can check their order as well as their number;
    // they capture the fixture, which must outlive the controller.
    services.showLoading = [this](const QString& message) { overlay << QStringLiteral("show ") + message; };
    services.releaseLoading = [this] { overlay << QStringLiteral("release"); };
    return std::make_unique<PrProjectController>(services);
  }
  QStringList overlay;
};

TEST_F(PrProjectList, LoadsNewestFirstWithCoversAndPutsNewProjectsInFront) {
  const qint64 old = addProjectRow(QStringLiteral("old"), QString(), 1);
  // Twelve photos exceed the cover limit, so the nine expected below show that it applies.
  for (int i = 0; i < 12; ++i) addImageRow(old, QStringLiteral("/p/%1.jpg").arg(i), i);
  const qint64 newer = addProjectRow(QStringLiteral("newer"), QString(), 2);

  auto list = make();
  std::vector<bool> loadingSeen;
  // Records the loading flag at each signal; the first one must already find it set.
  QObject::connect(list.get(), &PrProjectController::changed, [&] { loadingSeen.push_back(list->isLoading()); });
  ASSERT_TRUE(awaitFuture(list->loadProjects()));
  ASSERT_EQ(list->projects().size(), 2);
  EXPECT_EQ(list->projects()[0].id, newer);
  EXPECT_EQ(list->projectImages().value(old).size(), 9);
  EXPECT_FALSE(list->projectImages().contains(newer));
  EXPECT_FALSE(list->isLoading());
  ASSERT_FALSE(loadingSeen.empty());
  EXPECT_TRUE(loadingSeen.front());

  const std::optional<PrProject> made = awaitResult(list->createProject(QStringLiteral("新项目")));
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(list->projects().first().id, made->id);
  EXPECT_EQ(list->projects().size(), 3);
  EXPECT_TRUE(QFileInfo(made->path).isDir());

  ASSERT_TRUE(awaitFuture(list->renameProject(made->id, QStringLiteral("改名"))));
  EXPECT_EQ(list->projects().first().name, QStringLiteral("改名"));
}

TEST_F(PrProjectList, EventsRecountAndDeletionRunsUnderTheOverlay) {
  auto list = make();
  list->onInit();
  // onInit() returns no future, so the flag is watched instead; a load still running could replace
  // the list after the creation below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isLoading(); }, 5000));
  const std::optional<PrProject> made = awaitResult(list->createProject(QStringLiteral("p")));
  ASSERT_TRUE(made.has_value());
  addImageRow(made->id, QStringLiteral("/p/a.jpg"), 1);
  addImageRow(made->id, QStringLiteral("/p/b.jpg"), 2);

  for (const char* event : {events::kPrImagesImported, events::kPrImagesDeleted, events::kPrProjectUpdated}) {
    SCOPED_TRACE(event);
    // With the stored count forced to 0, the 2 expected below can only come from a recount started
    // by the event.
    exec(QStringLiteral("UPDATE pr_projects SET image_count = 0"));
    bus().emitEvent(QString::fromLatin1(event), made->id);
    ASSERT_TRUE(awaitFuture(list->lastRefresh()));
    EXPECT_EQ(list->projects().first().imageCount, 2);
    EXPECT_EQ(list->projectImages().value(made->id).size(), 2);
  }

  ASSERT_TRUE(awaitFuture(list->deleteProject(made->id)));
  EXPECT_TRUE(list->projects().isEmpty());
  EXPECT_FALSE(list->projectImages().contains(made->id));
  // Exactly one show and one release, in that order.
  EXPECT_EQ(overlay, (QStringList{QStringLiteral("show 正在删除项目…"), QStringLiteral("release")}));

  list->onClose();
  EXPECT_EQ(bus().listenerCount(QString::fromLatin1(events::kPrImagesImported)), 0);
}

}  // namespace
}  // namespace zv

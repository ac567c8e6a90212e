/*
 * Runs the controller against a temporary project database and checks what each operation leaves
 * in its selections, its notices and the stored rows. Operations return futures, so nearly every
 * step is awaited before its result is read. The last two tests block the database with a write
 * that waits on a promise, which keeps an edit pending while the controller is released or
 * deleted, then let it go and check how the pending work ends.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include <future>
#include <QtTest/QTest>

#include "controller/face_cluster/fc_clustered_controller.h"
#include "database/fc_db_fixture.h"

namespace zv::fc {
namespace {

using zv::testing_support::awaitFuture;

class ClusteredController : public testing::FcDbFixture {
 protected:
  void SetUp() override {
    FcDbFixture::SetUp();
    p = addProject();
    // Persons with 5, 12 and 12 photos (counts stored), then a suspected one.
    for (auto [name, count] : std::vector<std::pair<QString, int>>{{"人物1", 5}, {"人物3", 12}, {"Lee", 12}}) {
      // The stored count and the photos differ on purpose: each person gets a single photo here,
      // whatever count says, so sorting can be tested without inserting 29 images.
      const qint64 id = addCluster(p, name, false, count);
      persons << id;
      addFace(addImage(p, QString("/%1.jpg").arg(id)), id);
    }
    suspect = addCluster(p, "人物9", true, 1);
    addFace(addImage(p, "/s.jpg"), suspect);
    // Without a parent the unique_ptr is the sole owner. Calling reload() directly, not onInit(),
    // loads the lists without registering event listeners.
    controller = std::make_unique<FcClusteredController>(Project{p, "p"}, &db());
    ASSERT_TRUE(awaitFuture(controller->reload()));
  }
  void TearDown() override {
    // The controller holds a pointer to the fixture's database, so it has to go before the base
    // class tears that down.
    controller.reset();
    FcDbFixture::TearDown();
  }
  // The index is a position in the sorted list the view shows, not in `persons`, which keeps
  // insertion order: person(0) has 12 photos while persons[0] has 5. Returned by value because
  // clusters() builds a temporary list.
  ClusterModel person(int i) const { return controller->clusters()[i]; }

  qint64 p = 0, suspect = 0;
  QList<qint64> persons;
  std::unique_ptr<FcClusteredController> controller;
};

TEST_F(ClusteredController, ReloadSortsAndSelectsTheFirstPersonAndNamesCountUp) {
  EXPECT_EQ(controller->clusters().size(), 3);
  EXPECT_EQ(controller->isolatedClusters().size(), 1);
  EXPECT_EQ(controller->lastSelectedClusterId(), person(0).id);
  EXPECT_EQ(controller->clusterImages().size(), 1);
  // The next name is one past 人物3: the gap at 2 is not filled, and the suspected 人物9 does not push
  // the number to 10.
  EXPECT_EQ(controller->getNextDefaultClusterName(), "人物4");
  // Collapsed, the grid has 2 persons per row, so position 5 lies in row 5 / 2 = 2 and needs
  // scrolling, while position 1 is still in row 0.
  EXPECT_DOUBLE_EQ(FcClusteredController::scrollOffsetFor(5, false), 252.22222222222223);
  EXPECT_DOUBLE_EQ(FcClusteredController::scrollOffsetFor(1, false), 0);
}

TEST_F(ClusteredController, ShiftAfterUnclassifiedSelectsFromTheFirstPersonAndCtrlCanEmptyIt) {
  ASSERT_TRUE(awaitFuture(controller->selectUnclassified()));
  EXPECT_TRUE(controller->isUnclassifiedSelected());
  // With no person clicked before, the Shift range starts at position 0, so a click on position 2
  // selects 0, 1 and 2.
  ASSERT_TRUE(awaitFuture(controller->toggleClusterSelection(person(2), false, 2, std::nullopt, true)));
  EXPECT_EQ(controller->selectedClusterIds().size(), 3);
  EXPECT_EQ(controller->lastSelectedClusterId(), person(2).id);
  EXPECT_FALSE(controller->isUnclassifiedSelected());

  // The plain click narrows the selection to one person; the Ctrl click on the same person then
  // removes it. Nothing is selected in its place, yet the anchor stays at 0 for a later Shift
  // click.
  ASSERT_TRUE(awaitFuture(controller->toggleClusterSelection(person(0), false, 0)));
  ASSERT_TRUE(awaitFuture(controller->toggleClusterSelection(person(0), true, 0)));
  EXPECT_TRUE(controller->selectedClusterIds().isEmpty());
  EXPECT_FALSE(controller->currentCluster().has_value());
  EXPECT_EQ(controller->clusterAnchorIndex(), 0);

  // A suspected cluster drops the persons from the selection.
  ASSERT_TRUE(awaitFuture(controller->toggleClusterSelection(person(1), false, 1)));
  ASSERT_TRUE(awaitFuture(controller->toggleClusterSelection(controller->isolatedClusters()[0], false, std::nullopt, 0)));
  EXPECT_EQ(controller->selectedClusterIds(), (QSet<qint64>{suspect}));
  EXPECT_TRUE(controller->isSuspectedSelected());
}

TEST_F(ClusteredController, MergeKeepsTheEarlierOfTheLargestAndReports) {
  QList<FcNotice> notices;
  QObject::connect(controller.get(), &FcClusteredController::notice, [&](const FcNotice& n) { notices << n; });
  ASSERT_TRUE(awaitFuture(controller->toggleClusterSelection(person(0), false, 0)));
  for (int i = 1; i < 3; ++i) {
    ASSERT_TRUE(awaitFuture(controller->toggleClusterSelection(person(i), true, i)));
  }
  // Read before the merge, since the sorted list is different afterwards.
  const qint64 keep = person(0).id;  // the earlier 12-photo person in the sorted list
  ASSERT_TRUE(awaitFuture(controller->mergeClusters()));
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_clusters WHERE is_isolated = 0").toInt(), 1);
  EXPECT_EQ(value("SELECT id FROM fc_clusters WHERE is_isolated = 0").toLongLong(), keep);
  ASSERT_FALSE(notices.isEmpty());
  // The number counts all merged persons, including the one that is kept.
  EXPECT_EQ(notices.last(), (FcNotice{FcNotice::Severity::Success, "合并成功", "已合并 3 个人物"}));
}

// The view releases its controller when it closes; an edit still running
// finishes on a live controller, which goes away after it.
TEST_F(ClusteredController, ReleasedWhileEditingDeletesItselfOnlyAfterTheEditFinishes) {
  QObject owner;
  auto* released = new FcClusteredController(Project{p, "p"}, &db(), &owner);
  ASSERT_TRUE(awaitFuture(released->reload()));
  const int before = value("SELECT COUNT(*) FROM fc_clusters").toInt();
  // The database worker is held, so the edit is still waiting when the
  // controller is released.
  std::promise<void> hold;
  // A shared_future can be copied into the write's lambda and waited on from a const call
  // operator; a plain future is move-only.
  std::shared_future<void> held = hold.get_future().share();
  const QFuture<void> blocker = db().runWrite([held](SqliteConnection&) { held.wait(); });
  const QFuture<void> creating = released->createCluster(QStringLiteral("新人物"));
  ASSERT_FALSE(creating.isFinished());
  QPointer<FcClusteredController> alive(released);
  // Releasing also detaches the controller from `owner`, so the owner's destructor at the end of
  // the test cannot delete it a second time.
  released->release();
  EXPECT_EQ(released->parent(), nullptr);
  // Gives a deletion that was posted too early the chance to run before the pointer is checked.
  testing_support::processPendingEvents();
  EXPECT_FALSE(alive.isNull());
  hold.set_value();
  ASSERT_TRUE(awaitFuture(blocker));
  ASSERT_TRUE(awaitFuture(creating));
  // The edit's future may finish before the controller is gone, so the deletion is polled for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000));
  EXPECT_EQ(value("SELECT COUNT(*) FROM fc_clusters").toInt(), before + 1);
}

// An owner that deletes its controller outright, while a reload and an edit
// wait on the database: neither resumes on the freed controller.
TEST_F(ClusteredController, DeletedOutrightWhileReloadingAndEditingStopsItsWorkAtTheNextWait) {
  auto* doomed = new FcClusteredController(Project{p, "p"}, &db());
  doomed->onInit();
  std::promise<void> hold;
  std::shared_future<void> held = hold.get_future().share();
  const QFuture<void> blocker = db().runWrite([held](SqliteConnection&) { held.wait(); });
  const QFuture<void> reloading = doomed->reload();
  const QFuture<void> creating = doomed->createCluster(QStringLiteral("新人物"));
  ASSERT_FALSE(reloading.isFinished());
  ASSERT_FALSE(creating.isFinished());
  delete doomed;
  hold.set_value();
  ASSERT_TRUE(awaitFuture(blocker));
  for (const QFuture<void>* f : {&reloading, &creating}) {
    // A stopped coroutine ends its future as cancelled, so finishing and being cancelled are
    // checked apart: finished alone would also hold for work that ran to its end.
    ASSERT_TRUE(QTest::qWaitFor([f] { return f->isFinished(); }, 5000));
    EXPECT_TRUE(f->isCanceled());
  }
  // A project event after the deletion reaches no listener of it.
  bus().emitEvent(events::kFcClustersUpdated, p);
  // There is nothing to compare here; the test holds if delivering the event touches no freed
  // controller.
  testing_support::processPendingEvents();
}

}  // namespace
}  // namespace zv::fc

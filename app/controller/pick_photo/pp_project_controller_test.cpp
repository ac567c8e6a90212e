// The pick project list: its order and covers, what creating, the events,
// marking completed and deleting do to it and to the pick tables.
#include "controller/pick_photo/pp_project_controller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QtTest/QTest>

#include <memory>

#include "database/pp_db_fixture.h"
#include "service/pick_photo/pick_server_bridge.h"
#include "utils/event_bus.h"

namespace zv {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

// Notes which projects had a structure change reported and ignores image changes.
class RecordingPickSink : public PickServerSink {
 public:
  void afterProjectStructureChange(qint64 projectId) override { structure << projectId; }
  void afterImageChange(qint64, qint64) override {}
  QList<qint64> structure;
};

class PpProjectList : public testing_support::PpDbFixture {
 protected:
  void SetUp() override {
    PpDbFixture::SetUp();
    ASSERT_TRUE(awaitFuture(settings->ensureDefaultPickPresetIfEmpty()));
  }
  // The list refers to the fixture's database, so it is closed and destroyed before the base takes
  // that down. The sink is set on the bridge for the whole process and would otherwise carry over
  // into the next test.
  void TearDown() override {
    PickServerBridge::setSink(nullptr);
    if (list) list->onClose();
    list.reset();
    PpDbFixture::TearDown();
  }
  // Returns after the first load, so a test can compare the list at once. Rows that should be in
  // it from the start have to be added before this call.
  PpProjectController& open() {
    list = std::make_unique<PpProjectController>(&db());
    list->onInit();
    EXPECT_TRUE(awaitFuture(list->initialLoad(), 10000));
    return *list;
  }
  QList<qint64> ids() const {
    QList<qint64> out;
    for (const PpProject& p : list->projects()) out << p.id;
    return out;
  }
  std::unique_ptr<PpProjectController> list;
};

TEST_F(PpProjectList, ListsNewestFirstWithUpToNineOldestCoversAndReadsEventsOfListedProjectsOnly) {
  const qint64 old = addProject("old", "/nowhere", {{"created_at", 1}});
  const qint64 fresh = addProject("fresh", "/nowhere", {{"created_at", 9}});
  // The creation time falls as the number rises: 00.jpg gets 20 and 10.jpg gets 10. The nine
  // oldest are therefore 10.jpg down to 02.jpg, and 01.jpg and 00.jpg are left out.
  for (int i = 0; i < 11; ++i) addImage(old, QStringLiteral("%1.jpg").arg(i, 2, 10, QLatin1Char('0')), {{"created_at", 20 - i}});
  PpProjectController& c = open();
  EXPECT_EQ(ids(), QList<qint64>({fresh, old}));
  ASSERT_EQ(c.covers().value(old).size(), 9);
  EXPECT_EQ(c.covers().value(old).first().name, QStringLiteral("10.jpg"));  // the oldest first
  // An entry that is present but empty tells a project without images from one whose covers have
  // not been read.
  ASSERT_TRUE(c.covers().contains(fresh));
  EXPECT_TRUE(c.covers().value(fresh).isEmpty());

  addImage(fresh, "new.jpg");
  // The image was added after the load, and the event is what makes the list read it. The refresh
  // replaces the row before it reads the covers, so once the cover is there the image count can be
  // checked without another wait.
  EventBus::instance().emitEvent(QLatin1String(events::kPpImagesImported), fresh);
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.covers().value(fresh).size() == 1; }, 5000));
  EXPECT_EQ(c.projects().first().imageCount, 1);

  // A project made elsewhere is not added by its event.
  const qint64 other = addProject("other", "/nowhere", {{"created_at", 20}});
  EventBus::instance().emitEvent(QLatin1String(events::kPpProjectUpdated), other);
  // Nothing signals that an event was passed over, so the refresh gets some time in which it could
  // wrongly have added the card.
  QTest::qWait(100);
  EXPECT_EQ(ids(), QList<qint64>({fresh, old}));
  // A full load does bring in the new project, and its creation time of 20 puts it ahead of 9 and
  // 1.
  ASSERT_TRUE(awaitFuture(c.loadProjects().future()));
  EXPECT_EQ(ids(), QList<qint64>({other, fresh, old}));
}

TEST_F(PpProjectList, CreatesOverAFolderWithTheChosenOrTheDefaultPresetAndTheRetouchPreset) {
  PpProjectController& c = open();
  PpPickPreset star = awaitResult(settings->createEmptyPickPreset(QStringLiteral("星标")));
  star.pickMode = 1;
  star.wmEnabled = 1;
  star.wmLayout = 1;
  star.wmText = QStringLiteral("样片");
  // The changed preset has to be stored before the project is created, since only its id is passed
  // on. The values are then looked for in the project's own settings.
  ASSERT_TRUE(awaitFuture(settings->updatePickPreset(star)));
  const std::optional<PpProject> made =
      awaitResult(c.createProject(QStringLiteral("婚礼"), QStringLiteral("/photos/a"), star.id, 7).future());
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(ids().first(), made->id);
  // The project's presetId is the retouch preset, here 7; the pick preset shows only in the
  // settings.
  EXPECT_EQ(made->presetId, std::optional<qint64>(7));
  const std::optional<PpProjectSettings> s = awaitResult(settings->getProjectSettings(made->id));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->pickMode, 1);
  EXPECT_EQ(s->wmLayout, 1);
  EXPECT_EQ(s->wmText, std::optional<QString>(QStringLiteral("样片")));

  const std::optional<PpProject> plain =
      awaitResult(c.createProject(QStringLiteral("写真"), QStringLiteral("/photos/b"), std::nullopt, std::nullopt).future());
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->presetId.has_value());
  const std::optional<PpProjectSettings> d = awaitResult(settings->getProjectSettings(plain->id));
  ASSERT_TRUE(d.has_value());
  // Compared with the stored default instead of a fixed number, so the test holds whatever mode
  // the default preset has.
  EXPECT_EQ(d->pickMode, awaitResult(settings->getDefaultPickPreset())->pickMode);
}

TEST_F(PpProjectList, MarkingCompletedStoresPhaseThreeTellsAttachedPagesAndRefreshesTheCard) {
  // Starts in phase 2, so the check on the stored phase passes only if markCompleted changed it.
  const qint64 id = addProject("p", "/nowhere", {{"pick_phase", 2}});
  PpProjectController& c = open();
  RecordingPickSink sink;
  PickServerBridge::setSink(&sink);
  ASSERT_TRUE(awaitFuture(c.markCompleted(id).future()));
  EXPECT_EQ(awaitResult(projects->getProject(id))->pickPhase, kPpPhaseDone);
  EXPECT_EQ(sink.structure, QList<qint64>({id}));
  // The sink is told before the task completes and can be checked directly, but the card follows
  // from a refresh the task does not await, so it needs a wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.projects().first().pickPhase == kPpPhaseDone; }, 5000));
}

TEST_F(PpProjectList, DeletingUnderTheOverlayDropsTheCardAndItsRows) {
  const qint64 keep = addProject("keep");
  const qint64 gone = addProject("gone");
  addImage(gone, "a.jpg");
  PpProjectController& c = open();
  // The spies are attached after the first load, so they count only what the deletion emits. One
  // message and one end show that the overlay was raised once and taken down again.
  QSignalSpy shown(&c, &PpProjectController::loadingMessage);
  QSignalSpy ended(&c, &PpProjectController::loadingEnded);
  ASSERT_TRUE(awaitFuture(c.deleteProject(gone).future()));
  EXPECT_EQ(ids(), QList<qint64>({keep}));
  EXPECT_FALSE(c.covers().contains(gone));
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown.first().first().toString(), QStringLiteral("正在删除项目…"));
  EXPECT_EQ(ended.size(), 1);
  // The card could vanish from the list alone, so the tables are read as well: both the project's
  // row and its image rows must be gone.
  EXPECT_FALSE(awaitResult(projects->getProject(gone)).has_value());
  EXPECT_TRUE(awaitResult(images->getProjectImages(gone)).isEmpty());

  // Renaming the remaining project shows in the list as soon as the task is done, with no wait for
  // an event.
  ASSERT_TRUE(awaitFuture(c.renameProject(keep, QStringLiteral("新名")).future()));
  EXPECT_EQ(c.projects().first().name, QStringLiteral("新名"));
}

}  // namespace
}  // namespace zv

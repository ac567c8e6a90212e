// The retouch export's hand-over: the project over the export folder with
// the default preset's settings, the list told of it, and its page opened.
#include "controller/pick_photo/pp_pick_project_hand_over.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "controller/pick_photo/pp_project_controller.h"
#include "database/pp_db_fixture.h"
#include "utils/event_bus.h"

namespace zv {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

// Records the projects given to the opener instead of showing a page. Opener and finder are static
// and outlive a test, so TearDown clears both; otherwise they would still refer to a destroyed
// fixture or list in the next one.
class PpHandOver : public testing_support::PpDbFixture {
 protected:
  void SetUp() override {
    PpDbFixture::SetUp();
    // Creating a project takes its settings from the default preset, so one has to exist.
    ASSERT_TRUE(awaitFuture(settings->ensureDefaultPickPresetIfEmpty()));
    PpPickProjectHandOver::setPageOpener([this](const PpProject& p) { opened << p; });
  }
  void TearDown() override {
    PpPickProjectHandOver::setPageOpener({});
    PpPickProjectHandOver::setListFinder({});
    PpDbFixture::TearDown();
  }
  QList<PpProject> opened;
};

TEST_F(PpHandOver, MakesTheProjectTellsTheOpenListAndOpensItsPage) {
  PpProjectController list(&db());
  list.onInit();
  ASSERT_TRUE(awaitFuture(list.initialLoad(), 10000));
  // With a finder set, create reloads this list and awaits it, which is why the project can be
  // checked as soon as the id is there, without waiting for an event.
  PpPickProjectHandOver::setListFinder([&list] { return &list; });
  PpPickProjectHandOver handOver(&db());
  const qint64 id = awaitResult(handOver.createFromFolder(QStringLiteral("初修交付"), QStringLiteral("/exports/a")));
  ASSERT_GT(id, 0);
  ASSERT_FALSE(list.projects().isEmpty());
  EXPECT_EQ(list.projects().first().id, id);
  EXPECT_EQ(list.projects().first().path, QStringLiteral("/exports/a"));
  EXPECT_TRUE(awaitResult(settings->getProjectSettings(id)).has_value());
  EXPECT_TRUE(handOver.openPickPage(id));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().name, QStringLiteral("初修交付"));
  // This hand-over never made a project with that id, so made_ has no entry for it.
  EXPECT_FALSE(handOver.openPickPage(id + 100));
  list.onClose();
}

TEST_F(PpHandOver, WithoutAListItAnnouncesTheProjectAndWithoutAPresetItFailsInWords) {
  PpPickProjectHandOver handOver(&db());
  QList<qint64> announced;
  const EventBus::Handle h = EventBus::instance().on(QLatin1String(events::kPpProjectUpdated), [&](const std::any& p) {
    announced << std::any_cast<qint64>(p);
  });
  // No finder is installed, so create takes the event branch, and it emits before it returns the
  // id. The comparison below therefore needs no wait.
  const qint64 id = awaitResult(handOver.createFromFolder(QStringLiteral("x"), QStringLiteral("/exports/b")));
  EXPECT_EQ(announced, QList<qint64>({id}));
  // The handler refers to a local list, so it must be gone before the test ends.
  EventBus::instance().off(QLatin1String(events::kPpProjectUpdated), h);

  // Takes away the preset made in SetUp, so the lookup of the default has nothing to find.
  exec(QStringLiteral("DELETE FROM pp_pick_presets"));
  QFuture<qint64> failed = handOver.createFromFolder(QStringLiteral("y"), QStringLiteral("/exports/c"));
  // This future ends with an exception instead of an id; result() rethrows it inside the try
  // block.
  ASSERT_TRUE(QTest::qWaitFor([&] { return failed.isFinished(); }, 5000));
  bool threw = false;
  try {
    failed.result();
  } catch (const std::exception& e) {
    threw = true;
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("无选片预设"))) << e.what();
  }
  EXPECT_TRUE(threw);
}

}  // namespace
}  // namespace zv

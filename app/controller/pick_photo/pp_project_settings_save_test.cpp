// What a settings change sets off: only the edited columns are written, so
// a package the customer chose meanwhile survives; switching pass mode
// resets every pick with the page open or not, and the phase follows.
#include "controller/pick_photo/pp_project_settings_save.h"

#include <gtest/gtest.h>

#include "controller/pick_photo/pick_photo_controller_registry.h"
#include "pick/pick_controller_fixture.h"

namespace zv {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;
using testing_support::writePickJpeg;

// Drives both coroutines against the fixture's database and checks the stored rows with plain SQL,
// so the results don't rest on the repositories under test.
class PpSettingsSave : public testing_support::PickControllerFixture {
 protected:
  void TearDown() override {
    // The registry outlives a single test, so a page put there must leave before the next one;
    // pending events are then run while the fixture still stands.
    pickPhotoControllers().remove();
    testing_support::processPendingEvents();
    PickControllerFixture::TearDown();
  }
  PpProjectSettings settingsOf(qint64 projectId) {
    return awaitResult(settings->createProjectSettingsFromDefaultPickPreset(projectId));
  }
  // Ordered by id, so that the result can be compared with an expected list position by position.
  QList<int> statuses(qint64 projectId) {
    QList<int> out;
    for (const QVariantMap& r : rows(QStringLiteral("SELECT status FROM pp_images WHERE project_id = ? ORDER BY id"),
                                     {projectId})) {
      out << r.value("status").toInt();
    }
    return out;
  }
  int phase(qint64 projectId) {
    return value(QStringLiteral("SELECT pick_phase FROM pp_projects WHERE id = ?"), {projectId}).toInt();
  }
};

TEST_F(PpSettingsSave, ASaveWritesTheEditedColumnsAndKeepsWhatOthersStoredMeanwhile) {
  const qint64 project = addProject();
  // Read before the UPDATE below, so the record is out of date for the package and layout columns.
  // Writing the whole row back would undo both, which is what the last two checks would catch.
  PpProjectSettings record = settingsOf(project);
  // The customer picks a package and the page changes its layout while the dialog is open.
  exec(QStringLiteral("UPDATE pp_project_settings SET selected_upsell_package_ids = '[7]', pick_list_layout = 1 "
                      "WHERE project_id = ?"),
       {project});
  record.pickMode = 0;
  record.wmOpacity = 55;
  ASSERT_TRUE(awaitFuture(QFuture<void>(ppSaveProjectSettings(db(), record))));
  const QVariantMap row = rows(QStringLiteral("SELECT * FROM pp_project_settings WHERE project_id = ?"), {project})[0];
  EXPECT_EQ(row.value("pick_mode").toInt(), 0);
  EXPECT_EQ(row.value("wm_opacity").toInt(), 55);
  EXPECT_EQ(row.value("selected_upsell_package_ids").toString(), QStringLiteral("[7]"));
  EXPECT_EQ(row.value("pick_list_layout").toInt(), 1);
}

TEST_F(PpSettingsSave, PassModeWithNoPageOpenResetsEveryPickAndThePhaseFollows) {
  struct Case {
    int phaseBefore;
    bool on;
    int phaseAfter;
  };
  // Waiting (0) with picks on moves to picking (1), and picking with picks off moves back to 0.
  // Phases 2 and 3 both end at 1, once with on and once with off, since the later phases ignore
  // the status.
  const Case cases[] = {{0, true, 1}, {1, false, 0}, {2, true, 1}, {3, false, 1}};
  for (const Case& c : cases) {
    const qint64 project = addProject(QStringLiteral("p%1").arg(c.phaseBefore), QStringLiteral("/nowhere"),
                                      {{"pick_phase", c.phaseBefore}});
    // The statuses start as 0, 1, 0, so switching either way has at least one photo to change and
    // one that already fits.
    for (int i = 0; i < 3; ++i) addImage(project, QStringLiteral("%1.jpg").arg(i), {{"status", i % 2}});
    PpProjectSettings record = settingsOf(project);
    ASSERT_TRUE(awaitFuture(QFuture<void>(ppSwitchProjectPassMode(db(), record, c.on))));
    EXPECT_EQ(statuses(project), QList<int>(3, c.on ? 1 : 0)) << c.phaseBefore;
    EXPECT_EQ(phase(project), c.phaseAfter) << c.phaseBefore;
    EXPECT_EQ(value(QStringLiteral("SELECT is_pass_mode FROM pp_project_settings WHERE project_id = ?"), {project})
                  .toInt(),
              c.on ? 1 : 0);
  }
  // A project without photos has nothing picked.
  EXPECT_EQ(ppPhaseAfterStatusReset(0, 1, 0), 0);
  // Three photos in phase 1 with status 1 would stay at 1; with none the project drops to 0.
  EXPECT_EQ(ppPhaseAfterStatusReset(1, 1, 0), 0);
}

TEST_F(PpSettingsSave, AnOpenPageTakesTheEditedRulesKeepsItsOwnColumnsAndResetsItsPicks) {
  writePickJpeg(photoPath(QStringLiteral("a.jpg")));
  writePickJpeg(photoPath(QStringLiteral("b.jpg")), 64, 48, 1);
  const PpProject project = makeProject();
  auto* page = new PickPhotoController(std::nullopt, project, services());
  // Registering the page is what makes findFor return it, and so sends both calls below down the
  // open-page branch.
  pickPhotoControllers().put(page);
  ASSERT_TRUE(awaitFuture(page->initialLoad(), 30000));
  ASSERT_TRUE(page->mutableSettings().has_value());
  // Set only in the page's memory, not in the store. The record read next therefore lacks "[3]",
  // and copying more than the rules part into the page would lose it.
  page->mutableSettings()->selectedUpsellPackageIds = QStringLiteral("[3]");
  PpProjectSettings record = *awaitResult(settings->getProjectSettings(project.id));
  record.pickMode = 0;
  record.statusRemark = 1;
  ASSERT_TRUE(awaitFuture(QFuture<void>(ppSaveProjectSettings(db(), record))));
  EXPECT_EQ(page->pickMode(), 0);
  EXPECT_EQ(page->settings()->statusRemark, 1);
  EXPECT_EQ(page->settings()->selectedUpsellPackageIds, QStringLiteral("[3]"));
  EXPECT_FALSE(page->watermarkDir().isEmpty());

  // The same record is used again, still holding the edits saved above; the switch changes its
  // pass mode field and saves it once more.
  ASSERT_TRUE(awaitFuture(QFuture<void>(ppSwitchProjectPassMode(db(), record, true))));
  EXPECT_TRUE(page->isPassMode());
  EXPECT_EQ(page->condition(), 1);
  EXPECT_EQ(page->getSelectedCount(), 2);
  EXPECT_EQ(statuses(project.id), (QList<int>{1, 1}));
  // With a page registered the switch returns before its own phase update, so the store branch has
  // no part in the phase read here.
  EXPECT_EQ(phase(project.id), 1);
}

}  // namespace
}  // namespace zv

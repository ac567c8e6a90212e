/*
 * Drives the settings, restart and reset dialogs over a real window and checks what they store,
 * show and start. Widgets are looked up through the window's open dialog routes, and the tests
 * pump the event loop between steps because dialogs open and close through it. Storage lives in a
 * temporary folder, the restart is replaced by a counter, and resets either only record their
 * window or run against a temporary data root. The stored GPU choice and the engine flag are
 * shared by all tests, so the fixture sets them afresh before each one.
 */
#include "page/component/settings/app_reset_confirm_dialog.h"
#include "widget_probe.h"
#include "page/component/settings/app_reset_progress_dialog.h"
#include "page/component/progress/bear_progress_dialog.h"
#include "utils/data_errors.h"
#include "page/component/settings/restart_required_dialog.h"
#include "page/component/settings/settings_dialog.h"
#include "page/component/settings/settings_dialog_panels.h"
#include "page/component/settings/settings_dialog_switch.h"
#include "page/component/dialog/dialog_route.h"
#include "service/app_restart.h"
#include "service/performance_settings.h"
#include "storage/app_storage.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace zv {
namespace {

// Returns the first match among the open routes, or null. An empty name accepts any object of type
// T. The route's content is also tested directly, as findChild() looks only at descendants.
template <typename T>
T* findInRoutes(const QWidget* window, const QString& name = {}) {
  for (DialogRoute* route : DialogRoute::openRoutes(window)) {
    if (T* found = route->findChild<T*>(name)) return found;
    if (auto* self = qobject_cast<T*>(route->content()); self && (name.isEmpty() || self->objectName() == name))
      return self;
  }
  return nullptr;
}

// Returns null when no open dialog has such a button, which the tests also use to prove that a
// choice is not offered.
QPushButton* routeButtonWithText(const QWidget* window, const QString& text) {
  for (DialogRoute* route : DialogRoute::openRoutes(window))
    for (QPushButton* b : route->findChildren<QPushButton*>())
      if (b->text() == text) return b;
  return nullptr;
}

class SettingsDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, so the folder outlives the tests that use the storage in it and is removed at
    // program exit.
    static QTemporaryDir folder;
    setAppStorageFolderOverride(folder.path());
    initAppStorage();
  }
  void SetUp() override {
    // Each test starts with no stored choice and with an engine that counts as GPU-active, so the
    // failure label stays hidden unless a test clears the flag.
    appStorage().remove(QStringLiteral("gpu_acceleration_enabled"));
    PerformanceSettings::lastOnnxGpuActive = true;
    window.resize(1280, 720);
    window.setStyleSheet(QStringLiteral("background:#101012;"));
    window.show();
    // Counts restarts instead of letting a click on the restart button restart the test process.
    setRestartAppForTesting([this] { ++restarts; });
  }
  void TearDown() override {
    // Dialogs left open by a test are popped and their events run while the window still exists.
    // The restart hook is cleared last, since it captures this fixture.
    for (DialogRoute* route : DialogRoute::openRoutes(&window)) route->pop();
    QCoreApplication::processEvents();
    setRestartAppForTesting({});
  }
  // Passes a reset function that only records the window it is given, so a confirmed reset deletes
  // nothing. The result is null if the dialog did not open.
  SettingsDialog* open() {
    showSettingsDialog(&window, [this](QWidget* w) { resetWindows << w; });
    QCoreApplication::processEvents();
    return findInRoutes<SettingsDialog>(&window);
  }
  // The text is compared as well, because both restart dialogs give their label the same object
  // name.
  bool restartDialogShown() const {
    auto* text = findInRoutes<QLabel>(&window, QStringLiteral("restartRequiredText"));
    return text && text->text() == QStringLiteral("性能设置已保存，重启应用后生效。");
  }

  QWidget window;
  int restarts = 0;
  QList<QWidget*> resetWindows;
};

// An unset choice shows as on, so saving compares on with on: the key stays absent and no restart
// is asked for.
TEST_F(SettingsDialogTest, SavingAnUntouchedUnsetChoiceWritesNothing) {
  SettingsDialog* dialog = open();
  ASSERT_TRUE(dialog);
  testing_support::saveScreenshot(&window, QStringLiteral("settings_performance"));
  EXPECT_TRUE(dialog->performancePanel()->gpuSwitch()->isChecked());
  EXPECT_FALSE(dialog->performancePanel()->showsAccelerationFailure());
  dialog->onSave();
  QCoreApplication::processEvents();
  EXPECT_FALSE(appStorage().contains(QStringLiteral("gpu_acceleration_enabled")));
  EXPECT_EQ(findInRoutes<SettingsDialog>(&window), nullptr);
  EXPECT_FALSE(restartDialogShown());
}

TEST_F(SettingsDialogTest, TurningGpuOffAndSavingAsksForARestart) {
  SettingsDialog* dialog = open();
  dialog->performancePanel()->gpuSwitch()->click();
  dialog->onSave();
  QCoreApplication::processEvents();
  // Checks for a stored false; a missing value would not compare equal to it.
  EXPECT_EQ(appStorage().readBool(QStringLiteral("gpu_acceleration_enabled")), false);
  ASSERT_TRUE(restartDialogShown());
  testing_support::saveScreenshot(&window, QStringLiteral("settings_restart_required"));
  routeButtonWithText(&window, QStringLiteral("稍后重启"))->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(restartDialogShown());
  EXPECT_EQ(restarts, 0);

  // Opened directly this time, because the first prompt was closed by the later button and the
  // other button needs testing too.
  showRestartRequiredDialog(&window);
  QCoreApplication::processEvents();
  routeButtonWithText(&window, QStringLiteral("立即重启"))->click();
  // Waits, because the restart is queued with a zero timer and has not run when click() returns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return restarts == 1; }, 2000));
}

TEST_F(SettingsDialogTest, SwitchingBackBeforeSavingOrChangingPagesDiscardsTheChange) {
  SettingsDialog* dialog = open();
  dialog->performancePanel()->gpuSwitch()->click();
  dialog->selectMenu(SettingsDialog::Menu::system);
  dialog->selectMenu(SettingsDialog::Menu::performance);
  // The panel is fetched again after the page changes: the earlier one has been replaced, and the
  // new one starts from the stored choice.
  EXPECT_TRUE(dialog->performancePanel()->gpuAcceleration());
  // Two clicks go from on to off and back to on, which equals the stored preference, so saving
  // writes nothing.
  dialog->performancePanel()->gpuSwitch()->click();
  dialog->performancePanel()->gpuSwitch()->click();
  dialog->onSave();
  QCoreApplication::processEvents();
  EXPECT_FALSE(appStorage().contains(QStringLiteral("gpu_acceleration_enabled")));
  EXPECT_FALSE(restartDialogShown());
}

TEST_F(SettingsDialogTest, StoredValuesThatAreNotBoolsCountAsUnsetAndFailureShowsForTheSavedChoice) {
  // A string under the key is not a bool, so it counts as unset, and the automatic fallback may
  // replace it with false.
  appStorage().write(QStringLiteral("gpu_acceleration_enabled"), QStringLiteral("yes"));
  EXPECT_TRUE(PerformanceSettings::isUnset());
  PerformanceSettings::persistAutoCpuFallbackIfUnset();
  EXPECT_EQ(PerformanceSettings::readGpuEnabled(), false);
  PerformanceSettings::write(true);
  PerformanceSettings::persistAutoCpuFallbackIfUnset();  // a chosen value stays
  EXPECT_EQ(PerformanceSettings::readGpuEnabled(), true);

  // Set before the dialog opens, because the panel evaluates the label in its constructor.
  PerformanceSettings::lastOnnxGpuActive = false;
  SettingsDialog* dialog = open();
  PerformanceSettingsPanel* panel = dialog->performancePanel();
  auto* failure = panel->findChild<QLabel*>(QStringLiteral("gpuAccelerationFailure"));
  ASSERT_TRUE(failure);
  EXPECT_TRUE(panel->showsAccelerationFailure());
  EXPECT_FALSE(failure->isHidden());
  testing_support::saveScreenshot(&window, QStringLiteral("settings_acceleration_failed"));
  // The pending off no longer equals the saved on, so the label disappears although nothing has
  // been saved.
  panel->gpuSwitch()->click();
  EXPECT_TRUE(failure->isHidden());
}

TEST_F(SettingsDialogTest, SystemPageHasOnlyCloseAndResetNeedsThePhrase) {
  SettingsDialog* dialog = open();
  dialog->selectMenu(SettingsDialog::Menu::system);
  QCoreApplication::processEvents();
  QStringList footer;
  for (QPushButton* b : dialog->footerButtons()) footer << b->text();
  EXPECT_EQ(footer, QStringList{QStringLiteral("关闭")});
  testing_support::saveScreenshot(&window, QStringLiteral("settings_system"));

  dialog->systemPanel()->resetButton()->click();
  QCoreApplication::processEvents();
  auto* input = findInRoutes<QLineEdit>(&window, QStringLiteral("appResetInput"));
  auto* start = findInRoutes<QPushButton>(&window, QStringLiteral("appResetStart"));
  ASSERT_TRUE(input && start);
  // Covers a phrase that is too short, one with an extra character, and the exact phrase with
  // spaces around it, which is accepted.
  for (const auto& [typed, enabled] : {std::pair{"重置", false}, {"重置软件!", false}, {"  重置软件 ", true}}) {
    SCOPED_TRACE(typed);
    input->setText(QString::fromUtf8(typed));
    EXPECT_EQ(start->isEnabled(), enabled);
  }
  testing_support::saveScreenshot(&window, QStringLiteral("app_reset_confirm"));
  start->click();
  // The confirmation arrives through a future, so the recorded window may come some event rounds
  // after the click.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !resetWindows.isEmpty(); }, 2000));
  // The reset must get the window underneath, not the settings dialog, which is closed by then.
  EXPECT_EQ(resetWindows, QList<QWidget*>{&window});
  QCoreApplication::processEvents();
  EXPECT_EQ(findInRoutes<SettingsDialog>(&window), nullptr);
}

TEST_F(SettingsDialogTest, CancellingTheResetKeepsTheSettingsOpen) {
  SettingsDialog* dialog = open();
  dialog->selectMenu(SettingsDialog::Menu::system);
  dialog->systemPanel()->resetButton()->click();
  QCoreApplication::processEvents();
  findInRoutes<QPushButton>(&window, QStringLiteral("appResetCancel"))->click();
  // Two rounds of events give the cancelled answer time to arrive, so a reset started by mistake
  // would be seen.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(resetWindows.isEmpty());
  EXPECT_NE(findInRoutes<SettingsDialog>(&window), nullptr);
}

// Points the reset at one temporary root and makes the other steps do nothing. The database
// release still returns a future from a worker thread, so the reset has something asynchronous to
// wait for.
AppDataResetEnvironment fakeEnvironment(const QString& root) {
  AppDataResetEnvironment env;
  env.releaseDatabase = [] { return QtConcurrent::run([] {}); };
  env.releaseStorage = [] {};
  env.forgetDataRoot = [] {};
  env.candidateRoots = [root] { return QStringList{root}; };
  env.dataRoot = [root] { return root; };
  env.schedule = [](const QStringList&) {};
  return env;
}

TEST_F(SettingsDialogTest, ResetProgressEndsInTheRestartDialog) {
  QTemporaryDir root;
  // Gives the reset a nested folder to delete, so that its absence at the end proves the deletion
  // ran.
  QDir(root.path()).mkpath("zorvik_ai/projects/p1");
  showAppResetProgressDialog(&window, fakeEnvironment(root.path()));
  QCoreApplication::processEvents();
  auto* progress = findInRoutes<BearProgressDialog>(&window);
  ASSERT_TRUE(progress);
  testing_support::saveScreenshot(&window, QStringLiteral("app_reset_progress"));
  // Polls for the reset's own wording, since the label name alone would also match the prompt for
  // saved settings.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto* text = findInRoutes<QLabel>(&window, QStringLiteral("restartRequiredText"));
        return text && text->text() == QStringLiteral("软件已重置，必须重启应用后才能继续使用。");
      },
      10000));
  EXPECT_FALSE(QFileInfo::exists(QDir(root.path()).filePath("zorvik_ai")));
  // The progress dialog must be gone once the restart dialog is up, and the restart dialog must
  // offer no later choice.
  EXPECT_EQ(findInRoutes<BearProgressDialog>(&window), nullptr);
  EXPECT_EQ(routeButtonWithText(&window, QStringLiteral("稍后重启")), nullptr);
  testing_support::saveScreenshot(&window, QStringLiteral("app_reset_restart"));
  routeButtonWithText(&window, QStringLiteral("立即重启"))->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return restarts == 1; }, 2000));
}

TEST_F(SettingsDialogTest, AFailedResetShowsTheErrorAndCanBeClosed) {
  QTemporaryDir root;
  AppDataResetEnvironment env = fakeEnvironment(root.path());
  // Makes the scheduling step throw, so the failure path runs without any real disk error.
  env.schedule = [](const QStringList&) { throw FileSystemError(QStringLiteral("无法写入重置标记")); };
  showAppResetProgressDialog(&window, env);
  QPushButton* close = nullptr;
  // The predicate stores the button it finds, so close is set when the wait succeeds. The button's
  // appearance is the sign that the failure has been shown.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (close = routeButtonWithText(&window, QStringLiteral("关闭"))) != nullptr; },
                              10000));
  auto* progress = findInRoutes<BearProgressDialog>(&window);
  ASSERT_TRUE(progress);
  // The message is the general failure line, a line break and then the text of the thrown error.
  EXPECT_EQ(progress->messageLabel()->text(), QStringLiteral("重置失败\n无法写入重置标记"));
  testing_support::saveScreenshot(&window, QStringLiteral("app_reset_failed"));
  close->click();
  QCoreApplication::processEvents();
  // After a failure, closing leads to no restart dialog and no restart.
  EXPECT_TRUE(DialogRoute::openRoutes(&window).isEmpty());
  EXPECT_EQ(restarts, 0);
}

}  // namespace
}  // namespace zv

/*
 * Drives the portrait retouch dialogs in a real, exposed window and checks what the user sees and
 * what the opener's callbacks receive. A test opens a dialog through its show function, waits for
 * its widget with shown(), then clicks buttons or sends keys and compares the recorded callback
 * arguments. Lambdas capture locals of the test by reference, so a test can change what a folder
 * picker or photo check answers between two clicks. Closing is watched from outside through the
 * route returned by the show function, since some dialogs close themselves and others wait for the
 * opener.
 */
#include "page/component/dialog/dialog_route.h"
#include "page/component/face_cluster/fc_event_progress_dialog.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/progress/bear_progress_dialog.h"
#include "page/portrait_retouch/view/dialogs/pr_export_dialog.h"
#include "page/portrait_retouch/view/dialogs/pr_export_options.h"
#include "page/portrait_retouch/view/dialogs/pr_export_progress_dialog.h"
#include "page/portrait_retouch/view/dialogs/pr_export_to_pick_project_dialog.h"
#include "page/portrait_retouch/view/dialogs/pr_save_preset_dialog.h"
#include "page/portrait_retouch/view/dialogs/pr_sync_settings_dialog.h"
#include "page/portrait_retouch/view/preview/dialogs/pr_rename_preset_dialog.h"
#include "data/portrait_retouch/pr_export_progress_event.h"
#include "data/portrait_retouch/pr_retouch_events.h"
#include "utils/event_bus.h"
#include "future_wait.h"
#include "widget_probe.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::saveScreenshot;

// The dialogs open over `window`, which each test gets anew. Its dark palette matters for the
// screenshots, and SetUp waits for exposure because visibility and focus checks mean little on a
// window that is not yet on screen.
class PrDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(1100, 760);
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(0x1B, 0x1B, 0x1D));
    window.setPalette(dark);
    window.setAutoFillBackground(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override {
    // A failed ASSERT returns from the test body before its own closing steps, so routes still
    // open are popped here while `window` exists.
    for (DialogRoute* r : DialogRoute::openRoutes(&window)) r->pop();
  }

  // Waits for a child of type T to turn up under the window. Callers assert on the result before
  // using it, because null means the dialog did not show.
  template <typename T>
  T* shown() {
    return testing_support::awaitChild<T>(&window);
  }
  // The texts of the info bars now on the window: title and content.
  QStringList infoBars() const {
    // The bar separates title from content, and callers match whole entries: "请输入项目名称|" is a bar
    // with a title and no content, "|请输入预设名称" one with content only. Hidden cards are skipped, so
    // a bar that lingers after being dismissed does not count.
    QStringList out;
    for (InfoBarCard* card : window.findChildren<InfoBarCard*>()) {
      if (card->isVisible()) out.append(card->title() + QLatin1Char('|') + card->content());
    }
    return out;
  }
  // Compares the pointer and does not dereference it, so it can be asked about a route that has
  // already been popped.
  bool isOpen(DialogRoute* route) const { return DialogRoute::openRoutes(&window).contains(route); }
  // Uses click() and not setChecked() so the button reacts as it does to a user. `id` must be a
  // value of the group, since button() returns null for an unknown one.
  static void choose(QButtonGroup* group, int id) { group->button(id)->click(); }

  QWidget window;
};

// The arguments of one onConfirm call. The fields stand in the callback's parameter order, which
// the brace initialisation in the lambdas relies on.
struct ExportConfirm {
  QString folder;
  PrExportScope scope;
  int quality;
  int maxSize;
};

// Covers the whole life of the export dialog: preselection, a cancelled pick, a real pick, changed
// options, confirm and cancel.
TEST_F(PrDialogsTest, ExportDialogNeedsAFolderAndHandsOverTheSubFolder) {
  QList<ExportConfirm> confirmed;
  QString picked;
  PrExportDialogConfig config;
  // In order total, selected, edited and unedited, as the labels checked below show.
  config.counts = {12, 3, 1, 11};
  // Reads `picked` at click time. It starts empty, which stands for a cancelled picker, and gets a
  // path later.
  config.pickFolder = [&picked] { return picked; };
  config.onConfirm = [&confirmed](const QString& f, PrExportScope s, int q, int m) { confirmed.append({f, s, q, m}); };
  DialogRoute* route = showPrExportDialog(&window, config);
  auto* dialog = shown<PrExportDialog>();
  ASSERT_NE(dialog, nullptr);
  // The four scopes with their counts, quality 最佳 and 原图 preselected.
  QStringList scopes;
  for (QAbstractButton* b : dialog->scopeGroup()->buttons()) scopes.append(b->text());
  EXPECT_EQ(scopes, (QStringList{QStringLiteral("全部 (12)"), QStringLiteral("已选 (3)"), QStringLiteral("已修 (1)"),
                                 QStringLiteral("未修 (11)")}));
  EXPECT_EQ(dialog->scopeGroup()->checkedId(), int(PrExportScope::all));
  EXPECT_EQ(dialog->quality(), 98);
  // 0 is the value behind 原图, meaning no limit on the longest side.
  EXPECT_EQ(dialog->maxSize(), 0);
  EXPECT_EQ(dialog->sizeGroup()->button(2000)->text(), QStringLiteral("2000·px"));
  EXPECT_FALSE(dialog->confirmButton()->isEnabled());
  EXPECT_EQ(dialog->folderLabel()->fullText(), QStringLiteral("未选择保存位置"));
  saveScreenshot(&window, QStringLiteral("portrait_retouch/export_dialog_1_opened"));

  // A cancelled pick changes nothing.
  dialog->chooseButton()->click();
  EXPECT_FALSE(dialog->confirmButton()->isEnabled());
  picked = QStringLiteral("/home/photog/交付");
  dialog->chooseButton()->click();
  EXPECT_TRUE(dialog->confirmButton()->isEnabled());
  EXPECT_EQ(dialog->folderLabel()->fullText(), picked);
  // Quality and size keep their choice while the scope changes.
  choose(dialog->qualityGroup(), 85);
  choose(dialog->sizeGroup(), 1000);
  choose(dialog->scopeGroup(), int(PrExportScope::edited));
  choose(dialog->scopeGroup(), int(PrExportScope::selected));
  EXPECT_EQ(dialog->quality(), 85);
  EXPECT_EQ(dialog->maxSize(), 1000);
  saveScreenshot(&window, QStringLiteral("portrait_retouch/export_dialog_2_chosen"));
  dialog->confirmButton()->click();
  ASSERT_EQ(confirmed.size(), 1);
  // The dialog hands over the sub-folder, not the picked folder: /home/photog/交付 becomes
  // /home/photog/交付/初修结果, with the platform's separators. The name comes from the config's default
  // folderName.
  EXPECT_EQ(confirmed[0].folder, QDir::toNativeSeparators(picked + QStringLiteral("/初修结果")));
  EXPECT_EQ(confirmed[0].scope, PrExportScope::selected);
  EXPECT_EQ(confirmed[0].quality, 85);
  EXPECT_EQ(confirmed[0].maxSize, 1000);
  // Confirming leaves closing to the opener; "取消" closes.
  EXPECT_TRUE(isOpen(route));
  dialog->cancelButton()->click();
  EXPECT_FALSE(isOpen(route));
}

// Picks a folder and confirms at once, so the values handed over are the preselected ones: all
// photos, quality 98, size 0.
TEST_F(PrDialogsTest, ExportDialogDefaultsGoStraightThrough) {
  QList<ExportConfirm> confirmed;
  PrExportDialogConfig config;
  config.counts = {2, 1, 0, 2};
  config.pickFolder = [] { return QStringLiteral("/F"); };
  config.onConfirm = [&confirmed](const QString& f, PrExportScope s, int q, int m) { confirmed.append({f, s, q, m}); };
  showPrExportDialog(&window, config);
  auto* dialog = shown<PrExportDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->chooseButton()->click();
  dialog->confirmButton()->click();
  ASSERT_EQ(confirmed.size(), 1);
  // Built with the same helper as the dialog's own result, so the comparison holds whatever the
  // platform's separator is.
  EXPECT_EQ(confirmed[0].folder, prJoinFolder(QStringLiteral("/F"), QStringLiteral("初修结果")));
  EXPECT_EQ(confirmed[0].scope, PrExportScope::all);
  EXPECT_EQ(confirmed[0].quality, 98);
  EXPECT_EQ(confirmed[0].maxSize, 0);
}

// The dialog has no direct link to the export; it follows events on the global bus, which this
// test emits itself.
TEST_F(PrDialogsTest, ProgressDialogFollowsTheRunAndClosesAfterItsEnd) {
  int cancels = 0;
  DialogRoute* route = showPrExportProgressDialog(&window, [&cancels] { ++cancels; });
  auto* dialog = shown<FcEventProgressDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->message(), QStringLiteral("准备开始..."));
  // Wraps the event in the payload form the dialog expects. `running` false marks the last event
  // of a run.
  const auto send = [](double p, const QString& m, bool running) {
    bus().emitEvent(QString::fromLatin1(events::kPrExportProgress), prEventPayload(PrExportProgressEvent{p, m, running}));
  };
  send(0.3, QStringLiteral("正在处理: (4/10)"), true);
  // A payload of another type on the same event name must be ignored: progress and message have to
  // stay at the values of the event before, 0.3 and 4/10.
  bus().emitEvent(QString::fromLatin1(events::kPrExportProgress), std::any(QStringLiteral("other payload")));
  EXPECT_DOUBLE_EQ(dialog->progress(), 0.3);
  EXPECT_EQ(dialog->card()->messageLabel()->text(), QStringLiteral("正在处理: (4/10)"));
  auto* cancel = dialog->card()->actionRow()->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
  saveScreenshot(&window, QStringLiteral("portrait_retouch/export_progress_1_running"));

  // The last event hides "取消" at once and closes the dialog a little later.
  send(1, QStringLiteral("处理完成"), false);
  // Lets queued work run before the button is looked up, since the lookup finds it for as long as
  // it remains in the action row.
  testing_support::processPendingEvents(1);
  EXPECT_EQ(dialog->card()->actionRow()->findChild<QPushButton*>(), nullptr);
  // The dialog must still be up here so the user can read the final message; the wait below covers
  // its delayed close.
  EXPECT_TRUE(isOpen(route));
  saveScreenshot(&window, QStringLiteral("portrait_retouch/export_progress_2_done"));
  EXPECT_TRUE(awaitCondition([&] { return !isOpen(route); }, "dialog closed after the run", 3000));
  // A run that ends by itself must not be reported to the opener as a cancel.
  EXPECT_EQ(cancels, 0);
}

// Cancel is pressed before any progress event arrives, so it has to work without a running export
// having reported in.
TEST_F(PrDialogsTest, ProgressDialogCancelCallsBackAndCloses) {
  int cancels = 0;
  DialogRoute* route = showPrExportProgressDialog(&window, [&cancels] { ++cancels; });
  auto* dialog = shown<FcEventProgressDialog>();
  ASSERT_NE(dialog, nullptr);
  auto* cancel = dialog->card()->actionRow()->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  // Checked before the wait, so the callback has to run within the click; only the closing may
  // come later.
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(awaitCondition([&] { return !isOpen(route); }, "dialog closed by cancel"));
}

// Walks through the refusals in turn, a blank name and then a scope without photos, and ends with
// an accepted export. The lambdas let the test switch the folder and the photo check on the way.
TEST_F(PrDialogsTest, PickProjectDialogChecksNameFolderAndScope) {
  struct Export {
    QString folder;
    PrExportScope scope;
    int quality;
    int maxSize;
    QString name;
  };
  QList<Export> exports;
  QString picked;
  bool scopeHasPhotos = true;
  PrExportToPickProjectConfig config;
  config.counts = {5, 1, 0, 5};
  // Spaces only, so it must count as no name, both for the refusal and for the later filling from
  // the folder.
  config.projectName = QStringLiteral("   ");
  config.pickFolder = [&picked] { return picked; };
  config.scopeHasPhotos = [&scopeHasPhotos](PrExportScope) { return scopeHasPhotos; };
  config.onExport = [&exports](const QString& f, PrExportScope s, int q, int m, const QString& n) {
    exports.append({f, s, q, m, n});
  };
  DialogRoute* route = showPrExportToPickProjectDialog(&window, config);
  auto* dialog = shown<PrExportToPickProjectDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->scopeGroup()->button(int(PrExportScope::selected))->text(), QStringLiteral("已选 (1)"));
  EXPECT_EQ(dialog->folderLabel()->fullText(), QStringLiteral("请选择文件夹"));
  saveScreenshot(&window, QStringLiteral("portrait_retouch/pick_export_1_opened"));

  // A name of spaces is refused first, even with a folder.
  dialog->exportButton()->click();
  EXPECT_TRUE(infoBars().contains(QStringLiteral("请输入项目名称|")));
  // Choosing a folder fills an empty name with its last segment; a cancelled
  // pick keeps the folder.
  picked = QStringLiteral("/shoots/0612");
  dialog->chooseButton()->click();
  // /shoots/0612 gives 0612.
  EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("0612"));
  picked.clear();
  dialog->chooseButton()->click();
  // The picker returned an empty path this time, and the folder from the first pick must survive
  // it.
  EXPECT_EQ(dialog->folder(), QStringLiteral("/shoots/0612"));
  dialog->nameField()->setText(QStringLiteral(" 王家婚礼 "));
  picked = QStringLiteral("/shoots/0613");
  dialog->chooseButton()->click();
  // The folder is now /shoots/0613, yet a name that is not blank stays as typed, outer spaces
  // included; trimming waits until the export.
  EXPECT_EQ(dialog->nameField()->text(), QStringLiteral(" 王家婚礼 "));
  // An empty scope is refused with the dialog left open.
  scopeHasPhotos = false;
  // The scope stays on edited from here on, which is why the export below reports it.
  choose(dialog->scopeGroup(), int(PrExportScope::edited));
  dialog->exportButton()->click();
  EXPECT_TRUE(infoBars().contains(QStringLiteral("|当前导出范围内没有可导出的照片")));
  EXPECT_TRUE(exports.isEmpty());
  EXPECT_TRUE(isOpen(route));
  saveScreenshot(&window, QStringLiteral("portrait_retouch/pick_export_2_refused"));

  // Lifts the refusal; folder, name and scope are kept from the steps before, so the same dialog
  // can now succeed.
  scopeHasPhotos = true;
  choose(dialog->qualityGroup(), 70);
  // Enter in the name field runs the same check and hand-over.
  QTest::keyClick(dialog->nameField(), Qt::Key_Return);
  ASSERT_EQ(exports.size(), 1);
  // Unlike the plain export dialog, this one passes the picked folder as it is, with no sub-folder
  // added.
  EXPECT_EQ(exports[0].folder, QStringLiteral("/shoots/0613"));
  EXPECT_EQ(exports[0].scope, PrExportScope::edited);
  EXPECT_EQ(exports[0].quality, 70);
  EXPECT_EQ(exports[0].maxSize, 0);
  EXPECT_EQ(exports[0].name, QStringLiteral("王家婚礼"));
  // Nothing in the test closes the route, so the dialog has to do so itself after handing over.
  // The plain export dialog leaves that to its opener.
  EXPECT_FALSE(isOpen(route));
}

// The name is valid and no folder was ever picked, so the refusal has to come from the missing
// folder, with its message in the title of the info bar.
TEST_F(PrDialogsTest, PickProjectDialogWithoutFolderAsksForOne) {
  PrExportToPickProjectConfig config;
  config.counts = {1, 1, 0, 1};
  config.projectName = QStringLiteral("人像初修");
  int exports = 0;
  config.onExport = [&exports](const QString&, PrExportScope, int, int, const QString&) { ++exports; };
  showPrExportToPickProjectDialog(&window, config);
  auto* dialog = shown<PrExportToPickProjectDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("人像初修"));
  dialog->exportButton()->click();
  EXPECT_TRUE(infoBars().contains(QStringLiteral("请选择保存位置|")));
  EXPECT_EQ(exports, 0);
}

// Blank names are refused with a message, while good ones are trimmed and passed on without
// closing the dialog.
TEST_F(PrDialogsTest, SavePresetDialogTrimsAndWarnsOnAnEmptyName) {
  QStringList saved;
  DialogRoute* route = showPrSavePresetDialog(&window, [&saved](const QString& n) { saved.append(n); });
  auto* dialog = shown<PrSavePresetDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field()->placeholderText(), QStringLiteral("请输入预设名称"));
  // Focus arrives through the event loop after the dialog is shown, so it is awaited, not checked
  // once.
  ASSERT_TRUE(awaitCondition([&] { return dialog->field()->hasFocus(); }, "name field focused"));
  dialog->field()->setText(QStringLiteral("   "));
  dialog->confirmButton()->click();
  EXPECT_TRUE(infoBars().contains(QStringLiteral("|请输入预设名称")));
  EXPECT_TRUE(saved.isEmpty());
  dialog->field()->setText(QStringLiteral("  清透 A  "));
  saveScreenshot(&window, QStringLiteral("portrait_retouch/save_preset"));
  QTest::keyClick(dialog->field(), Qt::Key_Return);
  dialog->confirmButton()->click();
  // Enter and the button each saved once, as the dialog stays open and does not filter a repeated
  // name. Only the outer spaces go: "  清透 A  " becomes "清透 A".
  EXPECT_EQ(saved, (QStringList{QStringLiteral("清透 A"), QStringLiteral("清透 A")}));
  EXPECT_TRUE(isOpen(route));  // the opener closes it once stored
  dialog->cancelButton()->click();
  EXPECT_FALSE(isOpen(route));
}

// The opener answers a rename with a future, and the dialog closes only if that yields true. The
// test holds the promise and so decides when and how each request is answered.
TEST_F(PrDialogsTest, RenamePresetDialogClosesOnlyWhenAccepted) {
  QStringList asked;
  // QPromise cannot be copied, and it must outlive the callback so the test can answer after the
  // click has returned; hence the shared pointer outside the lambda.
  std::shared_ptr<QPromise<bool>> answer;
  DialogRoute* route = showPrRenamePresetDialog(&window, QStringLiteral("日系"), [&](const QString& n) {
    asked.append(n);
    // Each request gets its own promise, because a finished one cannot carry a second answer. By
    // the second confirm the first is already finished, so replacing it cancels nothing.
    answer = std::make_shared<QPromise<bool>>();
    answer->start();
    return answer->future();
  });
  auto* dialog = shown<PrRenamePresetDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field()->text(), QStringLiteral("日系"));
  saveScreenshot(&window, QStringLiteral("portrait_retouch/rename_preset"));
  // Empty: nothing, no message. Enter never confirms.
  dialog->field()->setText(QStringLiteral("  "));
  dialog->confirmButton()->click();
  QTest::keyClick(dialog->field(), Qt::Key_Return);
  EXPECT_TRUE(asked.isEmpty());
  // Differs from the save dialog, which warns about a blank name.
  EXPECT_TRUE(infoBars().isEmpty());
  // Refused: stays open.
  dialog->field()->setText(QStringLiteral(" 日系2 "));
  dialog->confirmButton()->click();
  ASSERT_EQ(asked, QStringList{QStringLiteral("日系2")});
  answer->addResult(false);
  answer->finish();
  // Gives the dialog the chance to handle the refusal. Without it the check below would pass
  // merely because the answer had not been seen yet.
  testing_support::processPendingEvents();
  EXPECT_TRUE(isOpen(route));
  // Accepted: closes.
  dialog->confirmButton()->click();
  // `answer` now points to the promise made by the second confirm, not the refused one.
  answer->addResult(true);
  answer->finish();
  EXPECT_TRUE(awaitCondition([&] { return !isOpen(route); }, "closed after the rename"));
}

// Follows the sync switches through three groups: portrait with five leaves, color, and crop with
// two. Group boxes, leaf boxes and the sync button all have to agree with settings().
TEST_F(PrDialogsTest, SyncDialogGroupsLeavesAndTheSyncButton) {
  QList<PrSyncSettings> synced;
  DialogRoute* route = showPrSyncSettingsDialog(&window, 3, [&synced](const PrSyncSettings& s) { synced.append(s); });
  auto* dialog = shown<PrSyncSettingsDialog>();
  ASSERT_NE(dialog, nullptr);
  // The count sits inside rich text, so only the end of its span is matched and the styling can
  // change freely.
  EXPECT_TRUE(dialog->countLine()->text().contains(QStringLiteral(">3</span> 张照片")));
  EXPECT_TRUE(dialog->countLine()->text().startsWith(QStringLiteral("将当前参数同步到选中的 ")));
  EXPECT_EQ(dialog->groupBox(PrSyncGroup::color)->checkState(), Qt::Checked);
  EXPECT_EQ(dialog->groupBox(PrSyncGroup::portrait)->checkState(), Qt::Checked);
  // Crop starts off, which later lets everything be cleared by switching off portrait and color
  // alone.
  EXPECT_EQ(dialog->groupBox(PrSyncGroup::crop)->checkState(), Qt::Unchecked);
  // Groups start collapsed; the row exists and can be looked up, but is hidden until its chevron
  // is clicked.
  EXPECT_FALSE(dialog->leafRow(PrSyncFlag::skin)->isVisible());
  EXPECT_TRUE(dialog->syncButton()->isEnabled());
  saveScreenshot(&window, QStringLiteral("portrait_retouch/sync_dialog_1_opened"));

  // Expanding shows the leaves; a leaf row click flips its one switch.
  QTest::mouseClick(dialog->chevron(PrSyncGroup::portrait), Qt::LeftButton);
  ASSERT_TRUE(dialog->leafRow(PrSyncFlag::skin)->isVisible());
  QTest::mouseClick(dialog->leafRow(PrSyncFlag::skin), Qt::LeftButton);
  QTest::mouseClick(dialog->leafRow(PrSyncFlag::face), Qt::LeftButton);
  QTest::mouseClick(dialog->leafRow(PrSyncFlag::hair), Qt::LeftButton);
  EXPECT_FALSE(dialog->leafBox(PrSyncFlag::skin)->isChecked());
  // Three of the five leaves were switched off, so two remain on and the group box shows the
  // partial state.
  EXPECT_EQ(dialog->groupBox(PrSyncGroup::portrait)->checkState(), Qt::PartiallyChecked);
  QTest::mouseClick(dialog->chevron(PrSyncGroup::crop), Qt::LeftButton);
  saveScreenshot(&window, QStringLiteral("portrait_retouch/sync_dialog_2_expanded"));
  // Two of five on: the title row turns all on, then all off.
  QTest::mouseClick(dialog->groupRow(PrSyncGroup::portrait), Qt::LeftButton);
  EXPECT_EQ(dialog->settings().onCount(PrSyncGroup::portrait), 5);
  QTest::mouseClick(dialog->groupRow(PrSyncGroup::portrait), Qt::LeftButton);
  EXPECT_EQ(dialog->settings().onCount(PrSyncGroup::portrait), 0);
  // Everything off disables "立即同步".
  QTest::mouseClick(dialog->groupRow(PrSyncGroup::color), Qt::LeftButton);
  EXPECT_FALSE(dialog->settings().hasAny());
  EXPECT_FALSE(dialog->syncButton()->isEnabled());
  // click() does nothing on a disabled button, so no settings may arrive.
  dialog->syncButton()->click();
  EXPECT_TRUE(synced.isEmpty());
  // The box of a group follows a click on it like a click on its title.
  QTest::mouseClick(dialog->groupRow(PrSyncGroup::crop), Qt::LeftButton, {},
                    dialog->groupBox(PrSyncGroup::crop)->geometry().center());
  // One click turned on both leaves of the group. The position used is the box's centre in its
  // parent's coordinates, so the box must sit directly in the group row for the click to land on
  // it.
  EXPECT_EQ(dialog->settings().onCount(PrSyncGroup::crop), 2);
  saveScreenshot(&window, QStringLiteral("portrait_retouch/sync_dialog_3_crop_only"));
  dialog->syncButton()->click();
  ASSERT_EQ(synced.size(), 1);
  EXPECT_TRUE(synced[0].get(PrSyncFlag::crop));
  EXPECT_TRUE(synced[0].get(PrSyncFlag::rotateFlip));
  // Tone stays off because the color group was cleared before crop was switched on.
  EXPECT_FALSE(synced[0].get(PrSyncFlag::tone));
  // The dialog is still used after the sync click, so syncing must not destroy it; closing here
  // goes through cancel.
  dialog->cancelButton()->click();
  EXPECT_FALSE(isOpen(route));
}

}  // namespace
}  // namespace zv

// The roster export menu over a temporary database: when it opens, where,
// its items, the confirmation, and what a confirmed item saves and reveals.
#include "page/group_photo_roster/gpr_export_roster_menu.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "controller/group_photo_roster/gpr_roster_export_controller.h"
#include "database/gpr_db_fixture.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/group_photo_roster/gpr_transparent_roster_export_dialog.h"
#include "page/group_photo_roster/gpr_roster_export_hooks.h"
#include "service/fonts/gpr_system_font_loader.h"
#include "storage/app_storage.h"
#include "storage/storage_keys.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::settle;

// Runs the menu with real controllers over the test database, while lambdas replace the save
// picker, the confirmation and the reveal and record what reached them.
class GprExportRosterMenuTest : public testing_support::GprDbFixture {
 protected:
  void SetUp() override {
    GprDbFixture::SetUp();
    project_ = addProject(QStringLiteral("合影"));
    // The face that placeFace adds, 40 × 40 at (10, 10), lies within this 400 × 300 picture.
    exec("INSERT INTO gpr_group_image (project_id, stored_path, width, height, created_at) VALUES (?, 'g.jpg', 400, 300, 1)",
         {project_});
    window_.resize(800, 500);
    // The window is the button's parent and deletes it, so the raw pointer needs no cleanup.
    button_ = new QPushButton(QStringLiteral("导出"), &window_);
    button_->setGeometry(100, 50, 80, 32);
    window_.show();
    GprDetailServices services;
    services.database = &db();
    detail_ = std::make_unique<GprProjectDetailController>(GprProject{project_, QStringLiteral("合影"), {}, {}},
                                                           std::move(services));
    QObject::connect(detail_.get(), &GprProjectDetailController::notice,
                     [this](const GprNotice& n) { notices_.push_back(n); });
    GprRosterExportHooks hooks;
    hooks.database = &db();
    // Reads savedName_ when an export asks for a path, so a test can change the name after SetUp.
    hooks.pickSavePath = [this](const QString&, const QString&, const QString&) {
      return QtFuture::makeReadyFuture(tempPath(savedName_));
    };
    exports_ = std::make_unique<GprRosterExportController>(detail_.get(), std::move(hooks));
    flyout_ = new AppFlyoutController(&window_);
  }
  void TearDown() override {
    // Closes a menu that a test left open before the database fixture is taken down.
    flyout_->dismissIfOpen();
    GprDbFixture::TearDown();
  }

  // Leaves the project with exactly one face, replacing any earlier one. No row stores a null
  // grid_row, which makes a face that exists but is not placed.
  void placeFace(std::optional<int> row) {
    exec("DELETE FROM gpr_group_face");
    sql([&](SqliteConnection& c) {
      return c.insert("gpr_group_face", {{"project_id", project_}, {"x", 10}, {"y", 10}, {"width", 40}, {"height", 40},
                                         {"feature", QByteArray(4, 0)}, {"grid_row", row ? QVariant(*row) : QVariant()},
                                         {"matched_name", QStringLiteral("甲")}, {"updated_at", 1}});
    });
    // The row was written behind the controller's back, so it has to reload before
    // canExportRoster() can reflect the change.
    settle(detail_->refreshAll());
  }

  // Builds the menu's actions with a confirmation that gives the chosen answer at once, without a
  // dialog.
  GprExportRosterMenuActions actions(bool answer) {
    GprExportRosterMenuActions a;
    a.detail = detail_.get();
    a.exports = exports_.get();
    a.openTransparentExport = [this](QWidget*, QList<GprGroupFace> placed) {
      transparentFaces_ = int(placed.size());
      // Gives no path, so a run of this item reveals nothing.
      return QtFuture::makeReadyFuture(std::optional<QString>());
    };
    a.reveal = [this](const QString& path) { revealed_ << path; };
    a.confirm = [this, answer](QWidget*) {
      ++confirms_;
      return QtFuture::makeReadyFuture(answer);
    };
    return a;
  }

  qint64 project_ = 0;
  QWidget window_;
  QPushButton* button_ = nullptr;
  AppFlyoutController* flyout_ = nullptr;
  // Declared before exports_, which is built on its raw pointer, and so destroyed after it.
  std::unique_ptr<GprProjectDetailController> detail_;
  std::unique_ptr<GprRosterExportController> exports_;
  QList<GprNotice> notices_;
  QStringList revealed_;
  int confirms_ = 0;
  // Minus one means the hook was never called, which differs from a call with zero faces.
  int transparentFaces_ = -1;
  QString savedName_ = QStringLiteral("chart.xlsx");
};

// Goes through the refusals first, an unplaced face and then a busy controller, so the menu that
// opens afterwards shows that both conditions were lifted.
TEST_F(GprExportRosterMenuTest, OpensUnderTheButtonOnlyWhenSomethingIsPlacedAndNothingRuns) {
  placeFace(std::nullopt);
  EXPECT_EQ(openExportRosterMenu(button_, flyout_, actions(true)), nullptr);
  placeFace(1);
  detail_->setBusy(true);
  EXPECT_EQ(openExportRosterMenu(button_, flyout_, actions(true)), nullptr);
  detail_->setBusy(false);

  QMenu* menu = openExportRosterMenu(button_, flyout_, actions(true));
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(awaitCondition([&] { return menu->isVisible(); }, "menu shown"));
  QStringList items;
  for (QAction* a : menu->actions()) items << a->text();
  EXPECT_EQ(items, (QStringList{QStringLiteral("导出为 Excel"), QStringLiteral("导出为图片"), QStringLiteral("导出透明图片")}));
  // The button ends at 50 + 32 = 82 in the window, so the menu starts at 84, compared in screen
  // coordinates.
  EXPECT_EQ(menu->pos().y(), button_->mapToGlobal(QPoint(0, button_->height() + 2)).y());
  QWidget* barrier = window_.findChild<QWidget*>(QStringLiteral("gprExportRosterBarrier"));
  ASSERT_NE(barrier, nullptr);
  // The barrier has to span the whole window, not just the area around the menu.
  EXPECT_EQ(barrier->geometry(), window_.rect());
  testing_support::saveScreenshot(&window_, QStringLiteral("group_photo_roster/export_menu"));

  // Without the transparent dialog the item is left out.
  flyout_->dismissIfOpen();
  GprExportRosterMenuActions two = actions(true);
  two.openTransparentExport = {};
  menu = openExportRosterMenu(button_, flyout_, two);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions().size(), 2);
}

TEST_F(GprExportRosterMenuTest, AConfirmedExcelItemSavesAndRevealsACancelledOneNothing) {
  placeFace(1);
  // The declined round comes first: revealed_ is still empty when the confirmed round starts, so
  // the wait in that round really waits for its own file.
  for (bool answer : {false, true}) {
    SCOPED_TRACE(answer);
    QMenu* menu = openExportRosterMenu(button_, flyout_, actions(answer));
    ASSERT_NE(menu, nullptr);
    menu->actions().at(0)->trigger();
    ASSERT_TRUE(awaitCondition([&] { return !flyout_->isOpen(); }, "menu closed"));
    if (answer) {
      ASSERT_TRUE(awaitCondition([&] { return !revealed_.isEmpty(); }, "saved file revealed"));
    }
    // Lets queued work from this round run, so that a reveal after a refusal would land in the
    // list checked below.
    testing_support::processPendingEvents();
  }
  // Two questions but a single path: the refusal was asked and then stopped before saving.
  EXPECT_EQ(confirms_, 2);
  EXPECT_EQ(revealed_, QStringList{tempPath(QStringLiteral("chart.xlsx"))});
  EXPECT_TRUE(QFile::exists(revealed_.value(0)));

  // The transparent item hands the dialog the placed faces.
  QMenu* menu = openExportRosterMenu(button_, flyout_, actions(true));
  menu->actions().at(2)->trigger();
  // The count goes from -1 to 1, the one face placed above.
  ASSERT_TRUE(awaitCondition([&] { return transparentFaces_ == 1; }, "transparent dialog asked"));
}

TEST_F(GprExportRosterMenuTest, ExcelAfterThePlacementWasLostWarns) {
  placeFace(1);
  QMenu* menu = openExportRosterMenu(button_, flyout_, actions(true));
  ASSERT_NE(menu, nullptr);
  // Takes the placement away under the open menu, so the check made on opening has already passed
  // and the item itself must notice.
  placeFace(std::nullopt);
  menu->actions().at(0)->trigger();
  ASSERT_TRUE(awaitCondition([&] { return !notices_.isEmpty(); }, "warning"));
  EXPECT_EQ(notices_.back().content, QStringLiteral("暂无座次表数据，请先完成合影与人物匹配"));
  EXPECT_TRUE(revealed_.isEmpty());
}

// Uses the real dialog, once for each button, and reads the answer from the returned future.
TEST_F(GprExportRosterMenuTest, ConfirmationAsksAndCountsOnlyTheOkButton) {
  for (const char* button : {"confirmCancel", "confirmOk"}) {
    QFuture<bool> answer = confirmRosterExport(&window_);
    const QList<DialogRoute*> routes = DialogRoute::openRoutes(&window_);
    ASSERT_FALSE(routes.isEmpty());
    // The route opened last is the one belonging to this round's call.
    DialogRoute* route = routes.last();
    EXPECT_EQ(route->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(), QStringLiteral("是否确定导出？"));
    EXPECT_TRUE(route->findChild<QLabel*>(QStringLiteral("confirmContent"))->text().contains(
        QStringLiteral("导出前建议核对座次，并确认无误")));
    EXPECT_EQ(route->findChild<QPushButton*>(QStringLiteral("confirmCancel"))->text(), QStringLiteral("取消"));
    if (QByteArray(button) == "confirmOk") testing_support::saveScreenshot(&window_, QStringLiteral("group_photo_roster/export_confirm"));
    route->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    // Cancelling settles the answer a turn of the event loop later, so the result cannot be read
    // straight after the click.
    ASSERT_TRUE(awaitCondition([&] { return answer.isFinished(); }, "answer"));
    EXPECT_EQ(answer.result(), QByteArray(button) == "confirmOk");
  }
}

TEST_F(GprExportRosterMenuTest, PageHooksDriveTheWindowsOverlayAndFollowThePage) {
  const GprRosterExportHooks hooks = gprRosterExportHooksFor(button_);
  EXPECT_TRUE(hooks.isShown());
  // The count is shared static state, so the test compares with its starting value rather than
  // with zero.
  const int before = ViewUtilLoading::refCount();
  const auto progress = hooks.openLoadingBar();
  EXPECT_EQ(ViewUtilLoading::refCount(), before + 1);
  progress(40, QStringLiteral("正在写入 PNG 文件…"));
  EXPECT_EQ(ViewUtilLoading::ui().message, QStringLiteral("正在写入 PNG 文件…"));
  // The hook takes percent and the overlay holds a fraction, so 40 becomes 0.4. The fallback of -1
  // makes a missing progress fail the comparison.
  EXPECT_DOUBLE_EQ(ViewUtilLoading::ui().progress.value_or(-1), 0.4);
  hooks.releaseLoading();
  EXPECT_EQ(ViewUtilLoading::refCount(), before);
  // isShown has to look at the page when called: the same hooks object answers differently once
  // the window is hidden.
  window_.hide();
  EXPECT_FALSE(hooks.isShown());
}

TEST_F(GprExportRosterMenuTest, TheTransparentItemOpensTheDialogWhoseConfirmSavesAndReveals) {
  QTemporaryDir storage;
  // The override comes before initAppStorage so that storage opens in the temporary folder.
  setAppStorageFolderOverride(storage.path());
  initAppStorage();
  GprSystemFontLoader::resetForTesting();
  // Offers a single font name at once, so the dialog's font list does not depend on the machine.
  GprSystemFontLoader::setSourcesForTesting({}, [] { return QtFuture::makeReadyFuture(QStringList{"SimHei"}); });
  // Undoes the global font and storage settings even when an ASSERT leaves the test early. Being
  // declared after the temporary folder, it is destroyed first and releases the storage while the
  // folder still exists.
  struct Restore {
    ~Restore() {
      GprSystemFontLoader::setSourcesForTesting({}, {});
      GprSystemFontLoader::resetForTesting();
      releaseAppStorageForReset();
      setAppStorageFolderOverride(QString());
    }
  } restore;
  placeFace(1);
  savedName_ = QStringLiteral("透明.png");
  window_.resize(1200, 760);
  GprExportRosterMenuActions a = actions(true);
  // Replaces the recording lambda with the hook that opens the real dialog; the confirmation and
  // the reveal stay recorded.
  a.openTransparentExport = gprTransparentRosterExportHook(exports_.get());
  QMenu* menu = openExportRosterMenu(button_, flyout_, a);
  ASSERT_NE(menu, nullptr);
  menu->actions().at(2)->trigger();
  GprTransparentRosterExportDialog* dialog = nullptr;
  ASSERT_TRUE(awaitCondition([&] {
    dialog = window_.findChild<GprTransparentRosterExportDialog*>();
    return dialog && dialog->fontReady() && !dialog->previewImage().isNull();
  }, "dialog ready"));
  QTest::qWait(300);
  ASSERT_TRUE(awaitCondition([&] { return dialog->previewCurrent(); }, "preview settled"));
  // In a 1200 × 760 window, 1152 is 96 % of the width and 714 about 94 % of the height; half of
  // what remains gives the offsets 24 and 23.
  EXPECT_EQ(dialog->geometry(), QRect(24, 23, 1152, 714)) << "centred at its share of the window";
  testing_support::saveScreenshot(&window_, QStringLiteral("group_photo_roster/transparent_export_dialog"));
  dialog->confirmExport();
  ASSERT_TRUE(awaitCondition([&] { return !revealed_.isEmpty(); }, "saved file revealed"));
  EXPECT_EQ(revealed_, QStringList{tempPath(savedName_)});
  const QImage written(revealed_.value(0));
  EXPECT_TRUE(written.hasAlphaChannel());
  // An alpha channel alone could still be opaque throughout, so the corner pixel must have alpha
  // 0.
  EXPECT_EQ(qAlpha(written.pixel(0, 0)), 0);
  EXPECT_EQ(window_.findChild<GprTransparentRosterExportDialog*>(), nullptr) << "closed with the path";
  // Confirming also stores the chosen style, here in the temporary storage.
  EXPECT_TRUE(appStorage().contains(QString::fromLatin1(storage_keys::kGprTransparentRosterExportStyle)));
}

}  // namespace
}  // namespace zv

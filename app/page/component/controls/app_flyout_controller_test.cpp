#include "page/component/controls/app_flyout_controller.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "turn_until.h"

namespace zv {
namespace {

using testing_support::turnUntil;

// As a menu does it: the flyout hides inside its own handler, and the
// action run there opens a dialog whose loop runs under that handler.
// [insideDialog] runs in the dialog's loop; the loop ends once [done].
void closeThenRunDialogLoop(QWidget* flyout, const std::function<void()>& insideDialog,
                            const std::function<bool()>& done) {
  flyout->hide();
  QEventLoop dialog;
  QTimer::singleShot(0, &dialog, insideDialog);
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &dialog, [&] {
    if (done()) dialog.quit();
  });
  check.start(10);
  QTimer::singleShot(3000, &dialog, &QEventLoop::quit);
  dialog.exec();
}

TEST(AppFlyoutController, AFlyoutClosedUnderItsHandlerOutlivesTheDialogOpenedThereOneClosedInTheDialogDoesNot) {
  AppFlyoutController flyouts;
  QPointer<QWidget> menu = new QWidget;
  flyouts.showFlyout(menu, QPoint(20, 20));
  ASSERT_TRUE(flyouts.isOpen());

  QPointer<QWidget> dialogsMenu;
  bool menuAliveInDialog = false;
  bool dialogsMenuGoneInDialog = false;
  QTimer::singleShot(0, [&] {
    closeThenRunDialogLoop(
        menu,
        [&] {
          // A flyout of the dialog, opened and closed inside its loop.
          dialogsMenu = new QWidget;
          flyouts.showFlyout(dialogsMenu, QPoint(40, 40));
          dialogsMenu->hide();
        },
        [&] { return dialogsMenu.isNull(); });
    menuAliveInDialog = !menu.isNull();
    dialogsMenuGoneInDialog = dialogsMenu.isNull();
  });
  ASSERT_TRUE(turnUntil([&] { return menu.isNull(); }, 5000)) << "the closed menu is never deleted";
  EXPECT_TRUE(menuAliveInDialog);
  EXPECT_TRUE(dialogsMenuGoneInDialog);
  EXPECT_FALSE(flyouts.isOpen());
}

TEST(AppFlyoutController, DismissInsideTheFlyoutsHandlerClosesAndLaterDeletesIt) {
  AppFlyoutController flyouts;
  int closed = 0;
  QObject::connect(&flyouts, &AppFlyoutController::closed, [&] { ++closed; });
  QPointer<QWidget> flyout = new QWidget;
  flyouts.showFlyout(flyout, QPoint(20, 20));
  bool aliveAfterDismiss = false;
  QTimer::singleShot(0, flyout, [&] {
    flyouts.dismissIfOpen();
    aliveAfterDismiss = !flyout.isNull() && !flyout->isVisible();
  });
  ASSERT_TRUE(turnUntil([&] { return flyout.isNull(); }, 5000));
  EXPECT_TRUE(aliveAfterDismiss);
  EXPECT_EQ(closed, 1);
  flyouts.dismissIfOpen();
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace zv

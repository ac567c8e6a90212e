#include <gtest/gtest.h>

#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/menu_entry.h"
#include "turn_until.h"

namespace zv {

namespace {

// What a modal dialog or file picker does inside the handler that opens it.
void runNestedLoop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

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

QAction* actionNamed(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
  }
  return nullptr;
}

struct FlyoutMenuTest : ::testing::Test {
  void SetUp() override {
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Opens [menu] through the controller and clicks [text] where it is drawn,
  // as the pointer does; or chooses it with the arrow keys and Return.
  void choose(QMenu* menu, const QString& text, bool byKeys) {
    flyouts.showFlyout(menu, window.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction* a = actionNamed(menu, text);
    ASSERT_NE(a, nullptr);
    if (byKeys) {
      const int steps = int(menu->actions().indexOf(a)) + 1;
      for (int i = 0; i < steps; ++i) QTest::keyClick(menu, Qt::Key_Down);
      ASSERT_EQ(menu->activeAction(), a);
      QTest::keyClick(menu, Qt::Key_Return);
    } else {
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    }
  }
  QWidget window;
  AppFlyoutController flyouts;
};

}  // namespace

// A picker opened straight from the action runs its loop inside the menu's
// own mouse or key handler: the closed menu must outlive that handler.
TEST_F(FlyoutMenuTest, AMenuOutlivesANestedLoopOpenedInItsOwnHandlerThenGoes) {
  for (const bool byKeys : {false, true}) {
    SCOPED_TRACE(byKeys ? "keys" : "mouse");
    auto* menu = new QMenu;
    QPointer<QMenu> watched(menu);
    bool aliveAfterLoop = false;
    menu->addAction(QStringLiteral("选择文件夹"), &window, [&] {
      runNestedLoop(30);
      aliveAfterLoop = !watched.isNull();
    });
    choose(menu, QStringLiteral("选择文件夹"), byKeys);
    EXPECT_TRUE(aliveAfterLoop) << "the menu was deleted under its own handler";
    EXPECT_FALSE(flyouts.isOpen());
    EXPECT_TRUE(testing_support::turnUntil([&] { return watched.isNull(); }, 2000)) << "the closed menu stays";
  }
}

// The shared menu entries run their press on a later turn, once the menu
// has closed and its handler has returned.
TEST_F(FlyoutMenuTest, AnEntrysPressRunsAfterTheMenusHandlerReturned) {
  for (const bool byKeys : {false, true}) {
    SCOPED_TRACE(byKeys ? "keys" : "mouse");
    bool handlerReturned = false;
    bool pressedAfter = false;
    int presses = 0;
    QMenu* menu = buildMenuFlyout({MenuEntry::item(QStringLiteral("选择照片"), [&] {
      ++presses;
      pressedAfter = handlerReturned;
      runNestedLoop(10);
    })});
    QPointer<QMenu> watched(menu);
    choose(menu, QStringLiteral("选择照片"), byKeys);
    handlerReturned = true;
    EXPECT_EQ(presses, 0) << "pressed inside the menu's handler";
    ASSERT_TRUE(testing_support::turnUntil([&] { return presses == 1; }, 2000));
    EXPECT_TRUE(pressedAfter);
    EXPECT_TRUE(testing_support::turnUntil([&] { return watched.isNull(); }, 2000));
  }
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
  ASSERT_TRUE(testing_support::turnUntil([&] { return menu.isNull(); }, 5000)) << "the closed menu is never deleted";
  EXPECT_TRUE(menuAliveInDialog);
  EXPECT_TRUE(dialogsMenuGoneInDialog);
  EXPECT_FALSE(flyouts.isOpen());
}

}  // namespace zv

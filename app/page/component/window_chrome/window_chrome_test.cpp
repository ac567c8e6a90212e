/*
 * Exercises the title bar widgets, the drag handling and the flyout controller on real widgets.
 * Most tests put the part in a plain QWidget that serves as the top-level window, then send input
 * or change the window and check the result. Where a window state change may arrive late, events
 * are processed before the check.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "page/component/controls/app_flyout_controller.h"
#include "page/component/window_chrome/my_drag_to_move_area.h"
#include "page/component/window_chrome/my_move_window.h"
#include "page/component/window_chrome/my_title_bar.h"
#include "page/component/window_chrome/title_bar.h"
#include "page/component/window_chrome/window_buttons.h"
#include "page/component/window_chrome/window_drag_helper.h"
#include "page/component/dialog/dialog_route.h"

namespace zv {

// Covers both values of mainWindow: true gives all three buttons, false leaves only close, which
// runs the given action.
TEST(WindowButtons, MainWindowHasThreeButtonsPageHasOneThatLeavesThePage) {
  QWidget window;
  auto* bar = new TitleBar(nullptr, nullptr, true, {}, &window);
  EXPECT_TRUE(bar->buttons()->minimizeButton());
  EXPECT_TRUE(bar->buttons()->maximizeButton());
  EXPECT_TRUE(bar->buttons()->closeButton());
  EXPECT_EQ(bar->buttons()->height(), 44);
  EXPECT_EQ(bar->buttons()->closeButton()->size(), QSize(32, 30));
  int left = 0;
  auto* page = new TitleBar(nullptr, nullptr, false, [&] { ++left; }, &window);
  EXPECT_EQ(page->buttons()->minimizeButton(), nullptr);
  EXPECT_EQ(page->buttons()->maximizeButton(), nullptr);
  // A click made in code works without showing the window. The counter going from 0 to 1 proves
  // the action ran exactly once.
  page->buttons()->closeButton()->click();
  EXPECT_EQ(left, 1);
}

// With no action given, a dialog-style close should end the route and leave the window below it
// alone.
TEST(WindowButtons, DialogStyleCloseWithoutActionPopsTheRoute) {
  QWidget window;
  window.resize(600, 400);
  window.show();
  MyTitleBar* bar = nullptr;
  auto f = showMyDialog(&window, [&](DialogRoute*) {
    // No parent is passed here; the bar is returned to showMyDialog as the dialog's content.
    bar = new MyTitleBar(true, false, true);
    return bar;
  });
  bar->buttons()->closeButton()->click();
  EXPECT_TRUE(f.isFinished());
  // Still being visible rules out the fallback in onClose that closes the whole window.
  EXPECT_TRUE(window.isVisible());
}

TEST(WindowButtons, MaximiseGlyphFollowsTheWindowState) {
  QWidget window;
  auto* buttons = new WindowButtons(false, true, {}, &window);
  // Showing matters here: the buttons install their filter on the window in showEvent, so later
  // changes would go unnoticed without it.
  window.show();
  EXPECT_EQ(buttons->maximizeButton()->glyph(), WindowGlyph::maximize);
  window.showMaximized();  // by other means than the button
  QCoreApplication::processEvents();
  EXPECT_EQ(buttons->maximizeButton()->glyph(), WindowGlyph::restore);
  buttons->maximizeButton()->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.isMaximized());
  EXPECT_EQ(buttons->maximizeButton()->glyph(), WindowGlyph::maximize);
  // Resized while maximised, the window is no longer maximised, and says so
  // by no state change event.
  buttons->maximizeButton()->click();
  QCoreApplication::processEvents();
  // An assert, not an expect: if the window were not shown as maximised here, the resize below
  // would prove nothing.
  ASSERT_EQ(buttons->maximizeButton()->glyph(), WindowGlyph::restore);
  window.resize(500, 300);
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.isMaximized());
  EXPECT_EQ(buttons->maximizeButton()->glyph(), WindowGlyph::maximize);
}

// Checks the hover state from which paintEvent picks the opacity, not the painted pixels.
TEST(WindowButtons, HoverMakesGlyphOpaque) {
  QWidget window;
  auto* buttons = new WindowButtons(false, false, {}, &window);
  window.show();
  EXPECT_FALSE(buttons->closeButton()->isHovered());
  // The enter and leave events are sent by hand, so the result does not depend on where the real
  // pointer is.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(buttons->closeButton(), &enter);
  EXPECT_TRUE(buttons->closeButton()->isHovered());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(buttons->closeButton(), &leave);
  EXPECT_FALSE(buttons->closeButton()->isHovered());
}

// Two double clicks on an allowed strip must maximise and then restore; one on a strip made with
// false must change nothing.
TEST(MoveWindow, DoubleClickTogglesMaximiseOnlyWhenAllowed) {
  QWidget window;
  auto* strip = new MyMoveWindow(true, &window);
  strip->resize(300, 40);
  window.show();
  EXPECT_EQ(strip->height(), 40);
  QTest::mouseDClick(strip, Qt::LeftButton);
  EXPECT_TRUE(window.isMaximized());
  QTest::mouseDClick(strip, Qt::LeftButton);
  EXPECT_FALSE(window.isMaximized());
  QWidget login;
  auto* loginStrip = new MyMoveWindow(false, &login);
  login.show();
  QTest::mouseDClick(loginStrip, Qt::LeftButton);
  EXPECT_FALSE(login.isMaximized());
}

TEST(MoveWindow, DragMovesTheTopLevelWindow) {
  // Offscreen has no system move, so the window follows the pointer.
  QWidget window;
  window.setGeometry(100, 100, 400, 300);
  auto* strip = new MyMoveWindow(true, &window);
  strip->setGeometry(0, 0, 400, 40);
  window.show();
  const QPoint start = window.pos();
  WindowDragHelper* drag = strip->dragHelper();
  // The spy is attached before the press so that it counts every start of a move.
  QSignalSpy started(drag, &WindowDragHelper::moveStarted);
  // The helper is driven directly with global positions, bypassing the strip's own mouse handlers.
  drag->handlePress(QPointF(150, 120));
  EXPECT_FALSE(drag->handleMove(QPointF(151, 120), Qt::LeftButton));  // below the drag threshold
  // From the press at (150, 120) the pointer has gone 40 right and 30 down, the offset expected of
  // the window below.
  EXPECT_TRUE(drag->handleMove(QPointF(190, 150), Qt::LeftButton));
  EXPECT_EQ(started.count(), 1);
  // The position is checked only where no system move can be started, since otherwise the window
  // system does the moving.
  if (!WindowDragHelper::startSystemMove(&window)) {
    EXPECT_EQ(window.pos(), start + QPoint(40, 30));
  }
  EXPECT_TRUE(drag->handleRelease());
}

// A button inside the area must still get its click, while a drag on the plain content must move
// the window.
TEST(MoveWindow, DragToMoveAreaLeavesButtonsTheirClicks) {
  QWidget window;
  auto* content = new QWidget;
  auto* button = new QPushButton(QStringLiteral("确定"), content);
  button->setGeometry(10, 10, 80, 30);
  auto* area = new MyDragToMoveArea(content, &window);
  area->resize(300, 200);
  window.show();
  QSignalSpy clicks(button, &QPushButton::clicked);
  QSignalSpy started(area->dragHelper(), &WindowDragHelper::moveStarted);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
  // A drag on the background starts a window move.
  QTest::mousePress(content, Qt::LeftButton, {}, QPoint(200, 150));
  // A move event carries no button of its own; the held left button goes in the buttons argument,
  // which the area passes to the helper. The pointer goes from (200, 150) to (260, 190).
  QMouseEvent move(QEvent::MouseMove, QPointF(260, 190), content->mapToGlobal(QPointF(260, 190)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(content, &move);
  QTest::mouseRelease(content, Qt::LeftButton, {}, QPoint(260, 190));
  // The spy was attached before the button click too, so a count of one also shows that the click
  // started no move.
  EXPECT_EQ(started.count(), 1);
}

// Destroying the controller must close and delete the menu it is showing, and dismissing with
// nothing open must be harmless.
TEST(AppFlyoutController, DisposalClosesAnOpenFlyout) {
  // The QPointer turns null when the menu is deleted, which lets the test look at it afterwards.
  QPointer<QMenu> menu = new QMenu;
  menu->addAction(QStringLiteral("重命名"));
  {
    AppFlyoutController controller;
    controller.showFlyout(menu, QPoint(10, 10));
    EXPECT_TRUE(controller.isOpen());
  }
  // No event loop runs here, so a deletion put off with deleteLater has to be carried out by hand
  // before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(menu.isNull());
  AppFlyoutController idle;
  idle.dismissIfOpen();  // nothing open: nothing happens
  EXPECT_FALSE(idle.isOpen());
}

}  // namespace zv

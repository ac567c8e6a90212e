/*
 * Drives a real drop-down button in a shown window and checks its placement, presses, completion
 * and colours. The fixture builds a menu of a checked item, a separator and a sub-menu, in that
 * order, and the tests reach them by index 0, 1 and 2. Entry callbacks write to the fixture's list
 * and counter, which the tests read back. Results that arrive through the event loop are waited
 * for with a time limit.
 */
#include <gtest/gtest.h>
#include "future_wait.h"
#include "turn_until.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "page/component/controls/my_drop_down_button.h"

namespace zv {

namespace {

struct DropDownFixture : ::testing::Test {
  void SetUp() override {
    QList<MenuEntry> items{
        MenuEntry::item(QStringLiteral("密码登录"), [this] { pressed.append(QStringLiteral("密码登录")); }, true),
        MenuEntry::separator(),
        MenuEntry::subMenu(QStringLiteral("更多"), [this] {
          ++childBuilds;
          return QList<MenuEntry>{MenuEntry::item(QStringLiteral("扫码登录"), [] {})};
        })};
    button = new MyDropDownButton(
        [this](QWidget*, std::function<void()> open) {
          auto* face = new QPushButton(QStringLiteral("登录方式"));
          // The fixed size makes (60, 32) the bottom centre of the face in the placement test.
          face->setFixedSize(120, 32);
          QObject::connect(face, &QPushButton::clicked, face, open);
          return face;
        },
        items, &window);
    window.resize(400, 300);
    button->move(100, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
  // Owned by the window as its child, so the fixture does not delete it.
  MyDropDownButton* button = nullptr;
  QStringList pressed;
  int childBuilds = 0;
};

TEST_F(DropDownFixture, FaceOpensMenuBelowCentreAndItemPressCloses) {
  QTest::mouseClick(button->face(), Qt::LeftButton);
  ASSERT_TRUE(button->isMenuOpen());
  QMenu* menu = button->menu();
  const QPoint faceBottom = button->face()->mapToGlobal(QPoint(60, 32));
  // The window system may shift a pop-up by its frame; allow those 2 pixels.
  EXPECT_NEAR(menu->pos().y(), faceBottom.y() + 6, 2);
  // One pixel more slack than for y, as halving the width in integers can round.
  EXPECT_NEAR(menu->pos().x() + menu->sizeHint().width() / 2, faceBottom.x(), 3);
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_TRUE(menu->actions()[0]->isChecked());
  EXPECT_TRUE(menu->actions()[1]->isSeparator());
  EXPECT_EQ(childBuilds, 0);  // sub-menu children wait for the sub-menu to open

  // Triggers the action without a mouse, so the close checked below comes from the menu's
  // triggered signal and not from a click.
  menu->actions()[0]->trigger();
  // The press runs a turn later, once the menu's handler has returned.
  EXPECT_TRUE(testing_support::turnUntil([&] { return !pressed.isEmpty(); }, 2000));
  EXPECT_EQ(pressed, QStringList{QStringLiteral("密码登录")});
  EXPECT_TRUE(QTest::qWaitFor([&] { return !button->isMenuOpen(); }, 2000));
}

TEST_F(DropDownFixture, OpenCompletesOnCloseAndAtOnceWhenAlreadyOpen) {
  QFuture<void> first = button->open();
  ASSERT_TRUE(button->isMenuOpen());
  EXPECT_FALSE(first.isFinished());
  QMenu* menu = button->menu();
  QFuture<void> second = button->open();
  EXPECT_TRUE(second.isFinished());
  EXPECT_EQ(button->menu(), menu);  // no second menu

  // The default options let Escape through the button's event filter to the menu, and closing it
  // finishes the first future.
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.isFinished(); }, 2000));
  EXPECT_FALSE(button->isMenuOpen());
}

TEST_F(DropDownFixture, EscapeKeepsMenuWhenNotDismissable) {
  QFuture<void> f = button->open({.dismissWithEsc = false});
  QTest::keyClick(button->menu(), Qt::Key_Escape);
  // Gives a close that was merely queued the chance to happen; otherwise the checks below could
  // pass too early.
  zv::testing_support::processPendingEvents();
  EXPECT_TRUE(button->isMenuOpen());
  EXPECT_FALSE(f.isFinished());
}

TEST_F(DropDownFixture, SubMenuChildrenBuiltOnEachOpening) {
  button->open();
  QMenu* sub = button->menu()->actions()[2]->menu();
  ASSERT_NE(sub, nullptr);
  // Emitted by hand, which runs the fill without showing the sub-menu. Two openings build the
  // children twice, yet one action remains because each fill clears the sub-menu first.
  emit sub->aboutToShow();
  emit sub->aboutToShow();
  EXPECT_EQ(childBuilds, 2);
  ASSERT_EQ(sub->actions().size(), 1);
  EXPECT_EQ(sub->actions()[0]->text(), QStringLiteral("扫码登录"));
}

}  // namespace

// The pages are dark: a menu, and the sub-menu it opens, must not come up as
// the platform's light box.
TEST_F(DropDownFixture, MenuAndItsSubMenuAreDrawnDark) {
  QTest::mouseClick(button->face(), Qt::LeftButton);
  ASSERT_TRUE(button->isMenuOpen());
  QMenu* menu = button->menu();
  QMenu* sub = menu->actions()[2]->menu();
  ASSERT_NE(sub, nullptr);
  // A real popup, since the sub-menu has no entries to draw until it is about to show.
  sub->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));
  for (QMenu* m : {menu, sub}) {
    const QImage image = m->grab().toImage();
    // Right of the labels, inside the border: the menu's own background.
    const QRgb background = image.pixel(image.width() - 8, image.height() / 2);
    // The sheet's background #2B2B2E has a grey value of 43, well under 70, while a white menu
    // would give 255.
    EXPECT_LT(qGray(background), 70) << m->title().toStdString();
    int lightPixels = 0;  // the labels
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) lightPixels += qGray(image.pixel(x, y)) > 180;
    }
    // Guards against labels that are as dark as the background; white text counts from a grey
    // value above 180.
    EXPECT_GT(lightPixels, 10);
  }
  sub->close();
}

}  // namespace zv

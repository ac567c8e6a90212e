/*
 * Drives a real card in a shown window with synthetic hover and mouse events. The fixture counts
 * taps and menu actions, so each test can check both what ran and what did not. Menu closing and
 * menu actions may finish in a later turn of the event loop, so those checks wait with a time
 * limit.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "page/component/controls/container_with_more.h"
#include "turn_until.h"

namespace zv {

namespace {

struct CardFixture : ::testing::Test {
  void SetUp() override {
    // The window becomes the card's parent and deletes it; the counters start at zero for each
    // test because gtest builds a new fixture every time.
    card = new ContainerWithMore(new QLabel(QStringLiteral("项目")), [this] { ++taps; },
                                 {MenuEntry::item(QStringLiteral("删除"), [this] { ++deletes; })}, &window);
    card->setGeometry(20, 20, 200, 150);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
  ContainerWithMore* card = nullptr;
  int taps = 0;
  int deletes = 0;
};

TEST_F(CardFixture, HoverShowsMoreButtonAtTopRight) {
  EXPECT_FALSE(card->moreButton()->isVisible());
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(card, &enter);
  EXPECT_TRUE(card->isHovered());
  ASSERT_TRUE(card->moreButton()->isVisible());
  // QRect::right() is x + width - 1, so 1 is added to get the true edge: 166 + 24 = 190, which is
  // 10 px short of the card's 200.
  EXPECT_EQ(card->moreButton()->geometry().right() + 1, 200 - 10);
  EXPECT_EQ(card->moreButton()->y(), 10);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(card, &leave);
  EXPECT_FALSE(card->moreButton()->isVisible());
}

TEST_F(CardFixture, LeftClickTapsRightClickOpensMenuAtPoint) {
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(card->menu(), nullptr);

  QTest::mouseClick(card, Qt::RightButton, {}, QPoint(60, 70));
  // Still 1: the right click must open the menu without also counting as a tap.
  EXPECT_EQ(taps, 1);
  ASSERT_NE(card->menu(), nullptr);
  EXPECT_NEAR(card->menu()->pos().x(), card->mapToGlobal(QPoint(60, 70)).x(), 2);
  card->menu()->actions()[0]->trigger();
  // The press runs a turn later, once the menu's handler has returned.
  EXPECT_TRUE(zv::testing_support::turnUntil([&] { return deletes > 0; }, 2000));
  EXPECT_EQ(deletes, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return card->menu() == nullptr; }, 2000));
}

TEST_F(CardFixture, MoreButtonOpensMenuBelowItAndHiddenCardOpensNothing) {
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(card, &enter);
  card->moreButton()->click();
  ASSERT_NE(card->menu(), nullptr);
  // The expected y is the button's top plus its 24 px height; 2 px of tolerance is left for the
  // placement of the popup.
  EXPECT_NEAR(card->menu()->pos().y(), card->moreButton()->mapToGlobal(QPoint(0, 0)).y() + 24, 2);
  card->menu()->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return card->menu() == nullptr; }, 2000));

  card->hide();
  // Called directly, because a hidden card gets no clicks; the visibility check in openMenuAt()
  // has to stop it.
  card->openMenuAt(QPoint(10, 10));
  EXPECT_EQ(card->menu(), nullptr);
}

}  // namespace
}  // namespace zv

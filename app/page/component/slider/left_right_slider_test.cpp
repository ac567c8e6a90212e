/*
 * Checks the paired slider once wide and enabled, once narrow and disabled. The fixture's
 * callbacks log into its own fields, from which a test reads what the widget reported.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "page/component/slider/left_right_slider.h"

namespace zv {

namespace {

// The callbacks capture the fixture, so a widget must not outlive it; the unique_ptr in each test
// sees to that. The left value, 1.7, lies beyond the range and exercises the clamp.
struct LeftRightFixture : ::testing::Test {
  LeftRightBidirectionalSlider* make(bool disabled, bool linked) {
    return buildLeftRightBidirectionalSlider(
        disabled, linked, [this] { ++ends; }, [this](double v) { lefts.append(v); }, [this] { ++toggles; },
        [this](double v) { rights.append(v); }, 1.7, -0.4, QStringLiteral("眼睛大小"));
  }
  QList<double> lefts, rights;
  int ends = 0;
  int toggles = 0;
};

TEST_F(LeftRightFixture, TwoClampedSlidersAndLinkPress) {
  std::unique_ptr<LeftRightBidirectionalSlider> w(make(false, true));
  w->resize(300, 80);
  w->show();
  // Child positions are compared below, which needs a window that is shown and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  EXPECT_EQ(w->titleLabel()->text(), QStringLiteral("眼睛大小"));
  EXPECT_FALSE(w->isCollapsed());
  EXPECT_EQ(w->leftSlider()->config().label, QStringLiteral("左"));
  EXPECT_EQ(w->rightSlider()->config().label, QStringLiteral("右"));
  EXPECT_DOUBLE_EQ(w->leftSlider()->config().value, 1.0);  // clamped
  EXPECT_DOUBLE_EQ(w->rightSlider()->config().value, -0.4);
  EXPECT_TRUE(w->leftSlider()->config().bidirectional);
  EXPECT_FALSE(w->leftSlider()->config().defaultValue.has_value());
  EXPECT_LT(w->leftSlider()->x(), w->linkButton()->x());
  EXPECT_LT(w->linkButton()->x(), w->rightSlider()->x());

  // Called directly, past the mouse handling, to check which list each side feeds.
  w->leftSlider()->config().onChanged(0.3);
  w->rightSlider()->config().onChanged(-0.2);
  w->rightSlider()->config().onChangeEnd();
  EXPECT_EQ(lefts, QList<double>{0.3});
  EXPECT_EQ(rights, QList<double>{-0.2});
  EXPECT_EQ(ends, 1);

  EXPECT_EQ(w->linkButton()->glyphColor(), QColor(Qt::white));
  QTest::mouseClick(w->linkButton(), Qt::LeftButton);
  EXPECT_EQ(toggles, 1);
}

TEST_F(LeftRightFixture, DisabledDropsCallbacksAndNarrowRowIsEmptyBox) {
  std::unique_ptr<LeftRightBidirectionalSlider> w(make(true, false));
  // Below the limit of 200, so the row starts collapsed.
  w->resize(180, 80);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  EXPECT_TRUE(w->isCollapsed());
  EXPECT_FALSE(w->leftSlider()->isVisible());
  EXPECT_FALSE(w->linkButton()->isVisible());
  EXPECT_EQ(w->row()->height(), 36);

  EXPECT_FALSE(w->leftSlider()->isEnabledSlider());
  EXPECT_FALSE(w->rightSlider()->config().onChangeEnd);
  EXPECT_EQ(w->linkButton()->backgroundColor(), QColor(Qt::transparent));
  // Widened so that the button is visible again: toggles staying 0 then proves that the action was
  // dropped, not that the click missed a hidden button.
  w->resize(300, 80);
  QTest::mouseClick(w->linkButton(), Qt::LeftButton);
  EXPECT_EQ(toggles, 0);
}

}  // namespace
}  // namespace zv

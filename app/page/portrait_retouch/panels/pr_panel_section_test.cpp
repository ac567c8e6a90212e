/*
 * Checks the section widgets with simulated clicks and real layouts: which part of the header
 * takes a tap, how the map-backed toggle flips its entry, and how the body insets its content. The
 * header tests share a fixture that counts callback calls, while the others build their widgets
 * directly.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "page/portrait_retouch/panels/pr_panel_section.h"

namespace zv {

namespace {

struct SectionFixture : ::testing::Test {
  std::unique_ptr<PrSectionHeader> header(bool disabled, bool withReset) {
    std::function<void()> reset;
    // Without this the function stays empty, which is what makes the header hide its reset button.
    if (withReset) reset = [this] { ++resets; };
    std::unique_ptr<PrSectionHeader> h(
        buildPrSectionHeader(disabled, true, std::move(reset), [this] { ++toggles; }, QStringLiteral("皮肤调整")));
    h->resize(280, 50);
    h->show();
    // Visibility and child positions are checked afterwards, so the window has to be on screen
    // first.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(h.get()));
    return h;
  }
  // The callbacks count through the fixture pointer; each test starts with a new fixture and so
  // from zero.
  int toggles = 0;
  int resets = 0;
};

TEST_F(SectionFixture, HeaderTapsToggleAnywhereAndResetTakesItsOwnTap) {
  auto h = header(false, true);
  EXPECT_EQ(h->height(), 50);
  EXPECT_EQ(h->title(), QStringLiteral("皮肤调整"));
  EXPECT_EQ(h->titleLabel()->font().weight(), QFont::DemiBold);
  EXPECT_EQ(h->cursor().shape(), Qt::PointingHandCursor);
  ASSERT_TRUE(h->resetButton()->isVisible());
  EXPECT_GT(h->resetButton()->x(), h->titleLabel()->x());

  QTest::mouseClick(h.get(), Qt::LeftButton, {}, QPoint(5, 25));  // left of the text
  // The title ignores the mouse, so this click has to reach the header and count as the second
  // toggle.
  QTest::mouseClick(h->titleLabel(), Qt::LeftButton);
  EXPECT_EQ(toggles, 2);
  QTest::mouseClick(h->resetButton(), Qt::LeftButton);
  EXPECT_EQ(resets, 1);
  // Still 2: the reset click did not reach the row.
  EXPECT_EQ(toggles, 2);
}

TEST_F(SectionFixture, ResetButtonOnlyWhenGivenAndInertWhileDisabled) {
  auto none = header(false, false);
  EXPECT_FALSE(none->hasReset());
  EXPECT_FALSE(none->resetButton()->isVisible());

  auto disabled = header(true, true);
  ASSERT_TRUE(disabled->resetButton()->isVisible());
  QTest::mouseClick(disabled->resetButton(), Qt::LeftButton);
  EXPECT_EQ(resets, 0);
  QTest::mouseClick(disabled.get(), Qt::LeftButton, {}, QPoint(100, 25));
  EXPECT_EQ(toggles, 1);  // sections still open and close

  auto* button = disabled->resetButton();
  EXPECT_EQ(button->iconColor().alpha(), qRound(0.3 * 255));
}

TEST(PrSectionFromMap, MissingKeyCountsClosedAndTapFlipsThenRebuilds) {
  QMap<QString, bool> map{{QStringLiteral("skin"), true}};
  int rebuilds = 0;
  std::unique_ptr<PrSectionHeader> open(
      buildPrSectionHeaderFromMap(map, QStringLiteral("skin"), [&] { ++rebuilds; }, {}, QStringLiteral("皮肤调整")));
  std::unique_ptr<PrSectionHeader> missing(
      buildPrSectionHeaderFromMap(map, QStringLiteral("hair"), [&] { ++rebuilds; }, {}, QStringLiteral("头发调整")));
  EXPECT_TRUE(open->isExpanded());
  EXPECT_FALSE(missing->isExpanded());
  EXPECT_FALSE(missing->isDisabled());

  // The header is not shown here; it needs a size because a release counts only inside its
  // rectangle.
  missing->resize(280, 50);
  QTest::mouseClick(missing.get(), Qt::LeftButton, {}, QPoint(100, 25));
  EXPECT_TRUE(map.value(QStringLiteral("hair")));
  EXPECT_TRUE(missing->isExpanded());
  EXPECT_EQ(rebuilds, 1);
  // The second tap goes from true back to false, which shows that the toggle reads the map each
  // time.
  QTest::mouseClick(missing.get(), Qt::LeftButton, {}, QPoint(100, 25));
  EXPECT_FALSE(map.value(QStringLiteral("hair")));
  EXPECT_EQ(rebuilds, 2);
}

TEST(PrSectionBodyTest, OpenBodyInsetsContentClosedBodyIsEmpty) {
  QWidget host;
  auto* v = new QVBoxLayout(&host);
  v->setContentsMargins(0, 0, 0, 0);
  auto* content = new QLabel(QStringLiteral("内容"));
  content->setFixedHeight(40);
  PrSectionBody* body = buildPrSectionBody(content, true);
  v->addWidget(body);
  QWidget* divider = buildPrSectionDivider();
  v->addWidget(divider);
  host.resize(280, 200);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  // The width is 280 - 15 - 15 = 250.
  EXPECT_EQ(content->geometry(), QRect(15, 10, 250, 40));
  // Top inset 10, content 40 and bottom inset 30 add up to 80.
  EXPECT_EQ(body->height(), 80);
  EXPECT_EQ(divider->height(), 1);
  EXPECT_EQ(divider->width(), 280);

  PrSectionBody* closed = buildPrSectionBody(new QLabel(QStringLiteral("隐藏")), false);
  v->insertWidget(0, closed);
  // Lets pending layout events run before the checks.
  QTest::qWait(0);
  EXPECT_FALSE(closed->isOpen());
  EXPECT_FALSE(closed->isVisible());
  closed->setOpen(true);
  EXPECT_TRUE(closed->isVisible());
}

}  // namespace
}  // namespace zv

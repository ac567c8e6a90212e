/*
 * Checks the height formula and then takes one dialog through ticking, unticking, tick all, clear
 * and copy. The dialog is built directly, without a route, so its close callback is just a counter
 * that shows whether the close came before the copy.
 */
#include "page/component/face_cluster/copy_targets_dialog.h"
#include "widget_probe.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(CopyTargetsDialog, ListHeightIsClamped) {
  // 3 and 6 targets fall inside the limits (214 and 364), while 1 and 7 are the nearest counts
  // that get clamped.
  for (const auto& [targets, height] : {std::pair{1, 200}, {3, 214}, {6, 364}, {7, 380}, {40, 380}})
    EXPECT_EQ(CopyTargetsDialog::listHeightFor(targets), height) << targets;
}

TEST(CopyTargetsDialog, TickedIdsKeepTheOrderTheyWereTickedAndCopyRunsAfterTheClose) {
  QList<qint64> copied;
  int closes = 0;
  CopyTargetsTexts texts{QStringLiteral("复制到场景"), QStringLiteral("说明"), QStringLiteral("目的场景")};
  CopyTargetsDialog body(
      texts,
      {{1, QStringLiteral("场景一")}, {2, QStringLiteral("场景二")},
       {3, QStringLiteral("一个很长很长很长很长很长很长很长很长很长很长很长很长的场景名字")}},
      [&](QList<qint64> ids) {
        // Runs inside the copy callback, the one place where the order of close and copy can be
        // seen.
        EXPECT_EQ(closes, 1);
        copied = ids;
      },
      [&] { ++closes; });
  body.resize(420, 400);
  body.show();
  EXPECT_FALSE(body.copyButton()->isEnabled());
  EXPECT_EQ(body.countLabel()->text(), QStringLiteral("已选 0 个"));
  QWidget* third = body.findChild<QWidget*>(QStringLiteral("fcCopyTarget_3"));
  ASSERT_NE(third, nullptr);
  // A real click tests the row's mouse handling; the later toggle() calls go past it.
  QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
  body.toggle(1);
  EXPECT_EQ(body.ticked(), (QList<qint64>{3, 1}));
  EXPECT_TRUE(body.copyButton()->isEnabled());
  EXPECT_EQ(body.countLabel()->text(), QStringLiteral("已选 2 个"));
  testing_support::saveScreenshot(&body, QStringLiteral("face_cluster/copy_targets"));
  body.toggle(3);
  EXPECT_EQ(body.ticked(), QList<qint64>{1});
  body.tickAll();
  EXPECT_EQ(body.ticked(), (QList<qint64>{1, 2, 3}));
  body.clearTicks();
  EXPECT_TRUE(body.ticked().isEmpty());
  EXPECT_FALSE(body.copyButton()->isEnabled());
  // Ticks 2 before 1, so ids sorted or in list order would fail the final check.
  body.toggle(2);
  body.toggle(1);
  QTest::mouseClick(body.copyButton(), Qt::LeftButton);
  EXPECT_EQ(copied, (QList<qint64>{2, 1}));
}

}  // namespace
}  // namespace zv

// The options rows the photo-list flyouts share: where the label and the
// control go, how a strip shares its width, and how a segment follows its
// selection and its press.
#include "page/component/project_pane/pick_list_flyout_rows.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "widget_probe.h"

namespace zv {
namespace {

TEST(PickListFlyoutRows, TheLabelTakesFortyFourPixelsOrItsTextAndSegmentsShareTheRestEqually) {
  int pressed = -1;
  QList<QAbstractButton*> segs;
  for (int i = 0; i < 3; ++i) {
    segs << pickListSegBtn(QStringLiteral("段%1").arg(i), {}, i == 1, [&pressed, i] { pressed = i; });
  }
  QWidget* row = pickListFlyoutRow(pickListSegmentBar(segs), QStringLiteral("布局"));
  row->resize(284, 32);
  row->show();
  QCoreApplication::processEvents();
  auto* label = row->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("布局"));
  EXPECT_EQ(label->width(), kPickListFlyoutLabelWidth);
  const int w0 = segs[0]->width();
  for (QAbstractButton* b : segs) {
    EXPECT_NEAR(b->width(), w0, 1);
    EXPECT_GE(b->geometry().left() + row->findChild<QWidget*>(QStringLiteral("pickListSegmentBar"))->x(),
              kPickListFlyoutLabelWidth);
  }
  EXPECT_GT(w0 * 3, 284 - kPickListFlyoutLabelWidth - 16);

  QTest::mouseClick(segs[2], Qt::LeftButton);
  EXPECT_EQ(pressed, 2);
  delete row;

  // A label wider than the column keeps all its text clear of the control.
  auto* control = new QWidget;
  QWidget* longRow = pickListFlyoutRow(control, QStringLiteral("照片信息"));
  longRow->resize(248, 32);
  longRow->show();
  QCoreApplication::processEvents();
  auto* longLabel = longRow->findChild<QLabel*>();
  ASSERT_NE(longLabel, nullptr);
  EXPECT_GE(longLabel->width(), longLabel->fontMetrics().horizontalAdvance(longLabel->text()));
  EXPECT_GE(control->x(), longLabel->geometry().right());
  delete longRow;
}

TEST(PickListFlyoutRows, ASegmentBlendsToItsSelectedLookAndBack) {
  PickListSegButton seg(QStringLiteral("方格"), {}, false);
  EXPECT_FALSE(seg.isSelected());
  EXPECT_EQ(seg.selectedBlend(), 0.0);
  seg.setSelected(true);
  EXPECT_TRUE(seg.isSelected());
  EXPECT_TRUE(testing_support::awaitCondition([&] { return seg.selectedBlend() == 1.0; }, "selected look"));
  seg.setSelected(false);
  EXPECT_TRUE(testing_support::awaitCondition([&] { return seg.selectedBlend() == 0.0; }, "plain look"));

  PickListSegButton selected(QStringLiteral("完整"), {}, true);
  EXPECT_EQ(selected.selectedBlend(), 1.0);
}

}  // namespace
}  // namespace zv

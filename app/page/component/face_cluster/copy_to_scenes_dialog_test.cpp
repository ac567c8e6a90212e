/*
 * Covers the height formula and the order of the chosen ids on a bare body, with no dialog or
 * route around it. Rows are reached through their object names, and the copy button is checked
 * only for being enabled, since the body doesn't connect it.
 */
#include "page/component/face_cluster/copy_to_scenes_dialog.h"
#include "widget_probe.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zv {
namespace {

// Fills in just the id and the name, the two fields the body reads.
fc::FcSceneClusterRow scene(qint64 id, const QString& name) {
  fc::FcSceneClusterRow row;
  row.cluster.id = id;
  row.cluster.name = name;
  return row;
}

TEST(CopyToScenesDialog, ListHeightIsClamped) {
  // Includes values on both sides of the upper limit: 6 targets give 364, 7 would give 414.
  for (const auto& [targets, height] : {std::pair{1, 200}, {3, 214}, {6, 364}, {7, 380}, {40, 380}})
    EXPECT_EQ(CopyToScenesBody::listHeight(targets), height) << targets;
}

TEST(CopyToScenesDialog, ChosenIdsKeepTheOrderTheyWereTicked) {
  CopyToScenesBody body({scene(1, QStringLiteral("场景一")), scene(2, QStringLiteral("场景二")),
                         scene(3, QStringLiteral("一个很长很长很长很长很长很长很长很长很长很长很长很长的场景名字"))});
  body.resize(420, 400);
  body.show();
  EXPECT_FALSE(body.copyButton()->isEnabled());
  EXPECT_EQ(body.countLabel()->text(), QStringLiteral("已选 0 个"));
  QWidget* third = body.findChild<QWidget*>(QStringLiteral("copyTarget_3"));
  ASSERT_NE(third, nullptr);
  // Goes through the row's mouse handler, while toggle() below changes the choice directly.
  QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
  body.toggle(1);
  EXPECT_EQ(body.chosen(), (QList<qint64>{3, 1}));
  EXPECT_TRUE(body.copyButton()->isEnabled());
  EXPECT_EQ(body.countLabel()->text(), QStringLiteral("已选 2 个"));
  testing_support::saveScreenshot(&body, QStringLiteral("face_cluster/copy_to_scenes"));
  body.toggle(3);
  EXPECT_EQ(body.chosen(), QList<qint64>{1});
  body.chooseAll();
  // 1 was still chosen and keeps its place; 2 and 3 are appended after it.
  EXPECT_EQ(body.chosen(), (QList<qint64>{1, 2, 3}));
  body.chooseNone();
  EXPECT_TRUE(body.chosen().isEmpty());
  EXPECT_FALSE(body.copyButton()->isEnabled());
}

}  // namespace
}  // namespace zv

// "同步设置" as the photographer uses it: the count of photos it names, the
// rows that toggle their choice wherever they are clicked, "立即同步" only
// while something is chosen, and the choices handed over after the dialog
// has closed; "取消" hands over nothing.
#include "page/portrait_matting/pm_sync_settings_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>

#include "future_wait.h"
#include "page/component/dialog/dialog_route.h"
#include "widget_probe.h"

namespace zv {
namespace {

// Opens the dialog over a shown host widget and records what its confirm callback delivers.
// confirmed_ stays empty until the callback runs, which is how a test tells a confirm from a
// cancel or a refused click.
class PmSyncDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.resize(800, 600);
    host_.show();
  }
  void TearDown() override {
    // Closes what a test left open, so that open() in the next test can't pick up an old card.
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    testing_support::processPendingEvents();
  }
  QWidget* open(int others) {
    showPmSyncSettingsDialog(&host_, others, [this](PmSyncMattingSettings s) {
      // Sampled inside the callback, since only there can it be seen whether the dialog closed
      // before or after the choices were handed over.
      openWhenConfirmed_ = !DialogRoute::openRoutes().isEmpty();
      confirmed_ = s;
    });
    QWidget* card = nullptr;
    // Searches the open routes until the card turns up. If the wait fails the result is null, so
    // callers assert on it before use.
    EXPECT_TRUE(testing_support::awaitCondition([&] {
      for (DialogRoute* r : DialogRoute::openRoutes()) {
        if (auto* c = r->findChild<QWidget*>(QStringLiteral("pmSyncDialog"))) card = c;
      }
      return card != nullptr;
    }, "sync dialog"));
    return card;
  }

  QWidget host_;
  std::optional<PmSyncMattingSettings> confirmed_;
  // Starts as true, so the final check passes only if the callback really ran with no route open.
  bool openWhenConfirmed_ = true;
};

TEST_F(PmSyncDialog, RowsToggleTheirChoiceAndOnlyAChoiceCanBeSynced) {
  QWidget* card = open(1);
  ASSERT_NE(card, nullptr);
  const QString line = card->findChild<QLabel*>(QStringLiteral("pmSyncCount"))->text();
  EXPECT_TRUE(line.startsWith(QStringLiteral("将当前照片的设置同步到其余 "))) << line.toStdString();
  EXPECT_TRUE(line.contains(QStringLiteral(">1</span> 张照片"))) << line.toStdString();
  const QList<QFrame*> rows = card->findChildren<QFrame*>(QStringLiteral("pmSyncOption"));
  // An assertion rather than an expectation, because rows are indexed below.
  ASSERT_EQ(rows.size(), 4);
  QStringList labels;
  for (QFrame* r : rows) labels << r->findChild<QLabel*>()->text();
  EXPECT_EQ(labels, (QStringList{"背景", "人物位置与缩放", "边缘调整", "证件照裁切"}));
  auto* ok = card->findChild<QPushButton*>(QStringLiteral("pmSyncConfirm"));
  EXPECT_TRUE(ok->isEnabled());  // everything starts on

  // A click beside the box toggles the row.
  for (QFrame* r : rows) QTest::mouseClick(r, Qt::LeftButton, Qt::NoModifier, QPoint(r->width() - 10, r->height() / 2));
  // One click on each row has turned all four flags off.
  EXPECT_FALSE(ok->isEnabled());
  // A click on the disabled button must deliver nothing.
  QTest::mouseClick(ok, Qt::LeftButton);
  testing_support::processPendingEvents();
  EXPECT_FALSE(confirmed_.has_value());
  QTest::mouseClick(rows[2], Qt::LeftButton);  // 边缘调整 back on
  EXPECT_TRUE(ok->isEnabled());
  QTest::mouseClick(rows[0], Qt::LeftButton);  // 背景 too
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(testing_support::awaitCondition([&] { return confirmed_.has_value(); }, "confirmed"));
  // Rows 0 and 2 were clicked twice, going on, off, on; rows 1 and 3 once, so they stay off.
  EXPECT_TRUE(confirmed_->background);
  EXPECT_FALSE(confirmed_->subjectLayout);
  EXPECT_TRUE(confirmed_->edgeAdjust);
  EXPECT_FALSE(confirmed_->idPhotoCrop);
  EXPECT_FALSE(openWhenConfirmed_);
}

TEST_F(PmSyncDialog, CancelClosesWithoutAChoice) {
  QWidget* card = open(5);
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->findChild<QLabel*>(QStringLiteral("pmSyncCount"))->text().contains(QStringLiteral(">5</span>")));
  QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("pmSyncCancel")), Qt::LeftButton);
  ASSERT_TRUE(testing_support::awaitCondition([&] { return DialogRoute::openRoutes().isEmpty(); }, "closed"));
  // Lets a late callback run before its absence is checked.
  testing_support::processPendingEvents();
  EXPECT_FALSE(confirmed_.has_value());
}

}  // namespace
}  // namespace zv

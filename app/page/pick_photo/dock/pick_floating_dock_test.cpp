// The floating dock and its package dialog over a real pick controller: the
// dock's count, total and package link by the project's rules, and the
// dialog that brings the package asked for into view, toggles a tapped
// coupon and reads "暂无可选套餐" without packages.
#include "page/pick_photo/dock/pick_floating_dock.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "page/component/dialog/dialog_route.h"
#include "page/pick_photo/widgets/pp_upsell_package_pick_tile.h"
#include "pick/pick_controller_fixture.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitCondition;

struct DockPackage {
  int photoCount;
  qint64 priceCents;
  int required;
};

class PickDockWalk : public testing_support::PickControllerFixture {
 protected:
  void SetUp() override {
    PickControllerFixture::SetUp();
    host_ = std::make_unique<QWidget>();
    host_->resize(1000, 760);
    host_->show();
  }
  void TearDown() override {
    closeDialogs();
    host_.reset();
    PickControllerFixture::TearDown();
  }
  void closeDialogs() {
    for (DialogRoute* route : DialogRoute::openRoutes()) route->pop();
    ASSERT_TRUE(awaitCondition([] { return DialogRoute::openRoutes().isEmpty(); }, "dialogs closed"));
  }
  // Four photos in check mode under [settingsUpdate], with [packages].
  PickPhotoController& openProject(const QString& settingsUpdate, const QList<DockPackage>& packages) {
    for (int i = 0; i < 4; ++i) testing_support::writePickJpeg(photoPath(QStringLiteral("P%1.jpg").arg(i)), 64, 48, i);
    const PpProject project = makeProject();
    EXPECT_TRUE(testing_support::awaitFuture(settings->createProjectSettingsFromDefaultPickPreset(project.id)));
    exec(QStringLiteral("UPDATE pp_project_settings SET pick_mode = 0, ") + settingsUpdate +
             QStringLiteral(" WHERE project_id = ?"),
         {project.id});
    int order = 0;
    for (const DockPackage& p : packages) {
      packageIds << addPackage(project.id, QStringLiteral("套餐%1").arg(order + 1),
                               {{"photo_count", p.photoCount}, {"price_cents", p.priceCents}, {"is_required", p.required},
                                {"sort_order", order}});
      ++order;
    }
    PickPhotoController& c = open(project);
    dock_ = new PickFloatingDock(&c, host_.get());
    dock_->setGeometry(100, 600, 800, 70);
    return c;
  }
  void pick(PickPhotoController& c, int count) {
    for (int i = 0; i < count; ++i) EXPECT_TRUE(testing_support::awaitResult(c.check(c.photoList()[i]).future()));
  }
  QPushButton* dockButton(const QString& name) const { return dock_->findChild<QPushButton*>(name); }
  QList<QPushButton*> dockChips() const { return dock_->findChildren<QPushButton*>(QStringLiteral("pickDockPackageChip")); }
  QScrollArea* packageList() {
    QScrollArea* found = nullptr;
    const bool shown = awaitCondition([&] {
      for (DialogRoute* r : DialogRoute::openRoutes()) {
        if (auto* l = r->findChild<QScrollArea*>(QStringLiteral("pickUpsellPackageList")); l && l->isVisible()) found = l;
      }
      return found != nullptr;
    }, "package list");
    return shown ? found : nullptr;
  }
  // Where [tile]'s top stands in the list's visible area.
  static int topInView(QScrollArea* list, QWidget* tile) { return tile->mapTo(list->viewport(), QPoint(0, 0)).y(); }
  // Runs the list's scroll to its end through its own animation, checking
  // that it eases out on the way.
  static void finishScroll(QScrollArea* list) {
    auto* scroll = list->findChild<QVariantAnimation*>(QStringLiteral("pickUpsellPackageScroll"));
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(awaitCondition([&] { return scroll->state() == QAbstractAnimation::Running; }, "scrolling"));
    EXPECT_EQ(scroll->duration(), kPickPackageScrollMs);
    const int from = scroll->startValue().toInt(), to = scroll->endValue().toInt();
    EXPECT_NE(from, to);
    scroll->setCurrentTime(kPickPackageScrollMs / 2);
    EXPECT_GT(std::abs(list->verticalScrollBar()->value() - from), std::abs(to - from) / 2) << "ease-out";
    scroll->setCurrentTime(kPickPackageScrollMs);
    EXPECT_EQ(list->verticalScrollBar()->value(), to);
  }

  std::unique_ptr<QWidget> host_;
  PickFloatingDock* dock_ = nullptr;
  QList<qint64> packageIds;
};

TEST_F(PickDockWalk, OnlyRequiredPackagesShowAsChipsAndCountInTheTotalWithoutTheOffersLink) {
  PickPhotoController& c =
      openProject(QStringLiteral("upsell_enabled = 1, base_selectable_count = 1, upsell_per_photo_extra = 500"),
                  {DockPackage{2, 10000, 1}});
  EXPECT_FALSE(dock_->isVisible()) << "nothing picked";
  pick(c, 3);
  ASSERT_TRUE(awaitCondition([&] { return dock_->isVisible(); }, "dock"));
  // Three picked, one free, two in the package: the package's price alone.
  EXPECT_TRUE(dock_->countLabel()->text().contains(QStringLiteral("合计 <span style=\"color:#00E64B;\">¥100</span>")))
      << dock_->countLabel()->text().toStdString();
  ASSERT_EQ(dockChips().size(), 1);
  EXPECT_TRUE(dockChips()[0]->text().startsWith(QStringLiteral("套餐1"))) << dockChips()[0]->text().toStdString();
  EXPECT_TRUE(dock_->findChild<QFrame*>(QStringLiteral("pickDockChipsDivider"))->isVisible());
  EXPECT_FALSE(dockButton(QStringLiteral("pickDockPackages"))->isVisible());
  EXPECT_TRUE(dockButton(QStringLiteral("pickDockConfirm"))->isVisible());
}

TEST_F(PickDockWalk, WithNothingToPayTheDockShowsNoTotalAndTheDialogNoPackages) {
  PickPhotoController& c = openProject(QStringLiteral("upsell_enabled = 0"), {});
  pick(c, 2);
  ASSERT_TRUE(awaitCondition([&] { return dock_->isVisible(); }, "dock"));
  EXPECT_TRUE(dock_->countLabel()->text().contains(QStringLiteral(">2</span> / 4")))
      << dock_->countLabel()->text().toStdString();
  EXPECT_FALSE(dock_->countLabel()->text().contains(QStringLiteral("合计")));
  EXPECT_TRUE(dockChips().isEmpty());
  EXPECT_FALSE(dock_->findChild<QFrame*>(QStringLiteral("pickDockChipsDivider"))->isVisible()) << "no chips to set apart";
  EXPECT_FALSE(dockButton(QStringLiteral("pickDockPackages"))->isVisible());
  openPickUpsellPackageDialog(host_.get(), &c);
  QLabel* none = nullptr;
  ASSERT_TRUE(awaitCondition([&] {
    for (DialogRoute* r : DialogRoute::openRoutes()) {
      if (auto* l = r->findChild<QLabel*>(QStringLiteral("pickNoPackages"))) none = l;
    }
    return none != nullptr && none->isVisible();
  }, "no packages"));
  EXPECT_EQ(none->text(), QStringLiteral("暂无可选套餐"));
}

TEST_F(PickDockWalk, TheDialogBringsTheAskedPackageIntoViewAndATapChoosesIt) {
  QList<DockPackage> many;
  for (int i = 0; i < 12; ++i) many << DockPackage{i + 1, 1000 * (i + 1), 0};
  PickPhotoController& c = openProject(
      QStringLiteral("upsell_enabled = 1, base_selectable_count = 1, upsell_packages_allow_multi = 1"), many);
  pick(c, 2);
  ASSERT_TRUE(awaitCondition([&] { return dock_->isVisible(); }, "dock"));
  ASSERT_TRUE(dockButton(QStringLiteral("pickDockPackages"))->isVisible());

  // No target, or one that is not in the list: the list stays at the top.
  for (const std::optional<qint64> target : {std::optional<qint64>(), std::optional<qint64>(9999)}) {
    openPickUpsellPackageDialog(host_.get(), &c, target);
    QScrollArea* list = packageList();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0) << "twelve coupons do not fit";
    testing_support::processPendingEvents();
    QTest::qWait(kPickPackageScrollMs + 50);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0) << (target ? *target : -1);
    closeDialogs();
  }

  // A package half way down: its coupon ends 8 % of the view below the top.
  openPickUpsellPackageDialog(host_.get(), &c, packageIds[6]);
  QScrollArea* list = packageList();
  ASSERT_NE(list, nullptr);
  finishScroll(list);
  QList<PpUpsellPackagePickTile*> tiles = list->findChildren<PpUpsellPackagePickTile*>();
  ASSERT_EQ(tiles.size(), 12);
  EXPECT_NEAR(topInView(list, tiles[6]), list->viewport()->height() * 0.08, 1.0);
  // Between the coupons the dialog's dark, in which their notches are cut.
  EXPECT_EQ(list->viewport()->grab().toImage().pixelColor(4, 4), QColor(0x18, 0x18, 0x1A));
  testing_support::saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/package_dialog_scrolled"));

  // A tap chooses it: the coupon turns green and the dock shows its chip.
  QTest::mouseClick(tiles[6], Qt::LeftButton, Qt::NoModifier, tiles[6]->rect().center());
  ASSERT_TRUE(awaitCondition([&] { return c.selectedUpsellPackageIds().contains(packageIds[6]); }, "chosen"));
  EXPECT_TRUE(tiles[6]->isSelected());
  ASSERT_TRUE(awaitCondition([&] { return dockChips().size() == 1; }, "chip"));
  closeDialogs();

  // The last of them, asked for by its chip: fully in view.
  c.toggleSelectedUpsellPackage(packageIds[11]);
  ASSERT_TRUE(awaitCondition([&] { return dockChips().size() == 2; }, "two chips"));
  testing_support::saveScreenshot(host_.get(), QStringLiteral("e2e_pick_photo/dock_two_packages"));
  QTest::mouseClick(dockChips()[1], Qt::LeftButton);
  list = packageList();
  ASSERT_NE(list, nullptr);
  finishScroll(list);
  tiles = list->findChildren<PpUpsellPackagePickTile*>();
  ASSERT_EQ(tiles.size(), 12);
  EXPECT_GE(topInView(list, tiles[11]), 0);
  EXPECT_LE(topInView(list, tiles[11]) + tiles[11]->height(), list->viewport()->height());
  EXPECT_TRUE(tiles[11]->isSelected());
}

}  // namespace
}  // namespace zv

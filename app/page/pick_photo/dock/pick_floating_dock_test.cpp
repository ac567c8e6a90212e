// The floating dock and its package dialog over a real pick controller: the
// dock's count, total and package link by the project's rules, its chips row
// that scrolls sideways over the dock's own panel, and the dialog that brings
// the package asked for into view, toggles a tapped coupon and reads
// "暂无可选套餐" without packages.
#include "page/pick_photo/dock/pick_floating_dock.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "page/component/dialog/dialog_route.h"
#include "page/pick_photo/dock/pick_dock_chips_strip.h"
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
  // A project offering [count] packages, several of them at once, with two
  // photos picked.
  PickPhotoController& openWithPackages(int count) {
    QList<DockPackage> many;
    for (int i = 0; i < count; ++i) many << DockPackage{i + 1, 1000 * (i + 1), 0};
    PickPhotoController& c = openProject(
        QStringLiteral("upsell_enabled = 1, base_selectable_count = 1, upsell_packages_allow_multi = 1"), many);
    pick(c, 2);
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
  const auto* chipName = dockChips()[0]->findChild<QLabel*>(QStringLiteral("pickDockChipName"));
  const auto* chipPrice = dockChips()[0]->findChild<QLabel*>(QStringLiteral("pickDockChipPrice"));
  ASSERT_TRUE(chipName && chipPrice);
  EXPECT_TRUE(chipName->text().startsWith(QStringLiteral("套餐1"))) << chipName->text().toStdString();
  EXPECT_EQ(chipPrice->text(), QStringLiteral("¥100"));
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
  PickPhotoController& c = openWithPackages(12);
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
  // Each chip draws its name in white and its price in green, within 150 pixels.
  for (QPushButton* chip : dockChips()) {
    const QImage shot = chip->grab().toImage();
    int green = 0, white = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        const QColor px = shot.pixelColor(x, y);
        green += px.green() > 170 && px.red() < 80 && px.blue() < 130;
        white += px.red() > 200 && px.green() > 200 && px.blue() > 200;
      }
    }
    EXPECT_GT(green, 5) << "price in green";
    EXPECT_GT(white, 5) << "name in white";
    EXPECT_LE(chip->width(), 150);
  }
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

// Where the chips stand in their row, left to right, in the row's own
// coordinates.
QList<QRect> chipPlaces(PickDockChipsStrip* strip, const QList<QPushButton*>& chips) {
  QList<QRect> out;
  for (QPushButton* chip : chips) out << QRect(chip->mapTo(strip, QPoint(0, 0)), chip->size());
  return out;
}

void sendDockWheel(QWidget* over, QPoint delta) {
  const QPointF at(over->width() / 2.0, over->height() / 2.0);
  QWheelEvent wheel(at, over->mapToGlobal(at), {}, delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(over, &wheel);
}

// A mouse event on [to] at the screen point [global].
void sendDockMouse(QWidget* to, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(to->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
  QApplication::sendEvent(to, &e);
}

// Eight chosen packages outgrow the row: it scrolls sideways by a plain
// wheel and by a drag that does not click the chip it starts on, and the
// dock's own panel, not what lies under the dock, stays behind the chips.
TEST_F(PickDockWalk, ManyChosenPackagesScrollSidewaysOverTheDocksOwnPanel) {
  // A bright stand-in for the grid under the dock, which a hole would show.
  auto* grid = new QWidget(host_.get());
  grid->setObjectName(QStringLiteral("gridStandIn"));
  grid->setAttribute(Qt::WA_StyledBackground);
  grid->setStyleSheet(QStringLiteral("#gridStandIn{background:#FF00FF;}"));
  grid->setGeometry(host_->rect());
  grid->show();
  PickPhotoController& c = openWithPackages(8);
  ASSERT_TRUE(awaitCondition([&] { return dock_->isVisible(); }, "dock"));
  auto* strip = dock_->findChild<PickDockChipsStrip*>();
  ASSERT_NE(strip, nullptr);

  // Every pixel of the row that no chip covers is the dock's panel, as it
  // stands beside the count at the row's height.
  const auto expectPanelBehindChips = [&](const char* when) {
    const QImage shot = host_->grab().toImage();
    const QPoint panelAt = dock_->mapTo(host_.get(), QPoint(8, dock_->height() / 2));
    const QColor panel = shot.pixelColor(panelAt);
    EXPECT_LT(panel.red(), 100) << when << ": the dock itself lets the grid through";
    QList<QRect> covered;
    for (QPushButton* chip : dockChips()) covered << QRect(chip->mapTo(host_.get(), QPoint(0, 0)), chip->size());
    const QRect row(strip->mapTo(host_.get(), QPoint(0, 0)), strip->size());
    int looked = 0, wrong = 0;
    for (int y = row.top(); y <= row.bottom(); y += 3) {
      for (int x = row.left(); x <= row.right(); x += 3) {
        const QPoint at(x, y);
        if (std::any_of(covered.cbegin(), covered.cend(), [&](const QRect& r) { return r.adjusted(-1, -1, 1, 1).contains(at); })) {
          continue;
        }
        ++looked;
        const QColor px = shot.pixelColor(at);
        if (std::abs(px.red() - panel.red()) > 4 || std::abs(px.green() - panel.green()) > 4 ||
            std::abs(px.blue() - panel.blue()) > 4) {
          ++wrong;
        }
      }
    }
    EXPECT_GT(looked, 50) << when;
    EXPECT_EQ(wrong, 0) << when << ": " << wrong << " of " << looked << " pixels behind the chips are not the panel";
  };

  // The dock with what lies around it.
  const auto shotAroundDock = [&](const char* name) {
    testing_support::saveScreenshot(host_.get(), QString::fromLatin1(name), dock_->geometry().adjusted(-24, -24, 24, 24));
  };

  // One chip fits: nothing to scroll, and a wheel leaves it where it is.
  c.toggleSelectedUpsellPackage(packageIds[0]);
  ASSERT_TRUE(awaitCondition([&] { return dockChips().size() == 1; }, "one chip"));
  testing_support::processPendingEvents();
  EXPECT_EQ(strip->maxOffset(), 0);
  sendDockWheel(dockChips()[0], QPoint(0, -120));
  EXPECT_EQ(chipPlaces(strip, dockChips())[0].left(), 0);
  expectPanelBehindChips("one chip");
  shotAroundDock("e2e_pick_photo/dock_one_package");

  for (int i = 1; i < 8; ++i) c.toggleSelectedUpsellPackage(packageIds[i]);
  ASSERT_TRUE(awaitCondition([&] { return dockChips().size() == 8; }, "eight chips"));
  // The row's width and its chips' places settle over turns of the loop.
  ASSERT_TRUE(awaitCondition(
      [&] { return strip->maxOffset() > 150 && chipPlaces(strip, dockChips()).last().right() > strip->width(); },
      "chips outgrow the row"));
  testing_support::processPendingEvents();
  QList<QRect> start = chipPlaces(strip, dockChips());
  EXPECT_EQ(start.first().left(), 0);
  EXPECT_GT(start.last().right(), strip->width()) << "the last chip lies beyond the row";
  for (int i = 1; i < start.size(); ++i) EXPECT_EQ(start[i].left() - start[i - 1].right() - 1, 5) << "chips 5 apart";
  expectPanelBehindChips("eight chips");
  shotAroundDock("e2e_pick_photo/dock_eight_packages");

  // A plain wheel over a chip turns the row until the last chip is in view.
  for (int turns = 0; turns < 40 && chipPlaces(strip, dockChips()).last().right() >= strip->width(); ++turns) {
    sendDockWheel(dockChips()[2], QPoint(0, -120));
  }
  const QList<QRect> end = chipPlaces(strip, dockChips());
  EXPECT_EQ(end.last().right(), strip->width() - 1) << "the last chip ends with the row";
  EXPECT_EQ(start.first().left() - end.first().left(), strip->maxOffset());
  expectPanelBehindChips("scrolled to the end");
  shotAroundDock("e2e_pick_photo/dock_eight_packages_scrolled");
  // A sideways wheel turns it back.
  for (int turns = 0; turns < 40 && chipPlaces(strip, dockChips()).first().left() < 0; ++turns) {
    sendDockWheel(strip, QPoint(120, 0));
  }
  EXPECT_EQ(chipPlaces(strip, dockChips()), start);

  // Dragged 100 pixels to the left from a chip: the row follows, and the
  // chip it started on opens nothing.
  QPushButton* held = dockChips()[1];
  const QPoint pressed = held->mapToGlobal(held->rect().center());
  sendDockMouse(held, QEvent::MouseButtonPress, pressed, Qt::LeftButton, Qt::LeftButton);
  for (int dx = 10; dx <= 100; dx += 10) sendDockMouse(held, QEvent::MouseMove, pressed - QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
  sendDockMouse(held, QEvent::MouseButtonRelease, pressed - QPoint(100, 0), Qt::LeftButton, Qt::NoButton);
  testing_support::processPendingEvents();
  EXPECT_EQ(start[0].left() - chipPlaces(strip, dockChips())[0].left(), 100);
  EXPECT_TRUE(DialogRoute::openRoutes().isEmpty()) << "a drag is no click";
  expectPanelBehindChips("dragged");
}

}  // namespace
}  // namespace zv

// A package of the package settings as its tile shows it: badges, services
// and strike price only when there are any, the menu by a right click at
// the pointer or by the more button, which shows only while the pointer is
// over the tile and leaves the price where it was.
#include "page/pick_photo/pane/pp_upsell_package_tile.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "future_wait.h"
#include "turn_until.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::awaitCondition;

PpUpsellPackageFields ppTilePackage(int required, int recommended, QStringList services,
                                    std::optional<qint64> strike) {
  PpUpsellPackageFields f;
  f.id = 3;
  f.name = QStringLiteral("精修套餐");
  f.photoCount = 20;
  f.priceCents = 39900;
  f.services = std::move(services);
  f.strikePriceCents = strike;
  f.isRequired = required;
  f.isRecommended = recommended;
  return f;
}

QLabel* ppTileLabel(QWidget* tile, const QString& text) {
  for (QLabel* l : tile->findChildren<QLabel*>()) {
    if (l->text() == text) return l;
  }
  return nullptr;
}

QMenu* ppShownPackageMenu() {
  QMenu* found = nullptr;
  const bool shown = awaitCondition([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QStringLiteral("ppUpsellPackageMenu") && w->isVisible()) found = qobject_cast<QMenu*>(w);
    }
    return found != nullptr;
  }, "package menu");
  return shown ? found : nullptr;
}

TEST(PpUpsellPackageTile, BadgesServicesAndStrikePriceShowOnlyWhenThereAreAny) {
  struct Case {
    int required, recommended;
    QStringList services;
    std::optional<qint64> strike;
  };
  const Case cases[] = {
      {0, 0, {}, std::nullopt},
      {1, 1, {QStringLiteral("相册"), QStringLiteral("放大")}, 0},
      {1, 0, {QStringLiteral("相册")}, 49900},
      {0, 1, {}, 49900},
  };
  for (const Case& c : cases) {
    QWidget host;
    host.resize(600, 120);
    auto* tile = new PpUpsellPackageTile(ppTilePackage(c.required, c.recommended, c.services, c.strike), {}, &host);
    tile->setGeometry(0, 0, 600, 110);
    host.show();
    testing_support::processPendingEvents();
    QLabel* required = ppTileLabel(tile, QStringLiteral("必选"));
    QLabel* recommended = ppTileLabel(tile, QStringLiteral("推荐"));
    EXPECT_EQ(required != nullptr, c.required == 1) << c.required;
    EXPECT_EQ(recommended != nullptr, c.recommended == 1) << c.recommended;
    if (required && recommended) {
      EXPECT_LT(required->x(), recommended->x()) << "必选 comes first";
    }
    for (const QString& s : c.services) EXPECT_NE(ppTileLabel(tile, s), nullptr) << s.toStdString();
    int chips = 0;
    for (QLabel* l : tile->findChildren<QLabel*>()) chips += l->styleSheet().contains(QStringLiteral("border-radius:10px"));
    EXPECT_EQ(chips, c.services.size());
    auto* strike = tile->findChild<QLabel*>(QStringLiteral("ppUpsellPackageStrike"));
    EXPECT_EQ(strike != nullptr, c.strike.value_or(0) > 0);
    if (strike) {
      EXPECT_EQ(strike->text(), QStringLiteral("¥499"));
    }
    EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("ppUpsellPackagePrice"))->text(), QStringLiteral("¥399"));
  }
}

TEST(PpUpsellPackageTile, TheMenuOpensAtThePointerOrUnderTheMoreButtonShownOnlyWhileHovered) {
  QWidget host;
  host.resize(640, 160);
  QStringList ran;
  PpUpsellPackageTileActions actions;
  actions.toggleRequired = [&ran] { ran << QStringLiteral("required"); };
  actions.toggleRecommended = [&ran] { ran << QStringLiteral("recommended"); };
  actions.edit = [&ran] { ran << QStringLiteral("edit"); };
  actions.remove = [&ran] { ran << QStringLiteral("remove"); };
  auto* tile = new PpUpsellPackageTile(ppTilePackage(1, 0, {}, std::nullopt), actions, &host);
  tile->setGeometry(10, 10, 600, 110);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  EXPECT_EQ(tile->menuTexts(), (QStringList{"取消必选", "设为推荐", "编辑", "删除"}));

  // Hovering shows the more button; the price keeps its place.
  QPushButton* more = tile->moreButton();
  QLabel* price = tile->findChild<QLabel*>(QStringLiteral("ppUpsellPackagePrice"));
  const QRect priceAt = price->geometry();
  EXPECT_FALSE(more->isVisible());
  const QPointF inside(20, 20);
  QEnterEvent enter(inside, tile->mapToGlobal(inside), tile->mapToGlobal(inside));
  QApplication::sendEvent(tile, &enter);
  EXPECT_TRUE(more->isVisible());
  testing_support::processPendingEvents();
  EXPECT_EQ(price->geometry(), priceAt);

  // The more button: under its lower-left corner.
  QTest::mouseClick(more, Qt::LeftButton);
  QMenu* menu = ppShownPackageMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->pos(), more->mapToGlobal(QPoint(0, more->height())));
  QStringList texts;
  for (QAction* a : menu->actions()) texts << a->text();
  EXPECT_EQ(texts, tile->menuTexts());
  menu->actions()[2]->trigger();
  // A menu's action runs a turn later.
  EXPECT_TRUE(testing_support::turnUntil([&] { return !ran.isEmpty(); }, 2000));
  EXPECT_EQ(ran, QStringList{QStringLiteral("edit")});
  menu->close();
  testing_support::processPendingEvents();

  // A right click: at the pointer.
  const QPoint at(300, 80);
  QContextMenuEvent right(QContextMenuEvent::Mouse, at, tile->mapToGlobal(at));
  QApplication::sendEvent(tile, &right);
  menu = ppShownPackageMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->pos(), tile->mapToGlobal(at));
  menu->actions()[0]->trigger();
  menu->actions()[3]->trigger();
  EXPECT_TRUE(testing_support::turnUntil([&] { return ran.size() >= 3; }, 2000));
  EXPECT_EQ(ran, (QStringList{"edit", "required", "remove"}));
  menu->close();

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(tile, &leave);
  EXPECT_FALSE(more->isVisible());
}

}  // namespace
}  // namespace zv

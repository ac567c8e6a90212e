// The package coupon of the pick dialog: its service chips, its strike
// price beside the price, its look under the pointer, and its frame, which
// turns from a faint border with a dark shadow to a green border with a
// green glow over 180 ms when it is selected, and back, its notches cut
// through the border.
#include "page/pick_photo/widgets/pp_upsell_package_pick_tile.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "widget_probe.h"

namespace zv {
namespace {

PpProjectUpsellPackage ppCouponPackage(int services) {
  PpProjectUpsellPackage p;
  p.id = 7;
  p.name = QStringLiteral("满10赠2");
  p.photoCount = 12;
  p.priceCents = 29900;
  for (int i = 0; i < services; ++i) p.services << QStringLiteral("服务%1").arg(i + 1);
  return p;
}

// The frame's left border at mid height, a point of the halo 2 px outside
// it (the frame is inset 4 px from the tile's sides and 8 from its top),
// and a point of the top edge 4 px right of the cut, inside its notch.
struct CouponPixels {
  QColor border;
  QColor halo;
  QColor notch;
};
CouponPixels couponPixels(PpUpsellPackagePickTile& tile) {
  const QImage shot = tile.grab().toImage();
  const int y = shot.height() / 2;
  return {shot.pixelColor(4, y), shot.pixelColor(2, y), shot.pixelColor(4 + 120 + 4, 8)};
}
const QColor kCouponDialogBackground(0x18, 0x18, 0x1A);
bool greenish(const QColor& c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; }

TEST(PpUpsellPackagePickTile, AtMostFiveServiceChipsThenTheCountOfTheRest) {
  struct Case {
    int services;
    QStringList shown;
  };
  const Case cases[] = {
      {0, {}},
      {5, {"服务1", "服务2", "服务3", "服务4", "服务5"}},
      {6, {"服务1", "服务2", "服务3", "服务4", "服务5", "+1"}},
      {8, {"服务1", "服务2", "服务3", "服务4", "服务5", "+3"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PpUpsellPackagePickTile::shownServices(ppCouponPackage(c.services).services), c.shown) << c.services;
  }
}

TEST(PpUpsellPackagePickTile, AStrikePriceShowsOnlyWhenAboveZero) {
  const auto drawn = [](std::optional<qint64> strike) {
    PpProjectUpsellPackage p = ppCouponPackage(0);
    p.strikePriceCents = strike;
    PpUpsellPackagePickTile tile(p, false, {});
    tile.resize(520, 104);
    return tile.grab().toImage();
  };
  const QImage none = drawn(std::nullopt);
  EXPECT_EQ(drawn(0), none);
  const QImage struck = drawn(49900);
  ASSERT_NE(struck, none);
  // Drawn left of the price, on the price's line, not above or below it.
  int top = struck.height(), bottom = -1;
  for (int y = 0; y < struck.height(); ++y) {
    for (int x = 0; x < struck.width(); ++x) {
      if (struck.pixel(x, y) != none.pixel(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  EXPECT_GT(top, 104 / 2 - 24);
  EXPECT_LT(bottom, 104 / 2 + 16);
}

TEST(PpUpsellPackagePickTile, SelectingTurnsBorderAndShadowGreenOverOneHundredAndEightyMillisecondsAndBack) {
  QWidget host;
  host.setStyleSheet(QStringLiteral("background:#18181A;"));
  host.resize(560, 140);
  int taps = 0;
  auto* tile = new PpUpsellPackagePickTile(ppCouponPackage(2), false, [&taps] { ++taps; }, &host);
  tile->setGeometry(10, 10, 520, 104);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  const CouponPixels plain = couponPixels(*tile);
  EXPECT_FALSE(greenish(plain.border));
  EXPECT_FALSE(greenish(plain.halo));

  // Under the pointer the body lightens and the stub's gradient turns round.
  const QImage still = tile->grab().toImage();
  const QPointF inside(300, 50);
  QEnterEvent enter(inside, tile->mapToGlobal(inside), tile->mapToGlobal(inside));
  QApplication::sendEvent(tile, &enter);
  const QImage hovered = tile->grab().toImage();
  const QPoint body(400, 85), stubCorner(10, 14);
  EXPECT_GT(qGray(hovered.pixel(body)), qGray(still.pixel(body)));
  EXPECT_GT(hovered.pixelColor(stubCorner).green(), still.pixelColor(stubCorner).green() + 20);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(tile, &leave);
  EXPECT_EQ(tile->grab().toImage(), still);

  QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
  EXPECT_EQ(taps, 1);
  tile->setSelected(true);
  EXPECT_EQ(tile->lookAnimation().duration(), kPpCouponLookMs);
  tile->lookAnimation().setCurrentTime(0);
  EXPECT_DOUBLE_EQ(tile->selectedLook(), 0.0) << "the look changes from where it was";
  EXPECT_FALSE(greenish(couponPixels(*tile).border));
  tile->lookAnimation().setCurrentTime(kPpCouponLookMs / 2);
  EXPECT_GT(tile->selectedLook(), 0.5) << "ease-out: more than half way at half the time";
  EXPECT_LT(tile->selectedLook(), 1.0);
  tile->lookAnimation().setCurrentTime(kPpCouponLookMs);
  const CouponPixels chosen = couponPixels(*tile);
  EXPECT_TRUE(greenish(chosen.border)) << chosen.border.name().toStdString();
  EXPECT_TRUE(greenish(chosen.halo)) << chosen.halo.name().toStdString();
  // The notches bite through the green border.
  EXPECT_EQ(chosen.notch, kCouponDialogBackground) << chosen.notch.name().toStdString();
  testing_support::saveScreenshot(&host, QStringLiteral("e2e_pick_photo/package_coupon_selected"));

  // A repeated selection does not restart the change; deselecting goes back.
  tile->setSelected(true);
  EXPECT_EQ(tile->lookAnimation().state(), QAbstractAnimation::Stopped);
  tile->setSelected(false);
  tile->lookAnimation().setCurrentTime(kPpCouponLookMs);
  const CouponPixels back = couponPixels(*tile);
  EXPECT_EQ(back.border, plain.border);
  EXPECT_EQ(back.halo, plain.halo);
  // A coupon made selected shows so at once.
  PpUpsellPackagePickTile made(ppCouponPackage(0), true, {});
  EXPECT_DOUBLE_EQ(made.selectedLook(), 1.0);
}

}  // namespace
}  // namespace zv

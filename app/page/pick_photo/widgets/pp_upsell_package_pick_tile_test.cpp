// The package coupon of the pick dialog: its service chips, and its frame,
// which turns from a faint border with a dark shadow to a green border with
// a green glow over 180 ms when it is selected, and back.
#include "page/pick_photo/widgets/pp_upsell_package_pick_tile.h"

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

// The frame's left border at mid height, and a point of the halo 2 px
// outside it (the frame is inset 4 px from the tile's sides).
struct CouponPixels {
  QColor border;
  QColor halo;
};
CouponPixels couponPixels(PpUpsellPackagePickTile& tile) {
  const QImage shot = tile.grab().toImage();
  const int y = shot.height() / 2;
  return {shot.pixelColor(4, y), shot.pixelColor(2, y)};
}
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

/*
 * Checks the sweep band's geometry, the staff avatar's initials and photo, and the title pills.
 * The photo test loads a red picture from a test server and inspects rendered pixels. The paused
 * sweep test sets the animation's time by hand and compares grabbed pictures, so it does not
 * depend on how fast it runs.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "page/component/network_image/custom_cached_network_image.h"
#include "page/component/promo/promo_sweep_painter.h"
#include "page/component/promo/staff_avatar.h"
#include "page/component/promo/title_promos.h"
#include "image_cache_testing.h"
#include "png_answer_server.h"

namespace zv {

TEST(PromoSweep, BandLeavesThePillAtBothEndsAndCrossesTheMiddle) {
  const QSizeF pill(160, 30);
  const QRectF box(QPointF(0, 0), pill);
  for (double t : {0.0, 1.0}) {
    const QRectF b = PromoSweepPainter::band(t, pill).boundingRect();
    // For the 160 wide pill the band's nearest edge is at -24 when t is 0 and at 177.6 when t is
    // 1, so there is no overlap in width.
    EXPECT_FALSE(b.intersects(box) && b.intersected(box).width() > 1e-9) << t;
  }
  const QPolygonF mid = PromoSweepPainter::band(0.51, pill);
  // Progress 0.51 gives a = 0.517. The corners average to a - 0.02 = 0.497 of the width, which is
  // 79.52 and within 2 of the centre.
  const double centreX = (mid[0].x() + mid[1].x() + mid[2].x() + mid[3].x()) / 4;
  EXPECT_NEAR(centreX, 80, 2);
  PromoSweepPainter a{0.3, false}, b{0.3, true};
  EXPECT_TRUE(b.shouldRepaint(a));
  EXPECT_FALSE(a.shouldRepaint(a));
}

TEST(StaffAvatar, InitialsByNickname) {
  struct Case {
    QString nick, want;
  };
  // Latin names give up to two letters, the first in upper case and the second in lower. A Chinese
  // name gives its first character, and an empty or blank nickname comes back unchanged.
  const Case cases[] = {{"a", "A"}, {"jOHN", "Jo"}, {"ZHANG", "Zh"}, {"王小明", "王"}, {"", ""}, {" ", " "}};
  for (const Case& c : cases) EXPECT_EQ(cutStringByType(c.nick), c.want) << c.nick.toStdString();
  StaffAvatar placeholder(QStringLiteral("https://img.example/default_avatar.png"), QStringLiteral("li"));
  EXPECT_TRUE(placeholder.isPlaceholder());
  EXPECT_EQ(placeholder.initial(), "Li");
  EXPECT_EQ(placeholder.size(), QSize(24, 24));
  EXPECT_EQ(placeholder.imageView(), nullptr);
}

TEST(StaffAvatar, PhotoIsATwiceSizedThumbnailClippedToACircle) {
  TestingImageCache testCache;
  TestingPngServer server({48, 48}, Qt::red);
  ASSERT_TRUE(server.listen());
  StaffAvatar photo(server.url(QStringLiteral("/u/42.png")), QStringLiteral("li"));
  EXPECT_FALSE(photo.isPlaceholder());
  CustomCachedNetworkImage* image = photo.imageView();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->requestWidth(), 48);
  EXPECT_EQ(image->fit(), ImageFit::cover);
  EXPECT_EQ(image->size(), QSize(24, 24));
  QSignalSpy loaded(image, &CustomCachedNetworkImage::imageChanged);
  // The photo arrives asynchronously, so the pixels may be rendered only after this signal.
  ASSERT_TRUE(loaded.wait(10000));
  EXPECT_EQ(server.requested(), QStringList{"/u/42.png?imageMogr2/auto-orient/thumbnail/48x/q/80"});
  QImage pixels(photo.size(), QImage::Format_ARGB32_Premultiplied);
  pixels.fill(Qt::transparent);
  // Drawing children without the window background keeps the corners transparent, so the alpha at
  // 0,0 shows whether the photo was clipped to the circle.
  photo.render(&pixels, {}, {}, QWidget::DrawChildren);
  EXPECT_EQ(pixels.pixelColor(12, 12), QColor(Qt::red));
  EXPECT_EQ(pixels.pixelColor(0, 0).alpha(), 0);
}

TEST(TitlePromos, ServicePillSweepsAndHoverEases) {
  std::unique_ptr<QWidget> service(makeTitleServicePromo());
  auto* shell = qobject_cast<TitlePromoShell*>(service.get());
  ASSERT_TRUE(shell);
  EXPECT_TRUE(shell->sweeps());
  const auto steps = shell->findChildren<PromoStep*>();
  ASSERT_EQ(steps.size(), 3);
  EXPECT_EQ(steps[0]->label(), QStringLiteral("开店"));
  EXPECT_EQ(steps[2]->label(), QStringLiteral("交付"));
  shell->setHovered(true);
  EXPECT_TRUE(shell->isHovered());
  std::unique_ptr<QWidget> album(makeTitleAlbumPromo());
  EXPECT_FALSE(qobject_cast<TitlePromoShell*>(album.get())->sweeps());
}

TEST(TitlePromos, APausedSweepShowsThePillAsWithItsBandOff) {
  std::unique_ptr<QWidget> service(makeTitleServicePromo());
  auto* shell = qobject_cast<TitlePromoShell*>(service.get());
  ASSERT_TRUE(shell);
  shell->resize(shell->sizeHint());
  QAbstractAnimation* sweep = shell->testingSweep();
  sweep->setCurrentTime(0);
  // At time 0 the band is outside the pill, so this grab serves as the reference without a band.
  const QImage bandOff = shell->grab().toImage();
  sweep->setCurrentTime(sweep->duration() / 2);
  EXPECT_NE(shell->grab().toImage(), bandOff);  // the band crosses the middle
  // The time stays at half while paused, so matching the reference shows that the band is left
  // out, not merely frozen. Resuming brings it back.
  sweep->pause();
  EXPECT_FALSE(shell->sweeps());
  EXPECT_EQ(shell->grab().toImage(), bandOff);
  sweep->resume();
  EXPECT_TRUE(shell->sweeps());
  EXPECT_NE(shell->grab().toImage(), bandOff);
}

}  // namespace zv

#include "page/tools/image_split/image_split_painters.h"

#include <QImage>
#include <gtest/gtest.h>

#include "widget_probe.h"

namespace zv {
namespace {

void keepSplitPicture(const QImage& image, const QString& name) {
  testing_support::saveImageShot(image, QStringLiteral("image_split/") + name);
}

QImage blank(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(QColor(80, 80, 80));
  return image;
}

TEST(ImageSplitPainters, GuidesAreBlueDashes) {
  QImage image = blank(200, 100);
  ImageSplitGuidePainter guide{std::make_shared<const QList<double>>(QList<double>{0.5}),
                               std::make_shared<const QList<double>>(QList<double>{0.25})};
  QPainter painter(&image);
  guide.paint(painter, image.size());
  painter.end();
  keepSplitPicture(image, QStringLiteral("guides"));
  const QColor blue(0x2B, 0x73, 0xEB);
  EXPECT_EQ(image.pixelColor(100, 3), blue);  // x = 0.5 x 200, inside a dash
  EXPECT_EQ(image.pixelColor(100, 8).blue(), 80);  // a gap
  EXPECT_EQ(image.pixelColor(14, 25), blue);  // y = 0.25 x 100
  EXPECT_EQ(image.pixelColor(20, 25).blue(), 80);

  QImage empty = blank(50, 50);
  QPainter p2(&empty);
  ImageSplitGuidePainter{std::make_shared<const QList<double>>(), std::make_shared<const QList<double>>()}.paint(
      p2, empty.size());
  p2.end();
  EXPECT_EQ(empty, blank(50, 50));
  // Only another list object repaints.
  ImageSplitGuidePainter same = guide;
  EXPECT_FALSE(same.shouldRepaint(guide));
  same.verticalLines = std::make_shared<const QList<double>>(QList<double>{0.5});
  EXPECT_TRUE(same.shouldRepaint(guide));
}

TEST(ImageSplitPainters, RulersDrawTicksAndLabels) {
  QImage horizontal = blank(520, 24);
  QPainter painter(&horizontal);
  const ImageSplitRulerPainter ruler{Qt::Horizontal, 4000, 0, 4000, Qt::white};
  ruler.paint(painter, horizontal.size());
  painter.end();
  keepSplitPicture(horizontal.scaled(1040, 48), QStringLiteral("ruler_horizontal"));
  const QColor background(0x1E, 0x1E, 0x20);
  EXPECT_EQ(horizontal.pixelColor(268, 23), background);  // between the minor ticks of 2040 and 2080
  // The unlabelled major tick at 2200 (x = 286) grows 0.62 x 14 up from
  // the bottom.
  EXPECT_GT(horizontal.pixelColor(286, 23).red(), 200);
  EXPECT_GT(horizontal.pixelColor(286, 16).red(), 200);
  EXPECT_EQ(horizontal.pixelColor(286, 13), background);
  // A minor tick at 2040 is shorter.
  EXPECT_GT(horizontal.pixelColor(265, 23).red() + horizontal.pixelColor(266, 23).red(), 100);
  // Labels sit in the band at the top.
  int labelInk = 0;
  for (int x = 0; x < 520; ++x) {
    for (int y = 0; y < 10; ++y) labelInk += horizontal.pixelColor(x, y).red() > 120;
  }
  EXPECT_GT(labelInk, 20);

  QImage vertical = blank(30, 400);
  QPainter pv(&vertical);
  ImageSplitRulerPainter{Qt::Vertical, 3000, 0, 3000, Qt::white}.paint(pv, vertical.size());
  pv.end();
  keepSplitPicture(vertical.scaled(60, 800), QStringLiteral("ruler_vertical"));
  EXPECT_GT(vertical.pixelColor(29, 0).red(), 200);  // the tick of 0 at the top, from the right edge

  // A picture without pixels: only the background.
  QImage none = blank(100, 20);
  QPainter pn(&none);
  ImageSplitRulerPainter{Qt::Horizontal, 0, 0, 100, Qt::white}.paint(pn, none.size());
  pn.end();
  for (int x = 0; x < 100; x += 7) EXPECT_EQ(none.pixelColor(x, 10), background);

  ImageSplitRulerPainter other = ruler;
  EXPECT_FALSE(other.shouldRepaint(ruler));
  other.color = Qt::red;
  EXPECT_TRUE(other.shouldRepaint(ruler));
  other = ruler;
  other.endPixel = 3000;
  EXPECT_TRUE(other.shouldRepaint(ruler));
}

}  // namespace
}  // namespace zv

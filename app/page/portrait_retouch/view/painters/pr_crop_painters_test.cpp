#include "page/portrait_retouch/view/painters/pr_crop_painters.h"

#include <QImage>
#include <gtest/gtest.h>

#include "widget_probe.h"

namespace zv {
namespace {

void keepCropPicture(const QImage& image, const QString& name) {
  testing_support::saveImageShot(image, QStringLiteral("portrait_retouch/") + name);
}

TEST(PrCropPainters, OverlayDarkensTheSurroundAndFramesTheCrop) {
  QImage image(400, 300, QImage::Format_ARGB32);
  image.fill(QColor(200, 200, 200));
  QPainter painter(&image);
  // The photo fills 40 .. 360 x 30 .. 270; the crop is its middle half.
  const QRectF photo(40, 30, 320, 240);
  paintCropOverlay(painter, image.size(), photo, {0.25, 0.25, 0.75, 0.75, 12, false, false, 0});
  painter.end();
  keepCropPicture(image, QStringLiteral("crop_overlay_painter"));
  // Crop on screen: 120 .. 280 x 90 .. 210.
  const QColor dark = image.pixelColor(20, 20);
  EXPECT_NEAR(dark.red(), 200 * (255 - 0xAA) / 255, 2);  // black at 170 of 255 over grey
  EXPECT_EQ(image.pixelColor(60, 60), dark);  // the photo outside the crop too
  EXPECT_EQ(image.pixelColor(150, 150), QColor(200, 200, 200));  // clear inside
  EXPECT_GT(image.pixelColor(200, 90).red(), 240);  // the frame (with the edge mark)
  // Thirds lines: white at 40 % over the photo.
  const QColor third = image.pixelColor(int(120 + 160.0 / 3), 150);
  EXPECT_GT(third.red(), 200);
  EXPECT_LT(third.red(), 240);
  EXPECT_EQ(image.pixelColor(int(120 + 160.0 / 3) + 3, 150), QColor(200, 200, 200));
  // Corner marks 20 long and 3 wide; the frame alone elsewhere.
  EXPECT_EQ(image.pixelColor(135, 90), QColor(Qt::white));
  EXPECT_NE(image.pixelColor(150, 90), QColor(Qt::white));
  // Edge marks at the middle of each edge, 16 long.
  EXPECT_EQ(image.pixelColor(120, 150), QColor(Qt::white));
  EXPECT_NE(image.pixelColor(120, 165), QColor(Qt::white));
}

TEST(PrCropPainters, RotateCursorIsAWhiteArcWithTwoHeads) {
  QImage image(20, 20, QImage::Format_ARGB32);
  image.fill(QColor(60, 60, 60));
  QPainter painter(&image);
  paintRotateCursor(painter, QRectF(0, 0, 20, 20));
  painter.end();
  keepCropPicture(image.scaled(120, 120), QStringLiteral("crop_rotate_cursor"));
  int white = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) white += image.pixelColor(x, y).red() > 200;
  }
  EXPECT_GT(white, 15);
  EXPECT_EQ(image.pixelColor(10, 10), QColor(60, 60, 60));  // the centre stays clear
  // The arc runs on the right side (from -1.8 to 1.0 radians), not the left.
  EXPECT_GT(image.pixelColor(17, 10).red(), 150);
  EXPECT_EQ(image.pixelColor(2, 12), QColor(60, 60, 60));
}

}  // namespace
}  // namespace zv

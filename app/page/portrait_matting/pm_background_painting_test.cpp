#include "page/portrait_matting/pm_background_grid.h"
#include "page/portrait_matting/pm_background_painting.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "service/portrait_matting/pm_background_presets.h"

namespace zv {
namespace {

TEST(PmBackgroundPainting, CheckerSquaresKeepToAboutThreeHundredSixtyAlongTheLongerSide) {
  EXPECT_EQ(pmCheckerSquare(QRectF(0, 0, 720, 100), 1), 2.0);
  EXPECT_EQ(pmCheckerSquare(QRectF(0, 0, 100, 100), 0), 8.0);
  EXPECT_EQ(pmCheckerSquare(QRectF(0, 0, 100, 100), 6), 6.0);

  QImage image(20, 13, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QPainter p(&image);
  paintPmCheckerboard(p, QRectF(0, 0, 20, 13), 6);
  p.end();
  EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::white));           // top-left light
  EXPECT_EQ(QColor(image.pixel(6, 0)), QColor(0xCC, 0xCC, 0xCC));     // row 0, column 1
  EXPECT_EQ(QColor(image.pixel(6, 6)), QColor(Qt::white));           // row 1, column 1
  EXPECT_EQ(QColor(image.pixel(19, 12)), QColor(0xCC, 0xCC, 0xCC));   // the cut last square, row 2 column 3
}

TEST(PmBackgroundPainting, PresetsDrawTheirColourOrGradient) {
  QImage image(40, 40, QImage::Format_ARGB32);
  QPainter p(&image);
  paintPmBackground(p, QRectF(0, 0, 40, 40), portraitMattingPresetAt(3), 6);
  EXPECT_EQ(QColor(image.pixel(20, 20)), QColor(Qt::white));
  paintPmBackground(p, QRectF(0, 0, 40, 40), portraitMattingPresetAt(13), 6);  // 蓝白渐变, top to bottom
  p.end();
  EXPECT_LT(qRed(image.pixel(20, 1)), 20);
  EXPECT_GT(qRed(image.pixel(20, 38)), 180);
  EXPECT_EQ(image.pixel(2, 20), image.pixel(37, 20));
}

TEST(PmBackgroundGrid, EightRowsOfFourAtTheCellRatio) {
  // An inner width of 260: cells 63.5 wide and 85.6 high, 741 in all.
  EXPECT_EQ(PmBackgroundGrid::heightForGridWidth(260), 741);
  EXPECT_EQ(PmBackgroundGrid::heightForGridWidth(0), 0);
  PmBackgroundGrid grid({});
  grid.resize(260, 741);
  EXPECT_EQ(grid.cellRect(5).topLeft(), QPoint(66, 94));
  // Cut to whole rows (93.6 apart): six rows end at 553.5; a grid that fits,
  // and a room smaller than a row, keep the height given.
  const struct {
    int height, shown;
  } rooms[] = {{600, 554}, {553, 460}, {741, 741}, {900, 900}, {50, 50}};
  for (const auto& r : rooms) EXPECT_EQ(PmBackgroundGrid::wholeRowsHeight(260, r.height), r.shown) << r.height;
}

}  // namespace
}  // namespace zv

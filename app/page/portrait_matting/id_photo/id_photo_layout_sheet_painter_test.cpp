#include "page/portrait_matting/id_photo/id_photo_layout_sheet_painter.h"

#include <QPainter>
#include <gtest/gtest.h>

#include "widget_probe.h"

namespace zv {
namespace {

// 20 x 30: red on the left half, blue on the right, under a green top band
// five rows high.
QImage iplsTile() {
  QImage tile(20, 30, QImage::Format_RGB32);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 20; ++x) {
      tile.setPixel(x, y, y < 5 ? qRgb(0, 255, 0) : x < 10 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    }
  }
  return tile;
}

QImage iplsPaint(const IdPhotoLayoutGeometry& g, const QImage& tile, bool cropLines) {
  QImage sheet(g.paperWidthPx, g.paperHeightPx, QImage::Format_RGB32);
  sheet.fill(Qt::black);
  QPainter p(&sheet);
  paintIdPhotoLayoutSheet(p, g, tile, cropLines);
  return sheet;
}

IdPhotoLayoutGeometry iplsGeometry(bool turned) {
  IdPhotoLayoutGeometry g;
  g.paperWidthPx = 120;
  g.paperHeightPx = 90;
  g.photoWidthPx = 20;
  g.photoHeightPx = 30;
  g.cols = 2;
  g.rows = 1;
  g.photoRotated = turned;
  g.origins = {{10, 20}, {60, 20}};
  return g;
}

TEST(IdPhotoLayoutSheetPainter, CellsTilesAndGuidesLandWhereTheSheetPutsThem) {
  const QImage upright = iplsPaint(iplsGeometry(false), iplsTile(), true);
  EXPECT_EQ(QColor(upright.pixel(100, 80)), QColor(Qt::white));
  EXPECT_EQ(QColor(upright.pixel(15, 35)), QColor(255, 0, 0));  // left half of the first tile
  EXPECT_EQ(QColor(upright.pixel(15, 22)), QColor(0, 255, 0));
  EXPECT_EQ(QColor(upright.pixel(25, 35)), QColor(0, 0, 255));
  // Guides across the whole sheet at each distinct edge: x 10, 30, 60, 80 and y 20, 50.
  for (int x : {10, 30, 60, 80}) EXPECT_EQ(QColor(upright.pixel(x, 5)), QColor(200, 200, 200)) << x;
  for (int y : {20, 50}) EXPECT_EQ(QColor(upright.pixel(110, y)), QColor(200, 200, 200)) << y;
  EXPECT_EQ(QColor(upright.pixel(45, 5)), QColor(Qt::white));

  // Turned a quarter clockwise into 30 x 20 cells: the tile's left half is
  // on top and its top row along the cell's right side.
  const QImage turned = iplsPaint(iplsGeometry(true), iplsTile(), false);
  testing_support::saveImageShot(turned.scaled(turned.size() * 4), QStringLiteral("matting/turned_tiles"));
  EXPECT_EQ(QColor(turned.pixel(25, 24)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(turned.pixel(25, 35)), QColor(0, 0, 255));
  EXPECT_EQ(QColor(turned.pixel(37, 30)), QColor(0, 255, 0));  // a turn, not a mirror across the diagonal
  EXPECT_NE(QColor(turned.pixel(12, 30)), QColor(0, 255, 0));
  EXPECT_EQ(QColor(turned.pixel(45, 5)), QColor(Qt::white));  // no guides
  // Zoomed out to a quarter, the guides still show a pixel wide.
  IdPhotoLayoutGeometry big = iplsGeometry(false);
  big.paperWidthPx = 480;
  big.paperHeightPx = 360;
  big.origins = {{100, 120}};
  QImage small(120, 90, QImage::Format_RGB32);
  small.fill(Qt::black);
  {
    QPainter p(&small);
    p.scale(0.25, 0.25);
    paintIdPhotoLayoutSheet(p, big, iplsTile(), true);
  }
  EXPECT_EQ(QColor(small.pixel(25, 5)), QColor(200, 200, 200));
  EXPECT_EQ(QColor(small.pixel(5, 30)), QColor(200, 200, 200));
  EXPECT_EQ(QColor(small.pixel(27, 5)), QColor(Qt::white));

  // Without a tile the cells stay light grey.
  const QImage empty = iplsPaint(iplsGeometry(false), QImage(), false);
  EXPECT_EQ(QColor(empty.pixel(20, 35)), QColor(240, 240, 240));
  EXPECT_EQ(QColor(empty.pixel(10, 35)), QColor(216, 216, 216));  // the outline
}

}  // namespace
}  // namespace zv

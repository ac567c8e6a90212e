/*
 * Checks the geometry, the pan limit and the SVG clean-up with hand-computed values, and the
 * drawing by reading single pixels. The pixels are picked away from edges, where smoothing would
 * blend colours.
 */
#include "controller/jigsaw/jigsaw_render.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

using namespace zv::jigsaw;

// Border and gap are 15% of the shorter side, 1000, times 0.1, so 15 each. The cells share 2000 -
// 30 - 15 = 1955, which makes 977.5, and the second starts at 15 + 977.5 + 15 = 1007.5.
TEST(JigsawRender, GridCellsFollowBorderAndGap) {
  GridLayout twoByOne{1, 2, {{0, 0, 1, 0, 1}, {1, 0, 1, 1, 2}}};
  const GridGeometry g = gridGeometry(twoByOne, QSizeF(2000, 1000), 15, 15);
  EXPECT_DOUBLE_EQ(g.border, 15);
  EXPECT_DOUBLE_EQ(g.gap, 15);
  EXPECT_EQ(g.cell(twoByOne.cells[0]), QRectF(15, 15, 977.5, 970));
  EXPECT_EQ(g.cell(twoByOne.cells[1]), QRectF(1007.5, 15, 977.5, 970));
}

TEST(JigsawRender, OffsetsStayWithinTheOverhang) {
  // A 400 × 100 photo in a 100 × 100 slot overhangs 150 on each side.
  EXPECT_EQ(limitedOffset(QPointF(500, 9), QSizeF(100, 100), QSizeF(400, 100)), QPointF(150, 0));
  EXPECT_EQ(limitedOffset(QPointF(-20, 0), QSizeF(100, 100), QSizeF(400, 100)), QPointF(-20, 0));
}

// Each photo pixel covers 10 x 10 on the canvas; with both flips the last pixel, white, lands at
// the top left.
TEST(JigsawRender, BothFlipsTurnThePhotoHalfAround) {
  QImage photo(2, 2, QImage::Format_ARGB32_Premultiplied);
  photo.setPixel(0, 0, qRgb(255, 0, 0));
  photo.setPixel(1, 0, qRgb(0, 255, 0));
  photo.setPixel(0, 1, qRgb(0, 0, 255));
  photo.setPixel(1, 1, qRgb(255, 255, 255));
  QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::black);
  {
    QPainter p(&canvas);
    drawPlacedPhoto(p, QRectF(0, 0, 20, 20), QSizeF(20, 20), {photo, {true, true}, {}});
  }
  EXPECT_EQ(canvas.pixel(2, 2), qRgb(255, 255, 255));
  EXPECT_EQ(canvas.pixel(17, 17), qRgb(255, 0, 0));
  EXPECT_EQ(canvas.pixel(17, 2), qRgb(0, 0, 255));
}

TEST(JigsawRender, SlotElementsLeaveTheArtwork) {
  const auto r = removeSlotElements(QStringLiteral(
      "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><defs>"
      "<clipPath id=\"slot-0\"><rect width=\"5\" height=\"5\"/></clipPath></defs>"
      "<g><rect id=\"slot-1\" width=\"2\" height=\"2\"/><circle id=\"deco\" r=\"1\"/></g></svg>"));
  ASSERT_TRUE(r);
  // The clipPath and the rect in the group count; the rect nested in the clipPath goes with its
  // parent and is not counted.
  EXPECT_EQ(r->second, 2);
  EXPECT_TRUE(r->first.startsWith(QLatin1String("<svg"))) << "[" << r->first.toStdString() << "]";
  EXPECT_FALSE(r->first.contains(QLatin1String("slot-")));
  EXPECT_TRUE(r->first.contains(QLatin1String("deco")));
  // The unclosed group is malformed XML and gives no result.
  EXPECT_FALSE(removeSlotElements(QStringLiteral("<svg><g></svg>")));
}

// The canvas of 100 units is drawn at 200 pixels, so the circle has its centre at 100 and a radius
// of 80; the pixel at y 185 lies 5 below it and shows the artwork.
TEST(JigsawRender, SvgPhotosAreClippedToTheirSlotOverTheArtwork) {
  QPainterPath circle;
  circle.addEllipse(QPointF(50, 50), 40, 40);
  QImage red(10, 10, QImage::Format_ARGB32_Premultiplied);
  red.fill(Qt::red);
  SvgRenderInput in;
  in.photoSlots = {{0, circle, circle.boundingRect()}};
  in.size = QSize(200, 200);
  in.canvas = QSizeF(100, 100);
  in.previewSize = QSizeF(100, 100);
  in.artwork = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
                              "<rect width=\"100\" height=\"100\" fill=\"#0000ff\"/></svg>");
  in.photos = {PhotoPlacement{red, {}, {}}};
  const QImage out = renderSvgJigsaw(in);
  ASSERT_EQ(out.size(), QSize(200, 200));
  EXPECT_EQ(out.pixel(100, 100), qRgb(255, 0, 0));  // inside the scaled circle
  EXPECT_EQ(out.pixel(10, 10), qRgb(0, 0, 255));    // artwork outside it
  EXPECT_EQ(out.pixel(100, 185), qRgb(0, 0, 255));
  // 4.9 billion pixels exceed the limit, so no canvas is made.
  EXPECT_TRUE(renderSvgJigsaw({{}, QSize(70000, 70000), {}, {}, Qt::white, {}, {}}).isNull());
}

}  // namespace

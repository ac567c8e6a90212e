// The tiled watermark's bitmap sizes, tile caps and the photo rectangles a
// watermark is laid over.
#include "utils/pp_watermark_raster.h"

#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(PpWatermarkRaster, BitmapSidesFollowTheRatioCapAndTheSideCap) {
  struct Case {
    QSizeF logical;
    double deviceRatio;
    QSize pixels;
  };
  const Case cases[] = {
      {{1000, 800}, 2.0, {1200, 960}},   // at most 1.2 pixels per logical pixel
      {{5000, 3000}, 1.0, {4096, 3000}},  // at most 4096 a side
      {{300.4, 0.2}, 1.0, {300, 1}},      // at least 1
      {{10.5, 10.4}, 1.0, {11, 10}},      // halves round up
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ppTiledRasterPixelSize(c.logical, ppTiledRasterDpr(c.deviceRatio)), c.pixels) << c.logical.width();
  }
  EXPECT_TRUE(ppSameLayoutSize({300, 200}, {300.4, 200}));
  EXPECT_FALSE(ppSameLayoutSize({300, 200}, {300.5, 200}));
  EXPECT_FALSE(ppSameLayoutSize({300, 200}, {300, 199.4}));
}

TEST(PpWatermarkRaster, DenseGridsAreWidenedToFourHundredTilesAlike) {
  const QSizeF box(4096, 4096);
  const PpTileSteps tiny{3, 2};
  const double e = ppTiledHalfExtent(box, 3);
  EXPECT_NEAR(e, 8192 / 2.8284271247461903 + 4.5, 1e-9);
  ASSERT_GT(ppTileGridCells(e, tiny), 400);
  const PpTileSteps capped = ppCapTileSteps(e, tiny);
  EXPECT_LE(ppTileGridCells(e, capped), 400);
  EXPECT_NEAR(capped.across / capped.down, 1.5, 1e-9);
  // A grid within the cap keeps its steps.
  const PpTileSteps wide{600, 500};
  const PpTileSteps kept = ppCapTileSteps(ppTiledHalfExtent({300, 300}, 600), wide);
  EXPECT_EQ(kept.across, 600);
  EXPECT_EQ(kept.down, 500);

  // Drawn for real: the number of tiles stays near the cap.
  QImage stamp(400, 100, QImage::Format_ARGB32_Premultiplied);
  stamp.fill(Qt::white);
  QImage canvas(512, 512, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  PpTiledImageSpec image{stamp, 2, 1.95, 0.92, 0};
  EXPECT_LE(ppRasterDrawTiledImage(p, box, image), 400 + 40);
  PpTiledTextSpec text{QStringLiteral("样片"), QFont(), Qt::white, true, 18.72, 1.95, 0.92, 0};
  EXPECT_GT(ppRasterDrawTiledText(p, {300, 300}, text), 0);
  text.text.clear();
  EXPECT_EQ(ppRasterDrawTiledText(p, {300, 300}, text), 0);
}

// A text tile is laid out at most as wide as the layer: a long text wraps
// into more lines, a short one keeps its single line's width.
TEST(PpWatermarkRaster, TextTilesAreLaidOutAtTheLayersWidth) {
  QFont font;
  font.setPixelSize(20);
  const QFontMetricsF fm(font);
  PpTiledTextSpec spec{QStringLiteral("ZORVIK STUDIO 样片 仅供选片使用 请勿外传"), font, Qt::white, true, 18.72, 1.95, 0.92, 0};
  const double oneLine = fm.horizontalAdvance(spec.text);
  // Wide enough: one line (as tall as the fallback fonts of its scripts make it).
  const QSizeF wide = ppTiledTextSize(spec, 10000);
  EXPECT_NEAR(wide.width(), oneLine, 1.0);
  EXPECT_GE(wide.height(), fm.height() - 0.5);
  EXPECT_LT(wide.height(), 2 * fm.height());
  struct Case {
    double maxWidth;
    int minLines;
  };
  for (const Case& c : {Case{oneLine * 0.6, 2}, Case{120, 3}, Case{30, 8}}) {
    SCOPED_TRACE(c.maxWidth);
    const QSizeF size = ppTiledTextSize(spec, c.maxWidth);
    EXPECT_LE(size.width(), c.maxWidth + 0.5);
    EXPECT_GE(size.height(), c.minLines * fm.height() - 0.5);
  }
  EXPECT_TRUE(ppTiledTextSize(spec, 0).isEmpty());
}

TEST(PpWatermarkRaster, APassDrawsTheTilesIntoATransparentBitmapOfItsSize) {
  QImage stamp(400, 100, QImage::Format_ARGB32_Premultiplied);
  stamp.fill(Qt::white);
  const QImage out = ppRasterizeTiledImage({300, 200}, 2.0, {stamp, 36, 1.95, 0.92, 0});
  ASSERT_EQ(out.size(), QSize(360, 240));
  int covered = 0;
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) covered += qAlpha(out.pixel(x, y)) > 0 ? 1 : 0;
  }
  // Tiles of 36 × 9 on rows at least 52.83 apart cover a small share.
  EXPECT_GT(covered, 0);
  EXPECT_LT(covered, out.width() * out.height() / 4);
  EXPECT_TRUE(ppRasterizeTiledImage({300, 200}, 1.0, {QImage(), 36, 1.95, 0.92, 0}).isNull());
  EXPECT_TRUE(ppRasterizeTiledImage({0, 200}, 1.0, {stamp, 36, 1.95, 0.92, 0}).isNull());
}

TEST(PpWatermarkRaster, PhotoRectanglesAndGridCells) {
  struct Case {
    QSizeF box, image;
    PpBoxFit fit;
    QRectF rect;
  };
  const Case cases[] = {
      {{300, 300}, {600, 300}, PpBoxFit::contain, {0, 75, 300, 150}},
      {{300, 300}, {600, 300}, PpBoxFit::cover, {0, 0, 300, 300}},
      {{300, 300}, {600, 300}, PpBoxFit::fitHeight, {0, 0, 300, 300}},
      {{300, 300}, {0, 300}, PpBoxFit::contain, {0, 0, 300, 300}},
      {{300, 300}, {100, 50}, PpBoxFit::scaleDown, {100, 125, 100, 50}},
      {{300, 300}, {600, 300}, PpBoxFit::fitWidth, {0, 75, 300, 150}},
  };
  for (const Case& c : cases) EXPECT_EQ(ppWatermarkImageRect(c.box, c.image, c.fit), c.rect) << int(c.fit);
  EXPECT_EQ(ppWatermarkGridAlignment(-3), QPoint(-1, -1));
  EXPECT_EQ(ppWatermarkGridAlignment(12), QPoint(1, 1));
  EXPECT_EQ(ppWatermarkGridAlignment(5), QPoint(1, 0));
  EXPECT_EQ(ppWatermarkGridAlignment(4), QPoint(0, 0));
}

}  // namespace
}  // namespace zv

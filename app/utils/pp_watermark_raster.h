// The geometry and the off-screen drawing of pick watermarks: the rectangle
// a fitted photo takes in its box, the nine-grid alignment, and the tiled
// pattern (a grid turned by 45 degrees, every other row shifted by half a
// step, at most about 400 tiles) drawn once into a bitmap of at most
// 4096 pixels a side and 1.2 pixels per logical pixel.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

class QPainter;

namespace zv {

inline constexpr int kPpTiledRasterMaxSide = 4096;
inline constexpr double kPpTiledRasterMaxDpr = 1.2;
inline constexpr int kPpTiledMaxTiles = 400;

enum class PpBoxFit { fill, contain, cover, fitWidth, fitHeight, none, scaleDown };

// Where a photo of [imageSize] shows when fitted into [boxSize] by [fit],
// centred and cut to the box; the whole box when a size is not positive.
QRectF ppWatermarkImageRect(const QSizeF& boxSize, const QSizeF& imageSize, PpBoxFit fit);

// The cell of a nine-grid index (clamped to 0..8): x and y in -1, 0, 1.
QPoint ppWatermarkGridAlignment(int index);

double ppTiledRasterDpr(double deviceRatio);
// round(side × dpr), each side clamped to 1..4096.
QSize ppTiledRasterPixelSize(const QSizeF& logical, double dpr);
// Both differences below half a logical pixel.
bool ppSameLayoutSize(const QSizeF& a, const QSizeF& b);

struct PpTileSteps {
  double across = 0;
  double down = 0;
};
// (W + H) / 2√2 + 1.5 × step.
double ppTiledHalfExtent(const QSizeF& size, double step);
// Widens both steps alike until the turned grid holds at most 400 tiles
// (eight rounds at most).
PpTileSteps ppCapTileSteps(double halfExtent, PpTileSteps steps);
// The number of grid cells nx × ny for those steps.
qint64 ppTileGridCells(double halfExtent, PpTileSteps steps);

struct PpTiledTextSpec {
  QString text;  // trimmed, not empty
  QFont font;
  QColor color;
  bool shadow = true;
  double gap = 0;
  double stepFactorX = 1.95;
  double stepFactorY = 0.92;
  double angle = 0;
};

struct PpTiledImageSpec {
  QImage image;
  double unitSize = 36;
  double stepFactorX = 1.95;
  double stepFactorY = 0.92;
  double angle = 0;
};

// A text tile's size: the text laid out at most [maxWidth] wide, broken at
// word boundaries (else anywhere) into as many lines as it needs.
QSizeF ppTiledTextSize(const PpTiledTextSpec& spec, double maxWidth);

// Draws the pattern over a [size] box in logical units on [painter]; gives
// the number of tiles drawn (0 for an empty text or image).
int ppRasterDrawTiledText(QPainter& painter, const QSizeF& size, const PpTiledTextSpec& spec);
int ppRasterDrawTiledImage(QPainter& painter, const QSizeF& size, const PpTiledImageSpec& spec);

// One whole pass: a transparent bitmap of ppTiledRasterPixelSize with the
// pattern scaled onto it; a null image when there is nothing to draw. Safe
// on a worker thread.
QImage ppRasterizeTiledText(const QSizeF& size, double dpr, const PpTiledTextSpec& spec);
QImage ppRasterizeTiledImage(const QSizeF& size, double dpr, const PpTiledImageSpec& spec);

}  // namespace zv

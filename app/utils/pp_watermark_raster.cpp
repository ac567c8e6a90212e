/*
 * Works out where a fitted photo lies in its box and draws a text or a photo as a repeated
 * watermark pattern. Both rasterize functions go through one pass that sizes a transparent bitmap,
 * scales a painter so that the drawing keeps to logical units, and runs the matching draw
 * function. That function derives the tile size and steps, then the grid walker caps the steps and
 * calls back with tile centres in a frame turned about the box's middle. Angles are held in
 * radians and become degrees at the painter.
 */
#include "utils/pp_watermark_raster.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

constexpr double kPpTwoRootTwo = 2.8284271247461903;
constexpr double kPpQuarterTurn = 0.7853981633974483;

// Calls [tile] at every centre of the turned grid; gives the count.
template <typename Tile>
int ppWalkTileGrid(QPainter& p, const QSizeF& size, PpTileSteps steps, Tile&& tile) {
  // The larger step sets the margin for both axes. The cap counts cells over this same extent, but
  // each row below runs up to a step past both ends, so the tiles drawn can exceed the capped
  // count somewhat.
  const double e = ppTiledHalfExtent(size, std::max(steps.across, steps.down));
  steps = ppCapTileSteps(e, steps);
  if (steps.across <= 0 || steps.down <= 0) return 0;
  p.save();
  p.translate(size.width() / 2, size.height() / 2);
  p.rotate(kPpQuarterTurn * 180.0 / M_PI);
  int drawn = 0;
  int k = 0;
  for (double y = -e; y <= e; y = -e + (++k) * steps.down) {
    // Starting a full step early means that the shifted rows begin at -e - across / 2, still
    // outside the extent, so the shift opens no gap at that end.
    const double start = -e - steps.across + ((k % 2) ? steps.across / 2 : 0);
    for (double x = start; x <= e + steps.across; x += steps.across) {
      tile(QPointF(x, y));
      ++drawn;
    }
  }
  p.restore();
  return drawn;
}

// The angle adds to the turn already on the painter, so at 0 a tile lies along the grid's 45
// degrees. Stretching the stamp to its logical size absorbs the rounding of its pixel sides. The
// state is restored because the next centre is given in the grid's frame.
void ppDrawTileAt(QPainter& p, const QPointF& centre, double angle, const QImage& stamp, const QSizeF& logical) {
  if (std::abs(angle) < 1e-8) {
    p.drawImage(QRectF(centre.x() - logical.width() / 2, centre.y() - logical.height() / 2, logical.width(),
                       logical.height()),
                stamp);
    return;
  }
  p.save();
  p.translate(centre);
  p.rotate(angle * 180.0 / M_PI);
  p.drawImage(QRectF(-logical.width() / 2, -logical.height() / 2, logical.width(), logical.height()), stamp);
  p.restore();
}

// The text's lines, broken to fit [maxWidth] (at word boundaries, else
// anywhere), each with its baseline origin; [size] is the widest line by the
// lines' total height.
struct PpTileTextLines {
  QList<QPair<QString, QPointF>> lines;
  QSizeF size;
};

PpTileTextLines ppLayOutTileText(const PpTiledTextSpec& spec, double maxWidth) {
  PpTileTextLines out;
  QTextLayout layout(spec.text, spec.font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  double width = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(maxWidth);
    line.setPosition(QPointF(0, y));
    width = std::max(width, line.naturalTextWidth());
    out.lines.append({spec.text.mid(line.textStart(), line.textLength()), QPointF(0, y + line.ascent())});
    y += line.height();
  }
  layout.endLayout();
  out.size = QSizeF(width, y);
  return out;
}

// The text once, at [scale] device pixels per logical pixel, with its soft
// dark edge when asked.
QImage ppTextStamp(const PpTiledTextSpec& spec, const PpTileTextLines& text, double scale) {
  const QSizeF logical = text.size;
  const QSize px(std::max(1, int(std::ceil(logical.width() * scale))), std::max(1, int(std::ceil(logical.height() * scale))));
  QImage stamp(px, QImage::Format_ARGB32_Premultiplied);
  stamp.fill(Qt::transparent);
  QPainter p(&stamp);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(scale, scale);
  QPainterPath path;
  for (const auto& [line, origin] : text.lines) path.addText(origin, spec.font, line);
  // The edge goes down before the fill. Its pen straddles the outline, so an opaque fill hides the
  // inner half and leaves 1.5 units outside.
  if (spec.shadow) {
    p.setPen(QPen(QColor(0, 0, 0, 51), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(spec.color);
  p.drawPath(path);
  p.end();
  return stamp;
}

// The root of the area scale, which a turn leaves unchanged: 1.2 by 1.2 has determinant 1.44 and
// gives 1.2. The lower bound keeps a collapsed transform from giving 0.
double ppPainterScale(const QPainter& p) {
  const QTransform t = p.deviceTransform();
  return std::max(1e-3, std::sqrt(std::abs(t.determinant())));
}

}  // namespace

QRectF ppWatermarkImageRect(const QSizeF& boxSize, const QSizeF& imageSize, PpBoxFit fit) {
  const double bw = boxSize.width(), bh = boxSize.height();
  const double iw = imageSize.width(), ih = imageSize.height();
  const QRectF box(0, 0, std::max(0.0, bw), std::max(0.0, bh));
  if (bw <= 0 || bh <= 0 || iw <= 0 || ih <= 0) return box;
  double dw = bw, dh = bh;
  switch (fit) {
    case PpBoxFit::fill:
    case PpBoxFit::cover:
      break;
    case PpBoxFit::contain:
    case PpBoxFit::scaleDown: {
      double s = std::min(bw / iw, bh / ih);
      if (fit == PpBoxFit::scaleDown) s = std::min(s, 1.0);
      dw = iw * s;
      dh = ih * s;
      break;
    }
    case PpBoxFit::fitWidth:
      dw = bw;
      dh = ih * bw / iw;
      break;
    case PpBoxFit::fitHeight:
      dh = bh;
      dw = iw * bh / ih;
      break;
    case PpBoxFit::none:
      dw = std::min(iw, bw);
      dh = std::min(ih, bh);
      break;
  }
  // Centring an oversized photo gives a negative origin, which the intersection cuts: fitHeight of
  // 600 × 300 in 300 × 300 starts at x = -150 and ends as the whole box.
  return QRectF((bw - dw) / 2, (bh - dh) / 2, dw, dh).intersected(box);
}

QPoint ppWatermarkGridAlignment(int index) {
  // Indices run row by row: 5 gives 5 % 3 - 1 = 1 and 5 / 3 - 1 = 0, the right cell of the middle
  // row.
  const int i = std::clamp(index, 0, 8);
  return {i % 3 - 1, i / 3 - 1};
}

double ppTiledRasterDpr(double deviceRatio) { return std::min(deviceRatio, kPpTiledRasterMaxDpr); }

QSize ppTiledRasterPixelSize(const QSizeF& logical, double dpr) {
  // Each side is clamped by itself, so proportions can change, as when 5000 × 3000 at 1.0 becomes
  // 4096 × 3000. ppRasterizePass makes up for this with a separate scale per axis.
  auto side = [dpr](double v) { return std::clamp(int(std::floor(v * dpr + 0.5)), 1, kPpTiledRasterMaxSide); };
  return {side(logical.width()), side(logical.height())};
}

bool ppSameLayoutSize(const QSizeF& a, const QSizeF& b) {
  return std::abs(a.width() - b.width()) < 0.5 && std::abs(a.height() - b.height()) < 0.5;
}

// Seen along an axis turned by 45 degrees, half the box spans (W / 2 + H / 2) / √2, which is the
// first term. The extra 1.5 steps take in tiles centred outside the box that still reach into it.
double ppTiledHalfExtent(const QSizeF& size, double step) {
  return (size.width() + size.height()) / kPpTwoRootTwo + 1.5 * step;
}

qint64 ppTileGridCells(double halfExtent, PpTileSteps steps) {
  if (steps.across <= 0 || steps.down <= 0) return 0;
  const double nx = std::ceil((2 * halfExtent + steps.across) / steps.across);
  const double ny = std::ceil((2 * halfExtent + steps.down) / steps.down);
  return qint64(nx) * qint64(ny);
}

// Growing both steps by the root of the excess aims at the cap in one round, but cell counts are
// rounded up and can stay just over it, hence the loop. With halfExtent 19.5 and steps of 1 there
// are 40 × 40 = 1600 cells; steps of 2 give 21 × 21 = 441, and steps of 2.1 give 20 × 20 = 400,
// which ends it.
PpTileSteps ppCapTileSteps(double halfExtent, PpTileSteps steps) {
  for (int round = 0; round < 8; ++round) {
    const qint64 n = ppTileGridCells(halfExtent, steps);
    if (n <= kPpTiledMaxTiles) break;
    const double grow = std::sqrt(double(n) / kPpTiledMaxTiles);
    steps.across *= grow;
    steps.down *= grow;
  }
  return steps;
}

QSizeF ppTiledTextSize(const PpTiledTextSpec& spec, double maxWidth) {
  return spec.text.isEmpty() || maxWidth <= 0 ? QSizeF() : ppLayOutTileText(spec, maxWidth).size;
}

int ppRasterDrawTiledText(QPainter& painter, const QSizeF& size, const PpTiledTextSpec& spec) {
  if (spec.text.isEmpty() || size.width() <= 0 || size.height() <= 0) return 0;
  const PpTileTextLines lines = ppLayOutTileText(spec, size.width());
  const QSizeF text = lines.size;
  if (text.width() <= 0 || text.height() <= 0) return 0;
  const double g = std::max(text.width(), text.height());
  const PpTileSteps steps{spec.stepFactorX * (g + spec.gap), spec.stepFactorY * (g + spec.gap)};
  const QImage stamp = ppTextStamp(spec, lines, ppPainterScale(painter));
  return ppWalkTileGrid(painter, size, steps,
                        [&](const QPointF& c) { ppDrawTileAt(painter, c, spec.angle, stamp, text); });
}

int ppRasterDrawTiledImage(QPainter& painter, const QSizeF& size, const PpTiledImageSpec& spec) {
  const double iw = spec.image.width(), ih = spec.image.height();
  if (iw <= 0 || ih <= 0 || size.width() <= 0 || size.height() <= 0 || spec.unitSize <= 0) return 0;
  const double s = std::min(spec.unitSize / iw, spec.unitSize / ih);
  const QSizeF tile(iw * s, ih * s);
  const double m = std::max(tile.width(), tile.height());
  const double gap = 0.55 * spec.unitSize;
  // The second bound keeps rows apart when the factor is small. A 400 × 100 image at unitSize 36
  // makes a 36 × 9 tile with gap 19.8: 0.92 × 55.8 = 51.336 loses to 36 + 16.83 = 52.83.
  const PpTileSteps steps{spec.stepFactorX * (m + gap), std::max(spec.stepFactorY * (m + gap), m + 0.85 * gap)};
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  return ppWalkTileGrid(painter, size, steps,
                        [&](const QPointF& c) { ppDrawTileAt(painter, c, spec.angle, spec.image, tile); });
}

namespace {

template <typename Draw>
QImage ppRasterizePass(const QSizeF& size, double dpr, Draw&& draw) {
  if (size.width() <= 0 || size.height() <= 0) return {};
  const QSize px = ppTiledRasterPixelSize(size, ppTiledRasterDpr(dpr));
  QImage out(px, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  // The scale comes from the rounded pixel size, not from dpr, so the box spans the bitmap
  // exactly: 300.4 units on 300 pixels scale by about 0.9987.
  p.scale(px.width() / size.width(), px.height() / size.height());
  const int drawn = draw(p);
  p.end();
  if (drawn == 0) return {};
  return out;
}

}  // namespace

QImage ppRasterizeTiledText(const QSizeF& size, double dpr, const PpTiledTextSpec& spec) {
  return ppRasterizePass(size, dpr, [&](QPainter& p) { return ppRasterDrawTiledText(p, size, spec); });
}

QImage ppRasterizeTiledImage(const QSizeF& size, double dpr, const PpTiledImageSpec& spec) {
  return ppRasterizePass(size, dpr, [&](QPainter& p) { return ppRasterDrawTiledImage(p, size, spec); });
}

}  // namespace zv

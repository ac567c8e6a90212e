/*
 * Draws the split tool's cut lines and pixel rulers with a painter and a size supplied by the
 * caller. Both painters are plain values: paint() changes none of their fields and restores the
 * painter's state, and shouldRepaint() compares with the previous value to tell whether a new
 * drawing is needed. Tick positions, band sizes and label places come from the ruler scale
 * helpers, so this code only turns them into lines and text.
 */
#include "page/tools/image_split/image_split_painters.h"

#include <QFontMetricsF>

#include "controller/image_split/split_ruler_scale.h"

namespace zv {

namespace {

QColor withOpacity(QColor c, double opacity) {
  c.setAlphaF(float(opacity));
  return c;
}

}  // namespace

void ImageSplitGuidePainter::paint(QPainter& painter, const QSizeF& size) const {
  painter.save();
  painter.setPen(QPen(QColor(0xFF2B73EB), 1));
  // A null list is allowed and simply draws no lines in that direction.
  if (verticalLines) {
    for (double fx : *verticalLines) {
      // The fraction is scaled to the current size, so lines keep their place when the preview is
      // resized: 0.25 on a width of 400 gives x = 100. The dashes run along the other dimension.
      const double x = fx * size.width();
      for (const auto& [a, b] : dashSegments(size.height())) painter.drawLine(QPointF(x, a), QPointF(x, b));
    }
  }
  if (horizontalLines) {
    for (double fy : *horizontalLines) {
      const double y = fy * size.height();
      for (const auto& [a, b] : dashSegments(size.width())) painter.drawLine(QPointF(a, y), QPointF(b, y));
    }
  }
  painter.restore();
}

bool ImageSplitGuidePainter::shouldRepaint(const ImageSplitGuidePainter& old) const {
  return verticalLines != old.verticalLines || horizontalLines != old.horizontalLines;
}

void ImageSplitRulerPainter::paint(QPainter& painter, const QSizeF& size) const {
  painter.save();
  painter.fillRect(QRectF(QPointF(0, 0), size), QColor(0xFF1E1E20));
  // Checked after the background is filled, so a ruler without a picture still shows as an empty
  // strip. This early exit needs its own restore() to match the save() above.
  if (totalPixels <= 0) {
    painter.restore();
    return;
  }
  const bool horizontal = axis == Qt::Horizontal;
  // Length runs along the ruler and depth across it. A horizontal ruler of 520 by 24 has length
  // 520 and depth 24; a vertical one of 30 by 400 has length 400 and depth 30.
  const double length = horizontal ? size.width() : size.height();
  const double depth = horizontal ? size.height() : size.width();
  const RulerBands bands = rulerBands(depth);
  QFont font = painter.font();
  font.setPixelSize(10);
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  const QPen minorPen(withOpacity(color, 0.55), 1);
  const QPen majorPen(withOpacity(color, 0.92), 1);
  const QPen labelPen(withOpacity(color, 0.90));

  for (const RulerTick& tick : rulerTicks(totalPixels, startPixel, endPixel, length)) {
    const double p = tick.position;
    const double len = rulerTickLength(bands, tick.major);
    painter.setPen(tick.major ? majorPen : minorPen);
    // Ticks grow from the inner edge: the bottom of a horizontal ruler, the
    // right side of a vertical one.
    if (horizontal) {
      painter.drawLine(QPointF(p, depth), QPointF(p, depth - len));
    } else {
      painter.drawLine(QPointF(depth, p), QPointF(depth - len, p));
    }
    if (!tick.labelled) continue;
    const QString text = QString::number(tick.value);
    const double tw = metrics.horizontalAdvance(text);
    const double th = metrics.height();
    const double offset = rulerLabelOffset(bands, th);
    painter.setPen(labelPen);
    if (horizontal) {
      painter.drawText(QRectF(rulerHorizontalLabelLeft(p, tw, size.width()), offset, tw, th),
                       Qt::AlignLeft | Qt::AlignTop, text);
    } else {
      painter.save();
      // Moving first and rotating second makes the text read upwards from the anchor. With offset
      // 2, anchor 100 and a text of 20 by 12, it covers x from 2 to 14 and y from 80 to 100. The
      // inner save and restore keep the next tick unrotated.
      painter.translate(offset, rulerVerticalLabelAnchor(p, tw, size.height()));
      painter.rotate(-90);
      painter.drawText(QRectF(0, 0, tw, th), Qt::AlignLeft | Qt::AlignTop, text);
      painter.restore();
    }
  }
  painter.restore();
}

// Covers all the fields that paint() reads; a new field has to be compared here as well, or
// changing it would not ask for a repaint.
bool ImageSplitRulerPainter::shouldRepaint(const ImageSplitRulerPainter& old) const {
  if (axis != old.axis || totalPixels != old.totalPixels || startPixel != old.startPixel || endPixel != old.endPixel)
    return true;
  return color != old.color;
}

}  // namespace zv

/*
 * Smooths the three 256-bin counts, scales them by one shared peak so the channel heights stay
 * comparable, and fills each as an area rising from the bottom edge. The peak is taken after
 * smoothing, so a lone spike cannot flatten the rest as much. The fills blend in an offscreen
 * layer that is then laid over the dark background.
 */
#include "page/portrait_retouch/panels/color/painters/pr_histogram_painter.h"

#include <QImage>
#include <QPainterPath>

#include <algorithm>

namespace zv {

std::array<double, 256> PrHistogramPainter::smooth(const std::array<qint64, 256>& counts) {
  std::array<double, 256> out{};
  for (int i = 0; i < 256; ++i) {
    qint64 sum = 0;
    int used = 0;
    // The window and its divisor shrink at the ends: bin 0 averages bins 0..2 over 3, so the edges
    // are not pulled towards zero.
    for (int j = std::max(0, i - 2); j <= std::min(255, i + 2); ++j) {
      sum += counts[j];
      ++used;
    }
    out[i] = double(sum) / used;
  }
  return out;
}

double PrHistogramPainter::peak(const std::array<double, 256>& r, const std::array<double, 256>& g,
                                const std::array<double, 256>& b) {
  // Starting at 1 keeps the division in drawChannel defined when all bins are empty.
  double peak = 1;
  for (int i = 2; i <= 253; ++i) peak = std::max({peak, r[i], g[i], b[i]});
  return peak;
}

void PrHistogramPainter::drawChannel(QPainter& p, QSizeF size, const std::array<double, 256>& values, QColor colour,
                                     QPainter::CompositionMode mode, double peak) {
  const double w = size.width(), h = size.height();
  QPainterPath path(QPointF(0, h));
  // The end bins left out of the peak can exceed it, so the ratio is clamped and they stop at the
  // top edge.
  for (int i = 0; i < 256; ++i) path.lineTo(i / 255.0 * w, h - std::clamp(values[i] / peak, 0.0, 1.0) * h);
  path.lineTo(w, h);
  path.closeSubpath();
  p.setCompositionMode(mode);
  p.fillPath(path, colour);
}

void PrHistogramPainter::paint(QPainter& p, QSizeF size) const {
  p.fillRect(QRectF(QPointF(0, 0), size), QColor(0x11, 0x11, 0x11));
  const std::array<double, 256> r = smooth(data_.red), g = smooth(data_.green), b = smooth(data_.blue);
  const double top = peak(r, g, b);
  // The channels blend with each other only, then land on the canvas as one layer.
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  QImage layer((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  // An empty size gives a null image; only the background is drawn then.
  if (layer.isNull()) return;
  layer.setDevicePixelRatio(dpr);
  layer.fill(Qt::transparent);
  {
    // The scope ends this painter before the layer is read by drawImage.
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    drawChannel(lp, size, r, QColor(0xCC, 0x44, 0x44), QPainter::CompositionMode_SourceOver, top);
    drawChannel(lp, size, g, QColor(0x44, 0xBB, 0x44), QPainter::CompositionMode_Screen, top);
    drawChannel(lp, size, b, QColor(0x44, 0x88, 0xDD), QPainter::CompositionMode_Screen, top);
  }
  p.drawImage(QPointF(0, 0), layer);
}

}  // namespace zv

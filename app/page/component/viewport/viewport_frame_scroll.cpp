#include "page/component/viewport/viewport_frame_scroll.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace zv {

void scrollImagePixels(QImage& image, QPoint shift) {
  const int w = image.width(), h = image.height();
  const int dx = shift.x(), dy = shift.y();
  if (shift.isNull() || std::abs(dx) >= w || std::abs(dy) >= h) return;
  const int bytes = image.depth() / 8;
  const size_t rowBytes = size_t(w - std::abs(dx)) * size_t(bytes);
  const int from = std::max(0, -dx) * bytes, to = std::max(0, dx) * bytes;
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const auto move = [&](int y) { std::memmove(bits + y * stride + to, bits + (y - dy) * stride + from, rowBytes); };
  // Rows are walked against the shift so that none is read after it was overwritten.
  if (dy > 0) {
    for (int y = h - 1; y >= dy; --y) move(y);
  } else {
    for (int y = 0; y < h + dy; ++y) move(y);
  }
}

bool ViewportFrameScroll::paint(QPainter& painter, QSize view, double pixelRatio, QPointF offset, double scale,
                                bool unchanged, const DrawArea& draw) {
  const bool sameView = seen_ && view == view_ && pixelRatio == ratio_ && scale == scale_;
  const QPointF moved = (offset - offset_) * pixelRatio;
  const QPoint shift(qRound(moved.x()), qRound(moved.y()));
  const bool whole = std::abs(moved.x() - shift.x()) < 1e-6 && std::abs(moved.y() - shift.y()) < 1e-6;
  // Strips are clipped in viewport units: only whole ratios map them onto whole device pixels.
  const bool wholeRatio = pixelRatio >= 1 && pixelRatio == std::floor(pixelRatio);
  seen_ = true;
  view_ = view;
  ratio_ = pixelRatio;
  scale_ = scale;
  offset_ = offset;
  if (!unchanged || !sameView || !whole || !wholeRatio || view.isEmpty()) {
    release();
    return false;
  }
  if (shift.isNull()) {
    // A still view is drawn as it is; only a pan keeps a frame.
    if (frame_.isNull()) return false;
  } else if (!frame_.isNull() && std::abs(shift.x()) < frame_.width() && std::abs(shift.y()) < frame_.height()) {
    scrollImagePixels(frame_, shift);
    const int r = int(pixelRatio);
    const int w = view.width(), h = view.height();
    const int sx = shift.x() / r, sy = shift.y() / r;
    // The uncovered column, then the uncovered rows beside it.
    const QRect column = sx > 0 ? QRect(0, 0, sx, h) : QRect(w + sx, 0, -sx, h);
    const int rowLeft = sx > 0 ? sx : 0;
    const QRect rows = sy > 0 ? QRect(rowLeft, 0, w - std::abs(sx), sy) : QRect(rowLeft, h + sy, w - std::abs(sx), -sy);
    if (!column.isEmpty()) drawInto(painter, column, draw);
    if (!rows.isEmpty()) drawInto(painter, rows, draw);
    ++scrolled_frames_;
  } else {
    frame_ = QImage(view * int(pixelRatio), QImage::Format_ARGB32_Premultiplied);
    frame_.setDevicePixelRatio(pixelRatio);
    if (QPaintDevice* device = painter.device()) {
      // Text is measured for the screen's resolution.
      frame_.setDotsPerMeterX(int(std::lround(device->logicalDpiX() / 0.0254)));
      frame_.setDotsPerMeterY(int(std::lround(device->logicalDpiY() / 0.0254)));
    }
    drawInto(painter, QRect(QPoint(0, 0), view), draw);
    ++whole_frames_;
  }
  painter.save();
  painter.resetTransform();
  // The frame is opaque: copied, not blended.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPointF(0, 0), frame_);
  painter.restore();
  return true;
}

void ViewportFrameScroll::drawInto(const QPainter& like, const QRect& area, const DrawArea& draw) {
  QPainter into(&frame_);
  into.setRenderHints(like.renderHints());
  into.setFont(like.font());
  into.setPen(like.pen());
  into.setBrush(like.brush());
  into.setClipRect(area);
  draw(into, area);
}

void ViewportFrameScroll::release() { frame_ = QImage(); }

}  // namespace zv

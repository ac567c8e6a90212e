/*
 * Renders the blurred shadow of a card as an image. A rounded shape is painted with a margin, its
 * alpha is blurred as plain integers, and the result is written back as black of varying alpha.
 */
#include "page/component/feedback/info_bar_shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <vector>

namespace zv {

namespace {

// One box pass of [radius] over the alpha of each row (or column).
void boxBlurAlpha(std::vector<int>& alpha, int w, int h, int radius, bool rows) {
  const int lines = rows ? h : w, length = rows ? w : h;
  std::vector<int> line(static_cast<size_t>(length));
  for (int l = 0; l < lines; ++l) {
    const auto at = [&](int i) -> int& { return rows ? alpha[size_t(l * w + i)] : alpha[size_t(i * w + l)]; };
    for (int i = 0; i < length; ++i) line[size_t(i)] = at(i);
    // The sum slides along the line, adding one value and dropping one per step; places outside
    // count as 0. With radius 1, the values 0, 90, 90 become 30, 60, 60. It reads from the copy,
    // as the originals are being overwritten.
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
    for (int i = 0; i < length; ++i) {
      at(i) = sum / (2 * radius + 1);
      const int out = i - radius, in = i + radius + 1;
      if (out >= 0) sum -= line[size_t(out)];
      if (in < length) sum += line[size_t(in)];
    }
  }
}

}  // namespace

QImage infoBarShadow(QSize card) {
  if (card.isEmpty()) return {};
  const int b = kInfoBarShadowBlur;
  // Two passes of radius b / 2 spread the shape by at most b, so this margin holds the whole blur.
  QImage shape(card + QSize(2 * b, 2 * b), QImage::Format_ARGB32_Premultiplied);
  shape.fill(Qt::transparent);
  {
    // The block ends the painter before the pixels are read.
    QPainter p(&shape);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(b, b, card.width(), card.height()), 8, 8);
    p.fillPath(path, QColor(0, 0, 0, 115));
  }
  const int w = shape.width(), h = shape.height();
  std::vector<int> alpha(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
    for (int x = 0; x < w; ++x) alpha[size_t(y * w + x)] = qAlpha(row[x]);
  }
  // Two box passes each way come close to a Gaussian of the effect's blur.
  for (int pass = 0; pass < 2; ++pass) {
    boxBlurAlpha(alpha, w, h, b / 2, true);
    boxBlurAlpha(alpha, w, h, b / 2, false);
  }
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(shape.scanLine(y));
    // Black stays 0 in each colour channel at any alpha, so the value is already premultiplied.
    for (int x = 0; x < w; ++x) row[x] = qRgba(0, 0, 0, alpha[size_t(y * w + x)]);
  }
  return shape;
}

}  // namespace zv

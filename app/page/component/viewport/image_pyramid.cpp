/*
 * Builds a chain of ever smaller copies of an image and draws the exposed part from the copy that
 * suits the zoom. Callers stay in level-0 coordinates throughout; draw converts to the chosen
 * level and back. A null image gives an empty chain, for which draw does nothing.
 */
#include "page/component/viewport/image_pyramid.h"

#include <cmath>

namespace zv {

ImagePyramid::ImagePyramid(const QImage& image) {
  if (image.isNull()) return;
  levels_.push_back(image.format() == QImage::Format_ARGB32_Premultiplied
                        ? image
                        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  // A 4000 x 3000 image gets levels of 2000, 1000 and 500 px width, four in all.
  while (std::max(levels_.back().width(), levels_.back().height()) > 512) {
    levels_.push_back(halve(levels_.back()));
  }
}

QImage ImagePyramid::halve(const QImage& src) {
  const int w = std::max(1, src.width() / 2), h = std::max(1, src.height() / 2);
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  // A side of one pixel has no second row or column, so the first is read twice. With an odd side
  // above one, the last row or column is dropped.
  const bool oneRow = src.height() < 2, oneCol = src.width() < 2;
  for (int y = 0; y < h; ++y) {
    const auto* r0 = reinterpret_cast<const uchar*>(src.constScanLine(2 * y));
    const auto* r1 = reinterpret_cast<const uchar*>(src.constScanLine(oneRow ? 0 : 2 * y + 1));
    auto* o = out.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const int a = 8 * x, b = oneCol ? a : a + 4;
      // Adding 2 before the shift rounds the average to nearest.
      for (int c = 0; c < 4; ++c) o[4 * x + c] = uchar((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) >> 2);
    }
  }
  return out;
}

// Scale 0.3 gives level 1: its 0.5 still covers 0.3, level 2's 0.25 does not.
int ImagePyramid::levelFor(double scale) const {
  int level = 0;
  while (level + 1 < levelCount() && std::ldexp(1.0, -(level + 1)) >= scale) ++level;
  return level;
}

void ImagePyramid::draw(QPainter& painter, const QRectF& exposed, double scale) const {
  if (isNull()) return;
  const QRectF visible = exposed.intersected(QRectF(QPointF(0, 0), QSizeF(size())));
  if (visible.isEmpty()) return;
  const int i = levelFor(scale);
  const QImage& img = levels_[size_t(i)];
  // Taken from the real sizes, since odd sides do not halve exactly.
  const double fx = double(img.width()) / size().width(), fy = double(img.height()) / size().height();
  // Whole source pixels, so neighbouring frames sample the same texels.
  const QRectF src(std::floor(visible.left() * fx), std::floor(visible.top() * fy), 0, 0);
  QRectF source = src;
  source.setRight(std::min<double>(img.width(), std::ceil(visible.right() * fx)));
  source.setBottom(std::min<double>(img.height(), std::ceil(visible.bottom() * fy)));
  // Mapped back from the widened source, so rounding outward does not stretch the picture.
  const QRectF target(source.left() / fx, source.top() / fy, source.width() / fx, source.height() / fy);
  // From scale 2 on, pixels are drawn unsmoothed.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, scale < 2.0);
  painter.drawImage(target, img, source);
}

}  // namespace zv

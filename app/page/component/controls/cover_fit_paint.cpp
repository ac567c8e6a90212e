/*
 * Works out which centred part of the image has the target's proportions and draws just that part;
 * a null image or an empty target draws nothing.
 */
#include "page/component/controls/cover_fit_paint.h"

#include <QPainter>

namespace zv {

void paintImageCovered(QPainter& p, const QImage& image, const QRectF& target) {
  if (image.isNull() || target.isEmpty()) return;
  const QSizeF fitted = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
  // The overhang is converted back to image pixels: a 400 x 200 image on a 100 x 100 target is
  // fitted to 200 x 100, so the source is x 100, y 0, 200 x 200.
  const QRectF source((fitted.width() - target.width()) / 2 * image.width() / fitted.width(),
                      (fitted.height() - target.height()) / 2 * image.height() / fitted.height(),
                      target.width() * image.width() / fitted.width(), target.height() * image.height() / fitted.height());
  p.drawImage(target, image, source);
}

}  // namespace zv

/*
 * Turns the photo's state into a drawable picture and paints it. resolvePrPreviewContent picks
 * image, base size and transform; size() and paint() then derive the frame and the drawing from
 * those same three values, so they have to swap sides and cut in the same way.
 */
#include "page/portrait_retouch/view/preview/pr_preview_content.h"

#include <algorithm>

namespace zv {

QSizeF prPreviewSizeFromOriginal(double width, double height, double dpr) {
  if (width > 0 && height > 0) {
    const double longer = std::max(width, height);
    // Both sides shrink by one factor, and a smaller photo is not enlarged: 6000 x 4000 becomes
    // 2000 x 1333.3, which at dpr 2 gives 1000 x 666.7.
    if (longer > 2000) {
      width *= 2000 / longer;
      height *= 2000 / longer;
    }
  }
  return {width / dpr, height / dpr};
}

QSizeF PrPreviewContent::size() const {
  QSizeF s = (transform.rotation90 & 1) ? baseSize.transposed() : baseSize;
  if (cropToRect) {
    s = QSizeF((transform.right - transform.left) * s.width(), (transform.bottom - transform.top) * s.height());
  }
  return s;
}

void PrPreviewContent::paint(QPainter& painter) const {
  const QSizeF turned = (transform.rotation90 & 1) ? baseSize.transposed() : baseSize;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (cropToRect) {
    painter.setClipRect(QRectF(QPointF(0, 0), size()));
    // The crop edges are fractions of the turned picture, so this shift comes before the move to
    // its centre.
    painter.translate(-transform.left * turned.width(), -transform.top * turned.height());
  }
  // Mirror first, then quarter turns, then the free angle, all about the
  // centre of the turned picture.
  painter.translate(turned.width() / 2, turned.height() / 2);
  // QPainter applies the last call to the drawn points first, hence the turn stands before the
  // flip. The mask keeps whole turns out: 5 quarter turns draw as 90 degrees.
  painter.rotate(transform.angle + 90.0 * (transform.rotation90 & 3));
  painter.scale(transform.flipH ? -1 : 1, transform.flipV ? -1 : 1);
  painter.translate(-baseSize.width() / 2, -baseSize.height() / 2);
  painter.drawImage(QRectF(QPointF(0, 0), baseSize), image);
  painter.restore();
}

std::optional<PrPreviewContent> resolvePrPreviewContent(const PrPreviewInputs& in) {
  PrPreviewContent content;
  const bool hasRetouched = !in.retouched.isNull();
  if (!hasRetouched || (in.wantsOriginal && !in.photoSize)) {
    if (!in.photoSize || in.awaitingFirstImage) return std::nullopt;
    content.image = in.original;
    content.baseSize = prPreviewSizeFromOriginal(in.photoSize->width(), in.photoSize->height(), in.devicePixelRatio);
  } else {
    // A quick render carries the full preview's size as its own.
    content.baseSize = in.retouched.deviceIndependentSize() / in.devicePixelRatio;
    content.image = in.wantsOriginal ? in.original : in.retouched;
  }
  if (in.cropMode) {
    content.transform = in.liveCrop;
  } else {
    content.transform = in.appliedCrop;
    content.cropToRect = !in.appliedCrop.isFullRect();
  }
  // Flips, turns and angle are dropped here, while the rectangle and cropToRect stay: a crop
  // without a transform still cuts.
  if (!in.cropMode && !in.appliedCrop.hasTransform()) {
    content.transform.flipH = content.transform.flipV = false;
    content.transform.rotation90 = 0;
    content.transform.angle = 0;
  }
  return content;
}

}  // namespace zv

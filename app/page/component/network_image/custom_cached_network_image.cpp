/*
 * The constructor works out the thumbnail address, reserves the widget's place and starts the
 * fetch; the outcome arrives later as an image or as loadFailed. Fetched and handed-in images both
 * pass through setImage, which stores, resizes, repaints and signals in that order. The fixed size
 * is derived again from the given sides and the current image, and paintEvent reads only what the
 * setters stored.
 */
#include "page/component/network_image/custom_cached_network_image.h"

#include "utils/future_chain.h"
#include "service/network_image_cache/custom_cache_manager.h"
#include "page/component/window/shell_pixel_ratio.h"
#include "utils/small/common_util.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zv {

// fetchUrl_ reads url_ because the parameter has been moved from by then, so url_ and
// requestWidth_ must stay declared before it.
CustomCachedNetworkImage::CustomCachedNetworkImage(QString url, double requestWidth, std::optional<double> width,
                                                   std::optional<double> height, ImageFit fit, QWidget* parent,
                                                   CustomCacheManager* cache)
    : QWidget(parent),
      url_(std::move(url)),
      requestWidth_(requestWidth),
      width_(width),
      height_(height),
      fit_(fit),
      fetchUrl_(CommonUtil::scaleImage(url_, requestWidth_, shellPixelRatio())) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Sized before any image exists, so a widget with both sides given does not shift the layout on
  // arrival.
  applySize();
  CustomCacheManager& source = cache ? *cache : CustomCacheManager::instance();
  whenFinished(
      this, source.getImage(fetchUrl_),
      [this](const QImage& image) {
        // A null image counts as a failure too and must not replace image_.
        if (image.isNull()) {
          emit loadFailed();
          return;
        }
        setImage(image);
      },
      [this](std::exception_ptr) { emit loadFailed(); });
}

void CustomCachedNetworkImage::setImage(const QImage& image) {
  image_ = image;
  applySize();
  update();
  emit imageChanged();
}

void CustomCachedNetworkImage::setScale(double scale) {
  if (scale == scale_) return;
  scale_ = scale;
  update();
}

void CustomCachedNetworkImage::setCornerRadius(double radius) {
  cornerRadius_ = std::max(0.0, radius);
  update();
}

void CustomCachedNetworkImage::setClipOval(bool oval) {
  clipOval_ = oval;
  update();
}

QSize CustomCachedNetworkImage::sizeHint() const {
  // Guards the division by aspect below: without an image the aspect is 0 and a side left out
  // becomes 0.
  const bool known = !image_.isNull() && image_.width() > 0 && image_.height() > 0;
  const double aspect = known ? double(image_.width()) / image_.height() : 0;
  double w = 0;
  double h = 0;
  if (width_ && height_) {
    w = *width_;
    h = *height_;
  } else if (height_) {
    h = *height_;
    // A 40 x 20 image has aspect 2, so a height of 30 gives a width of 60.
    w = h * aspect;
  } else if (width_) {
    w = *width_;
    h = known ? w / aspect : 0;
  } else if (known) {
    w = image_.width();
    h = image_.height();
  }
  return QSize(int(std::lround(w)), int(std::lround(h)));
}

void CustomCachedNetworkImage::applySize() {
  const QSize size = sizeHint();
  setFixedSize(size);
  updateGeometry();
}

void CustomCachedNetworkImage::paintEvent(QPaintEvent*) {
  if (image_.isNull() || width() <= 0 || height() <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(rect());
  // The clip is set before the scaling transform, so it keeps to the widget's own bounds while the
  // image grows.
  if (clipOval_ || cornerRadius_ > 0) {
    QPainterPath clip;
    if (clipOval_) {
      clip.addEllipse(box);
    } else {
      clip.addRoundedRect(box, cornerRadius_, cornerRadius_);
    }
    p.setClipPath(clip);
  } else {
    p.setClipRect(box);
  }
  if (scale_ != 1.0) {
    // Moves the centre to the origin and back: at width 24 and scale 1.5, the left edge 0 lands at
    // 12 - 18 = -6.
    p.translate(box.center());
    p.scale(scale_, scale_);
    p.translate(-box.center());
  }
  p.drawImage(backgroundImageRect(QSizeF(image_.size()), box, fit_, Qt::AlignCenter), image_);
}

}  // namespace zv

#include "moc_custom_cached_network_image.cpp"

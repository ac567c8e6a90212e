/*
 * Shows one photo through a view transform and turns wheel, drag and double-click into changes of
 * that transform. setPhoto asks the slot for a decoded picture under a key made of file and width,
 * the same key pickViewerPrecache fills ahead of time. Direct changes go through setViewTransform
 * and animated ones through animateTo; both end in transformChanged, which repaints and reports a
 * new scale. paintEvent then draws picture and watermark in the fitted rectangle under that
 * transform.
 */
#include "page/pick_photo/viewer/pick_viewer_photo_view.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QPainter>
#include <QWheelEvent>

#include "page/component/controls/cached_photo_slot.h"
#include "page/pick_photo/viewer/pick_viewer_rules.h"
#include "page/pick_photo/watermark/pp_watermark_layer.h"
#include "service/photo_cache/decoded_photo_cache.h"
#include "service/photo_cache/photo_decode.h"
#include "utils/photo_file_check.h"
#include "utils/pp_watermark_raster.h"

namespace zv {

// The width is part of the key so that one file decoded at two sizes keeps two cache entries:
// "a.jpg" at 1500 gives "a.jpg#pv1500", at 0 "a.jpg#pvfull".
QString pickViewerDecodeKey(const QString& file, int width) {
  return file + (width > 0 ? QStringLiteral("#pv%1").arg(width) : QStringLiteral("#pvfull"));
}

QImage pickViewerDecode(const QString& file, int width) {
  // Stands for "no limit" in the bounding box: the height never decides the size of an ordinary
  // photo, and at width 0 neither side does.
  constexpr int kTall = 1 << 20;
  // Cut short, the lenient reader would fill the missing rows with grey.
  if (!isReadablePhotoFile(file)) return {};
  return decodeUprightFor(file, QSize(width > 0 ? width : kTall, kTall), Qt::KeepAspectRatio);
}

void pickViewerPrecache(const QList<LocalPhotoPtr>& photos, int width) {
  DecodedPhotoCache& cache = DecodedPhotoCache::instance();
  for (const LocalPhotoPtr& photo : photos) {
    if (!photo) continue;
    // The retouched file wins over the original, as in setPhoto; if the two chose differently, the
    // precached picture would never be found.
    const QString file = photo->retouchedPath.value_or(photo->path);
    const QString key = pickViewerDecodeKey(file, width);
    if (cache.find(key)) continue;
    cache.load(key, [file, width] { return pickViewerDecode(file, width); });
  }
}

PickViewerPhotoView::PickViewerPhotoView(bool interactive, bool busyRing, QWidget* parent)
    : QWidget(parent), interactive_(interactive), busy_ring_(busyRing), slot_(new CachedPhotoSlot(this)),
      watermark_(new PpWatermarkLayer(this)) {
  setObjectName(QStringLiteral("pickViewerPhoto"));
  setMouseTracking(interactive);
  animation_.setDuration(kPickViewerAnimationMs);
  animation_.setEasingCurve(QEasingCurve::OutCubic);
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  // Sets transform_ directly, because setViewTransform would stop the animation on its first tick.
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    transform_ = pickViewerBlend(from_, to_, v.toDouble());
    transformChanged();
  });
}

// The view transform is left alone, so the next photo appears at the previous zoom and pan unless
// the caller sets a new one.
void PickViewerPhotoView::setPhoto(LocalPhotoPtr photo, int decodeWidth) {
  photo_ = std::move(photo);
  if (!photo_) {
    slot_->reset();
    update();
    return;
  }
  const QString file = photo_->retouchedPath.value_or(photo_->path);
  // The decode captures copies and no widget state, so it does not depend on this view while it
  // runs.
  slot_->request(pickViewerDecodeKey(file, decodeWidth), [file, decodeWidth] { return pickViewerDecode(file, decodeWidth); });
  update();
}

void PickViewerPhotoView::setWatermark(std::optional<PpWatermarkVisualConfig> config, const QString& dir, int epoch) {
  watermark_on_ = config.has_value();
  watermark_->setInputs(std::move(config), dir, epoch);
  update();
}

void PickViewerPhotoView::setViewTransform(const QTransform& t) {
  // Stopped first, or the next tick would overwrite t with its own blend. Wheel and drag come
  // through here and so break off a running animation.
  animation_.stop();
  transform_ = t;
  transformChanged();
}

void PickViewerPhotoView::animateTo(const QTransform& target) {
  // start() does nothing on a running animation, hence the stop. The new run begins at the
  // transform reached so far, so a second press midway does not jump.
  animation_.stop();
  from_ = transform_;
  to_ = target;
  animation_.start();
}

void PickViewerPhotoView::transformChanged() {
  const double s = pickViewerScaleOf(transform_);
  // A pan keeps the scale, so it repaints without a signal. scale_ is stored before the signal, so
  // a listener calling scale() gets the new value.
  const bool changed = std::abs(s - scale_) > 1e-12;
  scale_ = s;
  update();
  if (changed) emit scaleChanged(scale_);
}

QRectF PickViewerPhotoView::fittedRect() const {
  QSizeF size;
  // Until the picture is decoded, the photo's recorded size stands in for it; without a usable
  // size the whole widget is the rectangle.
  if (!slot_->image().isNull()) {
    size = slot_->image().size();
  } else if (photo_) {
    size = photo_->size;
  }
  if (size.width() <= 0 || size.height() <= 0) return rect();
  return ppWatermarkImageRect(QSizeF(width(), height()), size, PpBoxFit::contain);
}

bool PickViewerPhotoView::pictureReady() const { return slot_->ready(); }
bool PickViewerPhotoView::pictureShown() const { return slot_->ready() && slot_->opacity() >= 1.0; }
bool PickViewerPhotoView::pictureFailed() const { return slot_->failed(); }

void PickViewerPhotoView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (busy_ring_ && !slot_->ready()) {
    p.setPen(QPen(QColor(255, 255, 255, 120), 3));
    const QPointF c = rect().center();
    // Qt counts arcs in sixteenths of a degree: three quarters of a circle, clockwise from the
    // top.
    p.drawArc(QRectF(c.x() - 16, c.y() - 16, 32, 32), 90 * 16, -270 * 16);
  }
  if (!photo_) return;
  if (slot_->failed()) {
    p.setPen(QColor(255, 255, 255, 110));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("无法读取这张照片"));
    return;
  }
  if (slot_->image().isNull()) return;
  const QRectF box = fittedRect();
  // Set only now, so that the ring and the failure text stay put at any zoom. The box is in
  // untransformed coordinates, and the watermark shares the transform and follows the photo.
  p.setTransform(transform_);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(slot_->opacity());
  p.drawImage(box, slot_->image());
  p.setOpacity(1);
  if (watermark_on_) watermark_->paint(p, box);
}

void PickViewerPhotoView::wheelEvent(QWheelEvent* event) {
  if (!interactive_) return QWidget::wheelEvent(event);
  // A scroll down of d logical pixels zooms out by e^(−d/500); one notch is 100.
  const double dy = event->pixelDelta().isNull() ? -event->angleDelta().y() / 120.0 * 100 : -event->pixelDelta().y();
  if (dy == 0) return;
  setViewTransform(pickViewerWheelZoom(transform_, event->position(), dy));
  event->accept();
}

void PickViewerPhotoView::mousePressEvent(QMouseEvent* event) {
  if (interactive_ && event->button() == Qt::LeftButton) drag_ = event->position();
  QWidget::mousePressEvent(event);
}

void PickViewerPhotoView::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ && (event->buttons() & Qt::LeftButton)) {
    const QPointF delta = event->position() - *drag_;
    drag_ = event->position();
    // Multiplied on the right, the shift happens in widget pixels after the zoom: 10 px of pointer
    // travel moves the picture 10 px at any scale.
    setViewTransform(transform_ * QTransform::fromTranslate(delta.x(), delta.y()));
  }
  QWidget::mouseMoveEvent(event);
}

void PickViewerPhotoView::mouseReleaseEvent(QMouseEvent* event) {
  drag_.reset();
  if (event->button() == Qt::LeftButton) last_release_ms_ = event->timestamp();
  QWidget::mouseReleaseEvent(event);
}

void PickViewerPhotoView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!interactive_ || event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  // The system pairs clicks by time and place, not by widget: the second
  // click of a double-click that opened the viewer on a cell lands here.
  const quint64 interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  // With an interval of 400 ms, a release here at 1000 and a double-click at 1250 count; with no
  // release recorded the event is swallowed without zooming.
  const bool begunHere = last_release_ms_ && event->timestamp() - *last_release_ms_ <= interval;
  last_release_ms_.reset();
  if (!begunHere) return event->accept();
  animateTo(pickViewerDoubleClickTarget(transform_, event->position()));
}

}  // namespace zv

#include "moc_pick_viewer_photo_view.cpp"

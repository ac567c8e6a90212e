/*
 * Reads the JPEG inside a RAW file asynchronously and puts a child image widget in place of the
 * progress ring when the bytes arrive. The constructor and setSource both go through load, which
 * clears the former outcome and numbers the read. The two continuations compare that number with
 * request_ before they touch the widget, so a late answer changes nothing. paintEvent draws only
 * after a failure; otherwise the children do the showing.
 */
#include "page/portrait_retouch/view/preview/pr_embedded_raw_jpeg.h"

#include "constants/theme.h"
#include "page/component/controls/fade_in_image_widget.h"
#include "page/component/progress/progress_ring.h"
#include "service/native/image_operations.h"
#include "utils/import_path_filter.h"
#include "utils/worker_result_context.h"

#include <QPainter>
#include <QPointer>

namespace zv {

namespace {

// One loader for the whole process, shared by all widgets; while it is empty, load falls back to
// the engine.
PrEmbeddedRawJpegFadeIn::Loader& loaderOverride() {
  static PrEmbeddedRawJpegFadeIn::Loader loader;
  return loader;
}

constexpr int kRingSize = 14;
constexpr int kPlaceholderIcon = 20;

}  // namespace

void PrEmbeddedRawJpegFadeIn::setLoaderForTesting(Loader loader) { loaderOverride() = std::move(loader); }

PrEmbeddedRawJpegFadeIn::PrEmbeddedRawJpegFadeIn(QString path, int decodeWidth, Qt::AspectRatioMode fit,
                                                 QWidget* parent)
    : QWidget(parent), path_(std::move(path)), decode_width_(decodeWidth), fit_(fit), ring_(new ProgressRing(kRingSize, 2, this)) {
  setObjectName(QStringLiteral("prEmbeddedRawJpeg"));
  load();
}

void PrEmbeddedRawJpegFadeIn::setSource(const QString& path, int decodeWidth) {
  if (path == path_ && decodeWidth == decode_width_) return;
  path_ = path;
  decode_width_ = decodeWidth;
  load();
}

void PrEmbeddedRawJpegFadeIn::load() {
  // Counted up before the RAW check, so a switch to a non-RAW file also outdates a read still
  // running: with read 1 under way, request_ becomes 2 and result 1 is dropped.
  const quint64 request = ++request_;
  bytes_.reset();
  failed_ = false;
  delete image_;
  image_ = nullptr;
  ring_->show();
  if (!isCameraRawPath(path_)) {
    failed_ = true;
    ring_->hide();
    update();
    return;
  }
  // The widget may be deleted while the read runs; this pointer is then null and both
  // continuations return before using it.
  QPointer<PrEmbeddedRawJpegFadeIn> self(this);
  QFuture<QByteArray> future = loaderOverride() ? loaderOverride()(path_) : extractCameraRawEmbeddedJpeg(path_);
  future
      .then(workerResultContext(),
            [self, request](const QByteArray& bytes) {
              if (!self || request != self->request_) return;
              self->bytes_ = bytes;
              FadeInImageConfig config;
              config.bytes = bytes;
              config.cacheWidth = self->decode_width_;
              config.fit = self->fit_;
              self->image_ = new FadeInImageWidget(config, self);
              self->ring_->hide();
              // A child created under a visible parent stays hidden until show is called, and no
              // resize event is due to size it, so both are done by hand.
              self->layoutChildren();
              self->image_->show();
            })
      .onFailed(workerResultContext(), [self, request](const std::exception&) {
        if (!self || request != self->request_) return;
        self->failed_ = true;
        self->ring_->hide();
        self->update();
      });
  layoutChildren();
  update();
}

void PrEmbeddedRawJpegFadeIn::layoutChildren() {
  ring_->move((width() - kRingSize) / 2, (height() - kRingSize) / 2);
  if (image_) image_->setGeometry(rect());
}

void PrEmbeddedRawJpegFadeIn::resizeEvent(QResizeEvent*) { layoutChildren(); }

void PrEmbeddedRawJpegFadeIn::paintEvent(QPaintEvent*) {
  if (!failed_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), theme::white(0.1));
  // A small picture glyph: a frame with a hill.
  const QRectF icon(width() / 2.0 - kPlaceholderIcon / 2.0, height() / 2.0 - kPlaceholderIcon / 2.0, kPlaceholderIcon,
                    kPlaceholderIcon * 0.8);
  p.setPen(QPen(theme::white(0.35), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(icon, 2, 2);
  // In a 200 by 150 widget the icon spans (90, 65) to (110, 81), which puts the hill's points at
  // (92, 79), (99, 73) and (108, 79).
  QPolygonF hill;
  hill << QPointF(icon.left() + 2, icon.bottom() - 2) << QPointF(icon.center().x() - 1, icon.center().y())
       << QPointF(icon.right() - 2, icon.bottom() - 2);
  p.drawPolyline(hill);
}

}  // namespace zv

#include "moc_pr_embedded_raw_jpeg.cpp"

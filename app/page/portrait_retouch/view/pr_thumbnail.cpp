/*
 * Picks, decodes, crops and paints the picture of one strip tile. The constructor either takes a
 * decoded picture from the shared cache or queues a decode on the work pool, whose result returns
 * to the widget's own thread, so cache and image are touched there without a lock. The cache holds
 * pictures before their crop, so tiles with different crops can share a decode. Until a picture
 * arrives, or if decoding fails, the tile paints nothing.
 */
#include "page/portrait_retouch/view/pr_thumbnail.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrent>

#include "service/portrait_retouch/pr_work_pool.h"
#include "utils/scaled_image_read.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

constexpr int kDecodeWidth = 300;

QImage decodeAtWidth(const QString& path) { return readImageAtWidth(path, kDecodeWidth); }

// Fills the target without distortion by cutting the overhang equally from both sides. A 300x200
// image on an 80x80 target fits as 120x80, so the source rectangle is x 50, y 0, 200x200 in image
// pixels.
void drawCovered(QPainter& p, const QImage& image, const QRectF& target) {
  const QSizeF fitted = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF source((fitted.width() - target.width()) / 2 * image.width() / fitted.width(),
                      (fitted.height() - target.height()) / 2 * image.height() / fitted.height(),
                      target.width() * image.width() / fitted.width(), target.height() * image.height() / fitted.height());
  p.drawImage(target, image, source);
}

}  // namespace

QImage prCroppedThumbnail(const QImage& image, const CropDisplayInfo& info) {
  if (image.isNull()) return image;
  QImage turned = image.mirrored(info.flipH, info.flipV);
  // The mask also handles counts outside 0 to 3: 5 becomes 1, and -1 becomes 3.
  const int quarter = info.rotation90 & 3;
  if (quarter != 0) turned = turned.transformed(QTransform().rotate(90.0 * quarter));
  if (info.angle != 0) {
    QImage canvas(turned.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(canvas.width() / 2.0, canvas.height() / 2.0);
    // A NaN or infinite angle passes the test for nonzero above, so it is drawn as 0 here.
    p.rotate(std::isfinite(info.angle) ? info.angle : 0);
    p.drawImage(QPointF(-turned.width() / 2.0, -turned.height() / 2.0), turned);
    p.end();
    turned = canvas;
  }
  const bool full = info.left <= 0.001 && info.top <= 0.001 && info.right >= 0.999 && info.bottom >= 0.999;
  if (full) return turned;
  // The size is clamped first because the position's upper limit depends on it. With left 0.995
  // and right 1.0, w becomes 0.01 and left moves back to 0.99, so the window stays inside the
  // picture.
  const double w = std::clamp(info.right - info.left, 0.01, 1.0);
  const double h = std::clamp(info.bottom - info.top, 0.01, 1.0);
  const double left = std::clamp(info.left, 0.0, 1.0 - w);
  const double top = std::clamp(info.top, 0.0, 1.0 - h);
  const QRect window(qRound(left * turned.width()), qRound(top * turned.height()),
                     std::max(1, qRound(w * turned.width())), std::max(1, qRound(h * turned.height())));
  return turned.copy(window);
}

std::optional<QString> prResolvedThumbFile(const QString& cacheDir, qint64 imageId) {
  if (cacheDir.isEmpty()) return std::nullopt;
  for (const char* kind : {"full", "realtime"}) {
    const QString path =
        QDir(cacheDir).filePath(QString::number(imageId) + QStringLiteral("_thumb_") + QLatin1String(kind) + ".jpg");
    if (QFileInfo::exists(path)) return path;
  }
  return std::nullopt;
}

PrThumbnail::PrThumbnail(QString file, std::optional<CropDisplayInfo> crop, std::shared_ptr<PrThumbnailCache> cache,
                         QString cacheKey, QWidget* parent)
    : QWidget(parent), crop_(std::move(crop)) {
  setObjectName(QStringLiteral("prThumbnail"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (cache && cache->contains(cacheKey)) {
    const QImage decoded = cache->value(cacheKey);
    image_ = crop_ ? prCroppedThumbnail(decoded, *crop_) : decoded;
    return;
  }
  QPointer<PrThumbnail> self(this);
  // A tile dropped before its turn comes (a filter, a deletion) costs nothing.
  const std::shared_ptr<std::atomic<bool>> gone = gone_;
  QtConcurrent::run(prWorkPool(), [file, gone] {
    return gone->load() ? QImage() : decodeAtWidth(file);
  }).then(this, [self, cache, cacheKey](const QImage& image) {
    // A failed decode is not stored, so a later tile with this key tries again.
    if (cache && !image.isNull()) cache->insert(cacheKey, image);
    if (!self) return;
    self->image_ = self->crop_ ? prCroppedThumbnail(image, *self->crop_) : image;
    self->update();
  });
}

PrThumbnail::~PrThumbnail() { gone_->store(true); }

void PrThumbnail::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setClipRect(rect());
  drawCovered(p, image_, QRectF(rect()));
}

}  // namespace zv

#include "moc_pr_thumbnail.cpp"

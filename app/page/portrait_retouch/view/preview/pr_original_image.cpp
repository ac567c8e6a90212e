#include "page/portrait_retouch/view/preview/pr_original_image.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "service/preview_cache/camera_raw_preview_cache.h"
#include "utils/import_path_filter.h"

namespace zv {

namespace {
constexpr int kOriginalLongSide = 2000;
}

QImage decodePrImageAtLongSide(const QByteArray& bytes, int maxSide) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && std::max(size.width(), size.height()) > maxSide) {
    reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
  }
  return reader.read();
}

PrOriginalImage::PrOriginalImage(QObject* parent) : QObject(parent) {}

void PrOriginalImage::show(const QImage& image) {
  image_ = image;
  failed_ = image.isNull();
  emit changed();
}

void PrOriginalImage::setSource(const QString& path, std::optional<qint64> imageId, const QString& cacheDir) {
  if (path == path_ && imageId == imageId_ && cacheDir == cacheDir_) return;
  path_ = path;
  imageId_ = imageId;
  cacheDir_ = cacheDir;
  const quint64 request = ++request_;
  failed_ = false;
  if (path.isEmpty()) {
    image_ = QImage();
    emit changed();
    return;
  }
  if (!isCameraRawPath(path)) {
    // The previous picture stays until the new one is decoded.
    QFile file(path);
    show(file.open(QIODevice::ReadOnly) ? decodePrImageAtLongSide(file.readAll(), kOriginalLongSide) : QImage());
    return;
  }
  if (imageId && !cacheDir.isEmpty()) {
    if (const auto cached = readPrRawPreviewJpegFromDiskSync(*imageId, cacheDir)) {
      show(decodePrImageAtLongSide(*cached, kOriginalLongSide));
      return;
    }
  }
  image_ = QImage();
  emit changed();
  decodeCameraRawPreviewJpegCached(path, kOriginalLongSide, imageId, cacheDir, 90)
      .then(this,
            [this, request](const QByteArray& jpeg) {
              if (request == request_) show(decodePrImageAtLongSide(jpeg, kOriginalLongSide));
            })
      .onFailed(this, [this, request](const std::exception&) {
        if (request == request_) show(QImage());
      });
}

}  // namespace zv

#include "moc_pr_original_image.cpp"

#include "page/portrait_retouch/view/preview/pr_original_decode.h"

#include <QBuffer>
#include <QImageReader>
#include <QThreadPool>

#include <algorithm>

#include "service/portrait_retouch/pr_work_pool.h"
#include "utils/scaled_image_read.h"

namespace zv {

namespace {

PrDecodedOriginal readOriginalScaled(QImageReader& reader, int maxSide) {
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  QSize target;
  if (size.isValid() && std::max(size.width(), size.height()) > maxSide) {
    target = size.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
  }
  PrDecodedOriginal out;
  out.image = readImageScaled(reader, target);
  if (out.image.isNull()) out.error = reader.errorString();
  return out;
}

}  // namespace

PrDecodedOriginal decodePrOriginalBytes(const QByteArray& bytes, int maxSide) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  return readOriginalScaled(reader, maxSide);
}

QImage decodePrImageAtLongSide(const QByteArray& bytes, int maxSide) {
  return decodePrOriginalBytes(bytes, maxSide).image;
}

PrDecodedOriginal decodePrOriginalFile(const QString& path, int maxSide) {
  // Read through the file: the decoder takes only the bytes it needs.
  QImageReader reader(path);
  return readOriginalScaled(reader, maxSide);
}

QThreadPool* prOriginalDecodePool() {
  // Ahead of the strip's and the capture-time pass's threads: the user
  // waits for this photo.
  static QThreadPool* pool = makePrBackgroundPool(2, 5);
  return pool;
}

}  // namespace zv

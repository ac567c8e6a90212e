#include "page/portrait_retouch/view/preview/pr_original_decode.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QThreadPool>

#include <algorithm>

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
  // Owned by the application so its threads end before the process does.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool(QCoreApplication::instance());
    p->setMaxThreadCount(2);
    return p;
  }();
  return pool;
}

}  // namespace zv

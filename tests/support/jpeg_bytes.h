// Photo bytes made in memory for tests that need a file any decoder reads.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

namespace zv::testing_support {

// [image] as a JPEG file at [quality] (-1: Qt's default); empty when it
// cannot be encoded.
inline QByteArray jpegBytes(const QImage& image, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", quality)) return {};
  return bytes;
}

// A JPEG of [size] in one flat [colour].
inline QByteArray flatJpegBytes(QSize size, QColor colour = Qt::darkCyan, int quality = -1) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return jpegBytes(image, quality);
}

// A JPEG of [size] in noise, which compresses as little as a camera's
// detail does: a full-size original's bytes (a 24-megapixel one some
// 16 MB at 80).
inline QByteArray noisyJpegBytes(QSize size, int quality = 80) {
  QImage image(size, QImage::Format_RGB32);
  quint32 seed = 2463534242u;
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      row[x] = seed;
    }
  }
  return jpegBytes(image, quality);
}

}  // namespace zv::testing_support

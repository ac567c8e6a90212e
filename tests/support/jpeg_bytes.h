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

}  // namespace zv::testing_support

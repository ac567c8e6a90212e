// Test-only: JPEG bytes whose EXIF carries an orientation, for tests that
// check upright sizes through the engine.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace zv::testing_support {

// `image` as a JPEG with a minimal big-endian TIFF block (one IFD0 entry,
// the orientation) placed right after SOI.
inline QByteArray jpegWithOrientation(const QImage& image, int orientation, int quality = 90) {
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
  }
  const char tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                       0,   char(orientation), 0, 0, 0, 0, 0, 0};
  QByteArray app1("\xFF\xE1", 2);
  const int len = int(sizeof tiff) + 8;
  app1.append(char(len >> 8)).append(char(len & 0xFF)).append("Exif\0\0", 6).append(tiff, sizeof tiff);
  jpeg.insert(2, app1);
  return jpeg;
}

}  // namespace zv::testing_support

// Test-only: JPEG bytes whose EXIF carries an orientation, for tests that
// check upright sizes through the engine, and JPEGs with broken EXIF.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>

#include <utility>

namespace zv::testing_support {

// `image` as a JPEG with one APP1 segment carrying [payload] right after
// SOI; the payload may be any bytes, a broken EXIF block among them.
// JPEG bytes with one APP1 segment carrying [payload] put right after SOI.
inline QByteArray withApp1(QByteArray jpeg, const QByteArray& payload) {
  QByteArray app1("\xFF\xE1", 2);
  const int len = int(payload.size()) + 2;
  app1.append(char(len >> 8)).append(char(len & 0xFF)).append(payload);
  jpeg.insert(2, app1);
  return jpeg;
}

inline QByteArray jpegWithApp1(const QImage& image, const QByteArray& payload, int quality = 90) {
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
  }
  return withApp1(std::move(jpeg), payload);
}

// An EXIF block of a minimal big-endian TIFF (one IFD0 entry, the
// orientation).
inline QByteArray orientationExif(int orientation) {
  const char tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                       0,   char(orientation), 0, 0, 0, 0, 0, 0};
  return QByteArray("Exif\0\0", 6) + QByteArray(tiff, sizeof tiff);
}

// `image` as a JPEG with that block placed right after SOI.
inline QByteArray jpegWithOrientation(const QImage& image, int orientation, int quality = 90) {
  return jpegWithApp1(image, orientationExif(orientation), quality);
}

// EXIF blocks a reader must refuse or pass over, each named: a wrong TIFF
// mark, a first directory far past the end, a block cut after its mark,
// and a directory claiming 65,535 entries in a few bytes.
inline QList<QPair<const char*, QByteArray>> malformedExifPayloads() {
  const QByteArray exif("Exif\0\0", 6);
  return {{"wrong TIFF mark", exif + QByteArray("XX\0*\0\0\0\x08", 8) + QByteArray(20, '\0')},
          {"directory past the end", exif + QByteArray("MM\0*\xFF\xFF\xFF\x00", 8) + QByteArray(20, '\0')},
          {"cut after the mark", exif + QByteArray("MM", 2)},
          {"65535 entries", exif + QByteArray("MM\0*\0\0\0\x08\xFF\xFF\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 22)}};
}

}  // namespace zv::testing_support

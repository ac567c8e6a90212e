// Packed RGBA as the engine hands it over, built for tests: the header of
// width and height, then the pixels, optionally followed by spare bytes.
#pragma once

#include <QByteArray>
#include <QRgb>
#include <QtEndian>

namespace zv::testing_support {

inline QByteArray packedRgbaHeader(quint32 w, quint32 h) {
  QByteArray bytes(8, '\0');
  qToLittleEndian<quint32>(w, bytes.data());
  qToLittleEndian<quint32>(h, bytes.data() + 4);
  return bytes;
}

// w × h pixels of [fill], then [extra] bytes.
inline QByteArray packedRgbaBytes(quint32 w, quint32 h, QRgb fill, int extra = 0) {
  QByteArray bytes = packedRgbaHeader(w, h);
  bytes.resize(8 + qsizetype(w) * h * 4 + extra, '\0');
  for (qsizetype i = 0; i < qsizetype(w) * h; ++i) {
    char* px = bytes.data() + 8 + i * 4;
    px[0] = char(qRed(fill));
    px[1] = char(qGreen(fill));
    px[2] = char(qBlue(fill));
    px[3] = char(qAlpha(fill));
  }
  return bytes;
}

}  // namespace zv::testing_support

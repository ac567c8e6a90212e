// Packed RGBA as the engine and the controllers hand over pixels: width and
// height as unsigned 32-bit little-endian, then width x height x 4 bytes of
// 8-bit RGBA, rows top to bottom.
//
// Two readings: the lenient one ignores trailing bytes (the group-photo
// preview's buffers may carry more), the strict one wants exactly
// 8 + 4·w·h bytes, for tools whose buffers must match their header.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSize>

#include <optional>

namespace zv {

enum class PackedRgbaLength { atLeast, exact };

// The declared size, or none when the bytes cannot hold a picture: fewer
// than 8 bytes, a zero side, fewer pixel bytes than the header declares, or
// (exact) any byte past the pixels.
std::optional<QSize> packedRgbaSize(const QByteArray& packed, PackedRgbaLength length = PackedRgbaLength::atLeast);

// The picture as a raster of its own (it does not share the bytes); null
// when packedRgbaSize refuses the bytes.
QImage decodePackedRgba(const QByteArray& packed, PackedRgbaLength length = PackedRgbaLength::atLeast);

// The same on a worker thread.
QFuture<QImage> decodePackedRgbaAsync(QByteArray packed, PackedRgbaLength length = PackedRgbaLength::atLeast);

// The strict forms: exactly 8 + 4·w·h bytes.
inline QImage decodePackedRgbaStrict(const QByteArray& packed) {
  return decodePackedRgba(packed, PackedRgbaLength::exact);
}
inline QFuture<QImage> decodePackedRgbaStrictAsync(QByteArray packed) {
  return decodePackedRgbaAsync(std::move(packed), PackedRgbaLength::exact);
}

}  // namespace zv

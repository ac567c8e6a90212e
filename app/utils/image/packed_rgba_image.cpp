/*
 * Turns a buffer that starts with its own width and height into a QImage. The size check alone
 * decides whether a picture is made, so pixel bytes are read only once the buffer is known to hold
 * them. The worker form runs the same decoder.
 */
#include "utils/image/packed_rgba_image.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <limits>

namespace zv {

std::optional<QSize> packedRgbaSize(const QByteArray& packed, PackedRgbaLength length) {
  if (packed.size() < 8) return std::nullopt;
  const auto* data = reinterpret_cast<const uchar*>(packed.constData());
  const quint32 width = qFromLittleEndian<quint32>(data);
  const quint32 height = qFromLittleEndian<quint32>(data + 4);
  if (width == 0 || height == 0) return std::nullopt;
  // QImage sides are ints; the product is checked in 64 bits so a hostile
  // header cannot wrap into a small length.
  if (width > quint32(std::numeric_limits<int>::max() / 4) || height > quint32(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  // The side limits above keep width * 4 within int and this sum within 64 bits. A 3 x 2 picture
  // wants 8 + 24 = 32 bytes; a buffer of 33 passes atLeast and fails exact.
  const quint64 want = 8 + quint64(width) * quint64(height) * 4;
  const quint64 have = quint64(packed.size());
  if (have < want || (length == PackedRgbaLength::exact && have != want)) return std::nullopt;
  return QSize(int(width), int(height));
}

QImage decodePackedRgba(const QByteArray& packed, PackedRgbaLength length) {
  const std::optional<QSize> size = packedRgbaSize(packed, length);
  if (!size) return {};
  const QImage shared(reinterpret_cast<const uchar*>(packed.constData()) + 8, size->width(), size->height(),
                      qsizetype(size->width()) * 4, QImage::Format_RGBA8888);
  return shared.copy();  // the raster must not outlive the bytes
}

QFuture<QImage> decodePackedRgbaAsync(QByteArray packed, PackedRgbaLength length) {
  // The task holds its own QByteArray, so the caller may change or drop its buffer before the
  // decode runs.
  return QtConcurrent::run([packed = std::move(packed), length] { return decodePackedRgba(packed, length); });
}

}  // namespace zv

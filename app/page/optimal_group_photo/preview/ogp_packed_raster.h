// Packed RGBA as the engine and the detail controller hand over pixels:
// width and height as unsigned 32-bit little-endian, then width x height x 4
// bytes of 8-bit RGBA, rows top to bottom. Trailing bytes are ignored.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSize>

#include <optional>

namespace zv::ogp {

// The declared size, or none when the bytes cannot hold a picture: fewer
// than 8 bytes, a zero side, or fewer pixel bytes than the header declares.
std::optional<QSize> ogpPackedRgbaSize(const QByteArray& packed);

// The picture as a raster of its own (it does not share the bytes); null
// when ogpPackedRgbaSize refuses the bytes.
QImage ogpDecodePackedRgba(const QByteArray& packed);

// The same on a worker thread.
QFuture<QImage> ogpDecodePackedRgbaAsync(QByteArray packed);

}  // namespace zv::ogp

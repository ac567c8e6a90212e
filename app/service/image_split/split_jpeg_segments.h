// The JPEG marker walk of the image split tool's decoding fallback: where
// the first scan starts, and copies without the APP1 (EXIF, XMP) and APP2
// (ICC) segments that some decoders refuse.
#pragma once

#include <QByteArray>

#include <optional>

namespace zv {

// Offset of the first start-of-scan marker; none for data that ends, or
// holds a broken segment, before one.
std::optional<qsizetype> jpegFirstSosIndex(const QByteArray& bytes);
// Whether the data's first scan never reaches an end-of-image marker: a
// photo cut short, which the toolkit's decoder fills in grey without
// failing. False for data that is not a walkable JPEG.
bool jpegEndsBeforeItsImage(const QByteArray& bytes);
// The data without every segment of `marker` (the second marker byte)
// before the first scan; none when the data is not a walkable JPEG.
std::optional<QByteArray> jpegStripAppSegmentsBeforeSos(const QByteArray& bytes, quint8 marker);
// Without APP1 and, where that walk also works, APP2.
std::optional<QByteArray> jpegBytesWithoutExifLikeSegments(const QByteArray& bytes);
// The EXIF block of the first "Exif" APP1 segment before the first scan,
// from its TIFF header on; empty when there is none.
QByteArray jpegExifBlock(const QByteArray& bytes);

}  // namespace zv

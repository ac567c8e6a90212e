#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace zv {

// The date tags of a photo's EXIF block, by their printable names "Image
// DateTime", "EXIF DateTimeOriginal" and "EXIF DateTimeDigitized", each
// with its text as stored (trailing NULs removed). Reads JPEG files (APP1
// "Exif") and TIFF-based files (most camera RAW formats). None when the
// bytes hold no readable EXIF block; a tag that is absent has no entry.
std::optional<QHash<QString, QString>> readExifDateTags(const QByteArray& bytes);

}  // namespace zv

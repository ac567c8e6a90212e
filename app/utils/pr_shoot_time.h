#pragma once

#include <QString>

#include <optional>

namespace zv {

// The capture time of a photo file in ms since the epoch: the first of the
// EXIF tags "EXIF DateTimeOriginal", "EXIF DateTimeDigitized" and "Image
// DateTime" that is present (a present tag that does not parse is not
// passed over), read as local time; else the file's modification time; 0
// when even that cannot be read. Never fails. Reads the whole file: call it
// off the event loop.
qint64 resolveShootTimeMs(const QString& path);

// "YYYY:MM:DD HH:MM:SS" at the start of the trimmed text, anything after
// the seconds ignored, as local time; out-of-range fields roll over by
// calendar arithmetic. None for an empty or non-matching text.
std::optional<qint64> parseExifAsciiDateTime(const QString& text);

}  // namespace zv

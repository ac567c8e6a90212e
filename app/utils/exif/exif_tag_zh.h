// Short Chinese descriptions of the EXIF tags the EXIF viewer lists.
#pragma once

#include <QString>

namespace zv {

// [name] is the reader's tag name: directory and tag joined by one space
// ("Image Make", "GPS GPSLatitude", "MakerNote FocusMode"), or a whole name
// such as "JPEGThumbnail". Returns the description, "厂商备注：<tag>" for an
// unknown MakerNote tag, and "—" for anything else; never empty.
QString zhExifTagDescription(const QString& name);

// The number of tags with their own description (for tests and the viewer).
int zhExifTagTableSize();

}  // namespace zv

// The EXIF tags of one file as the EXIF viewer lists them.
#pragma once

#include <QList>
#include <QString>

namespace zv {

struct ExifTableEntry {
  QString name;   // directory, one blank, tag: "Image Make", "EXIF FNumber"
  QString value;  // the printable value
};

// Every EXIF tag of the file, sorted by name in code-unit order. Blocking:
// call it off the interface thread. Throws std::runtime_error with the
// reader's text when the file cannot be read or parsed.
QList<ExifTableEntry> readExifTable(const QString& path);

// The viewer's name of an exiv2 group.
QString exifDirectoryName(const QString& exiv2Group);

// The value unchanged up to max characters, else cut with "…（共 N 字符）".
QString truncateExifValue(const QString& value, int max = 1200);

// One line per entry: name, tab, description, tab, value (values cut at
// 100,000 characters), each ending in a line feed.
QString exifTableClipboardText(const QList<ExifTableEntry>& entries);

}  // namespace zv

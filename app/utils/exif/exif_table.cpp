/*
 * Reads a picture's EXIF entries with Exiv2 into a list of names and printable values sorted by
 * name, and turns such a list into text for the clipboard. Names join a directory and a tag, with
 * the library's group names mapped to the directory names shown. Failures of the library leave as
 * std::runtime_error with a Chinese message.
 */
#include "utils/exif/exif_table.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

#include <exiv2/exiv2.hpp>

#include "utils/exif/exif_tag_zh.h"

namespace zv {

namespace {

// HEIC and AVIF files are read once the reader's BMFF support is on.
void enableExifBmff() {
  // The static initialiser runs once per process, however many files are read.
  static const bool enabled = [] {
#ifdef EXV_ENABLE_BMFF
    Exiv2::enableBMFF(true);
#endif
    return true;
  }();
  (void)enabled;
}

bool isExifMakerNoteGroup(const std::string& group) { return Exiv2::ExifTags::isMakerGroup(group); }

// The reader's own texts are English and technical; the viewer names the
// kind of failure. Once the file opened as a known kind of picture, a block
// that "does not look like" one is the EXIF block itself.
QString exifReadFailureText(int code, bool opened) {
  // The same code means two things: before opening succeeded, the format is unknown; afterwards,
  // the EXIF block is damaged.
  if (opened && (code == Exiv2::kerNotAnImage || code == Exiv2::kerUnsupportedImageType))
    return QStringLiteral("EXIF 数据已损坏");
  switch (code) {
    case Exiv2::kerDataSourceOpenFailed:
    case Exiv2::kerFileOpenFailed:
      return QStringLiteral("无法打开文件");
    case Exiv2::kerFileContainsUnknownImageType:
    case Exiv2::kerUnsupportedImageType:
    case Exiv2::kerNotAnImage:
      return QStringLiteral("无法识别的图片格式");
    default:
      return QStringLiteral("文件结构损坏或格式不受支持");
  }
}

}  // namespace

// Several maker groups share the one name "MakerNote", so different tags may end up with equal
// names. A group not known here keeps its own name.
QString exifDirectoryName(const QString& group) {
  if (group == QLatin1String("Image")) return QStringLiteral("Image");
  if (group == QLatin1String("Photo")) return QStringLiteral("EXIF");
  if (group == QLatin1String("GPSInfo")) return QStringLiteral("GPS");
  if (group == QLatin1String("Iop")) return QStringLiteral("Interoperability");
  if (group == QLatin1String("Thumbnail")) return QStringLiteral("Thumbnail");
  if (group == QLatin1String("MakerNote") || isExifMakerNoteGroup(group.toStdString())) {
    return QStringLiteral("MakerNote");
  }
  return group;
}

QList<ExifTableEntry> readExifTable(const QString& path) {
  enableExifBmff();
  QList<ExifTableEntry> entries;
  bool opened = false;
  try {
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    // Set between opening and reading, so the handler can tell which of the two failed.
    opened = true;
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    for (const Exiv2::Exifdatum& d : exif) {
      const QString name = exifDirectoryName(QString::fromStdString(d.groupName())) + QLatin1Char(' ') +
                           QString::fromStdString(d.tagName());
      // The whole set is passed along because the text for some tags depends on others.
      entries.push_back({name, QString::fromStdString(d.print(&exif)).trimmed()});
    }
  } catch (const Exiv2::AnyError& e) {
    // The message is stored as UTF-8, the encoding exceptionText() expects of what().
    throw std::runtime_error(exifReadFailureText(e.code(), opened).toStdString());
  }
  // Stable, so entries with equal names keep the order they had in the file.
  std::stable_sort(entries.begin(), entries.end(), [](const ExifTableEntry& a, const ExifTableEntry& b) {
    return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
  });
  return entries;
}

// `max` limits the kept part, not the result: 12 characters with a max of 10 give the first 10
// plus a note stating 12.
QString truncateExifValue(const QString& value, int max) {
  if (value.size() <= max) return value;
  return value.left(max) + QStringLiteral("…（共 %1 字符）").arg(value.size());
}

QString exifTableClipboardText(const QList<ExifTableEntry>& entries) {
  // Applies to each value separately, not to the whole text.
  constexpr int kCopyLimit = 100000;
  QString text;
  for (const ExifTableEntry& e : entries) {
    // One line per entry: name, Chinese description and value, separated by tabs.
    text += e.name + QLatin1Char('\t') + zhExifTagDescription(e.name) + QLatin1Char('\t') +
            truncateExifValue(e.value, kCopyLimit) + QLatin1Char('\n');
  }
  return text;
}

}  // namespace zv

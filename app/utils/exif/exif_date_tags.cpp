/*
 * Finds the TIFF block in the bytes, either inside a JPEG segment or as the whole input, and reads
 * date texts from its first directory and from the Exif directory that one points to. The views
 * refer to the caller's bytes without copying, so those must outlive the parsing; the returned
 * strings are copies.
 */
#include "utils/exif/exif_date_tags.h"

#include <QSet>

namespace zv {

namespace {

constexpr quint16 kTagDateTime = 0x0132;
constexpr quint16 kTagExifIfd = 0x8769;
constexpr quint16 kTagDateTimeOriginal = 0x9003;
constexpr quint16 kTagDateTimeDigitized = 0x9004;
constexpr quint16 kTypeAscii = 2;
constexpr quint16 kTypeLong = 4;

// A TIFF block; every read is bounds-checked and gives none past the end.
class Tiff {
 public:
  explicit Tiff(QByteArrayView data) : d_(data) {}

  bool readHeader() {
    if (d_.size() < 8) return false;
    if (d_[0] == 'I' && d_[1] == 'I') little_ = true;
    else if (d_[0] == 'M' && d_[1] == 'M') little_ = false;
    else return false;
    // 42 for TIFF; some RAW formats use their own magic over the same layout.
    return u16(2).has_value();
  }
  std::optional<quint32> firstIfd() const { return u32(4); }

  // Reads the entries of one IFD into `out`; the Exif IFD's offset when the
  // IFD points at one.
  std::optional<quint32> readIfd(quint32 offset, QHash<QString, QString>& out, bool exifIfd) const {
    // An IFD is a 16-bit entry count followed by entries of 12 bytes: tag, type, count, then a
    // value or its offset.
    const std::optional<quint16> count = u16(offset);
    if (!count) return std::nullopt;
    std::optional<quint32> exifOffset;
    for (quint32 i = 0; i < *count; ++i) {
      // With offset 8, entry 0 starts at 10 and entry 1 at 22.
      const quint32 entry = offset + 2 + i * 12;
      const std::optional<quint16> tag = u16(entry);
      const std::optional<quint16> type = u16(entry + 2);
      const std::optional<quint32> n = u32(entry + 4);
      // A table cut short ends the loop but keeps the tags read so far.
      if (!tag || !type || !n) break;
      // The offset is only handed back, and it is looked for only in the first directory, so
      // pointers cannot lead into a loop.
      if (!exifIfd && *tag == kTagExifIfd && *type == kTypeLong) exifOffset = u32(entry + 8);
      const char* name = nameOf(*tag, exifIfd);
      if (!name || *type != kTypeAscii) continue;
      // Up to 4 bytes sit in the entry itself; longer text, such as a 20-byte date with its NUL,
      // lies at the stored offset.
      const std::optional<quint32> at = *n <= 4 ? std::optional<quint32>(entry + 8) : u32(entry + 8);
      // Added in 64 bits so that a huge offset plus count cannot wrap round and pass the check.
      if (!at || qint64(*at) + *n > d_.size()) continue;
      QByteArray text = d_.sliced(*at, *n).toByteArray();
      while (text.endsWith('\0')) text.chop(1);
      out.insert(QString::fromLatin1(name), QString::fromLatin1(text));
    }
    return exifOffset;
  }

 private:
  static const char* nameOf(quint16 tag, bool exifIfd) {
    if (!exifIfd) return tag == kTagDateTime ? "Image DateTime" : nullptr;
    if (tag == kTagDateTimeOriginal) return "EXIF DateTimeOriginal";
    if (tag == kTagDateTimeDigitized) return "EXIF DateTimeDigitized";
    return nullptr;
  }
  std::optional<quint16> u16(qint64 at) const {
    if (at < 0 || at + 2 > d_.size()) return std::nullopt;
    const auto b0 = quint8(d_[at]), b1 = quint8(d_[at + 1]);
    // The bytes 32 01 read little-endian, and 01 32 big-endian, both give 0x0132.
    return little_ ? quint16(b0 | b1 << 8) : quint16(b1 | b0 << 8);
  }
  std::optional<quint32> u32(qint64 at) const {
    const std::optional<quint16> a = u16(at), b = u16(at + 2);
    if (!a || !b) return std::nullopt;
    return little_ ? quint32(*a) | quint32(*b) << 16 : quint32(*a) << 16 | quint32(*b);
  }

  QByteArrayView d_;
  bool little_ = true;
};

// The TIFF block inside a JPEG's APP1 "Exif" segment.
std::optional<QByteArrayView> jpegExif(QByteArrayView d) {
  // Starts behind the two-byte start marker, which the caller has checked.
  qsizetype at = 2;
  while (at + 4 <= d.size()) {
    if (quint8(d[at]) != 0xFF) return std::nullopt;
    const quint8 marker = quint8(d[at + 1]);
    // These markers stand alone, with no length field to skip.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    // Image data or the end of the file follows, so the search stops.
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;
    const qsizetype length = quint8(d[at + 2]) << 8 | quint8(d[at + 3]);
    // The length counts its own two bytes. A length of 16 leaves a body of 14 and moves `at` on by
    // 18.
    if (length < 2 || at + 2 + length > d.size()) return std::nullopt;
    const QByteArrayView body = d.sliced(at + 4, length - 2);
    // The size is given because the signature contains NULs. APP1 segments with other content are
    // passed over.
    if (marker == 0xE1 && body.startsWith(QByteArrayView("Exif\0\0", 6))) return body.sliced(6);
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<QHash<QString, QString>> readExifDateTags(const QByteArray& bytes) {
  QByteArrayView block(bytes);
  if (bytes.size() >= 2 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD8) {
    const std::optional<QByteArrayView> exif = jpegExif(block);
    if (!exif) return std::nullopt;
    block = *exif;
  }
  Tiff tiff(block);
  if (!tiff.readHeader()) return std::nullopt;
  const std::optional<quint32> first = tiff.firstIfd();
  if (!first) return std::nullopt;
  QHash<QString, QString> tags;
  const std::optional<quint32> exifIfd = tiff.readIfd(*first, tags, false);
  if (exifIfd) tiff.readIfd(*exifIfd, tags, true);
  // May be empty: a readable block without date tags is not a failure.
  return tags;
}

}  // namespace zv

/*
 * Checks the stamp parser on text alone and the tag choice on real files in a temporary folder.
 * The files come from a builder that assembles a minimal JPEG around a TIFF block with two
 * directories, so a case can leave out a tag or switch the byte order. Expected times are built in
 * local time, as the parser reads them, so the results do not depend on the machine's time zone.
 */
#include "utils/pr_shoot_time.h"

#include "utils/exif/exif_date_tags.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <optional>

namespace zv {
namespace {

qint64 localMs(int y, int mo, int d, int h, int mi, int s) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toMSecsSinceEpoch();
}

// A JPEG whose EXIF block holds the given date tags (absent: left out), in
// the byte order asked for.
QByteArray jpegWithDates(std::optional<QByteArray> imageDateTime, std::optional<QByteArray> original,
                         std::optional<QByteArray> digitized, bool bigEndian = false) {
  QByteArray tiff;
  auto u16 = [&](quint16 v) {
    char b[2];
    bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
    tiff.append(b, 2);
  };
  auto u32 = [&](quint32 v) {
    char b[4];
    bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
    tiff.append(b, 4);
  };
  struct Entry {
    quint16 tag;
    QByteArray text;
  };
  QList<Entry> ifd0, exif;
  // The closing NUL is part of the stored text and of its count, so a 19-character stamp takes 20
  // bytes.
  if (imageDateTime) ifd0 << Entry{0x0132, *imageDateTime + '\0'};
  if (original) exif << Entry{0x9003, *original + '\0'};
  if (digitized) exif << Entry{0x9004, *digitized + '\0'};
  const quint32 ifd0At = 8;
  // The extra entry is the pointer to the second directory, which is written even when that
  // directory is empty. With one date here the size is 2 + 2 × 12 + 4 = 30, which puts exifAt at
  // 38.
  const quint32 ifd0Size = 2 + (ifd0.size() + 1) * 12 + 4;
  const quint32 exifAt = ifd0At + ifd0Size;
  const quint32 exifSize = 2 + exif.size() * 12 + 4;
  // Texts follow both directories. writeIfd moves this offset on as it queues each text in data,
  // so the two stay in step across both calls. The calls must run in the order the offsets assume,
  // with the TIFF block still empty before the header.
  quint32 dataAt = exifAt + exifSize;
  QByteArray data;
  tiff.append(bigEndian ? "MM" : "II", 2);
  u16(42);
  u32(ifd0At);
  auto writeIfd = [&](const QList<Entry>& entries, bool withExifPointer) {
    u16(quint16(entries.size() + (withExifPointer ? 1 : 0)));
    for (const Entry& e : entries) {
      u16(e.tag);
      u16(2);
      u32(quint32(e.text.size()));
      // An entry holds an offset in place of its text because the texts used here are longer than
      // the four bytes that fit inline; even the blank one has five with its NUL.
      u32(dataAt);
      data += e.text;
      dataAt += quint32(e.text.size());
    }
    if (withExifPointer) {
      u16(0x8769);
      u16(4);
      u32(1);
      u32(exifAt);
    }
    u32(0);
  };
  writeIfd(ifd0, true);
  writeIfd(exif, false);
  tiff += data;
  QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray out("\xFF\xD8\xFF\xE1", 4);
  // The segment length counts its own two bytes and is big-endian whatever order the TIFF block
  // uses.
  const quint16 length = quint16(app1.size() + 2);
  out.append(char(length >> 8)).append(char(length & 0xFF));
  out += app1;
  out += QByteArray("\xFF\xD9", 2);
  return out;
}

TEST(PrShootTime, ParsesTheStampFormAsLocalTime) {
  struct Case {
    const char* text;
    std::optional<qint64> ms;
  };
  // Month 13 becomes January of the next year, and day 0 of March the last day of February. A "T"
  // in place of the blank does not match.
  const Case cases[] = {
      {"2023:05:12 14:23:11.123+08:00", localMs(2023, 5, 12, 14, 23, 11)},
      {"  2023:05:12\t 14:23:11", localMs(2023, 5, 12, 14, 23, 11)},
      {"2023:13:01 00:00:00", localMs(2024, 1, 1, 0, 0, 0)},
      {"2023:03:00 00:00:00", localMs(2023, 2, 28, 0, 0, 0)},
      {"2023:05:12T14:23:11", std::nullopt},
      {"2023-05-12 14:23:11", std::nullopt},
      {"    ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseExifAsciiDateTime(QString::fromLatin1(c.text)), c.ms);
  }
  // Twelve zeros roll back to 30 November of 2 BC (year -1 counting a year 0).
  const std::optional<qint64> zeros = parseExifAsciiDateTime(QStringLiteral("0000:00:00 00:00:00"));
  ASSERT_TRUE(zeros.has_value());
  // Month 0 is December of the year before and day 0 steps back from its first to 30 November.
  // QDate has no year 0, so it writes the astronomical year -1 as -2.
  EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(*zeros, Qt::LocalTime).date(), QDate(-2, 11, 30));
}

TEST(PrShootTime, PicksTheFirstPresentTagElseTheFileTime) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const qint64 may = localMs(2023, 5, 12, 14, 23, 11);
  const qint64 june = localMs(2021, 6, 1, 8, 0, 0);
  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<qint64> expected;  // none: the file's time
  };
  // The blank original expects the file's time although a good digitized date follows, since a
  // present tag ends the search. The truncated file keeps 18 bytes of its TIFF block: the header,
  // the entry count and 8 of the first entry's 12 bytes.
  const QList<Case> cases = {
      {"original", jpegWithDates("2021:06:01 08:00:00", "2023:05:12 14:23:11", "2021:06:01 08:00:00"), may},
      {"big-endian", jpegWithDates(std::nullopt, "2023:05:12 14:23:11", std::nullopt, true), may},
      {"digitized", jpegWithDates("2023:05:12 14:23:11", std::nullopt, "2021:06:01 08:00:00"), june},
      {"image only", jpegWithDates("2023:05:12 14:23:11", std::nullopt, std::nullopt), may},
      {"blank original", jpegWithDates(std::nullopt, "    ", "2021:06:01 08:00:00"), std::nullopt},
      {"no exif", QByteArray("\xFF\xD8\xFF\xD9", 4), std::nullopt},
      {"truncated", jpegWithDates("2023:05:12 14:23:11", std::nullopt, std::nullopt).left(30), std::nullopt},
      {"not an image", QByteArray("hello"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".jpg"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    f.close();
    // Read back after the close, so that the write is finished and the value has the file system's
    // own precision.
    const qint64 fileTime = QFileInfo(path).lastModified().toMSecsSinceEpoch();
    EXPECT_EQ(resolveShootTimeMs(path), c.expected.value_or(fileTime));
  }
  EXPECT_EQ(resolveShootTimeMs(dir.filePath(QStringLiteral("missing.jpg"))), 0);
}

TEST(PrShootTime, ReadsTiffBasedFilesDirectly) {
  const QByteArray jpeg = jpegWithDates("2020:01:02 03:04:05", std::nullopt, std::nullopt);
  // Strips the 4 marker bytes, the 2 length bytes and the 6-byte Exif prefix in front, and the
  // 2-byte end marker behind, leaving the bare TIFF block.
  const QByteArray tiff = jpeg.mid(4 + 2 + 6, jpeg.size() - 12 - 2);
  const std::optional<QHash<QString, QString>> tags = readExifDateTags(tiff);
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tags->value(QStringLiteral("Image DateTime")), QStringLiteral("2020:01:02 03:04:05"));
  EXPECT_FALSE(tags->contains(QStringLiteral("EXIF DateTimeOriginal")));
}

}  // namespace
}  // namespace zv

/*
 * Tests the EXIF table on pictures written into a temporary folder. One helper makes a JPEG with
 * known tags through Exiv2. For HEIC, that JPEG goes through heif-enc and then through a rewriter
 * of the item location table, built on two big-endian helpers, before it is read. exiftool serves
 * as a second reader of the same files. The other cases cover failures and the helpers for
 * directory names, cut values and clipboard text.
 */
#include "utils/exif/exif_table.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include "exif_jpeg.h"
#include "tool_output.h"

namespace zv {
namespace {

// Qt saves a plain JPEG first, then Exiv2 opens that file and adds the tags to it. Returns the
// path, or an empty string when Qt cannot save, which callers check before they read.
QString writeExifJpeg(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  QImage image(64, 48, QImage::Format_RGB888);
  image.fill(QColor(90, 120, 150));
  if (!image.save(path, "JPEG", 90)) return {};
  auto file = Exiv2::ImageFactory::open(path.toStdString());
  file->readMetadata();
  Exiv2::ExifData& exif = file->exifData();
  exif["Exif.Image.Make"] = "Canon";
  exif["Exif.Image.Model"] = "Canon EOS 5D Mark IV";
  exif["Exif.Image.Software"] = "Zorvik 1.0";
  exif["Exif.Image.DateTime"] = "2024:05:01 10:20:30";
  exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 10:20:29";
  exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
  exif["Exif.Photo.LensModel"] = "EF24-70mm f/2.8L II USM";
  exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
  file->writeMetadata();
  return path;
}

// Reads a big-endian number: the bytes 01 02 give 258. The quint8 cast keeps a byte above 7F from
// filling the higher bits with its sign. The caller must keep the range inside d.
quint32 heicBe(const QByteArray& d, qsizetype at, int bytes) {
  quint32 v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | quint8(d[at + i]);
  return v;
}

// The reverse of heicBe: 0x1234 in two bytes is appended as 12 34. Bits above the asked width are
// dropped.
void heicPutBe(QByteArray& out, quint32 v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.append(char((v >> (8 * i)) & 0xFF));
}

// The HEIC as phones lay out its item locations, without base offsets (the
// encoder writes 4-byte ones, which this reader's version passes over).
QByteArray heicWithoutBaseOffsets(const QByteArray& d) {
  // A box starts with a 4-byte size and then its type, so it begins four bytes before the name. A
  // missing name gives -1 - 4 = -5, which the next check turns away.
  const qsizetype iloc = d.indexOf("iloc") - 4, meta = d.indexOf("meta") - 4;
  if (iloc < 0 || meta < 0 || meta > iloc) return {};
  const quint32 size = heicBe(d, iloc, 4);
  // Skips size, type and version with flags, 4 bytes each, to reach the two bytes that pack the
  // field widths into half bytes.
  qsizetype p = iloc + 12;
  const int offsetSize = quint8(d[p]) >> 4, lengthSize = quint8(d[p]) & 15, baseSize = quint8(d[p + 1]) >> 4;
  // The loop reads and writes extents as two 4-byte numbers, so any other width ends in an empty
  // result.
  if (offsetSize != 4 || lengthSize != 4) return {};
  p += 2;
  const quint32 count = heicBe(d, p, 2);
  p += 2;
  // Each item loses its base field: three items with 4-byte bases shorten the table by 12 bytes.
  const quint32 shrink = count * quint32(baseSize);
  QByteArray body = d.mid(iloc + 8, 4);
  // Declares 4-byte offsets and lengths and no base, which must match what the loop writes.
  body.append(char(0x44)).append(char(0x00));
  heicPutBe(body, count, 2);
  for (quint32 i = 0; i < count; ++i) {
    const quint32 id = heicBe(d, p, 2), method = heicBe(d, p + 2, 2), ref = heicBe(d, p + 4, 2);
    const quint32 base = baseSize ? heicBe(d, p + 6, baseSize) : 0;
    p += 6 + baseSize;
    const quint32 extents = heicBe(d, p, 2);
    p += 2;
    heicPutBe(body, id, 2);
    heicPutBe(body, method, 2);
    heicPutBe(body, ref, 2);
    heicPutBe(body, extents, 2);
    for (quint32 e = 0; e < extents; ++e, p += 8) {
      // The base is folded into each extent, as the new entries have no field for it. With base
      // 1000, extent offset 20 and a shrink of 12, a file offset behind the table becomes 1008.
      quint32 offset = base + heicBe(d, p, 4);
      // Offsets into the file move with the shorter box; those into idat do not.
      if (method == 0 && offset > quint32(iloc)) offset -= shrink;
      heicPutBe(body, offset, 4);
      heicPutBe(body, heicBe(d, p + 4, 4), 4);
    }
  }
  QByteArray out = d.left(iloc);
  heicPutBe(out, quint32(body.size() + 8), 4);
  out.append("iloc").append(body).append(d.mid(iloc + size));
  QByteArray metaSize;
  // The meta box encloses iloc, so its size must fall by the same amount, or a parser would look
  // for the next box too far on. Four bytes replace four, so nothing moves.
  heicPutBe(metaSize, heicBe(d, meta, 4) - shrink, 4);
  out.replace(meta, 4, metaSize);
  return out;
}

TEST(ExifTable, NamesSortedAndValuesAsExiftoolReadsThem) {
  QTemporaryDir dir;
  const QString path = writeExifJpeg(dir, QStringLiteral("camera.jpg"));
  ASSERT_FALSE(path.isEmpty());
  const QList<ExifTableEntry> entries = readExifTable(path);
  QStringList names;
  QMap<QString, QString> values;
  for (const ExifTableEntry& e : entries) {
    names << e.name;
    values[e.name] = e.value;
  }
  QStringList sorted = names;
  // QString::compare goes by code units and ignores the locale, so capitals sort before small
  // letters.
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
  EXPECT_EQ(names, sorted);
  EXPECT_TRUE(names.contains(QStringLiteral("Image Make")));
  EXPECT_TRUE(names.contains(QStringLiteral("EXIF DateTimeOriginal")));
  EXPECT_TRUE(names.contains(QStringLiteral("GPS GPSLatitudeRef")));

  // exiftool's -G1 -s names for the same tags.
  const QList<QPair<QString, QString>> common{
      {QStringLiteral("Image Make"), QStringLiteral("Make")},
      {QStringLiteral("Image Model"), QStringLiteral("Model")},
      {QStringLiteral("Image Software"), QStringLiteral("Software")},
      {QStringLiteral("Image DateTime"), QStringLiteral("ModifyDate")},
      {QStringLiteral("EXIF DateTimeOriginal"), QStringLiteral("DateTimeOriginal")},
      {QStringLiteral("EXIF ISOSpeedRatings"), QStringLiteral("ISO")},
      {QStringLiteral("EXIF LensModel"), QStringLiteral("LensModel")},
  };
  int code = 0;
  const QString out = testing_support::toolOutput(QStringLiteral("exiftool"), {QStringLiteral("-G1"), QStringLiteral("-s"), path}, &code);
  ASSERT_EQ(code, 0);
  QMap<QString, QString> exiftool;
  // A line such as "[IFD0] Make : Canon" is cut at the first colon followed by a blank, giving
  // Make and Canon. The colons in 2024:05:01 have no blank after them, so dates stay whole.
  for (const QString& line : out.split(QLatin1Char('\n'))) {
    const qsizetype colon = line.indexOf(QStringLiteral(": "));
    if (colon < 0) continue;
    const QString tag = line.left(colon).section(QLatin1Char(']'), 1).trimmed();
    exiftool[tag] = line.mid(colon + 2).trimmed();
  }
  for (const auto& [ours, theirs] : common) {
    // A tag missing on both sides would compare equal as two empty strings, so its presence is
    // required first.
    ASSERT_TRUE(exiftool.contains(theirs)) << theirs.toStdString();
    EXPECT_EQ(values.value(ours), exiftool.value(theirs)) << ours.toStdString();
  }
}

TEST(ExifTable, HeicTagsAreReadThroughTheBmffSupport) {
  QTemporaryDir dir;
  const QString jpeg = writeExifJpeg(dir, QStringLiteral("camera.jpg"));
  ASSERT_FALSE(jpeg.isEmpty());
  const QString encoded = dir.filePath(QStringLiteral("encoded.heic"));
  int code = 0;
  testing_support::toolOutput(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("80"), jpeg,
                                                           QStringLiteral("-o"), encoded}, &code);
  ASSERT_EQ(code, 0) << "heif-enc";
  QFile in(encoded);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray phone = heicWithoutBaseOffsets(in.readAll());
  // An empty result means the encoder wrote a layout the rewriter does not handle; stopping here
  // keeps that apart from a reader failure.
  ASSERT_FALSE(phone.isEmpty());
  const QString path = dir.filePath(QStringLiteral("IMG_0001.HEIC"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(phone);
  // Closing flushes the buffered bytes, so the readers that open the path next see the whole file.
  out.close();

  QMap<QString, QString> values;
  for (const ExifTableEntry& e : readExifTable(path)) values[e.name] = e.value;
  EXPECT_EQ(values.value(QStringLiteral("Image Make")), QStringLiteral("Canon"));
  EXPECT_EQ(values.value(QStringLiteral("Image Model")), QStringLiteral("Canon EOS 5D Mark IV"));
  EXPECT_EQ(values.value(QStringLiteral("EXIF DateTimeOriginal")), QStringLiteral("2024:05:01 10:20:29"));
  // exiftool reads the same tags from the rewritten file.
  EXPECT_EQ(testing_support::toolOutput(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-IFD0:Make"), path}),
            QStringLiteral("Canon"));
  // The encoder's own layout is no failure either (this reader's version
  // finds no tags in it, and the viewer shows its no-EXIF note).
  EXPECT_NO_THROW(readExifTable(encoded));
}

TEST(ExifTable, FilesWithoutExifAndUnreadableFiles) {
  QTemporaryDir dir;
  const QString plain = dir.filePath(QStringLiteral("plain.png"));
  QImage image(8, 8, QImage::Format_RGB888);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(plain, "PNG"));
  EXPECT_TRUE(readExifTable(plain).isEmpty());
  QFile junk(dir.filePath(QStringLiteral("junk.jpg")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not an image at all");
  junk.close();
  // Both paths must throw, each with its own text: one file opens but holds no picture, the other
  // does not exist.
  const QList<QPair<QString, QString>> failures{
      {junk.fileName(), QStringLiteral("文件结构损坏或格式不受支持")},
      {dir.filePath(QStringLiteral("missing.jpg")), QStringLiteral("无法打开文件")}};
  for (const auto& [bad, text] : failures) {
    try {
      readExifTable(bad);
      ADD_FAILURE() << "read " << bad.toStdString();
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), text) << bad.toStdString();
    }
  }
}

// A sound JPEG with a broken EXIF block: the reader either refuses the
// block, which the viewer names as broken EXIF (not as an unknown picture
// format), or passes over what it cannot read.
TEST(ExifTable, ABrokenExifBlockInASoundJpegIsNamedAsBrokenExif) {
  QTemporaryDir dir;
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor(90, 140, 60));
  for (const auto& [what, payload] : testing_support::malformedExifPayloads()) {
    const QString path = dir.filePath(QString::fromLatin1(what) + QStringLiteral(".jpg"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testing_support::jpegWithApp1(image, payload));
    f.close();
    // Qt must still decode the picture, so that a refusal below comes from the EXIF block and not
    // from a damaged image.
    ASSERT_FALSE(QImage(path).isNull()) << what;
    // The reader passes over this payload and gives an empty table; every other payload must
    // throw.
    if (QByteArray(what) == "65535 entries") {
      EXPECT_TRUE(readExifTable(path).isEmpty()) << what;
      continue;
    }
    try {
      readExifTable(path);
      ADD_FAILURE() << what << " was read";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("EXIF 数据已损坏")) << what;
    }
  }
}

TEST(ExifTable, DirectoryNamesTruncationAndClipboardLines) {
  EXPECT_EQ(exifDirectoryName(QStringLiteral("Photo")), QStringLiteral("EXIF"));
  EXPECT_EQ(exifDirectoryName(QStringLiteral("GPSInfo")), QStringLiteral("GPS"));
  EXPECT_EQ(exifDirectoryName(QStringLiteral("Canon")), QStringLiteral("MakerNote"));
  EXPECT_EQ(exifDirectoryName(QStringLiteral("Nikon3")), QStringLiteral("MakerNote"));
  EXPECT_EQ(exifDirectoryName(QStringLiteral("Image2")), QStringLiteral("Image2"));

  const QString long1500(1500, QLatin1Char('a'));
  // The suffix gives the full length, 1500, not the 1200 characters kept.
  EXPECT_EQ(truncateExifValue(long1500), QString(1200, QLatin1Char('a')) + QStringLiteral("…（共 1500 字符）"));
  EXPECT_EQ(truncateExifValue(QString(1200, QLatin1Char('b'))), QString(1200, QLatin1Char('b')));

  const QList<ExifTableEntry> three{{QStringLiteral("Image Make"), QStringLiteral("Canon")},
                                    {QStringLiteral("MakerNote FocusMode"), QStringLiteral("AF-S")},
                                    {QStringLiteral("Image Artist"), long1500}};
  const QString text = exifTableClipboardText(three);
  ASSERT_TRUE(text.endsWith(QLatin1Char('\n')));
  // Without dropping the last line feed, split would give a fourth, empty part.
  const QStringList lines = text.chopped(1).split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3);
  for (const QString& line : lines) EXPECT_EQ(line.count(QLatin1Char('\t')), 2);
  EXPECT_EQ(lines[1], QStringLiteral("MakerNote FocusMode\t厂商备注：FocusMode\tAF-S"));
  EXPECT_TRUE(lines[2].endsWith(long1500));  // copied whole below 100,000 characters
  // One character over the clipboard limit, so the shortest value that is cut.
  const QString huge(100001, QLatin1Char('c'));
  EXPECT_TRUE(exifTableClipboardText({{QStringLiteral("Image Artist"), huge}}).endsWith(QStringLiteral("…（共 100001 字符）\n")));
}

}  // namespace
}  // namespace zv

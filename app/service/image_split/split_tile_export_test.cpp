/*
 * Exercises the JPEG segment walk on hand-built byte strings, then decoding and tile export on
 * generated photos. The photos have four differently coloured quarters, so a single sampled pixel
 * shows which part of the stored image a tile came from. Written tiles are checked both by reading
 * them back and by the external tools identify and exiftool. The last test runs the encoder while
 * Qt's global thread pool is held.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>

#include "exif_jpeg.h"
#include "global_pool_hold.h"
#include "service/image_split/split_jpeg_segments.h"
#include "service/image_split/split_tile_export.h"
#include "tool_output.h"

namespace zv {
namespace {

using testing_support::jpegWithOrientation;
using testing_support::toolOutput;

// Red tells left (30) from right (220) and green tells top (40) from bottom (200); blue is the
// same everywhere.
QImage splitQuarters(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x < w / 2 ? 30 : 220, y < h / 2 ? 40 : 200, 90));
  return image;
}

QByteArray splitSegment(quint8 marker, const QByteArray& body) {
  // A segment's length counts its own two bytes but not the marker: "scan" gives FF DA 00 06 and
  // then the four letters.
  const int L = int(body.size()) + 2;
  return QByteArray("\xFF", 1) + char(marker) + char(L >> 8) + char(L & 0xFF) + body;
}

TEST(SplitJpegSegments, TheWalkFindsTheScanAndDropsOnlyAppSegments) {
  // The sizes are spelled out because some literals hold NUL bytes. The scan is followed by two
  // data bytes and the end-of-image marker.
  const QByteArray soi("\xFF\xD8", 2), sos = splitSegment(0xDA, "scan") + QByteArray("\x12\x34\xFF\xD9", 4);
  const QByteArray app0 = splitSegment(0xE0, "JFIF"), app1 = splitSegment(0xE1, QByteArray("Exif\0\0MM", 8));
  const QByteArray app2 = splitSegment(0xE2, "ICC_PROFILE"), dqt = splitSegment(0xDB, "tables");
  // APP1 stands on both sides of the tables and of APP2, so a strip that stops after its first hit
  // fails. The scan starts at 2 + 8 + 12 + 10 + 15 + 12 = 59.
  const QByteArray full = soi + app0 + app1 + dqt + app2 + app1 + sos;
  EXPECT_EQ(jpegFirstSosIndex(full), full.indexOf(sos));
  EXPECT_EQ(jpegStripAppSegmentsBeforeSos(full, 0xE1), soi + app0 + dqt + app2 + sos);
  EXPECT_EQ(jpegBytesWithoutExifLikeSegments(full), soi + app0 + dqt + sos);
  // The six identifier bytes are gone, and the block begins at the TIFF byte order mark.
  EXPECT_EQ(jpegExifBlock(full), QByteArray("MM", 2));
  // Each entry breaks the walk in its own way. Two of them still hold a complete scan further on,
  // so merely searching for its marker would wrongly succeed. A length of 1 cannot even cover the
  // length field.
  struct Broken {
    const char* name;
    QByteArray bytes;
  } broken[] = {
      {"too short", QByteArray("\xFF\xD8\xFF", 3)},
      {"end of image first", soi + QByteArray("\xFF\xD9", 2) + sos},
      {"length below 2", soi + QByteArray("\xFF\xE1\x00\x01", 4) + sos},
      {"segment past the end", soi + QByteArray("\xFF\xE1\x7F\xFF", 4)},
      {"no scan", soi + app0 + dqt},
  };
  for (const auto& b : broken) {
    EXPECT_FALSE(jpegFirstSosIndex(b.bytes)) << b.name;
    EXPECT_FALSE(jpegBytesWithoutExifLikeSegments(b.bytes)) << b.name;
    EXPECT_TRUE(jpegExifBlock(b.bytes).isEmpty()) << b.name;
  }
  EXPECT_FALSE(jpegStripAppSegmentsBeforeSos(QByteArray("\x89PNG") + sos, 0xE1));  // not a JPEG
}

// Tiles as a viewer sees them: quality 95, full chroma, JFIF, the photo's
// EXIF with its orientation tag, pixels as stored.
TEST(SplitTileExport, TilesAreFullChromaJpegsWithTheExifOfThePhoto) {
  QTemporaryDir dir;
  // Orientation 6 is the tag exiftool prints as "Rotate 90 CW". If it were applied on decoding,
  // the size would come out as 400x640.
  const QByteArray jpeg = jpegWithOrientation(splitQuarters(640, 400), 6, 98);
  // The path does not have to exist, and its upper-case suffix has to work like a lower-case one.
  const auto raster = decodeRasterForSplit(jpeg, QStringLiteral("/x/IMG_1.JPG"));
  ASSERT_TRUE(raster);
  EXPECT_EQ(raster->image.size(), QSize(640, 400));  // stored, not turned
  EXPECT_FALSE(raster->exif.isEmpty());
  // The cut at x = 320 falls on the colour border, so the second tile is red 220 throughout.
  const QList<QRect> tiles{QRect(0, 0, 320, 400), QRect(320, 0, 320, 400)};
  const QStringList names{QStringLiteral("IMG_1_split_001.jpg"), QStringLiteral("IMG_1_split_002.jpg")};
  QList<int> heard;
  writeSplitTiles(*raster, tiles, dir.path(), names, [&heard](int n) { heard << n; });
  EXPECT_EQ(heard, (QList<int>{1, 2}));
  for (const QString& name : names) {
    const QString path = dir.filePath(name);
    // A sampling factor of 1x1 for all three components means that chroma has the full resolution.
    EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"),
                                                      QStringLiteral("%[jpeg:sampling-factor] %Q %wx%h"), path}),
              QStringLiteral("1x1,1x1,1x1 95 320x400"));
    EXPECT_EQ(toolOutput(QStringLiteral("exiftool"),
                         {QStringLiteral("-s3"), QStringLiteral("-JFIFVersion"), QStringLiteral("-Orientation"), path}),
              QStringLiteral("1.01\nRotate 90 CW"));
  }
  const QImage right(dir.filePath(names[1]));
  // Pixel (100,300) of the second tile is (420,300) of the photo, in the lower right quarter. The
  // tolerance of 3 allows for two lossy encodings.
  const QRgb p = right.pixel(100, 300);
  EXPECT_NEAR(qRed(p), 220, 3);
  EXPECT_NEAR(qGreen(p), 200, 3);
  // Written again, the same names are replaced.
  writeSplitTiles(*raster, tiles.mid(0, 1), dir.path(), names.mid(0, 1));
  // Still two files: the first was replaced, and no temporary file stayed behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
  // The exporter does not create folders, so a missing one surfaces as an error.
  EXPECT_THROW(writeSplitTiles(*raster, tiles, dir.filePath(QStringLiteral("none")), names), std::runtime_error);
}

// A broken EXIF block does not stop the photo from opening and being cut.
TEST(SplitTileExport, APhotoWithABrokenExifBlockStillOpensAndIsCut) {
  QTemporaryDir dir;
  for (const auto& [what, payload] : testing_support::malformedExifPayloads()) {
    const QByteArray jpeg = testing_support::jpegWithApp1(splitQuarters(200, 100), payload, 95);
    const auto raster = decodeRasterForSplit(jpeg, QStringLiteral("/x/broken.jpg"));
    ASSERT_TRUE(raster) << what;
    EXPECT_EQ(raster->image.size(), QSize(200, 100)) << what;
    const QString name = QString::fromLatin1(what) + QStringLiteral("_split_001.jpg");
    writeSplitTiles(*raster, {QRect(100, 0, 100, 100)}, dir.path(), {name});
    const QImage tile(dir.filePath(name));
    ASSERT_EQ(tile.size(), QSize(100, 100)) << what;
    // Tile pixel (50,80) is photo pixel (150,80), again lower right.
    EXPECT_NEAR(qRed(tile.pixel(50, 80)), 220, 3) << what;
    EXPECT_NEAR(qGreen(tile.pixel(50, 80)), 200, 3) << what;
  }
}

TEST(SplitTileExport, APngKeepsItsStoredColoursAndCarriesNoExif) {
  QImage png(40, 20, QImage::Format_ARGB32);
  // Alpha 0 is the strictest case: blending would leave nothing of these colours.
  png.fill(qRgba(10, 120, 250, 0));  // fully transparent, colours kept
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  png.save(&buffer, "PNG");
  const auto raster = decodeRasterForSplit(bytes, QStringLiteral("/x/a.PNG"));
  ASSERT_TRUE(raster);
  EXPECT_TRUE(raster->exif.isEmpty());
  const QImage tile = QImage::fromData(encodeSplitTileJpeg(*raster, QRect(0, 0, 40, 20)), "JPEG");
  ASSERT_FALSE(tile.isNull());
  EXPECT_NEAR(qBlue(tile.pixel(5, 5)), 250, 4);
  EXPECT_NEAR(qGreen(tile.pixel(5, 5)), 120, 4);
  // With a .jpg name this goes through the JPEG attempts as well before it yields none.
  EXPECT_FALSE(decodeRasterForSplit(QByteArray("not an image"), QStringLiteral("/x/b.jpg")));
}

// A JPEG cut short decodes in the toolkit with its lower part grey; the
// tool refuses it as the engine does. Whole ones open, with bytes after
// their end marker or a thumbnail's end marker before their scan too.
TEST(SplitTileExport, AJpegCutShortIsRefusedAndWholeOnesOpen) {
  const QByteArray whole = jpegWithOrientation(splitQuarters(240, 160), 1, 95);
  const QByteArray thumbnail = jpegWithOrientation(splitQuarters(24, 16), 1, 80);
  // The thumbnail is a complete JPEG inside APP1 and brings its own end-of-image marker. A search
  // through the whole data would take that marker for the photo's end and accept the last case
  // below.
  const QByteArray withThumbnail =
      testing_support::jpegWithApp1(splitQuarters(240, 160), QByteArray("Exif\0\0", 6) + thumbnail, 95);
  struct Case {
    const char* what;
    QByteArray bytes;
    bool opens;
  };
  const Case cases[] = {
      {"whole", whole, true},
      {"bytes after its end", whole + QByteArray(64, 'x'), true},
      {"a thumbnail's end before its scan", withThumbnail, true},
      {"cut at half", whole.left(whole.size() / 2), false},
      {"cut before its last two bytes", whole.left(whole.size() - 2), false},
      {"a thumbnail's end, then cut", withThumbnail.left(withThumbnail.size() * 3 / 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The walk's verdict is checked apart from the decoder, since a cut photo might still decode
    // without an error.
    EXPECT_EQ(jpegEndsBeforeItsImage(c.bytes), !c.opens);
    const auto raster = decodeRasterForSplit(c.bytes, QStringLiteral("/x/IMG_1.jpg"));
    EXPECT_EQ(raster.has_value(), c.opens);
    if (raster) {
      EXPECT_EQ(raster->image.size(), QSize(240, 160));
    }
  }
}

// Qt's painting waits on the shared pool for the strips of a large fill, so
// a tile's conversion queued there would hold the window's frames up: the
// tiles of the photos the tool reads are encoded with the pool held.
TEST(SplitTileExport, TilesAreEncodedWithoutTheSharedPool) {
  testing_support::GlobalPoolHold held;
  // Both layouts, RGB32 here and ARGB32 below, are among those the encoder reads in place, so no
  // conversion is needed.
  SplitRaster jpegLike{splitQuarters(1600, 1200), {}};
  QImage png(1600, 1200, QImage::Format_ARGB32);
  png.fill(qRgba(10, 120, 250, 128));
  SplitRaster pngLike{png, {}};
  // A thread of its own is used because work queued on the held pool could not start.
  auto encoded = std::async(std::launch::async, [&] {
    return encodeSplitTileJpeg(jpegLike, QRect(800, 0, 800, 1200)).size() > 0 &&
           encodeSplitTileJpeg(pngLike, QRect(0, 0, 1600, 1200)).size() > 0;
  });
  // The time limit turns a wait on the pool into a failed expectation instead of a hang.
  const bool alone = encoded.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Release comes before anything that can leave the test or wait for the result: the future from
  // std::async blocks in its destructor until the encoding ends, which it might never do with the
  // pool held.
  held.release();
  ASSERT_TRUE(held.holding());
  EXPECT_TRUE(alone);
  EXPECT_TRUE(encoded.get());
}

}  // namespace
}  // namespace zv

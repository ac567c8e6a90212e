// The image utility operations from the application's side, against the real
// engine library built beside the program.
#include "image_operations.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include "engine_errors.h"
#include "engine_lib.h"
#include "engine_call_waits.h"
#include "exif_jpeg.h"
#include "tool_output.h"

namespace {

using zv::testing_engine::await;
using zv::testing_engine::engineError;

// mkpath also succeeds when the folder is already there, and nothing here empties it, so files
// stay from one run to the next. The tests share this one folder, so each must keep to its own
// file names.
QString tempDir() {
  const QString dir = QStringLiteral(ZV_TEST_TMP_DIR) + QStringLiteral("/image_operations");
  QDir().mkpath(dir);
  return dir;
}

// A JPEG of w x h whose EXIF says `orientation`.
QString writeJpeg(const QString& name, int w, int h, int orientation = 1) {
  QImage image(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, 128));
  const QString path = tempDir() + QLatin1Char('/') + name;
  // f is closed by its destructor on return, so the bytes are on disk before the caller hands the
  // path to the engine.
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(zv::testing_support::jpegWithOrientation(image, orientation));
  return path;
}

class ImageOperationsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The binding belongs to the process and not to this suite, so a suite that ran earlier in the
    // same program may already have made it.
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  }
};

TEST_F(ImageOperationsTest, DimensionsAreUprightAndResizeKeepsTheAspect) {
  // Orientation 6 is a quarter turn: the 400 by 300 pixels stored in the file are shown as 300 by
  // 400. The resize limit of 100 applies to the longer upright side, so 300 by 400 becomes 75 by
  // 100.
  const QString path = writeJpeg(QStringLiteral("rotated.jpg"), 400, 300, 6);
  const ImageDimensions dims = await(getImageDimensions(path));
  EXPECT_EQ(dims.width, 300u);
  EXPECT_EQ(dims.height, 400u);
  const QImage resized = QImage::fromData(await(resizeImage(path, 100, 82)), "JPEG");
  EXPECT_EQ(resized.size(), QSize(75, 100));
  EXPECT_TRUE(engineError(getImageDimensions(tempDir() + QStringLiteral("/none.jpg")))
                  .startsWith(QStringLiteral("无法打开")));
}

// What a customer's browser gets: an upright JPEG of the new size, 4:2:0 at
// the asked quality, with the project's text tiled over it.
TEST_F(ImageOperationsTest, PickThumbnailIsUprightWithItsWatermarkTiledOverIt) {
  using zv::testing_support::toolOutput;
  // Stored as 1600 by 1200 and shown as 1200 by 1600, so a longest side of 800 gives the 600x800
  // expected from exiftool below.
  const QString path = writeJpeg(QStringLiteral("pick_rotated.jpg"), 1600, 1200, 6);
  // wmTextColor is 0xFFFF0000, opaque red as ARGB, which is why the pixel count below looks for
  // high red with low green.
  const QString json = QStringLiteral(
      R"({"enabled": true, "wmType": 0, "wmLayout": 1, "wmGridIndex": 4, "wmOpacity": 255,)"
      R"( "wmTextColor": 4294901760, "wmText": "仅供选片"})");
  const QByteArray marked = await(resizePickThumbWithWatermark(path, 800, 82, json));
  // Same photo, size and quality without watermark settings: the baseline that separates the text
  // from the photo's own colours.
  const QByteArray plain = await(resizePickThumbWithWatermark(path, 800, 82, QString()));
  const QString out = tempDir() + QStringLiteral("/pick_thumb.jpg");
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(marked);
  // Closing flushes the buffered bytes; the outside tools open the file by its path and would
  // otherwise read a short one.
  f.close();
  EXPECT_EQ(toolOutput(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Orientation"),
                                                    QStringLiteral("-ImageSize"), out}),
            QStringLiteral("Horizontal (normal)\n600x800"));
  EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"),
                                                    QStringLiteral("%[jpeg:sampling-factor] %Q"), out}),
            QStringLiteral("2x2,1x1,1x1 82"));

  const QImage a = QImage::fromData(marked, "JPEG").convertToFormat(QImage::Format_RGB888);
  const QImage b = QImage::fromData(plain, "JPEG").convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(a.size(), b.size());
  // Tiled text reaches every quarter of the picture, not one corner.
  int changed[2][2] = {{0, 0}, {0, 0}};
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      // Red and green limits alone are not enough, because the test gradient has such pixels
      // itself: a source pixel of (200, 50, 128) passes both. It is the same in the baseline,
      // though, so its green differs by about 0 and it is not counted.
      const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
      if (qRed(pa) > 180 && qGreen(pa) < 90 && std::abs(qGreen(pa) - qGreen(pb)) > 60)
        ++changed[2 * y / a.height()][2 * x / a.width()];
    }
  for (const auto& row : changed)
    for (int count : row) EXPECT_GT(count, 200);

  // Here enabled is the number 1 and not true. Settings that cannot be used must fail the call,
  // not quietly return a picture without its watermark.
  const QString refused = engineError(resizePickThumbWithWatermark(path, 800, 82, QStringLiteral("{\"enabled\": 1}")));
  EXPECT_TRUE(refused.startsWith(QStringLiteral("水印未绘制"))) << refused.toStdString();
}

TEST_F(ImageOperationsTest, CentreThumbnailAndRegionCrop) {
  // The expected 400 by 225 is 16:9, so a 4:3 photo has to lose rows: the largest 16:9 part of 800
  // by 600 is 800 by 450.
  const QString path = writeJpeg(QStringLiteral("wide.jpg"), 800, 600);
  const QImage thumb = QImage::fromData(await(generateCenterCropThumbnail(path)), "JPEG");
  EXPECT_EQ(thumb.size(), QSize(400, 225));

  const QString out = tempDir() + QStringLiteral("/crops/region.jpg");
  // A file left by an earlier run would satisfy the exists check even if this call wrote nothing.
  QFile::remove(out);
  const GprCropRegionJpegResult r = await(cropImageRegionToJpeg(path, 100.5, 50, 200, 120, out));
  ASSERT_TRUE(QFileInfo::exists(out));
  // The request covers x from 100.5 to 300.5 and y from 50 to 170. The region may grow outwards to
  // whole pixels but must not cut into the request, hence a left edge of at most 100 and a right
  // edge of at least 301.
  EXPECT_LE(r.originX, 100.0);
  EXPECT_LE(r.originY, 50.0);
  EXPECT_GE(r.originX + r.regionWidth, 301.0);
  EXPECT_GE(r.originY + r.regionHeight, 170.0);
  EXPECT_EQ(QImage(out).size(), QSize(int(r.jpegWidth), int(r.jpegHeight)));
  EXPECT_EQ(engineError(cropImageRegionToJpeg(path, 0, 0, 0.5, 10, out)), QStringLiteral("裁切宽高无效"));
}

TEST_F(ImageOperationsTest, ExifCopyFromMissingSourceLeavesTheTargetAlone) {
  const QString target = writeJpeg(QStringLiteral("target.jpg"), 64, 48);
  QFile f(target);
  f.open(QIODevice::ReadOnly);
  const QByteArray before = f.readAll();
  // The same QFile is opened again after the call, which needs it closed first; the second read
  // then starts from the beginning of the file as it is on disk.
  f.close();
  await(copyExifToJpegFromSource(tempDir() + QStringLiteral("/no_source.jpg"), target));
  f.open(QIODevice::ReadOnly);
  EXPECT_EQ(f.readAll(), before);
}

TEST_F(ImageOperationsTest, RawOperationsRefuseOtherFiles) {
  // Both operations get a valid JPEG, so the refusal is about the kind of file and not about
  // damage. The second text ends with the path.
  const QString jpeg = writeJpeg(QStringLiteral("photo.jpg"), 32, 32);
  EXPECT_EQ(engineError(decodeCameraRawPreviewJpeg(jpeg, 2000, 90)), QStringLiteral("不是相机 RAW 文件"));
  EXPECT_EQ(engineError(extractCameraRawEmbeddedJpeg(jpeg)), QStringLiteral("非相机 RAW 路径: ") + jpeg);
}

TEST_F(ImageOperationsTest, CameraRawSampleGivesItsEmbeddedJpeg) {
  const QString raw = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");
  if (!QFileInfo::exists(raw)) GTEST_SKIP() << "rawtran-doc is not installed";
  const QByteArray embedded = await(extractCameraRawEmbeddedJpeg(raw));
  // An ASSERT, because the two index reads below need those bytes to exist. 0xFF 0xD8 is the
  // marker that starts a JPEG.
  ASSERT_GT(embedded.size(), 2);
  EXPECT_EQ(uchar(embedded[0]), 0xFF);
  EXPECT_EQ(uchar(embedded[1]), 0xD8);
  const ImageDimensions dims = await(getImageDimensions(raw));
  EXPECT_GT(dims.width, 0u);
}

}  // namespace

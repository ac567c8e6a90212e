// The image utility operations from the application's side, against the real
// engine library built beside the program.
#include "image_operations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include "engine_errors.h"
#include "engine_lib.h"
#include "engine_call_waits.h"
#include "exif_jpeg.h"

namespace {

using zv::testing_engine::await;
using zv::testing_engine::engineError;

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
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(zv::testing_support::jpegWithOrientation(image, orientation));
  return path;
}

class ImageOperationsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  }
};

TEST_F(ImageOperationsTest, DimensionsAreUprightAndResizeKeepsTheAspect) {
  const QString path = writeJpeg(QStringLiteral("rotated.jpg"), 400, 300, 6);
  const ImageDimensions dims = await(getImageDimensions(path));
  EXPECT_EQ(dims.width, 300u);
  EXPECT_EQ(dims.height, 400u);
  const QImage resized = QImage::fromData(await(resizeImage(path, 100, 82)), "JPEG");
  EXPECT_EQ(resized.size(), QSize(75, 100));
  EXPECT_TRUE(engineError(getImageDimensions(tempDir() + QStringLiteral("/none.jpg")))
                  .startsWith(QStringLiteral("无法打开")));
}

TEST_F(ImageOperationsTest, CentreThumbnailAndRegionCrop) {
  const QString path = writeJpeg(QStringLiteral("wide.jpg"), 800, 600);
  const QImage thumb = QImage::fromData(await(generateCenterCropThumbnail(path)), "JPEG");
  EXPECT_EQ(thumb.size(), QSize(400, 225));

  const QString out = tempDir() + QStringLiteral("/crops/region.jpg");
  QFile::remove(out);
  const GprCropRegionJpegResult r = await(cropImageRegionToJpeg(path, 100.5, 50, 200, 120, out));
  ASSERT_TRUE(QFileInfo::exists(out));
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
  f.close();
  await(copyExifToJpegFromSource(tempDir() + QStringLiteral("/no_source.jpg"), target));
  f.open(QIODevice::ReadOnly);
  EXPECT_EQ(f.readAll(), before);
}

TEST_F(ImageOperationsTest, RawOperationsRefuseOtherFiles) {
  const QString jpeg = writeJpeg(QStringLiteral("photo.jpg"), 32, 32);
  EXPECT_EQ(engineError(decodeCameraRawPreviewJpeg(jpeg, 2000, 90)), QStringLiteral("不是相机 RAW 文件"));
  EXPECT_EQ(engineError(extractCameraRawEmbeddedJpeg(jpeg)), QStringLiteral("非相机 RAW 路径: ") + jpeg);
}

TEST_F(ImageOperationsTest, CameraRawSampleGivesItsEmbeddedJpeg) {
  const QString raw = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");
  if (!QFileInfo::exists(raw)) GTEST_SKIP() << "rawtran-doc is not installed";
  const QByteArray embedded = await(extractCameraRawEmbeddedJpeg(raw));
  ASSERT_GT(embedded.size(), 2);
  EXPECT_EQ(uchar(embedded[0]), 0xFF);
  EXPECT_EQ(uchar(embedded[1]), 0xD8);
  const ImageDimensions dims = await(getImageDimensions(raw));
  EXPECT_GT(dims.width, 0u);
}

}  // namespace

// What an outside service may answer a region edit with before it is stored.
#include "service/ai_image/ai_inpaint_patch_check.h"

#include "service/ai_image/providers/ai_image_bytes.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include "ai_image_testing.h"

namespace zv {
namespace {

// The quality also picks the WebP kind: Qt's writer makes a lossless file at 100 and a lossy one
// at 80. A failed save is reported here with the format's name, for example when the WebP plugin
// is not installed.
QByteArray patchCheckEncoded(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
  return bytes;
}

QImage patchCheckSolid(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 90, 40));
  return image;
}

TEST(AiInpaintPatchCheck, AcceptsTheThreeFormatsUpToTheSideLimitWithTheirSizesRead) {
  QImage translucent(300, 129, QImage::Format_ARGB32);
  translucent.fill(QColor(10, 200, 30, 90));
  struct Row {
    const char* name;
    QByteArray bytes;
    QSize size;
  };
  // The limit of 3840 is met once as a width and once as a height. The WebP rows differ in how the
  // file stores its size: lossy, lossless, and lossy with alpha.
  const Row rows[] = {
      {"jpeg", testing_support::aiTestImage(640, 480, "JPG"), {640, 480}},
      {"png", testing_support::aiTestImage(3840, 2, "PNG"), {3840, 2}},
      {"webp lossy", patchCheckEncoded(patchCheckSolid(601, 257), "WEBP", 80), {601, 257}},
      {"webp lossless", patchCheckEncoded(patchCheckSolid(77, 3840), "WEBP", 100), {77, 3840}},
      {"webp with alpha", patchCheckEncoded(translucent, "WEBP", 80), {300, 129}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(aiInpaintPatchProblem(r.bytes), std::nullopt);
    // No row is square, so swapped width and height would show up here.
    EXPECT_EQ(aiImageDimensionsFromBytes(r.bytes), r.size);
  }
}

TEST(AiInpaintPatchCheck, RefusesWhatIsNoImageTooWideOrTooLong) {
  // Starts like a JPEG but has no frame to read a size from, so it gets past the format check and
  // fails at the dimensions.
  QByteArray headerOnlyJpeg = QByteArray::fromHex("FFD8FFD9");
  // One byte over the limit. It begins with a PNG signature, yet the length check answers first.
  QByteArray oversized(kAiInpaintPatchMaxBytes + 1, char(0));
  oversized.replace(0, 8, QByteArray::fromHex("89504E470D0A1A0A"));
  struct Row {
    const char* name;
    QByteArray bytes;
    const char* fragment;
  };
  // Each fragment tells which check has to answer. The last two image rows break the limit by
  // width alone and by height alone, the latter by one pixel.
  const Row rows[] = {
      {"html", QByteArray("<html><body>502 Bad Gateway</body></html>"), "不是图片"},
      {"empty", QByteArray(), "不是图片"},
      {"gif", testing_support::aiTestImage(20, 20, "GIF"), "不是图片"},
      {"jpeg without frame", headerOnlyJpeg, "无法读取尺寸"},
      {"wide png", testing_support::aiTestImage(20000, 4, "PNG"), "20000×4"},
      {"tall webp", patchCheckEncoded(patchCheckSolid(8, 3841), "WEBP", 100), "8×3841"},
      {"over 64 MB", oversized, "64MB"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::optional<QString> problem = aiInpaintPatchProblem(r.bytes);
    // Stops the test here, since the next line reads through the optional.
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->contains(QString::fromUtf8(r.fragment))) << problem->toStdString();
  }
}

}  // namespace
}  // namespace zv

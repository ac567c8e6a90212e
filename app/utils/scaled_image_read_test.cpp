#include "utils/scaled_image_read.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

namespace zv {
namespace {

// Left half red, right half blue: what survives a scale is easy to check.
QByteArray halves(const char* format) {
  QImage image(600, 400, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(0, 0, 300, 400, Qt::red);
  p.fillRect(300, 0, 300, 400, Qt::blue);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format, 95));
  return bytes;
}

TEST(ScaledImageRead, JpegAndPngComeAtTheAskedSizeWithTheirPicture) {
  for (const char* format : {"jpg", "png"}) {
    SCOPED_TRACE(format);
    const QByteArray bytes = halves(format);
    for (const QSize& target : {QSize(200, 133), QSize(250, 100), QSize()}) {
      QBuffer buffer;
      buffer.setData(bytes);
      QImageReader reader(&buffer);
      const QImage image = readImageScaled(reader, target);
      ASSERT_FALSE(image.isNull());
      const QSize expected = target.isValid() ? target : QSize(600, 400);
      EXPECT_EQ(image.size(), expected);
      const QColor left = image.pixelColor(expected.width() / 6, expected.height() / 2);
      const QColor right = image.pixelColor(expected.width() * 5 / 6, expected.height() / 2);
      EXPECT_GT(left.red(), 200);
      EXPECT_LT(left.blue(), 50);
      EXPECT_GT(right.blue(), 200);
      EXPECT_LT(right.red(), 50);
    }
  }
}

TEST(ScaledImageRead, NoPictureGivesANullImage) {
  QBuffer buffer;
  buffer.setData(QByteArray("not a picture at all"));
  QImageReader reader(&buffer);
  EXPECT_TRUE(readImageScaled(reader, QSize(10, 10)).isNull());
}

}  // namespace
}  // namespace zv

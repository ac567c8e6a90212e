#include "utils/scaled_image_read.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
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

// A camera's portrait: stored on its side, with the EXIF orientation that
// turns it upright (a quarter turn clockwise).
TEST(ScaledImageRead, AJpegIsTurnedByItsOrientationAsQtsReaderTurnsIt) {
  QImage image(600, 400, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(0, 0, 300, 400, Qt::red);
  p.fillRect(300, 0, 300, 400, Qt::blue);
  p.end();
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  QImageWriter writer(&out, "jpg");
  writer.setTransformation(QImageIOHandler::TransformationRotate90);
  ASSERT_TRUE(writer.write(image));

  QBuffer in;
  in.setData(bytes);
  QImageReader reader(&in);
  reader.setAutoTransform(true);
  const QImage upright = readImageScaled(reader, QSize(200, 300));
  ASSERT_EQ(upright.size(), QSize(200, 300));
  // The left half went to the top.
  for (const QPoint& top : {QPoint(30, 40), QPoint(170, 40)}) EXPECT_GT(upright.pixelColor(top).red(), 200);
  for (const QPoint& bottom : {QPoint(30, 260), QPoint(170, 260)}) EXPECT_GT(upright.pixelColor(bottom).blue(), 200);
}

TEST(ScaledImageRead, NoPictureOrADamagedJpegGivesANullImageWithTheReadersReason) {
  for (const QByteArray& bytes : {QByteArray("not a picture at all"), QByteArray("\xFF\xD8\xFF\xE0 broken", 11)}) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    EXPECT_TRUE(readImageScaled(reader, QSize(10, 10)).isNull());
    EXPECT_FALSE(reader.errorString().isEmpty());
  }
}

}  // namespace
}  // namespace zv

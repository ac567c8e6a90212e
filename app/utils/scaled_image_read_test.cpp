#include "utils/scaled_image_read.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace zv {
namespace {

// Left half red, right half blue: what survives a scale is easy to check.
QImage halvesImage() {
  QImage image(600, 400, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(0, 0, 300, 400, Qt::red);
  p.fillRect(300, 0, 300, 400, Qt::blue);
  p.end();
  return image;
}

QByteArray halves(const char* format) {
  const QImage image = halvesImage();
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

// Large opaque PNGs are averaged over squares while they are decoded: the
// picture matches a smooth scale of the whole one, with sides that are no
// multiple of the squares, in colour and in grey; a PNG with transparency
// is decoded whole and keeps it.
TEST(ScaledImageRead, ALargePngScaledWhileDecodedMatchesASmoothScaleOfTheWholePicture) {
  struct Case {
    const char* name;
    QImage::Format format;
    QSize size;
    QSize target;
  };
  const Case cases[] = {
      {"colour, three to one", QImage::Format_RGB32, QSize(600, 400), QSize(200, 133)},
      {"colour, odd sides", QImage::Format_RGB32, QSize(641, 437), QSize(150, 102)},
      {"grey", QImage::Format_Grayscale8, QSize(500, 300), QSize(120, 72)},
      {"with transparency", QImage::Format_ARGB32, QSize(400, 300), QSize(100, 75)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage whole(c.size, QImage::Format_ARGB32);
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x) {
        // Smooth ramps and a hard edge, so a shifted or wrongly sized square shows.
        const int edge = x * 3 < whole.width() ? 40 : 0;
        whole.setPixel(x, y, qRgba((x * 255) / whole.width(), (y * 255) / whole.height(), 200 - edge,
                                   c.format == QImage::Format_ARGB32 ? (x < whole.width() / 2 ? 255 : 0) : 255));
      }
    whole = whole.convertToFormat(c.format);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(whole.save(&out, "png"));
    QBuffer in;
    in.setData(bytes);
    QImageReader reader(&in);
    const QImage scaled = readImageScaled(reader, c.target);
    ASSERT_EQ(scaled.size(), c.target);
    EXPECT_EQ(scaled.hasAlphaChannel(), c.format == QImage::Format_ARGB32);
    const QImage reference = whole.scaled(c.target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int worst = 0;
    for (int y = 0; y < c.target.height(); ++y)
      for (int x = 0; x < c.target.width(); ++x) {
        const QColor a = scaled.pixelColor(x, y), b = reference.pixelColor(x, y);
        if (b.alpha() < 255) continue;  // where a smooth scale mixes in the clear half
        worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                          std::abs(a.blue() - b.blue())});
      }
    // Averages over slightly different areas; a shifted picture is off by tens.
    EXPECT_LE(worst, 12);
  }
}

// A camera's portrait: stored on its side, with the EXIF orientation that
// turns it upright (a quarter turn clockwise).
TEST(ScaledImageRead, AJpegIsTurnedByItsOrientationAsQtsReaderTurnsIt) {
  const QImage image = halvesImage();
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

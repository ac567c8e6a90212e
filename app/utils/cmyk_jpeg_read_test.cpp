// Print files read into sRGB, against ImageMagick's own conversion of each
// back to sRGB: Adobe's inverted inks as Pillow writes them, ImageMagick's
// YCCK, and ImageMagick's through a print profile (188 KB, so held in three
// marker chunks that must be joined).
#include "utils/cmyk_jpeg_read.h"

#include "utils/scaled_image_read.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zv {
namespace {

constexpr const char* kPrintProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr const char* kSrgbProfile = "/usr/share/color/icc/ghostscript/srgb.icc";

bool runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Mean and largest channel difference of two pictures of one size.
std::pair<double, int> difference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(x.size(), y.size());
  double sum = 0;
  int worst = 0;
  for (int row = 0; row < std::min(x.height(), y.height()); ++row) {
    for (int col = 0; col < std::min(x.width(), y.width()); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
        sum += std::abs(d);
        worst = std::max(worst, std::abs(d));
      }
    }
  }
  return {sum / (3.0 * x.width() * x.height()), worst};
}

class CmykJpegRead : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* needed : {"/usr/bin/convert", "/usr/bin/python3", kPrintProfile, kSrgbProfile}) {
      if (!QFileInfo::exists(QString::fromLatin1(needed))) GTEST_SKIP() << needed << " is not installed";
    }
    ASSERT_TRUE(dir_.isValid());
    // Soft gradients with a saturated corner: what a print photo holds.
    QImage photo(240, 160, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
      for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb(40 + x * 3 / 4, 60 + y, 200 - x / 2));
    }
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) photo.setPixel(x, y, qRgb(200, 30, 40));
    }
    ASSERT_TRUE(photo.save(path("photo.png")));
  }
  QString path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
};

TEST_F(CmykJpegRead, PrintFilesReadAsImageMagickConvertsThemBack) {
  struct Case {
    const char* name;
    QStringList make;  // the program and its arguments; {in} and {out} are filled in
    QStringList back;  // ImageMagick's options from the file to sRGB
    // ImageMagick renders a profile's colours relatively, the engine and
    // this reader perceptually: a few levels apart. Inks taken without the
    // profile land over 20 off.
    double meanLimit;
    int worstLimit;
  };
  const QString in = path("photo.png");
  const QList<Case> cases{
      {"inverted_inks",
       {QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
        QStringLiteral("import sys; from PIL import Image; Image.open(sys.argv[1]).convert('CMYK').save(sys.argv[2], "
                       "quality=98)"),
        QStringLiteral("{in}"), QStringLiteral("{out}")},
       {QStringLiteral("-colorspace"), QStringLiteral("sRGB")},
       1.5,
       12},
      {"ycck",
       {QStringLiteral("/usr/bin/convert"), QStringLiteral("{in}"), QStringLiteral("-colorspace"), QStringLiteral("CMYK"),
        QStringLiteral("-quality"), QStringLiteral("98"), QStringLiteral("{out}")},
       {QStringLiteral("-colorspace"), QStringLiteral("sRGB")},
       1.5,
       12},
      {"print_profile",
       {QStringLiteral("/usr/bin/convert"), QStringLiteral("{in}"), QStringLiteral("-profile"),
        QString::fromLatin1(kSrgbProfile), QStringLiteral("-profile"), QString::fromLatin1(kPrintProfile),
        QStringLiteral("-quality"), QStringLiteral("98"), QStringLiteral("{out}")},
       {QStringLiteral("-profile"), QString::fromLatin1(kSrgbProfile)},
       4,
       32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString out = path(QString::fromLatin1(c.name) + QStringLiteral(".jpg"));
    QStringList make = c.make;
    make.replaceInStrings(QStringLiteral("{in}"), in);
    make.replaceInStrings(QStringLiteral("{out}"), out);
    ASSERT_TRUE(runTool(make.takeFirst(), make));
    const QString back = path(QString::fromLatin1(c.name) + QStringLiteral("_back.png"));
    ASSERT_TRUE(runTool(QStringLiteral("/usr/bin/convert"), QStringList{out} + c.back + QStringList{back}));

    const QByteArray bytes = fileBytes(out);
    ASSERT_TRUE(isCmykJpeg(bytes));
    const std::optional<QImage> whole = decodeCmykJpeg(bytes);
    ASSERT_TRUE(whole.has_value());
    const auto [mean, worst] = difference(*whole, QImage(back));
    EXPECT_LT(mean, c.meanLimit);
    EXPECT_LE(worst, c.worstLimit);

    // At the smallest halving that covers 50 x 30: a quarter each way.
    const std::optional<QImage> small = decodeCmykJpeg(bytes, QSize(50, 30));
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->size(), QSize(60, 40));

    // The file told from its header, and read where Qt's reader would be.
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(isCmykJpeg(file));
    EXPECT_EQ(file.pos(), 0);
    QImageReader reader(out);
    reader.setScaledSize(QSize(120, 80));
    const QImage read = readImage(reader);
    ASSERT_EQ(read.size(), QSize(120, 80));
    EXPECT_LT(difference(read, QImage(back).scaled(120, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)).first,
              c.meanLimit + 1);
  }
}

TEST_F(CmykJpegRead, NoPrintFileAndDamageAreRefused) {
  QByteArray rgb;
  {
    QBuffer buffer(&rgb);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImage(path("photo.png")).save(&buffer, "JPEG", 90));
  }
  EXPECT_FALSE(isCmykJpeg(rgb));
  QBuffer rgbFile(&rgb);
  ASSERT_TRUE(rgbFile.open(QIODevice::ReadOnly));
  EXPECT_FALSE(isCmykJpeg(rgbFile));
  EXPECT_FALSE(decodeCmykJpeg(rgb).has_value());
  ASSERT_TRUE(runTool(QStringLiteral("/usr/bin/convert"),
                      {path("photo.png"), QStringLiteral("-colorspace"), QStringLiteral("CMYK"), path("cut.jpg")}));
  const QByteArray whole = fileBytes(path("cut.jpg"));
  for (const QByteArray& damaged : {whole.left(whole.size() / 2), whole.left(300), QByteArray("\xFF\xD8\xFF garbage")}) {
    SCOPED_TRACE(damaged.size());
    EXPECT_FALSE(decodeCmykJpeg(damaged).has_value());
  }
  // Past Qt's readers' cap on one picture's memory a file is refused whole,
  // and read at a halving that fits.
  ASSERT_TRUE(runTool(QStringLiteral("/usr/bin/convert"), {path("photo.png"), QStringLiteral("-resize"),
                                                           QStringLiteral("1000x600!"), QStringLiteral("-colorspace"),
                                                           QStringLiteral("CMYK"), path("large.jpg")}));
  const QByteArray large = fileBytes(path("large.jpg"));
  const int cap = QImageReader::allocationLimit();
  QImageReader::setAllocationLimit(1);  // MB; the whole picture takes 2.4
  EXPECT_FALSE(decodeCmykJpeg(large).has_value());
  const std::optional<QImage> quarter = decodeCmykJpeg(large, QSize(250, 150));
  QImageReader::setAllocationLimit(cap);
  ASSERT_TRUE(quarter.has_value());
  EXPECT_EQ(quarter->size(), QSize(250, 150));
}

}  // namespace
}  // namespace zv

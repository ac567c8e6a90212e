/*
 * Checks the rasteriser from two sides. The first test draws one template at three sizes and
 * compares each result, pixel by pixel, with the PNG that the rsvg-convert tool makes from the
 * same bytes; it then probes four points whose colours show that the clip path and the mask took
 * effect. The second passes documents and sizes that must be refused and expects a null image with
 * an error text.
 */
#include "service/jigsaw/svg_artwork_raster.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

#include "online_service/stand_in_jigsaw.h"
#include "tool_output.h"

namespace {

using namespace zv::jigsaw;

// The widest gap found in a single channel, alpha included, so one bad pixel is enough to show.
// The loops run over the size of `a`, so `b` must be at least as large; the caller asserts equal
// sizes first.
int largestChannelDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  int worst = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return worst;
}

// The stand-in's template clips a circle to a ribbon and fades a band by a
// gradient mask: Qt's SVG Tiny renderer draws neither.
TEST(SvgArtworkRaster, DesignerClipPathsAndMasksDrawAsRsvgConvertDrawsThem) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QByteArray svg = *zv::standin::jigsawSvgFile(QStringLiteral("two_hearts.svg"));
  const QString file = tmp.filePath(QStringLiteral("t.svg"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(svg);
  // Closing flushes the bytes to disk before the external tool opens the file.
  f.close();
  // The own size (1200 × 800), half of it, and stretched to twice its width.
  for (const QSize size : {QSize(1200, 800), QSize(600, 400), QSize(2400, 800)}) {
    SCOPED_TRACE(size.width());
    const SvgArtworkRaster ours = rasteriseSvgArtwork(svg, size);
    ASSERT_FALSE(ours.image.isNull()) << ours.error.toStdString();
    ASSERT_EQ(ours.image.size(), size);
    const QString ref = tmp.filePath(QStringLiteral("ref_%1.png").arg(size.width()));
    int code = 0;
    zv::testing_support::toolOutput(QStringLiteral("rsvg-convert"),
                                    {QStringLiteral("-w"), QString::number(size.width()), QStringLiteral("-h"),
                                     QString::number(size.height()), QStringLiteral("-o"), ref, file},
                                    &code);
    ASSERT_EQ(code, 0);
    const QImage theirs(ref);
    ASSERT_EQ(theirs.size(), size);
    // One step out of 255 per channel is tolerated.
    EXPECT_LE(largestChannelDifference(ours.image, theirs), 1);

    const double kx = size.width() / 1200.0, ky = size.height() / 800.0;
    // Probe points are written in 1200 × 800 units and scaled to the tested size: at 2400 × 800 kx
    // is 2 and ky is 1, so (600, 60) reads pixel (1200, 60).
    auto at = [&](int x, int y) { return ours.image.pixel(int(x * kx), int(y * ky)); };
    EXPECT_EQ(at(600, 60), qRgb(0x7a, 0x2a, 0x28));   // the circle inside its ribbon
    EXPECT_EQ(at(600, 200), qRgb(0xf4, 0xd6, 0xc8));  // and clipped away below it
    EXPECT_LE(std::abs(qBlue(at(20, 700)) - 0x7a), 8);  // the band fully shown on the left
    EXPECT_LE(std::abs(qRed(at(1180, 700)) - 0xf4), 8);  // and faded out on the right
  }
}

TEST(SvgArtworkRaster, UnreadableDocumentsAndSizesSayWhy) {
  // The rows are text that is not XML, a document that declares an entity, a target of zero width
  // and a target of 20000 × 20000.
  for (const auto& [svg, size] :
       {std::pair{QByteArray("not svg at all"), QSize(100, 100)},
        std::pair{QByteArray("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaa\">]>"
                             "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><text>&a;</text></svg>"),
                  QSize(10, 10)},
        std::pair{QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"/>"), QSize(0, 10)},
        std::pair{QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"/>"), QSize(20000, 20000)}}) {
    const SvgArtworkRaster r = rasteriseSvgArtwork(svg, size);
    EXPECT_TRUE(r.image.isNull());
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("SVG 底图无法绘制: "))) << r.error.toStdString();
  }
}

}  // namespace

// The unedited photo is shown in the engine's colours: a JPEG with an
// Adobe RGB profile in sRGB, like the engine's compositions of it.
#include "page/optimal_group_photo/preview/ogp_shown_colours.h"

#include <QColorSpace>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "service/photo_cache/photo_decode.h"

namespace zv::ogp {
namespace {

TEST(OgpShownColours, AJpegWithAnotherProfileShowsInSrgbAndEverythingElseAsDecoded) {
  QTemporaryDir dir;
  QImage wall(64, 48, QImage::Format_RGB32);
  wall.fill(QColor(42, 56, 67));
  wall.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
  const QString adobeJpeg = dir.filePath(QStringLiteral("adobe.jpg"));
  const QString adobePng = dir.filePath(QStringLiteral("adobe.png"));
  ASSERT_TRUE(wall.save(adobeJpeg, "JPEG", 100));
  ASSERT_TRUE(wall.save(adobePng, "PNG"));
  QImage plain = wall;
  plain.setColorSpace(QColorSpace());
  const QString plainJpeg = dir.filePath(QStringLiteral("plain.jpg"));
  ASSERT_TRUE(plain.save(plainJpeg, "JPEG", 100));

  const QImage decoded = decodeUprightAt(adobeJpeg, QSize(64, 48));
  ASSERT_EQ(decoded.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
  const QColor shown = ogpInEngineColours(decoded, adobeJpeg).pixelColor(32, 24);
  // Adobe RGB (42, 56, 67) is sRGB (29, 53, 65), as colour management gives it.
  EXPECT_NEAR(shown.red(), 29, 2);
  EXPECT_NEAR(shown.green(), 53, 2);
  EXPECT_NEAR(shown.blue(), 65, 2);
  // The engine converts JPEGs only; an untagged JPEG stays as it is.
  for (const QString& path : {adobePng, plainJpeg}) {
    SCOPED_TRACE(path.toStdString());
    const QImage as = decodeUprightAt(path, QSize(64, 48));
    EXPECT_EQ(ogpInEngineColours(as, path).pixel(32, 24), as.pixel(32, 24));
  }
}

}  // namespace
}  // namespace zv::ogp

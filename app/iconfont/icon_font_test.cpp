/*
 * Checks the icon set from its names down to drawn pixels. The first test walks the whole
 * enumeration, the second compares fill values read back from the SVG text, and the third counts
 * visible pixels in a rendered icon.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSvgRenderer>

#include "iconfont/icon_font.h"

using namespace zv;

namespace {
QStringList pathFills(const QByteArray& svg) {
  QStringList fills;
  // Captures the fill value alone; a path without a fill attribute adds no entry, so the list size
  // counts filled paths.
  static const QRegularExpression re(QStringLiteral("<path\\b[^>]*?\\sfill=\"([^\"]*)\""));
  auto it = re.globalMatch(QString::fromUtf8(svg));
  while (it.hasNext()) fills.append(it.next().captured(1));
  return fills;
}
}  // namespace

TEST(IconFont, EveryNameHasValidArtworkInItsViewBox) {
  for (int i = 0; i < kIconCount; ++i) {
    const IconNames name = IconNames(i);
    SCOPED_TRACE(iconName(name).toStdString());
    QSvgRenderer r(IconFont::svg(name));
    ASSERT_TRUE(r.isValid());
    const QRectF vb = r.viewBoxF();
    if (name == IconNames::yasuo_tool) {
      EXPECT_EQ(vb, QRectF(0, 0, 1387, 1024));
    } else if (name == IconNames::beta) {
      EXPECT_EQ(vb, QRectF(0, 0, 1792, 1024));
    } else {
      EXPECT_EQ(vb, QRectF(0, 0, 1024, 1024));
    }
    EXPECT_EQ(iconNamesFromText(iconName(name)), name);
  }
  EXPECT_EQ(iconNamesText(IconNames::bangzhuzhongxin), "IconNames.bangzhuzhongxin");
  // Pins the last value to kIconCount - 1, so adding or removing a name without updating this test
  // shows up.
  EXPECT_EQ(int(IconNames::zhinengshanxuan), 57);
  EXPECT_FALSE(IconFont::getIconNames(QStringLiteral("nope")));
}

TEST(IconFont, ColourRecoloursEveryPathAndKeepsOpacities) {
  const QByteArray own = IconFont::svg(IconNames::a_tuxiangchaofen_2);
  EXPECT_EQ(pathFills(own).size(), 9);
  EXPECT_TRUE(pathFills(own).contains("#00E64B"));
  const QByteArray white = IconFont::svg(IconNames::a_tuxiangchaofen_2, QStringLiteral("#FFFFFF"));
  // QStringList(9, text) holds nine equal strings, so this checks the number of paths and each
  // colour at once.
  EXPECT_EQ(pathFills(white), QStringList(9, "#FFFFFF"));
  const QByteArray folder = IconFont::svg(IconNames::xuanwenjianjia, QStringLiteral("#00E64B"));
  EXPECT_TRUE(folder.contains("opacity=\"0.345\""));
  EXPECT_EQ(pathFills(folder), QStringList(2, "#00E64B"));
  // An empty colour keeps the icon's own colours.
  EXPECT_EQ(IconFont::svg(IconNames::beta, QString()), IconFont::svg(IconNames::beta));
  EXPECT_EQ(IconFont::getColor(QString(), "#333333"), "#333333");
  EXPECT_EQ(IconFont::getColor("white", "#333333"), "white");
}

TEST(IconFont, DrawsAtTheRequestedSize) {
  const QPixmap pm = IconFont::pixmap(IconNames::bangzhuzhongxin, QStringLiteral("#FFFFFF"), 20, 2.0);
  // QPixmap::size counts device pixels: 20 logical pixels at ratio 2.0 give 40.
  EXPECT_EQ(pm.size(), QSize(40, 40));
  const QImage img = pm.toImage();
  int painted = 0;
  // Each comparison adds 0 or 1, so painted counts the pixels that are not fully transparent, out
  // of 1600.
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) painted += qAlpha(img.pixel(x, y)) > 0;
  EXPECT_GT(painted, 100);
  IconFont widget(IconNames::flag_checked, {}, 18);
  EXPECT_EQ(widget.size(), QSize(18, 18));
}

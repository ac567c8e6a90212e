// Every icon drawn by Qt's renderer and by an outside one (rsvg-convert): a
// frame whose ring fills solid under the default fill rule, an icon that
// draws nothing, or one the two renderers draw differently is caught here.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

#include "iconfont/icon_font.h"
#include "tool_output.h"

using namespace zv;

namespace {

constexpr int kIconRenderWidth = 96;

struct IconInk {
  int inked = 0;       // pixels at least half opaque
  double boxShare = 0;  // of the box around them, the share they fill
};

IconInk iconInk(const QImage& image) {
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  IconInk ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) < 128) continue;
      ++ink.inked;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (ink.inked > 0) ink.boxShare = double(ink.inked) / ((right - left + 1) * (bottom - top + 1));
  return ink;
}

// The share of pixels that are white and opaque.
double whiteShare(const QImage& image) {
  int white = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb px = image.pixel(x, y);
      white += qAlpha(px) > 200 && qRed(px) > 230 && qGreen(px) > 230 && qBlue(px) > 230;
    }
  }
  return double(white) / (image.width() * image.height());
}

// Of all coverage either renderer draws, the share where they differ.
double alphaDisagreement(const QImage& a, const QImage& b) {
  double differ = 0, total = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const int qa = qAlpha(a.pixel(x, y)), qb = qAlpha(b.pixel(x, y));
      differ += std::abs(qa - qb);
      total += std::max(qa, qb);
    }
  }
  return total > 0 ? differ / total : 0;
}

}  // namespace

TEST(IconRender, NoIconIsSolidOrBlankAndBothRenderersAgree) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (int i = 0; i < kIconCount; ++i) {
    const IconNames name = IconNames(i);
    const QString label = iconName(name);
    SCOPED_TRACE(label.toStdString());
    const QByteArray svg = IconFont::svg(name);
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    const QRectF box = renderer.viewBoxF();
    const QSize size(kIconRenderWidth, int(std::lround(kIconRenderWidth * box.height() / box.width())));

    QImage qt(size, QImage::Format_ARGB32);
    qt.fill(Qt::transparent);
    {
      QPainter p(&qt);
      renderer.render(&p, QRectF(QPointF(0, 0), size));
    }
    const QString source = dir.filePath(label + QStringLiteral(".svg"));
    const QString png = dir.filePath(label + QStringLiteral(".png"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(svg);
    file.close();
    int code = -1;
    testing_support::toolOutput(QStringLiteral("rsvg-convert"),
                                {QStringLiteral("-w"), QString::number(size.width()), QStringLiteral("-h"),
                                 QString::number(size.height()), QStringLiteral("-f"), QStringLiteral("png"),
                                 QStringLiteral("-o"), png, source},
                                &code);
    ASSERT_EQ(code, 0);
    const QImage outside = QImage(png).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(outside.size(), size);

    // The badge is a filled label by design: its letters must show on it.
    const bool filledLabel = name == IconNames::beta;
    for (const auto& [who, image] : {std::pair<const char*, const QImage*>{"Qt", &qt}, {"rsvg", &outside}}) {
      const IconInk ink = iconInk(*image);
      EXPECT_GT(ink.inked, size.width() * size.height() / 100) << who << ": blank";
      if (!filledLabel) {
        EXPECT_LT(ink.boxShare, 0.95) << who << ": a solid box";
      } else {
        EXPECT_GT(whiteShare(*image), 0.05) << who << ": no letters on the badge";
      }
    }
    EXPECT_LT(alphaDisagreement(qt, outside), 0.15);
  }
}

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "page/component/controls/fade_in_image_widget.h"

namespace zv {

namespace {
QByteArray png(QSize size) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return out;
}
}  // namespace

TEST(FadeInImageWidget, RebuildRule) {
  const QByteArray a = png({4, 4});
  const QByteArray sameContentOtherBuffer(a.constData(), a.size());
  FadeInImageConfig base{.bytes = a};
  FadeInImageConfig sameBuffer = base;  // implicitly shared: the same buffer object
  EXPECT_FALSE(FadeInImageWidget::needsProviderRebuild(base, sameBuffer));
  FadeInImageConfig copy{.bytes = sameContentOtherBuffer};
  EXPECT_TRUE(FadeInImageWidget::needsProviderRebuild(base, copy));
  FadeInImageConfig resized = base;
  resized.cacheWidth = 200;
  EXPECT_TRUE(FadeInImageWidget::needsProviderRebuild(base, resized));
  FadeInImageConfig f1{.file = QStringLiteral("/p/a.jpg")}, f2{.file = QStringLiteral("/p/b.jpg")};
  EXPECT_TRUE(FadeInImageWidget::needsProviderRebuild(f1, f2));
  EXPECT_FALSE(FadeInImageWidget::needsProviderRebuild(f1, f1));
  EXPECT_FALSE(FadeInImageWidget::needsProviderRebuild(f1, FadeInImageConfig{}));
}

TEST(FadeInImageWidget, DecodesAtCacheWidthAndShowsErrorControl) {
  FadeInImageWidget w({.bytes = png({400, 200}), .cacheWidth = 100});
  EXPECT_EQ(w.image().size(), QSize(100, 50));
  EXPECT_FALSE(w.failed());
  FadeInImageWidget bad({.bytes = QByteArray("not an image"), .errorBuilder = [] { return new QLabel("x"); }});
  EXPECT_TRUE(bad.failed());
  EXPECT_TRUE(bad.findChild<QLabel*>());
  FadeInImageWidget none(FadeInImageConfig{});
  EXPECT_TRUE(none.failed());
}

// A file is read and decoded on a worker; when the source changes before it
// ends, only the newer file's picture shows.
TEST(FadeInImageWidget, DecodesAFileOnAWorkerAndKeepsTheNewestSource) {
  QTemporaryDir dir;
  const QString wide = dir.filePath(QStringLiteral("wide.png"));
  const QString tall = dir.filePath(QStringLiteral("tall.png"));
  QImage(800, 400, QImage::Format_RGB32).save(wide);
  QImage(300, 600, QImage::Format_RGB32).save(tall);
  FadeInImageWidget w({.file = wide, .cacheWidth = 100});
  EXPECT_TRUE(w.image().isNull());
  EXPECT_TRUE(w.loading());
  w.setConfig({.file = tall, .cacheWidth = 100});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.loading(); }, 5000));
  QTest::qWait(50);  // the older decode has ended too
  EXPECT_EQ(w.image().size(), QSize(100, 200));
  FadeInImageWidget missing({.file = dir.filePath(QStringLiteral("gone.jpg")), .errorBuilder = [] {
                               return new QLabel("x");
                             }});
  ASSERT_TRUE(QTest::qWaitFor([&] { return missing.failed(); }, 5000));
  EXPECT_TRUE(missing.findChild<QLabel*>());
}

}  // namespace zv

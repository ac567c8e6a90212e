#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "page/component/controls/fade_in_image_widget.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"

namespace zv {

namespace {
QByteArray jpeg(const QImage& img, QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone) {
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  QImageWriter writer(&b, "JPG");
  writer.setTransformation(turn);
  writer.write(img);
  return out;
}

// A camera-sized photo with detail, so its decode costs what a real one does.
QByteArray cameraSizedJpeg() {
  QImage img(6000, 4000, QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) line[x] = qRgb((x * 7 + y) & 255, (x ^ y) & 255, (y * 3) & 255);
  }
  return jpeg(img);
}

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
  EXPECT_TRUE(w.image().isNull()) << "bytes were decoded on the interface thread";
  EXPECT_TRUE(w.loading());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.loading(); }, 5000));
  EXPECT_EQ(w.image().size(), QSize(100, 50));
  EXPECT_FALSE(w.failed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.opacity() >= 1; }, 5000)) << "the image did not fade in";
  FadeInImageWidget bad(
      {.bytes = QByteArray("not an image"), .errorBuilder = [](const QString&) { return new QLabel("x"); }});
  ASSERT_TRUE(QTest::qWaitFor([&] { return bad.failed(); }, 5000));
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
  FadeInImageWidget missing({.file = dir.filePath(QStringLiteral("gone.jpg")), .errorBuilder = [](const QString&) {
                               return new QLabel("x");
                             }});
  ASSERT_TRUE(QTest::qWaitFor([&] { return missing.failed(); }, 5000));
  EXPECT_TRUE(missing.findChild<QLabel*>());
}

// A file that fails hands its stand-in why, in the user's words; one cut
// short fails too where the caller asks for whole files, instead of
// showing its missing rows in grey.
TEST(FadeInImageWidget, AFileThatFailsTellsItsStandInWhy) {
  QTemporaryDir dir;
  QImage photo(640, 480, QImage::Format_RGB32);
  photo.fill(QColor(40, 120, 200));
  const QByteArray whole = jpeg(photo);
  const struct {
    const char* name;
    QByteArray bytes;  // none: never written
    const char* why;
  } cases[] = {{"cut.jpg", whole.left(whole.size() / 2), "图片已损坏或格式不受支持"},
               {"notes.jpg", QByteArray("拍摄备注"), "不是可识别的图片"},
               {"gone.jpg", {}, "文件不存在"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    if (!c.bytes.isEmpty()) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.bytes);
    }
    QString given;
    FadeInImageWidget w({.file = path, .cacheWidth = 100, .refuseCutFile = true, .errorBuilder = [&](const QString& why) {
                           given = why;
                           return new QLabel(why);
                         }});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.loading(); }, 5000));
    EXPECT_TRUE(w.failed());
    EXPECT_TRUE(w.image().isNull());
    EXPECT_EQ(given, QString::fromUtf8(c.why));
    EXPECT_EQ(w.failure(), given);
  }
  // The whole photo of the cut one decodes under the same rule.
  const QString good = dir.filePath(QStringLiteral("whole.jpg"));
  QFile f(good);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(whole);
  f.close();
  FadeInImageWidget w({.file = good, .cacheWidth = 100, .refuseCutFile = true});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.loading(); }, 5000));
  EXPECT_FALSE(w.failed());
  EXPECT_EQ(w.image().size(), QSize(100, 75));
}

// Bytes are decoded on a worker: the newest source wins over an older one
// that takes longer, and an older result arriving late is dropped.
TEST(FadeInImageWidget, ANewerSourceWinsOverAnOlderSlowerDecode) {
  const QByteArray slow = cameraSizedJpeg();
  FadeInImageWidget w({.bytes = slow});
  w.setConfig({.bytes = png({30, 20})});
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.settledCount() == 2; }, 20000));
  QCoreApplication::processEvents();
  EXPECT_EQ(w.image().size(), QSize(30, 20));
  EXPECT_FALSE(w.failed());
}

// Without a decode size the widget's own size in device pixels is used, and
// a decode never enlarges; a turned photo is fitted as it is shown.
TEST(FadeInImageWidget, DecodesAtTheWidgetsPixelSizeWhenNoSizeIsAsked) {
  struct Case {
    QSize source;
    QImageIOHandler::Transformations turn;
    Qt::AspectRatioMode fit;
    QSize expected;
  };
  const Case cases[] = {
      {{800, 400}, QImageIOHandler::TransformationNone, Qt::KeepAspectRatio, {200, 100}},
      {{800, 400}, QImageIOHandler::TransformationNone, Qt::KeepAspectRatioByExpanding, {300, 150}},
      {{800, 400}, QImageIOHandler::TransformationRotate90, Qt::KeepAspectRatio, {75, 150}},
      {{100, 60}, QImageIOHandler::TransformationNone, Qt::KeepAspectRatio, {100, 60}},
  };
  for (const Case& c : cases) {
    QImage source(c.source, QImage::Format_RGB32);
    source.fill(Qt::blue);
    FadeInImageWidget w(FadeInImageConfig{});
    w.resize(200, 150);
    if (w.devicePixelRatioF() != 1) GTEST_SKIP() << "the cases are in pixels of a 1x screen";
    w.setConfig({.bytes = jpeg(source, c.turn), .fit = c.fit});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.loading(); }, 5000));
    ASSERT_FALSE(w.failed());
    EXPECT_EQ(w.image().size(), c.expected) << c.source.width() << " fit " << c.fit;
  }
}

// A camera-sized photo from bytes or a file leaves the interface thread free:
// its own work between two turns of the event loop stays small.
TEST(FadeInImageWidget, ACameraSizedPhotoKeepsTheEventLoopTurning) {
  const QByteArray photo = cameraSizedJpeg();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("big.jpg"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(photo);
  }
  for (const FadeInImageConfig& config : {FadeInImageConfig{.bytes = photo}, FadeInImageConfig{.file = file}}) {
    FadeInImageWidget w(FadeInImageConfig{});
    w.resize(300, 200);
    w.show();
    const auto run = testing_support::measureEventLoopGap([&] { w.setConfig(config); },
                                                          [&] { return !w.loading() && w.opacity() >= 1; });
    ASSERT_TRUE(run.finished);
    EXPECT_FALSE(w.failed());
    EXPECT_LT(run.busiestGapMs, zv::testing_support::kFreezeBusyMs) << "the interface thread decoded the photo";
    EXPECT_LE(w.image().width(), int(300 * w.devicePixelRatioF()));
  }
}

}  // namespace zv

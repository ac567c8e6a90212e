// The retouch page under a real shoot: 24-megapixel JPEG and PNG photos and
// RAW files, made at test time, in a folder of 200 files. The folder walk
// and switching between the photos never leave the interface thread working
// for more than 50 ms between two turns of its event loop, and the folder's
// loading overlay is painted while the folder is walked. The bound is on the thread's own processor time in a gap: the
// wall-clock gap, printed beside it, also holds the time the thread waits
// for a processor on a machine busy with other work.
// The RAW files carry a JPEG's bytes; their preview comes from a stand-in of
// the engine's RAW decoding that answers from a worker after 400 ms (the
// engine's own RAW decoding is checked in pr_raw_images_engine_test).
#include "engine_call_waits.h"
#include "event_loop_gap.h"
#include "freeze_bounds.h"
#include "page/component/feedback/loading_overlay.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/component/window/window_manager.h"
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"
#include "page/portrait_retouch/view/preview/pr_stage_status.h"
#include "pr_page_walk.h"
#include "service/native/engine_lib.h"
#include "immediate_retouch_preview_engine.h"
#include "service/preview_cache/camera_raw_preview_cache.h"
#include "utils/pr_shoot_time.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <atomic>
#include <cstdio>

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::EventLoopGapMeter;
using testing_support::measureEventLoopGap;
using testing_support::saveScreenshot;

constexpr qint64 kGapLimitMs = zv::testing_support::kFreezeBusyMs;

// Gradients with a little grain: encoders and decoders work as on a photo.
QImage largePicture(int hueShift) {
  QImage image(6000, 4000, QImage::Format_RGB32);
  QRandomGenerator grain(42 + hueShift);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int noise = int(grain.bounded(16)) - 8;
      const int r = std::clamp(60 + x / 40 + noise + hueShift, 0, 255);
      const int g = std::clamp(50 + y / 25 + noise, 0, 255);
      const int b = std::clamp(90 + (x + y) / 80 - noise, 0, 255);
      line[x] = qRgb(r, g, b);
    }
  }
  return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  return bytes;
}

// Made once for the whole suite: encoding 24 megapixels takes seconds.
struct LargeFixtures {
  QByteArray jpeg;     // 6000 x 4000
  QByteArray png;      // 6000 x 4000
  QByteArray rawJpeg;  // what the RAW decoding gives: 2048 on the long side
};

const LargeFixtures& fixtures() {
  static const LargeFixtures made = [] {
    LargeFixtures f;
    const QImage picture = largePicture(0);
    f.jpeg = encoded(picture, "jpg", 92);
    f.png = encoded(largePicture(30), "png", 50);
    f.rawJpeg = encoded(largePicture(60).scaled(2048, 1365), "jpg", 92);
    return f;
  }();
  return made;
}

// The engine's answers at once, with each photo's own size read on a worker.
class SizedPreviewEngine : public testing_support::ImmediatePreviewEngine {
 public:
  QFuture<bridge::ImageDimensions> getImageDimensions(const QString& path) override {
    return QtConcurrent::run([path] {
      QSize size = QImageReader(path).size();
      if (!size.isValid()) size = QSize(6000, 4000);  // the RAW stand-ins
      return bridge::ImageDimensions{quint32(size.width()), quint32(size.height())};
    });
  }
};

class PrResponsivenessWalk : public testing_support::PrPageWalkTest {
 protected:
  void SetUp() override {
    fixtures();
    PrPageWalkTest::SetUp();
    // The strip and the project cards read RAW files' embedded JPEGs there.
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    // Threads of its own, as the engine's decoding has.
    static QThreadPool rawPool;
    setCameraRawPreviewDecoderForTesting([](const QString&, quint32, quint8) {
      return QtConcurrent::run(&rawPool, [] {
        QThread::msleep(400);
        return fixtures().rawJpeg;
      });
    });
  }
  void TearDown() override {
    holdWalk = false;
    WindowManager::instance().bind(nullptr);
    PrPageWalkTest::TearDown();
    setCameraRawPreviewDecoderForTesting({});
  }
  void configure(PrBatchHookOptions& options, PrScreenServices& services) override {
    services.previewEngine = [this] { return &preview_; };
    services.sessionServices = [this] {
      PrSessionServices s;
      s.imageDimensions = [this](const QString& path) { return preview_.getImageDimensions(path); };
      return s;
    };
    options.photoServices = [this](PrProjectDetailPage&) {
      PrPhotoActionServices s;
      s.pickFolder = [this] { return QtFuture::makeReadyFuture(dir_.filePath(QStringLiteral("shoot"))); };
      s.resolveShootTimeMs = [this](const QString& path) {
        ++resolved;
        return resolveShootTimeMs(path);
      };
      s.collectFolderPhotos = [this](const QString& folder) {
        while (holdWalk.load()) QThread::msleep(2);
        return prCollectFolderPhotos(folder);
      };
      return s;
    };
  }

  void write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(QStringLiteral("shoot/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  // `large` big photos first in name order (JPEG, PNG and RAW in turn), then
  // small JPEGs up to `count` files.
  void makeShoot(int large, int count) {
    const QByteArray small = encoded(QImage(640, 480, QImage::Format_RGB32), "jpg", 85);
    for (int i = 0; i < count; ++i) {
      const QString stem = QStringLiteral("A_%1").arg(i + 1, 3, 10, QLatin1Char('0'));
      if (i >= large) {
        write(stem + QStringLiteral(".jpg"), small);
      } else if (i % 3 == 0) {
        write(stem + QStringLiteral(".jpg"), fixtures().jpeg);
      } else if (i % 3 == 1) {
        write(stem + QStringLiteral(".png"), fixtures().png);
      } else {
        write(stem + QStringLiteral(".NEF"), fixtures().jpeg);
      }
    }
  }

  // The photo `path` is on the stage: its original decoded and drawn.
  bool originalShown(PrProjectDetailPage* page, const QString& path) const {
    PrPreviewWidget* preview = page->preview();
    return preview && preview->protocol().imagePath() == path && preview->protocol().imageDimensions(path) &&
           !preview->original().image().isNull() &&
           preview->stageStatus()->look() == PrStageStatus::Look::none;
  }

  SizedPreviewEngine preview_;
  std::atomic<bool> holdWalk{false};
  std::atomic<int> resolved{0};
};

// Counts the paints a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(PrResponsivenessWalk, AFolderOf200WithTwentyLargePhotosIsWalkedUnderAPaintedOverlayAndGetsItsTimes) {
  makeShoot(20, 200);
  PrProjectDetailPage* page = openNewProjectPage(QStringLiteral("大片"));
  ASSERT_NE(page, nullptr);
  WindowManager::instance().bind(app_.get());  // the overlay covers the program's window
  QMenu* upload = openUploadMenu(page);
  ASSERT_NE(upload, nullptr);
  QAction* folder = entry(upload, QStringLiteral("选择文件夹"));
  ASSERT_NE(folder, nullptr);
  upload->hide();
  testing_support::processPendingEvents();
  const QImage before = app_->grab().toImage();

  holdWalk = true;
  EventLoopGapMeter walking;
  walking.start();
  folder->trigger();
  // The walk waits on its worker: the overlay is on screen and painted.
  LoadingOverlay* overlay = nullptr;
  ASSERT_TRUE(awaitCondition([&] { return (overlay = ViewUtilLoading::overlay()) && overlay->isVisible(); },
                             "folder overlay"));
  EXPECT_TRUE(ViewUtilLoading::ui().message.startsWith(QStringLiteral("正在从 ")));
  EXPECT_TRUE(ViewUtilLoading::ui().message.endsWith(QStringLiteral(" 中加载照片...")));
  PaintCounter counter;
  overlay->installEventFilter(&counter);
  overlay->update();
  ASSERT_TRUE(awaitCondition([&] { return counter.paints > 0; }, "overlay painted"));
  overlay->removeEventFilter(&counter);
  walking.stop();
  const QImage shot = saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/responsive_01_folder_overlay"));
  // The barrier darkens the window around the overlay's card.
  const QPoint corner(40, shot.height() - 40);
  EXPECT_LT(qGray(shot.pixel(corner)), qGray(before.pixel(corner)) - 10);

  EventLoopGapMeter importing;
  importing.start();
  holdWalk = false;
  PrProjectSession* session = page->session();
  const auto allTimed = [&] {
    if (!page->photoList() || page->photoList()->tiles().size() != 200 || ViewUtilLoading::refCount() != 0) {
      return false;
    }
    const QList<PrImage>& photos = session->images();
    return std::all_of(photos.cbegin(), photos.cend(), [](const PrImage& p) { return p.shootTimeMs.has_value(); });
  };
  ASSERT_TRUE(QTest::qWaitFor(allTimed, 120000));
  ASSERT_TRUE(awaitCondition([&] { return originalShown(page, session->currentImage()->path); }, "first photo", 20000));
  importing.stop();
  saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/responsive_02_imported"));
  EXPECT_GE(resolved.load(), 200);
  std::printf("[ gap ] folder walk: longest %lld ms, busiest %lld ms; import and capture times: longest %lld ms, "
              "busiest %lld ms\n",
              static_cast<long long>(walking.longestGapMs()), static_cast<long long>(walking.busiestGapMs()),
              static_cast<long long>(importing.longestGapMs()), static_cast<long long>(importing.busiestGapMs()));
  EXPECT_LE(walking.busiestGapMs(), kGapLimitMs) << "the interface thread's own work while the folder is walked";
  EXPECT_LE(importing.busiestGapMs(), kGapLimitMs) << "the interface thread's own work while 200 photos come in";
}

TEST_F(PrResponsivenessWalk, SwitchingBetweenLargeJpegPngAndRawPhotosNeverStalls) {
  makeShoot(9, 9);
  PrProjectDetailPage* page = openNewProjectPage(QStringLiteral("切换"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(importChosenFolder(page, openUploadMenu(page), 9));
  PrProjectSession* session = page->session();
  ASSERT_TRUE(awaitCondition([&] { return originalShown(page, session->currentImage()->path); }, "first photo", 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return resolved.load() >= 9; }, 60000));
  testing_support::processPendingEvents();

  // Along the strip (the next photo was decoded ahead), then jumps across it.
  const QList<int> tiles{1, 2, 3, 4, 8, 0, 5};
  qint64 longest = 0;
  qint64 busiest = 0;
  for (int tile : tiles) {
    const int index = session->visibleOrder()->at(tile);
    const QString path = session->images()[index].path;
    SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
    const testing_support::GapRun run = measureEventLoopGap(
        [&] { click(page->photoList()->tiles()[tile]); }, [&] { return originalShown(page, path); }, 60000);
    PrPreviewWidget* preview = page->preview();
    ASSERT_TRUE(run.finished) << "shown path " << preview->protocol().imagePath().value_or(QString()).toStdString()
                              << ", loading " << preview->original().loading() << ", failed "
                              << preview->original().failed() << ", size known "
                              << preview->protocol().imageDimensions(path).has_value();
    longest = std::max(longest, run.longestGapMs);
    busiest = std::max(busiest, run.busiestGapMs);
    EXPECT_LE(run.busiestGapMs, kGapLimitMs) << "wall-clock gap " << run.longestGapMs << " ms";
    const QImage stage = page->preview()->stage().grab().toImage();
    EXPECT_NE(stage.pixelColor(stage.width() / 2, stage.height() / 2), QColor(Qt::black));
    if (tile <= 2) {
      saveScreenshot(app_.get(), QStringLiteral("portrait_retouch/responsive_1%1_%2")
                                     .arg(tile)
                                     .arg(QFileInfo(path).suffix().toLower()));
    }
  }
  std::printf("[ gap ] switching: longest %lld ms, busiest %lld ms\n", static_cast<long long>(longest),
              static_cast<long long>(busiest));
}

}  // namespace
}  // namespace zv

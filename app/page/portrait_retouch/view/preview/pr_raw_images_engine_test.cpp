// The two RAW picture components on the real engine library: the preview's
// original of a RAW photo without a cached preview (a ring, then the
// engine's preview, cached for the next time) and the embedded JPEG that
// fades in on the project cards; a damaged RAW file gives the failure look,
// on the preview's stage too.
#include "page/portrait_retouch/view/preview/pr_embedded_raw_jpeg.h"
#include "page/portrait_retouch/view/preview/pr_original_image.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/portrait_retouch/view/preview/pr_preview_widget.h"
#include "page/portrait_retouch/view/preview/pr_stage_status.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "engine_call_waits.h"
#include "page/component/controls/fade_in_image_widget.h"
#include "service/native/engine_lib.h"
#include "fake_retouch_preview_engine.h"
#include "widget_probe.h"

namespace zv {
namespace {

const QString kCameraRaw = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");

class RawImagesOnTheEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  }
  void SetUp() override {
    if (!QFile::exists(kCameraRaw)) GTEST_SKIP() << "rawtran-doc's CR2 is not installed";
    ASSERT_TRUE(dir.isValid());
    QFile bad(damaged());
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(4096, 'x'));
  }
  QString damaged() const { return dir.filePath(QStringLiteral("broken.NEF")); }

  QTemporaryDir dir;
};

TEST_F(RawImagesOnTheEngine, OriginalWaitsForTheEnginePreviewThenReadsItsCache) {
  const QString cache = dir.filePath(QStringLiteral("cache"));
  PrOriginalImage original;
  original.setSource(kCameraRaw, 41, cache);
  EXPECT_TRUE(original.loading());  // the ring
  ASSERT_TRUE(QTest::qWaitFor([&] { return !original.loading(); }, 60000));
  ASSERT_FALSE(original.failed());
  const QSize shown = original.image().size();
  EXPECT_EQ(std::max(shown.width(), shown.height()), 2000);
  const QString cached = cache + QStringLiteral("/41_raw_preview.jpg");
  // The preview is shown before the worker writes it to the cache.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(cached); }, 10000));
  EXPECT_EQ(QImageReader(cached).format(), "jpeg");

  // Shown again: from the cache, read on a worker, without the engine.
  PrOriginalImage again;
  again.setSource(kCameraRaw, 41, cache);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !again.loading(); }, 5000));
  EXPECT_EQ(again.image().size(), shown);

  PrOriginalImage broken;
  broken.setSource(damaged(), 42, cache);
  EXPECT_TRUE(broken.loading());
  ASSERT_TRUE(QTest::qWaitFor([&] { return broken.failed(); }, 60000));
  EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/42_raw_preview.jpg")));
}

// A RAW photo ahead is developed only while the preview rests, and at once
// once it is the photo shown.
TEST_F(RawImagesOnTheEngine, ARawPhotoAheadWaitsForThePreviewToRestUnlessItIsShown) {
  const QString cache = dir.filePath(QStringLiteral("cache"));
  bool busy = true;
  PrOriginalImage original;
  original.setPreviewIdle([&busy] { return !busy; });
  original.precache({PrOriginalSource{kCameraRaw, 51, cache}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return original.developmentsWaiting() == 1; }, 10000));
  QTest::qWait(3 * PrOriginalImage::kIdleRetryMs);
  EXPECT_EQ(original.developmentsWaiting(), 1) << "developed while the preview was busy";
  EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/51_raw_preview.jpg")));
  busy = false;
  EXPECT_TRUE(QTest::qWaitFor([&] { return original.developmentsWaiting() == 0; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(cache + QStringLiteral("/51_raw_preview.jpg")); }, 60000));

  busy = true;
  original.precache({PrOriginalSource{kCameraRaw, 52, cache}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return original.developmentsWaiting() == 1; }, 10000));
  original.setSource(kCameraRaw, 52, cache);
  EXPECT_EQ(original.developmentsWaiting(), 0) << "the photo shown waits for the preview to rest";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !original.loading(); }, 60000));
  EXPECT_FALSE(original.failed());

  // A jump comes before the preview has begun the new photo's work, so it
  // looks idle then: the photo jumped to is developed, its neighbour waits.
  original.precache({PrOriginalSource{kCameraRaw, 53, cache}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return original.developmentsWaiting() == 1; }, 10000));
  busy = false;
  original.setSource(kCameraRaw, 54, cache);
  busy = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !original.loading(); }, 60000));
  EXPECT_FALSE(original.failed());
  EXPECT_EQ(original.developmentsWaiting(), 1) << "the neighbour was developed beside the photo jumped to";
  EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/53_raw_preview.jpg")));
}

TEST_F(RawImagesOnTheEngine, EmbeddedJpegFadesInAndADamagedFileShowsTheFailure) {
  PrEmbeddedRawJpegFadeIn card(kCameraRaw, 660, Qt::KeepAspectRatioByExpanding);
  card.resize(220, 158);
  EXPECT_FALSE(card.loaded());
  EXPECT_FALSE(card.failed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return card.loaded() || card.failed(); }, 60000));
  ASSERT_TRUE(card.loaded());
  auto* image = card.findChild<FadeInImageWidget*>();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->geometry(), card.rect());

  card.setSource(damaged(), 660);
  EXPECT_FALSE(card.loaded());
  ASSERT_TRUE(QTest::qWaitFor([&] { return card.failed(); }, 60000));
  EXPECT_EQ(card.findChild<FadeInImageWidget*>(), nullptr);
}

TEST_F(RawImagesOnTheEngine, ADamagedRawPhotoShowsTheErrorIconOnTheStage) {
  testing_support::FakePreviewEngine engine;
  engine.dimensions = {6000, 4000};
  PrPreviewWidget view(engine);
  view.resize(640, 420);
  view.show();
  PrPreviewUpdateEvent e;
  e.imagePath = damaged();
  e.imageId = 42;
  e.params = prStateToRetouchParams(PrAdjustState::defaults());
  e.cacheDir = dir.filePath(QStringLiteral("cache"));
  bus().emitEvent(QString::fromLatin1(events::kPrPreviewUpdate), prEventPayload(e));
  EXPECT_EQ(view.stageStatus()->look(), PrStageStatus::Look::loading);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.stageStatus()->look() == PrStageStatus::Look::failed; }, 60000));
  testing_support::processPendingEvents();
  const QImage stage = testing_support::saveScreenshot(&view.stage(), QStringLiteral("pr_preview/10_damaged_raw"));
  // The icon's red stroke crosses the stage's centre; the rest stays black.
  bool red = false;
  for (int dy = -3; dy <= 3; ++dy) {
    for (int dx = -3; dx <= 3; ++dx) {
      const QColor c = stage.pixelColor(stage.width() / 2 + dx, stage.height() / 2 + dy);
      red = red || (c.red() > 150 && c.green() < 120);
    }
  }
  EXPECT_TRUE(red);
  EXPECT_EQ(stage.pixelColor(10, 10), QColor(Qt::black));
}

}  // namespace
}  // namespace zv

#include "service/portrait_retouch/pr_preview_protocol.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPromise>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>

#include "future_wait.h"
#include "service/portrait_retouch/pr_preview_support.h"
#include "service/preview_cache/camera_raw_preview_cache.h"
#include "fake_retouch_preview_engine.h"

namespace zv {
namespace {

using testing_support::processPendingEvents;
using testing_support::FakePreviewEngine;
using testing_support::makeBlock;

class PreviewProtocol : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  FakePreviewEngine engine;
  std::unique_ptr<PrPreviewProtocol> preview = std::make_unique<PrPreviewProtocol>(engine);
  QList<qint64> thumbnailEvents;
  int histogramEvents = 0;
  int emptyHistogramEvents = 0;
  int originalHistogramEvents = 0;
  QList<QPair<QString, EventBus::Handle>> handles;

  void SetUp() override {
    on(events::kPrThumbnailUpdated, [this](const std::any& p) { thumbnailEvents << std::any_cast<qint64>(p); });
    on(events::kPrHistogramUpdate, [this](const std::any& p) {
      ++histogramEvents;
      if (!p.has_value()) ++emptyHistogramEvents;
    });
    on(events::kPrOriginalHistogramUpdate, [this](const std::any&) { ++originalHistogramEvents; });
    QImage photo(8, 6, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    ASSERT_TRUE(photo.save(photoPath(1)) && photo.save(photoPath(2)));
  }
  void TearDown() override {
    preview.reset();
    for (const auto& [name, h] : handles) bus().off(name, h);
  }
  void on(const char* name, EventBus::Listener l) {
    handles.append({QString::fromLatin1(name), bus().on(QString::fromLatin1(name), std::move(l))});
  }
  QString photoPath(qint64 id) const { return dir.filePath(QStringLiteral("photo%1.png").arg(id)); }
  QString cacheDir() const { return dir.filePath(QStringLiteral("cache")); }

  void send(qint64 id, const PrAdjustEdit& edit, bool force = false, std::optional<PrCropTransform> crop = {}) {
    PrPreviewUpdateEvent e;
    e.imagePath = photoPath(id);
    e.imageId = id;
    e.params = prStateToRetouchParams(PrAdjustState::defaults().copyWith(edit));
    e.cacheDir = cacheDir();
    e.crop = crop.value_or(PrCropTransform{});
    e.force = force;
    bus().emitEvent(QString::fromLatin1(events::kPrPreviewUpdate), prEventPayload(e));
  }
  int inits(qint64 id) const {
    return int(std::count_if(engine.calls.begin(), engine.calls.end(), [id](const FakePreviewEngine::Call& c) {
      return c.op == QStringLiteral("init") && c.id == id;
    }));
  }
  int initOf(qint64 id) const {
    for (int i = int(engine.calls.size()) - 1; i >= 0; --i)
      if (engine.calls[i].op == QStringLiteral("init") && engine.calls[i].id == id) return i;
    return -1;
  }
  bool waitCalls(int n) { return QTest::qWaitFor([&] { return engine.calls.size() >= n; }, 5000); }
  bool waitIdle() { return QTest::qWaitFor([&] { return !preview->loading() && !preview->previewInFlight(); }, 5000); }
  QRgb shownPixel() const { return preview->previewImage().isNull() ? 0 : preview->previewImage().pixel(0, 0); }
};

TEST_F(PreviewProtocol, PhotoChangeOpensSessionRendersAndThumbnailsOnce) {
  send(1, PrAdjustEdit().skinWhiteningDegree(1.0));
  EXPECT_TRUE(preview->loading());
  ASSERT_TRUE(waitCalls(1));
  EXPECT_EQ(engine.calls[0].op, QStringLiteral("init"));
  engine.answer(0, makeBlock(4, 3, 10));
  ASSERT_TRUE(waitCalls(2));
  EXPECT_EQ(engine.calls[1].op, QStringLiteral("update"));
  EXPECT_FLOAT_EQ(engine.calls[1].whitening, 0.2f);
  engine.answer(1, makeBlock(4, 3, 200));
  ASSERT_TRUE(waitIdle());
  EXPECT_TRUE(preview->sessionInitialized());
  EXPECT_EQ(qRed(shownPixel()), 200);
  EXPECT_FALSE(preview->previewFromDiskCache());
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnailEvents == QList<qint64>{1}; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return histogramEvents >= 2 && originalHistogramEvents >= 1; }, 5000));
  EXPECT_EQ(preview->imageDimensions(photoPath(1)), QSize(40, 30));

  // The same photo, parameters and crop again: dropped; forced: rendered.
  send(1, PrAdjustEdit().skinWhiteningDegree(1.0));
  processPendingEvents();
  EXPECT_EQ(engine.calls.size(), 2);
  send(1, PrAdjustEdit().skinWhiteningDegree(1.0), true);
  ASSERT_TRUE(waitCalls(3));
  EXPECT_EQ(engine.calls[2].op, QStringLiteral("update"));
}

TEST_F(PreviewProtocol, NewestRequestWinsWhenAnOlderRenderFinishesLater) {
  send(1, PrAdjustEdit().exposure(0.1));
  ASSERT_TRUE(waitCalls(1));
  engine.answer(0, makeBlock(2, 2, 1));
  ASSERT_TRUE(waitCalls(2));
  engine.answer(1, makeBlock(2, 2, 2));
  ASSERT_TRUE(waitIdle());
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.thumbnails.size() == 1; }, 5000));

  // Two changes within one frame: both render, only the later is shown.
  send(1, PrAdjustEdit().exposure(0.2));
  send(1, PrAdjustEdit().exposure(0.3));
  EXPECT_EQ(engine.calls.size(), 2);  // nothing starts before the frame
  ASSERT_TRUE(waitCalls(4));
  engine.answer(3, makeBlock(2, 2, 30));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(qRed(shownPixel()), 30);
  engine.answer(2, makeBlock(2, 2, 20));  // the older render arrives last
  processPendingEvents();
  EXPECT_EQ(qRed(shownPixel()), 30);
  EXPECT_EQ(engine.thumbnails.size(), 2);
}

// With slider feedback: a photo shown without a session gets its full and
// quick sessions before its first change; a change shows the quick render
// in the full preview's frame, then the full render.
TEST_F(PreviewProtocol, AShownPhotoIsPreparedAndAChangeShowsAQuickRenderFirst) {
  preview->setSliderFeedback(0, true);
  send(1, PrAdjustEdit());  // no effects: nothing to render
  ASSERT_TRUE(waitCalls(1));
  EXPECT_EQ(engine.calls[0].op, QStringLiteral("init"));
  EXPECT_EQ(engine.calls[0].id, 1);
  engine.answer(0, makeBlock(40, 30, 1));
  ASSERT_TRUE(waitCalls(2));
  EXPECT_EQ(engine.calls[1].op, QStringLiteral("quick"));
  EXPECT_EQ(engine.calls[1].id, -1);
  engine.answer(1, makeBlock(8, 6, 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->quickSessionReady(); }, 5000));

  send(1, PrAdjustEdit().exposure(0.4));
  ASSERT_TRUE(waitCalls(3));
  EXPECT_EQ(engine.calls[2].op, QStringLiteral("update"));
  EXPECT_EQ(engine.calls[2].id, -1);
  engine.answer(2, makeBlock(8, 6, 77));
  ASSERT_TRUE(waitCalls(4));
  EXPECT_TRUE(preview->previewIsQuick());
  EXPECT_EQ(qRed(shownPixel()), 77);
  EXPECT_EQ(preview->previewImage().deviceIndependentSize(), QSizeF(40, 30));
  EXPECT_TRUE(preview->loading());
  EXPECT_EQ(engine.calls[3].id, 1);
  engine.answer(3, makeBlock(40, 30, 99));
  ASSERT_TRUE(waitIdle());
  EXPECT_FALSE(preview->previewIsQuick());
  EXPECT_EQ(qRed(shownPixel()), 99);
  EXPECT_EQ(preview->previewImage().deviceIndependentSize(), QSizeF(40, 30));
  EXPECT_EQ(engine.count(QStringLiteral("init")), 1);  // the first change opened nothing

  // Leaving the photo gives its quick session back.
  send(2, PrAdjustEdit());
  EXPECT_TRUE(engine.released.contains(-1));
  EXPECT_FALSE(preview->quickSessionReady());
}

// A photo left while its quick session still opens: the opening is
// released at once, so its analysis stops in the engine rather than take
// the cores from the photo shown next.
TEST_F(PreviewProtocol, LeavingAPhotoStopsItsQuickSessionStillOpening) {
  preview->setSliderFeedback(0, true);
  send(1, PrAdjustEdit());
  ASSERT_TRUE(waitCalls(1));
  engine.answer(0, makeBlock(40, 30, 1));
  ASSERT_TRUE(waitCalls(2));
  ASSERT_EQ(engine.calls[1].op, QStringLiteral("quick"));
  EXPECT_FALSE(engine.released.contains(-1));

  send(2, PrAdjustEdit());  // the quick open of photo 1 is unanswered
  EXPECT_TRUE(engine.released.contains(-1));
  engine.answer(1, makeBlock(8, 6, 1));  // it ends all the same
  processPendingEvents();
  EXPECT_FALSE(preview->quickSessionReady());
}

// A change that comes while the prepared session is still opening shows a
// quick render first from a quick session opened for it, then renders in
// full once that one open is done.
TEST_F(PreviewProtocol, AChangeDuringThePreparedOpenShowsAQuickRenderThenTheFullOne) {
  preview->setSliderFeedback(0, true);
  preview->setFullOpenBesideQuick(true);
  send(1, PrAdjustEdit());
  ASSERT_TRUE(waitCalls(1));
  EXPECT_EQ(engine.calls[0].op, QStringLiteral("init"));
  send(1, PrAdjustEdit().exposure(0.5));
  ASSERT_TRUE(waitCalls(2));
  EXPECT_EQ(engine.calls[1].op, QStringLiteral("quick"));
  engine.answer(1, makeBlock(8, 6, 1));
  ASSERT_TRUE(waitCalls(3));
  EXPECT_EQ(engine.calls[2].id, -1);
  engine.answer(2, makeBlock(8, 6, 40));
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->previewIsQuick(); }, 5000));
  EXPECT_EQ(qRed(shownPixel()), 40);
  processPendingEvents();
  EXPECT_EQ(engine.calls.size(), 3);  // the full render waits for its session
  engine.answer(0, makeBlock(40, 30, 1));
  ASSERT_TRUE(waitCalls(4));
  EXPECT_EQ(engine.calls[3].id, 1);
  engine.answer(3, makeBlock(40, 30, 50));
  ASSERT_TRUE(waitIdle());
  EXPECT_FALSE(preview->previewIsQuick());
  EXPECT_EQ(qRed(shownPixel()), 50);
  EXPECT_EQ(engine.count(QStringLiteral("init")), 1);
  EXPECT_EQ(engine.count(QStringLiteral("quick")), 1);
}

// A change the instant a photo is shown, before anything was prepared: the
// quick session opens first and the full one beside it (the full read would
// otherwise come only after the quick render, a whole read later); the
// quick render comes in the frame the full preview will have (the photo's
// 4000 x 3000 fitted into 2000) and the full render once its session is
// open. The photo's own preparation, come due meanwhile, opens nothing more.
TEST_F(PreviewProtocol, AChangeBeforeAnyOpenShowsTheQuickRenderFirstInTheFullFrame) {
  engine.dimensions = {4000, 3000};
  preview->setSliderFeedback(50, true);
  preview->setFullOpenBesideQuick(true);
  send(1, PrAdjustEdit());
  send(1, PrAdjustEdit().exposure(0.5));
  ASSERT_TRUE(waitCalls(2));
  EXPECT_EQ(engine.calls[0].op, QStringLiteral("quick"));
  EXPECT_EQ(engine.calls[1].op, QStringLiteral("init"));
  QTest::qWait(150);
  EXPECT_EQ(engine.calls.size(), 2);
  engine.answer(0, makeBlock(720, 540, 1));
  ASSERT_TRUE(waitCalls(3));
  EXPECT_EQ(engine.calls[2].op, QStringLiteral("update"));
  EXPECT_EQ(engine.calls[2].id, -1);
  engine.answer(2, makeBlock(720, 540, 30));
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->previewIsQuick(); }, 5000));
  EXPECT_EQ(qRed(shownPixel()), 30);
  EXPECT_EQ(preview->previewImage().deviceIndependentSize(), QSizeF(2000, 1500));
  processPendingEvents();
  EXPECT_EQ(engine.calls.size(), 3);  // the full render waits for its session
  engine.answer(1, makeBlock(2000, 1500, 1));
  ASSERT_TRUE(waitCalls(4));
  EXPECT_EQ(engine.calls[3].op, QStringLiteral("update"));
  EXPECT_EQ(engine.calls[3].id, 1);
  engine.answer(3, makeBlock(2000, 1500, 60));
  ASSERT_TRUE(waitIdle());
  EXPECT_FALSE(preview->previewIsQuick());
  EXPECT_EQ(qRed(shownPixel()), 60);
  EXPECT_EQ(preview->previewImage().deviceIndependentSize(), QSizeF(2000, 1500));
  EXPECT_EQ(engine.count(QStringLiteral("init")), 1);
  EXPECT_EQ(engine.count(QStringLiteral("quick")), 1);
}

// The full session opened beside the quick one can end first: the full
// render then follows the quick one, never goes before it.
TEST_F(PreviewProtocol, AFullSessionOpenedBeforeTheQuickOneRendersAfterTheQuickPicture) {
  preview->setSliderFeedback(50, true);
  preview->setFullOpenBesideQuick(true);
  send(1, PrAdjustEdit());
  send(1, PrAdjustEdit().exposure(0.5));
  ASSERT_TRUE(waitCalls(2));
  engine.answer(1, makeBlock(40, 30, 1));
  processPendingEvents();
  EXPECT_EQ(engine.calls.size(), 2);
  engine.answer(0, makeBlock(8, 6, 1));
  ASSERT_TRUE(waitCalls(3));
  EXPECT_EQ(engine.calls[2].id, -1);
  engine.answer(2, makeBlock(8, 6, 20));
  ASSERT_TRUE(waitCalls(4));
  EXPECT_EQ(engine.calls[3].id, 1);
  engine.answer(3, makeBlock(40, 30, 70));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(qRed(shownPixel()), 70);
  EXPECT_EQ(engine.count(QStringLiteral("init")), 1);
}

// Sends photo `id` at `name` in the test's folder: shown, then changed.
class FirstChangeWithoutSessions : public PreviewProtocol {
 protected:
  void showAndChange(qint64 id, const char* name, bool beside) {
    preview->setSliderFeedback(50, true);
    preview->setFullOpenBesideQuick(beside);
    path = dir.filePath(QString::fromLatin1(name));
    this->id = id;
    sendTo(PrAdjustEdit());
    sendTo(PrAdjustEdit().exposure(0.5));
  }
  void sendTo(const PrAdjustEdit& edit) {
    PrPreviewUpdateEvent e;
    e.imagePath = path;
    e.imageId = id;
    e.params = prStateToRetouchParams(PrAdjustState::defaults().copyWith(edit));
    e.cacheDir = cacheDir();
    bus().emitEvent(QString::fromLatin1(events::kPrPreviewUpdate), prEventPayload(e));
  }
  QString path;
  qint64 id = 0;
};

// A camera RAW file's full session takes over what its quick open
// developed: the full session opens after the quick render.
TEST_F(FirstChangeWithoutSessions, ARawFilesFullSessionOpensAfterTheQuickRender) {
  showAndChange(11, "shot.CR2", true);
  ASSERT_TRUE(waitCalls(1));
  EXPECT_EQ(engine.calls[0].op, QStringLiteral("quick"));
  QTest::qWait(100);
  EXPECT_EQ(engine.calls.size(), 1);
  engine.answer(0, makeBlock(8, 6, 1));
  ASSERT_TRUE(waitCalls(2));
  EXPECT_EQ(engine.calls[1].id, -11);
  engine.answer(1, makeBlock(8, 6, 20));
  ASSERT_TRUE(waitCalls(3));
  EXPECT_EQ(engine.calls[2].op, QStringLiteral("init"));
  engine.answer(2, makeBlock(40, 30, 1));
  ASSERT_TRUE(waitCalls(4));
  EXPECT_EQ(engine.calls[3].id, 11);
  engine.answer(3, makeBlock(40, 30, 70));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(qRed(shownPixel()), 70);
}

// Without a spare core a JPEG is read once: its full session opens and
// renders first, and the quick session opens only after that render. Newer
// changes meanwhile wait, and only the newest renders next.
TEST_F(FirstChangeWithoutSessions, WithoutASpareCoreTheFullFrameComesFirstAndTheQuickSessionAfter) {
  showAndChange(12, "photo.jpg", false);
  ASSERT_TRUE(waitCalls(1));
  EXPECT_EQ(engine.calls[0].op, QStringLiteral("init"));
  sendTo(PrAdjustEdit().exposure(0.6));
  sendTo(PrAdjustEdit().exposure(0.7).skinWhiteningDegree(0.5));
  QTest::qWait(100);
  EXPECT_EQ(engine.calls.size(), 1);  // the photo's preparation opens nothing more
  engine.answer(0, makeBlock(40, 30, 1));
  ASSERT_TRUE(waitCalls(2));
  EXPECT_EQ(engine.calls[1].op, QStringLiteral("update"));
  EXPECT_EQ(engine.calls[1].id, 12);
  EXPECT_FLOAT_EQ(engine.calls[1].whitening, 0);  // the change that opened it
  processPendingEvents();
  EXPECT_EQ(engine.calls.size(), 2);  // nothing beside the render
  engine.answer(1, makeBlock(40, 30, 70));
  ASSERT_TRUE(QTest::qWaitFor([&] { return qRed(shownPixel()) == 70; }, 5000));
  EXPECT_FALSE(preview->previewIsQuick());
  ASSERT_TRUE(waitCalls(3));
  EXPECT_EQ(engine.calls[2].op, QStringLiteral("quick"));
  EXPECT_EQ(engine.calls[2].id, -12);
  // The newest waiting change renders in full while the quick session opens.
  ASSERT_TRUE(waitCalls(4));
  EXPECT_EQ(engine.calls[3].id, 12);
  EXPECT_FLOAT_EQ(engine.calls[3].whitening, 0.5f * 0.2f);
  engine.answer(2, makeBlock(8, 6, 1));
  engine.answer(3, makeBlock(40, 30, 80));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(qRed(shownPixel()), 80);
  EXPECT_TRUE(preview->quickSessionReady());
  EXPECT_EQ(engine.count(QStringLiteral("init")), 1);
  EXPECT_EQ(engine.count(QStringLiteral("quick")), 1);
}

// Without a spare core a change during the prepared open waits for that
// open and renders in full; nothing else reads the photo meanwhile.
TEST_F(FirstChangeWithoutSessions, WithoutASpareCoreAChangeDuringThePreparedOpenWaitsForIt) {
  preview->setSliderFeedback(0, true);
  preview->setFullOpenBesideQuick(false);
  send(1, PrAdjustEdit());
  ASSERT_TRUE(waitCalls(1));
  EXPECT_EQ(engine.calls[0].op, QStringLiteral("init"));
  send(1, PrAdjustEdit().exposure(0.5));
  QTest::qWait(50);
  EXPECT_EQ(engine.calls.size(), 1);
  engine.answer(0, makeBlock(40, 30, 1));
  ASSERT_TRUE(waitCalls(2));
  EXPECT_EQ(engine.calls[1].op, QStringLiteral("update"));
  EXPECT_EQ(engine.calls[1].id, 1);
  engine.answer(1, makeBlock(40, 30, 50));
  ASSERT_TRUE(waitCalls(3));
  EXPECT_EQ(engine.calls[2].op, QStringLiteral("quick"));
  engine.answer(2, makeBlock(8, 6, 1));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(qRed(shownPixel()), 50);
  EXPECT_EQ(engine.count(QStringLiteral("init")), 1);
}

// A full open that fails leaves no change waiting for good: the next one
// opens the session again.
TEST_F(FirstChangeWithoutSessions, AFailedFullOpenLetsTheNextChangeTryAgain) {
  showAndChange(13, "photo.jpg", false);
  ASSERT_TRUE(waitCalls(1));
  engine.calls[0].promise->setException(std::make_exception_ptr(std::runtime_error("无法加载图像")));
  engine.calls[0].promise->finish();
  ASSERT_TRUE(waitIdle());
  EXPECT_FALSE(preview->sessionInitialized());
  sendTo(PrAdjustEdit().exposure(0.6));
  ASSERT_TRUE(waitCalls(2));
  EXPECT_EQ(engine.calls[1].op, QStringLiteral("init"));
  engine.answer(1, makeBlock(40, 30, 1));
  ASSERT_TRUE(waitCalls(3));
  engine.answer(2, makeBlock(40, 30, 90));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(qRed(shownPixel()), 90);
}

// A drag: while a quick render is on its way, only the newest change waits
// for it (nothing queues up in the engine), and only the change the slider
// rests on renders in full. A failed quick render falls back to the full one.
TEST_F(PreviewProtocol, ADragRendersOnlyItsNewestChangeQuicklyAndItsLastInFull) {
  preview->setSliderFeedback(0, true);
  send(1, PrAdjustEdit());
  ASSERT_TRUE(waitCalls(1));
  engine.answer(0, makeBlock(40, 30, 1));
  ASSERT_TRUE(waitCalls(2));
  engine.answer(1, makeBlock(8, 6, 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->quickSessionReady(); }, 5000));

  send(1, PrAdjustEdit().skinWhiteningDegree(0.5));
  ASSERT_TRUE(waitCalls(3));
  EXPECT_EQ(engine.calls[2].id, -1);
  send(1, PrAdjustEdit().skinWhiteningDegree(0.6));
  send(1, PrAdjustEdit().skinWhiteningDegree(0.7));
  processPendingEvents();
  EXPECT_EQ(engine.calls.size(), 3);  // both wait for the quick render on its way
  engine.answer(2, makeBlock(8, 6, 10));
  ASSERT_TRUE(waitCalls(4));
  EXPECT_EQ(qRed(shownPixel()), 10);  // shown while the slider moves on
  EXPECT_EQ(engine.calls[3].id, -1);
  EXPECT_FLOAT_EQ(engine.calls[3].whitening, 0.7f * 0.2f);  // the newest, the middle one skipped
  engine.answer(3, makeBlock(8, 6, 20));
  ASSERT_TRUE(waitCalls(5));
  EXPECT_EQ(qRed(shownPixel()), 20);
  EXPECT_EQ(engine.calls[4].id, 1);
  EXPECT_FLOAT_EQ(engine.calls[4].whitening, 0.7f * 0.2f);
  engine.answer(4, makeBlock(40, 30, 21));
  ASSERT_TRUE(waitIdle());
  int full = 0;
  for (const auto& c : engine.calls) full += c.op == QStringLiteral("update") && c.id == 1;
  EXPECT_EQ(full, 1);

  send(1, PrAdjustEdit().skinWhiteningDegree(0.8));
  ASSERT_TRUE(waitCalls(6));
  engine.calls[5].promise->setException(std::make_exception_ptr(std::runtime_error("预览会话不存在: -1")));
  engine.calls[5].promise->finish();
  ASSERT_TRUE(waitCalls(7));
  EXPECT_EQ(engine.calls[6].id, 1);
  engine.answer(6, makeBlock(40, 30, 31));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(qRed(shownPixel()), 31);
}

// The left photo's opening is stopped (released, so the engine stops it),
// and the next photo opens once it has ended: one opening at a time however
// fast the photos change.
TEST_F(PreviewProtocol, PhotoChangeStopsTheOldPhotosOpeningAndDropsItsRender) {
  send(1, PrAdjustEdit().exposure(0.1));
  ASSERT_TRUE(waitCalls(1));
  send(2, PrAdjustEdit().exposure(0.1));
  processPendingEvents();
  EXPECT_EQ(engine.released, QList<qint64>{1});
  EXPECT_EQ(engine.calls.size(), 1) << "photo 2 opened beside the stopped opening";
  engine.answer(0, makeBlock(2, 2, 11));  // photo 1 opens late, stored before the stop: not shown, released
  ASSERT_TRUE(waitCalls(2));
  EXPECT_EQ(engine.calls[1].id, 2);
  EXPECT_EQ(engine.released, (QList<qint64>{1, 1}));
  processPendingEvents();
  EXPECT_TRUE(preview->previewImage().isNull());
  EXPECT_FALSE(preview->sessionInitialized());  // the open was for a photo left behind
  EXPECT_EQ(engine.count(QStringLiteral("update")), 0);
  engine.answer(1, makeBlock(2, 2, 22));
  ASSERT_TRUE(waitCalls(3));
  engine.answer(2, makeBlock(2, 2, 23));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(qRed(shownPixel()), 23);
  EXPECT_TRUE(preview->sessionInitialized());
}

TEST_F(PreviewProtocol, MalformedBlocksChangeNothing) {
  send(1, PrAdjustEdit().exposure(0.1));
  ASSERT_TRUE(waitCalls(1));
  engine.answer(0, makeBlock(2, 2, 1));
  ASSERT_TRUE(waitCalls(2));
  engine.answer(1, makeBlock(2, 2, 5));
  ASSERT_TRUE(waitIdle());
  ASSERT_TRUE(QTest::qWaitFor([&] { return histogramEvents == 2; }, 5000));  // first preview and render
  const int histograms = histogramEvents;
  int index = 2;
  PrPreviewBlock shortBlock = makeBlock(2, 2, 9);
  shortBlock.chop(1);
  for (const PrPreviewBlock& bad : {shortBlock, makeBlock(0, 2, 9), PrPreviewBlock("\x01\x00\x00", 3),
                                    makeBlock(2, 2, 9) + QByteArray(4, 'x')}) {
    send(1, PrAdjustEdit().exposure(0.2 + index));
    ASSERT_TRUE(waitCalls(index + 1));
    engine.answer(index++, bad);
    ASSERT_TRUE(waitIdle());
    processPendingEvents();
    EXPECT_EQ(qRed(shownPixel()), 5);
  }
  EXPECT_EQ(histogramEvents, histograms);
}

TEST_F(PreviewProtocol, DefaultParametersRenderNothingAndClearCaches) {
  ASSERT_TRUE(QDir().mkpath(cacheDir()));
  auto touch = [&](qint64 id, const char* kind, const char* variant) {
    QFile f(prPreviewCacheFile(cacheDir(), id, kind, variant));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  };
  touch(1, "thumb", "full");
  touch(1, "preview", "realtime");
  send(1, PrAdjustEdit());  // opened with default parameters: thumbnails stay
  processPendingEvents();
  EXPECT_EQ(engine.calls.size(), 0);
  EXPECT_TRUE(QFile::exists(prPreviewCacheFile(cacheDir(), 1, "thumb", "full")));
  EXPECT_FALSE(QFile::exists(prPreviewCacheFile(cacheDir(), 1, "preview", "realtime")));
  EXPECT_TRUE(thumbnailEvents.isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return histogramEvents >= 1 && originalHistogramEvents >= 1; }, 5000));

  send(1, PrAdjustEdit().grainAmount(0.5));
  ASSERT_TRUE(waitCalls(1));
  EXPECT_EQ(engine.calls[0].op, QStringLiteral("init"));  // adjust-only open
  engine.answer(0, makeBlock(2, 2, 1));
  ASSERT_TRUE(waitCalls(2));
  engine.answer(1, makeBlock(2, 2, 2));
  ASSERT_TRUE(waitIdle());
  thumbnailEvents.clear();
  send(1, PrAdjustEdit());  // reset on the same photo: thumbnails go too
  ASSERT_TRUE(QTest::qWaitFor([&] { return !thumbnailEvents.isEmpty(); }, 5000));
  EXPECT_FALSE(QFile::exists(prPreviewCacheFile(cacheDir(), 1, "thumb", "full")));
  EXPECT_TRUE(preview->previewImage().isNull());
  EXPECT_EQ(engine.calls.size(), 2);
}

TEST_F(PreviewProtocol, DiskCacheShowsWithoutASessionUntilTheNextChange) {
  ASSERT_TRUE(QDir().mkpath(cacheDir()));
  QImage cached(6, 4, QImage::Format_RGB32);
  cached.fill(QColor(250, 0, 0));
  ASSERT_TRUE(cached.save(prPreviewCacheFile(cacheDir(), 2, "preview", "realtime"), "JPG"));
  QFile empty(prPreviewCacheFile(cacheDir(), 1, "preview", "full"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();

  send(2, PrAdjustEdit().contrast(0.3));
  // Read on a worker.
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->previewFromDiskCache(); }, 5000));
  EXPECT_GT(qRed(shownPixel()), 200);
  processPendingEvents();
  EXPECT_EQ(engine.calls.size(), 0);
  EXPECT_FALSE(preview->sessionInitialized());

  send(2, PrAdjustEdit().contrast(0.4));
  ASSERT_TRUE(waitCalls(1));
  EXPECT_EQ(engine.calls[0].op, QStringLiteral("init"));
  engine.answer(0, makeBlock(2, 2, 1));
  ASSERT_TRUE(waitCalls(2));
  engine.answer(1, makeBlock(2, 2, 77));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(qRed(shownPixel()), 77);
  EXPECT_FALSE(preview->previewFromDiskCache());

  send(1, PrAdjustEdit().contrast(0.3));  // an empty cached file is ignored
  ASSERT_TRUE(waitCalls(3));
  EXPECT_EQ(engine.calls[2].op, QStringLiteral("init"));
}

TEST_F(PreviewProtocol, MissingPhotoClearsStageAndHistograms) {
  PrPreviewUpdateEvent e;
  e.params = kDefaultRetouchParams();
  bus().emitEvent(QString::fromLatin1(events::kPrPreviewUpdate), prEventPayload(e));
  processPendingEvents();
  EXPECT_EQ(emptyHistogramEvents, 1);
  EXPECT_EQ(originalHistogramEvents, 1);
  EXPECT_TRUE(preview->previewImage().isNull());
  // A payload of another type is ignored.
  bus().emitEvent(QString::fromLatin1(events::kPrPreviewUpdate), std::any(42));
  EXPECT_EQ(emptyHistogramEvents, 1);
}

TEST_F(PreviewProtocol, ExportMemoryPrepareReleasesAndTheNextChangeReopens) {
  send(1, PrAdjustEdit().exposure(0.1));
  ASSERT_TRUE(waitCalls(1));
  engine.answer(0, makeBlock(2, 2, 1));
  ASSERT_TRUE(waitCalls(2));
  engine.answer(1, makeBlock(2, 2, 2));
  ASSERT_TRUE(waitIdle());
  bus().emitEvent(QString::fromLatin1(events::kPrExportMemoryPrepare));
  EXPECT_EQ(engine.released, QList<qint64>{1});
  EXPECT_FALSE(preview->sessionInitialized());
  EXPECT_FALSE(preview->previewImage().isNull());  // the picture stays
  send(1, PrAdjustEdit().exposure(0.2));
  ASSERT_TRUE(waitCalls(3));
  EXPECT_EQ(engine.calls[2].op, QStringLiteral("init"));
}

TEST_F(PreviewProtocol, ConfirmedCropDoesNotRenderButACropFromTheUpdateDoes) {
  send(1, PrAdjustEdit().exposure(0.1));
  ASSERT_TRUE(waitCalls(1));
  const PrCropTransform crop{0.1, 0.1, 0.9, 0.8, 2, true, false, 1};
  bus().emitEvent(QString::fromLatin1(events::kPrCropModeChanged), prEventPayload(PrCropModeEvent{true, {}}));
  EXPECT_TRUE(preview->cropMode());
  bus().emitEvent(QString::fromLatin1(events::kPrCropModeChanged), prEventPayload(PrCropModeEvent{false, crop}));
  const quint64 generation = preview->loadGeneration();
  send(1, PrAdjustEdit().exposure(0.1), false, crop);
  processPendingEvents();
  EXPECT_EQ(preview->loadGeneration(), generation);
  PrCropTransform undone = crop;
  undone.rotation90 = 0;
  send(1, PrAdjustEdit().exposure(0.1), false, undone);  // e.g. after undo
  processPendingEvents();
  EXPECT_EQ(preview->loadGeneration(), generation + 1);
  EXPECT_EQ(preview->appliedCrop(), undone);
}

// The view's decoded original serves the original's histogram: the photo
// file (grey) is not decoded a second time when the view holds the photo.
TEST_F(PreviewProtocol, OriginalHistogramsComeFromTheViewsPictureWhenItHoldsThePhoto) {
  QList<PrHistogramData> seen;  // every histogram, either event
  auto keep = [&seen](const std::any& p) {
    if (const auto* h = prEventPayload<PrHistogramData>(p)) seen << *h;
  };
  on(events::kPrHistogramUpdate, keep);
  on(events::kPrOriginalHistogramUpdate, keep);
  QHash<QString, std::shared_ptr<QPromise<QImage>>> pictures;
  for (const qint64 id : {1, 2}) {
    pictures.insert(photoPath(id), std::make_shared<QPromise<QImage>>());
    pictures[photoPath(id)]->start();
  }
  preview->setOriginalPictures([&pictures](const QString& path) -> std::optional<QFuture<QImage>> {
    if (!pictures.contains(path)) return std::nullopt;
    return pictures[path]->future();
  });

  // Default parameters: both histograms wait for the picture, then count it
  // at 300 pixels wide.
  send(1, PrAdjustEdit());
  processPendingEvents();
  EXPECT_EQ(originalHistogramEvents, 0);
  QImage red(600, 400, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  pictures[photoPath(1)]->addResult(red);
  pictures[photoPath(1)]->finish();
  ASSERT_TRUE(QTest::qWaitFor([&] { return histogramEvents >= 1 && originalHistogramEvents >= 1; }, 5000));
  processPendingEvents();
  ASSERT_EQ(seen.size(), 2);
  for (const PrHistogramData& h : seen) EXPECT_EQ(h.red[255], 300 * 200);

  // A cached preview: the preview's histogram from the cache, the original's
  // from the picture; a picture that failed gives no histogram.
  ASSERT_TRUE(QDir().mkpath(cacheDir()));
  QImage cached(6, 4, QImage::Format_RGB32);
  cached.fill(QColor(0, 0, 250));
  ASSERT_TRUE(cached.save(prPreviewCacheFile(cacheDir(), 2, "preview", "realtime"), "PNG"));
  seen.clear();
  send(2, PrAdjustEdit().contrast(0.3));
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 1; }, 5000));
  EXPECT_EQ(seen[0].blue[250], 300 * 200);
  pictures[photoPath(2)]->addResult(QImage());
  pictures[photoPath(2)]->finish();
  processPendingEvents();
  EXPECT_EQ(seen.size(), 1);

  // A photo the view does not hold is read and decoded here (grey).
  pictures.clear();
  seen.clear();
  send(1, PrAdjustEdit());
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
  for (const PrHistogramData& h : seen) EXPECT_EQ(h.red[qRed(QColor(Qt::gray).rgb())], 300 * 225);

  // A camera RAW photo counts the view's picture (red) too, its development
  // for the stage: the engine's JPEG of it (green) is not asked for.
  const QString raw = dir.filePath(QStringLiteral("shot.CR2"));
  pictures.insert(raw, std::make_shared<QPromise<QImage>>());
  pictures[raw]->start();
  pictures[raw]->addResult(red);
  pictures[raw]->finish();
  int jpegDecodes = 0;
  setCameraRawPreviewDecoderForTesting([&jpegDecodes](const QString&, quint32, quint8) {
    ++jpegDecodes;
    return QtFuture::makeReadyFuture(QByteArray());
  });
  const auto restore = qScopeGuard([] { setCameraRawPreviewDecoderForTesting({}); });
  seen.clear();
  PrPreviewUpdateEvent e;
  e.imagePath = raw;
  e.imageId = 3;
  e.params = kDefaultRetouchParams();
  bus().emitEvent(QString::fromLatin1(events::kPrPreviewUpdate), prEventPayload(e));
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
  for (const PrHistogramData& h : seen) EXPECT_EQ(h.red[255], 300 * 200);
  EXPECT_EQ(jpegDecodes, 0);
}

// The picture and the histogram read the block's own bytes: they stay right
// after the block and its view are gone, and the block is never written.
TEST(PrPreviewSupport, ABlocksPictureAndHistogramOutliveItWithoutCopyingIt) {
  QImage picture;
  QFuture<PrHistogramData> histogram;
  PrPreviewBlock kept;
  {
    PrPreviewBlock block = makeBlock(3, 2, 200, 100, 50);
    kept = block;
    const auto view = parsePrPreviewBlock(block);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->pixels(), reinterpret_cast<const uchar*>(block.constData()) + 8);
    picture = prPreviewBlockImage(*view);
    histogram = computePrHistogram(*view);
  }
  EXPECT_EQ(picture.size(), QSize(3, 2));
  EXPECT_EQ(picture.pixel(2, 1), qRgb(200, 100, 50));
  picture.setPixel(0, 0, qRgb(1, 2, 3));  // detaches: the block stays as it was
  EXPECT_EQ(kept, makeBlock(3, 2, 200, 100, 50));
  const PrHistogramData h = testing_support::awaitResult(histogram);
  EXPECT_EQ(h.red[200], 6);
  EXPECT_EQ(h.blue[50], 6);
}

// The stage's 32-bit picture made straight from a block's bytes is the
// converted picture pixel for pixel (odd sides, every channel its own);
// bytes that are not a block give none.
TEST(PrPreviewSupport, TheBlocksOwn32BitPictureIsTheConvertedOne) {
  PrPreviewBlock block = makeBlock(5, 3, 0, 0, 0);
  for (qsizetype i = 8; i < block.size(); ++i) block[i] = char(i % 4 == 3 ? 255 : (i * 37 + 11) % 256);
  const auto view = parsePrPreviewBlock(block);
  ASSERT_TRUE(view.has_value());
  const QImage want = prPreviewBlockImage(*view).convertToFormat(QImage::Format_RGB32);
  const QImage got = prPreviewBlockRgb32(block);
  EXPECT_EQ(got.format(), QImage::Format_RGB32);
  EXPECT_EQ(got, want);
  EXPECT_TRUE(prPreviewBlockRgb32(QByteArrayView(block).first(block.size() - 1)).isNull());
  EXPECT_TRUE(prPreviewBlockRgb32(QByteArrayView()).isNull());
}

TEST(PrPreviewSupport, HistogramAndDispatchDecision) {
  const PrHistogramData h = computePrHistogramSync(QByteArray("\x0a\x14\x1e\xff", 4), 1, 1);
  EXPECT_EQ(h.red[10], 1);
  EXPECT_EQ(h.green[20], 1);
  EXPECT_EQ(h.blue[30], 1);
  EXPECT_EQ(std::accumulate(h.red.begin(), h.red.end(), qint64(0)), 1);
  PrPreviewUpdateEvent e;
  e.imagePath = QStringLiteral("a.jpg");
  e.imageId = 1;
  EXPECT_TRUE(prShouldDispatchPreview({}, 1, e.imagePath, std::nullopt, e));
  EXPECT_FALSE(prShouldDispatchPreview({}, 1, e.imagePath, kDefaultRetouchParams(), e));
  e.crop.angle = std::nan("");
  EXPECT_TRUE(prShouldDispatchPreview(e.crop, 1, e.imagePath, kDefaultRetouchParams(), e));
}

TEST(PrPreviewSupport, RawPhotosAreMeasuredFromAValidCachedJpeg) {
  QTemporaryDir dir;
  const QString raw = dir.filePath(QStringLiteral("a.CR2"));
  const QString cached = dir.filePath(QStringLiteral("5_raw_preview.jpg"));
  EXPECT_EQ(prPreviewDimensionSourcePath(dir.path(), 5, raw), raw);  // missing
  for (const QByteArray& bytes : {QByteArray("\xff\xd8", 2), QByteArray("\x89PNG", 4)}) {
    QFile f(cached);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    EXPECT_EQ(prPreviewDimensionSourcePath(dir.path(), 5, raw), raw);
  }
  QFile f(cached);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\xff\xd8\xff\xe0", 4);
  f.close();
  EXPECT_EQ(prPreviewDimensionSourcePath(dir.path(), 5, raw), cached);
  EXPECT_EQ(prPreviewDimensionSourcePath(dir.path(), std::nullopt, raw), raw);
  EXPECT_EQ(prPreviewDimensionSourcePath(dir.path(), 5, dir.filePath(QStringLiteral("a.jpg"))),
            dir.filePath(QStringLiteral("a.jpg")));
}

// The edited photos next to the current one get their sessions opened one
// at a time, only once the current photo has rested; a switch to the photo
// being opened waits for that opening instead of analysing it again; an
// export stops the openings and gives back one that ends during it.
TEST_F(PreviewProtocol, EditedPhotosAheadAreOpenedWhileTheCurrentOneRestsAndASwitchJoinsTheOpening) {
  send(1, PrAdjustEdit().exposure(0.2));
  preview->setPhotosAhead({PrAheadPhoto{photoPath(2), 2}, PrAheadPhoto{photoPath(3), 3}});
  ASSERT_TRUE(waitCalls(1));
  QTest::qWait(PrSessionsAhead::kRestMs + 300);
  EXPECT_EQ(engine.calls.size(), 1) << "opened ahead while the current photo was still opening";
  engine.answer(0, makeBlock(4, 3, 10));
  ASSERT_TRUE(waitCalls(2));
  engine.answer(1, makeBlock(4, 3, 20));
  ASSERT_TRUE(waitIdle());
  ASSERT_TRUE(waitCalls(3));
  EXPECT_EQ(engine.calls[2].op, QStringLiteral("init"));
  EXPECT_EQ(engine.calls[2].id, 2);
  // Told apart from the photo shown's, so the engine keeps its renders.
  EXPECT_TRUE(engine.calls[2].ahead);
  EXPECT_FALSE(engine.calls[0].ahead);
  QTest::qWait(PrSessionsAhead::kRestMs + 300);
  EXPECT_EQ(inits(3), 0) << "two photos opened ahead at once";

  // The switch to photo 2 opens it at once, for the engine to join its
  // opening ahead and answer from its session; the opening ahead is kept.
  send(2, PrAdjustEdit().exposure(0.4));
  ASSERT_TRUE(QTest::qWaitFor([&] { return inits(2) == 2; }, 5000));
  EXPECT_FALSE(engine.calls.last().ahead);
  engine.answer(2, makeBlock(4, 3, 30));
  engine.answer(int(engine.calls.size()) - 1, makeBlock(4, 3, 30));
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.count(QStringLiteral("update")) == 2; }, 5000));
  engine.answer(int(engine.calls.size()) - 1, makeBlock(4, 3, 40));
  ASSERT_TRUE(waitIdle());
  EXPECT_FALSE(engine.released.contains(2)) << "the session it opened ahead was given back";

  // Photo 3 now ahead of photo 2; an export arrives while it opens.
  preview->setPhotosAhead({PrAheadPhoto{photoPath(3), 3}, PrAheadPhoto{photoPath(1), 1}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return inits(3) == 1; }, 5000));
  bus().emitEvent(QString::fromLatin1(events::kPrExportMemoryPrepare));
  engine.answer(int(engine.calls.size()) - 1, makeBlock(4, 3, 50));
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.released.contains(3); }, 5000));
  QTest::qWait(PrSessionsAhead::kRestMs + 300);
  EXPECT_EQ(inits(1), 1) << "opened ahead during an export";
}

// What is opened ahead is given back: a session that left the photos
// ahead unseen, an opening of a photo the user jumped away from (released
// at once, so the engine stops it, and again when it ends in case it was
// stored first), and everything when the page closes, even an opening that
// ends after. The photos shown keep theirs.
TEST_F(PreviewProtocol, SessionsOpenedAheadAreGivenBackOnAJumpAndWhenThePageCloses) {
  const auto releases = [this](qint64 id) { return engine.released.count(id); };
  send(1, PrAdjustEdit().exposure(0.2));
  ASSERT_TRUE(waitCalls(1));
  engine.answer(0, makeBlock(4, 3, 10));
  ASSERT_TRUE(waitCalls(2));
  engine.answer(1, makeBlock(4, 3, 20));
  ASSERT_TRUE(waitIdle());

  preview->setPhotosAhead({PrAheadPhoto{photoPath(2), 2}, PrAheadPhoto{photoPath(3), 3}}, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return initOf(2) >= 0; }, 5000));
  engine.answer(initOf(2), makeBlock(4, 3, 30));
  ASSERT_TRUE(QTest::qWaitFor([&] { return initOf(3) >= 0; }, 5000));
  EXPECT_TRUE(preview->sessionsAhead().prepared(2));

  // The page moves to photo 3 while it opens: that opening goes on, photo 2
  // (unseen) is released, photo 1 (still on the stage) is not.
  preview->setPhotosAhead({PrAheadPhoto{photoPath(4), 4}}, 3);
  EXPECT_EQ(engine.released, QList<qint64>{2});
  EXPECT_EQ(preview->sessionsAhead().preparing(), std::optional<qint64>(3));

  // A jump on to photo 6 before it ends stops it.
  preview->setPhotosAhead({PrAheadPhoto{photoPath(5), 5}}, 6);
  EXPECT_EQ(releases(3), 1);
  engine.answer(initOf(3), makeBlock(4, 3, 40));  // stored before the stop reached the engine
  ASSERT_TRUE(QTest::qWaitFor([&] { return releases(3) == 2; }, 5000));
  EXPECT_FALSE(preview->sessionsAhead().prepared(3));
  EXPECT_EQ(releases(1), 0);

  // The next photo ahead opens at once; the page closes during it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return initOf(5) >= 0; }, 5000));
  const int opening = initOf(5);
  preview.reset();
  EXPECT_EQ(releases(5), 1);
  EXPECT_EQ(releases(1), 1);
  engine.answer(opening, makeBlock(4, 3, 50));
  ASSERT_TRUE(QTest::qWaitFor([&] { return releases(5) == 2; }, 5000));
  EXPECT_EQ(engine.count(QStringLiteral("init")), 4) << "opened more after the page closed";
}

// A jump to another photo than the one opening ahead stops that opening,
// so the photo shown opens alone; the stopped one is opened again once the
// photo shown rests.
TEST_F(PreviewProtocol, AJumpElsewhereStopsTheOpeningAheadUntilThePhotoShownRests) {
  send(1, PrAdjustEdit().exposure(0.2));
  ASSERT_TRUE(waitCalls(1));
  engine.answer(0, makeBlock(4, 3, 10));
  ASSERT_TRUE(waitCalls(2));
  engine.answer(1, makeBlock(4, 3, 20));
  ASSERT_TRUE(waitIdle());
  preview->setPhotosAhead({PrAheadPhoto{photoPath(2), 2}}, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return inits(2) == 1; }, 5000));

  send(3, PrAdjustEdit().exposure(0.3));  // photo 2 stays a neighbour
  EXPECT_EQ(engine.released.count(2), 1);
  engine.answer(initOf(2), makeBlock(4, 3, 30));  // stored before the stop reached the engine
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.released.count(2) == 2; }, 5000));
  EXPECT_FALSE(preview->sessionsAhead().prepared(2));
  QTest::qWait(PrSessionsAhead::kRestMs + 300);
  EXPECT_EQ(inits(2), 1) << "opened ahead again while the photo shown still opens";

  ASSERT_TRUE(QTest::qWaitFor([&] { return initOf(3) >= 0; }, 5000));
  engine.answer(initOf(3), makeBlock(4, 3, 40));
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.count(QStringLiteral("update")) == 2; }, 5000));
  engine.answer(int(engine.calls.size()) - 1, makeBlock(4, 3, 50));
  ASSERT_TRUE(waitIdle());
  ASSERT_TRUE(QTest::qWaitFor([&] { return inits(2) == 2; }, 5000));
}

// An opening ahead that fails leaves nothing behind to release and is not
// tried again while it stays ahead; the next photo ahead is opened.
TEST_F(PreviewProtocol, AFailedOpeningAheadIsNotRetriedAndTheNextOneOpens) {
  send(1, PrAdjustEdit().exposure(0.2));
  ASSERT_TRUE(waitCalls(1));
  engine.answer(0, makeBlock(4, 3, 10));
  ASSERT_TRUE(waitCalls(2));
  engine.answer(1, makeBlock(4, 3, 20));
  ASSERT_TRUE(waitIdle());
  preview->setPhotosAhead({PrAheadPhoto{photoPath(2), 2}, PrAheadPhoto{photoPath(3), 3}}, 1);
  ASSERT_TRUE(waitCalls(3));
  ASSERT_EQ(engine.calls[2].id, 2);
  engine.calls[2].promise->setException(std::make_exception_ptr(std::runtime_error("人脸检测失败")));
  engine.calls[2].promise->finish();
  ASSERT_TRUE(waitCalls(4));
  EXPECT_EQ(engine.calls[3].id, 3);
  engine.answer(3, makeBlock(4, 3, 30));
  QTest::qWait(300);
  EXPECT_EQ(engine.count(QStringLiteral("init")), 3);
  EXPECT_TRUE(engine.released.isEmpty());
}

}  // namespace
}  // namespace zv

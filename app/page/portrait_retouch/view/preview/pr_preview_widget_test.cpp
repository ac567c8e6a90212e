#include "page/portrait_retouch/view/preview/pr_preview_widget.h"

#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include "future_wait.h"
#include "page/component/viewport/zoomable_viewport.h"
#include "page/portrait_retouch/view/preview/pr_preview_content.h"
#include "page/portrait_retouch/view/preview/pr_preview_presets.h"
#include "fake_retouch_preview_engine.h"
#include "service/preview_cache/camera_raw_preview_cache.h"
#include "widget_probe.h"

namespace zv {
namespace {

using testing_support::FakePreviewEngine;
using testing_support::makeBlock;
using testing_support::saveScreenshot;

class PreviewView : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  FakePreviewEngine engine;
  std::unique_ptr<PrPreviewWidget> view;

  void SetUp() override {
    // The engine renders at the photo's size, as it does up to 2000 pixels.
    engine.dimensions = {200, 150};
    QImage photo(200, 150, QImage::Format_RGB32);
    photo.fill(QColor(40, 160, 40));  // the original is green
    ASSERT_TRUE(photo.save(dir.filePath(QStringLiteral("p.png"))));
    view = std::make_unique<PrPreviewWidget>(engine);
    view->resize(640, 420);
    view->show();
  }

  void send(const PrAdjustEdit& edit, const PrCropTransform& crop = {}) {
    PrPreviewUpdateEvent e;
    e.imagePath = dir.filePath(QStringLiteral("p.png"));
    e.imageId = 1;
    e.params = prStateToRetouchParams(PrAdjustState::defaults().copyWith(edit));
    e.cacheDir = dir.filePath(QStringLiteral("cache"));
    e.crop = crop;
    bus().emitEvent(QString::fromLatin1(events::kPrPreviewUpdate), prEventPayload(e));
  }
  QColor stageCentre() {
    const QImage shot = view->stage().grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
  }
  // Renders the photo: the engine answers the open and the render in red.
  void render() {
    send(PrAdjustEdit().exposure(0.3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.calls.size() >= 1; }, 5000));
    engine.answer(0, makeBlock(200, 150, 90, 90, 90));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.calls.size() >= 2; }, 5000));
    engine.answer(1, makeBlock(200, 150, 220, 20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->protocol().loading(); }, 5000));
    testing_support::processPendingEvents();
  }
};

TEST_F(PreviewView, ShowsOriginalUnderLoadingNoteThenTheRender) {
  saveScreenshot(view.get(), QStringLiteral("pr_preview/00_empty"));
  EXPECT_EQ(stageCentre(), QColor(Qt::black));
  send(PrAdjustEdit().exposure(0.3));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->protocol().imageDimensions(dir.filePath("p.png")).has_value(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->original().loading(); }, 5000));  // decoded on a worker
  // The stage stays dark while the disk cache is read on a worker; the
  // original shows once the render has been asked of the engine.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.calls.isEmpty(); }, 5000));
  testing_support::processPendingEvents();
  auto* note = view->findChild<QWidget*>(QStringLiteral("prPreviewLoading"));
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_NE(note->findChild<QLabel*>(), nullptr);
  saveScreenshot(view.get(), QStringLiteral("pr_preview/01_loading_original"));
  EXPECT_GT(stageCentre().green(), 120);  // the original while rendering

  ASSERT_FALSE(engine.calls.isEmpty());
  engine.answer(0, makeBlock(200, 150, 90, 90, 90));
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.calls.size() >= 2; }, 5000));
  engine.answer(1, makeBlock(200, 150, 220, 20, 20));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->protocol().loading(); }, 5000));
  testing_support::processPendingEvents();
  EXPECT_FALSE(note->isVisible());
  saveScreenshot(view.get(), QStringLiteral("pr_preview/02_rendered"));
  EXPECT_GT(stageCentre().red(), 180);
  // The small render is enlarged to fit the stage.
  EXPECT_GT(view->stage().scale(), 1.0);
}

// A switch to another photo never leaves the photo before on the stage:
// the strip's picture of the new one shows in the same turn, at the new
// photo's frame, and without one the stage is dark until its original comes.
TEST_F(PreviewView, ASwitchShowsTheStripsPictureAtOnceAndNeverThePhotoBefore) {
  const auto switchTo = [&](const QString& path, qint64 id) {
    PrPreviewUpdateEvent e;
    e.imagePath = path;
    e.imageId = id;
    e.params = prStateToRetouchParams(PrAdjustState::defaults());
    e.cacheDir = dir.filePath(QStringLiteral("cache"));
    bus().emitEvent(QString::fromLatin1(events::kPrPreviewUpdate), prEventPayload(e));
  };
  switchTo(dir.filePath(QStringLiteral("p.png")), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->original().loading(); }, 5000));
  testing_support::processPendingEvents();
  ASSERT_GT(stageCentre().green(), 120);  // the photo before, green

  // A second photo, 4000 x 1000: its decode takes a while.
  QImage wide(4000, 1000, QImage::Format_RGB32);
  wide.fill(QColor(200, 200, 40));
  const QString widePath = dir.filePath(QStringLiteral("wide.png"));
  ASSERT_TRUE(wide.save(widePath));
  QImage stripPicture(300, 75, QImage::Format_RGB32);
  stripPicture.fill(QColor(30, 30, 210));  // the strip's picture, blue
  int asked = 0;
  view->original().setShownThumbnail([&](const PrOriginalSource& s) {
    ++asked;
    return s.imageId == 2 ? stripPicture : QImage();
  });
  engine.dimensions = {4000, 1000};
  switchTo(widePath, 2);
  EXPECT_GE(asked, 1);
  EXPECT_TRUE(view->original().loading());
  const QImage atOnce = view->stage().grab().toImage();
  EXPECT_EQ(QColor(atOnce.pixel(atOnce.width() / 2, atOnce.height() / 2)), QColor(30, 30, 210));
  // Drawn in the new photo's frame, four times as wide as high.
  const QRectF frame = view->stage().transform().contentRectInViewport();
  EXPECT_NEAR(frame.width() / frame.height(), 4.0, 0.1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->original().loading(); }, 10000));
  testing_support::processPendingEvents();
  EXPECT_GT(stageCentre().red(), 150);  // the original, yellow

  // Back to the first photo and on to a third the strip has no picture of.
  switchTo(dir.filePath(QStringLiteral("p.png")), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return stageCentre().green() > 120; }, 5000));
  const QString thirdPath = dir.filePath(QStringLiteral("third.png"));
  ASSERT_TRUE(wide.save(thirdPath));
  switchTo(thirdPath, 3);
  if (view->original().loading()) {
    EXPECT_EQ(stageCentre(), QColor(Qt::black)) << "the photo before stayed on the stage";
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return stageCentre().red() > 150; }, 10000));
}

// Without the photo's dimensions (not read yet, or unreadable) the decoded
// original still gives the stage its frame.
TEST_F(PreviewView, TheOriginalShowsWhenThePhotosSizeCannotBeRead) {
  engine.dimensionsFail = true;
  send(PrAdjustEdit().exposure(0.3));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->original().loading() && !engine.calls.isEmpty(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return stageCentre().green() > 120; }, 5000));
  EXPECT_FALSE(view->protocol().imageDimensions(dir.filePath(QStringLiteral("p.png"))).has_value());
}

TEST_F(PreviewView, CompareSwitchesToTheOriginalAndBack) {
  render();
  // The stage repaints on its next frame, which a loaded machine may delay.
  bus().emitEvent(QString::fromLatin1(events::kPrShowOriginal), std::any(true));
  EXPECT_TRUE(QTest::qWaitFor([&] { return stageCentre().green() > 120; }, 5000));
  saveScreenshot(view.get(), QStringLiteral("pr_preview/03_compare"));
  bus().emitEvent(QString::fromLatin1(events::kPrShowOriginal), std::any(false));
  EXPECT_TRUE(QTest::qWaitFor([&] { return stageCentre().red() > 180; }, 5000));
}

// Left half red, right half blue.
PrPreviewBlock halvesBlock(quint32 w, quint32 h) {
  PrPreviewBlock block = makeBlock(w, h, 220, 20, 20);
  for (quint32 y = 0; y < h; ++y) {
    for (quint32 x = w / 2; x < w; ++x) {
      const qsizetype at = 8 + 4 * (qsizetype(y) * w + x);
      block[at] = char(20);
      block[at + 2] = char(220);
    }
  }
  return block;
}

TEST_F(PreviewView, AppliedCropTurnsAndCutsThePicture) {
  send(PrAdjustEdit().exposure(0.3));
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.calls.size() >= 1; }, 5000));
  engine.answer(0, makeBlock(200, 150, 90, 90, 90));
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.calls.size() >= 2; }, 5000));
  engine.answer(1, halvesBlock(200, 150));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->protocol().loading(); }, 5000));
  testing_support::processPendingEvents();
  const QSizeF full = view->stage().contentSize();
  EXPECT_EQ(full, QSizeF(200, 150) / view->devicePixelRatioF());
  // One quarter turn: the rectangle is taken on the turned picture.
  const PrCropTransform crop{0.0, 0.5, 1.0, 1.0, 0, false, false, 1};
  send(PrAdjustEdit().exposure(0.3), crop);
  testing_support::processPendingEvents();
  EXPECT_EQ(view->stage().contentSize(), QSizeF(150, 100) / view->devicePixelRatioF());
  saveScreenshot(view.get(), QStringLiteral("pr_preview/04_cropped"));
  // A clockwise quarter turn puts the right (blue) half at the bottom, and
  // the crop keeps the bottom half.
  const QColor centre = stageCentre();
  EXPECT_GT(centre.blue(), 180);
  EXPECT_LT(centre.red(), 60);
}

// The label and the menu speak of the photo's own scale: a 600 × 450
// photo shown through a 200 × 150 preview is at 100 % when one photo pixel
// covers one screen pixel, three times the preview's own size.
TEST_F(PreviewView, TheZoomLabelIsThePhotosOwnScale) {
  engine.dimensions = {600, 450};
  render();
  auto* scale = view->findChild<QToolButton*>(QStringLiteral("prPreviewScale"));
  ASSERT_NE(scale, nullptr);
  const double ratio = view->devicePixelRatioF();
  view->selectScale(100);
  testing_support::processPendingEvents();
  EXPECT_DOUBLE_EQ(view->stage().scale(), 3.0 / ratio);
  EXPECT_EQ(scale->text(), QStringLiteral("100%"));
  view->selectScale(50);
  testing_support::processPendingEvents();
  EXPECT_EQ(scale->text(), QStringLiteral("50%"));
  view->selectScale(0);
  testing_support::processPendingEvents();
  EXPECT_EQ(scale->text(), QStringLiteral("%1%").arg(qRound(view->stage().scale() * ratio / 3.0 * 100)));

  // A RAW's stage is framed by a development at the preview's size: its own
  // size, read apart, is what the label counts; another photo's is not.
  view->setPhotoOwnSize(dir.filePath(QStringLiteral("other.cr2")), QSize(1800, 1350));
  view->selectScale(100);
  testing_support::processPendingEvents();
  EXPECT_DOUBLE_EQ(view->stage().scale(), 3.0 / ratio);
  view->setPhotoOwnSize(dir.filePath(QStringLiteral("p.png")), QSize(1800, 1350));
  testing_support::processPendingEvents();
  EXPECT_EQ(scale->text(), QStringLiteral("33%"));  // the same stage scale: a third of the photo's own pixels
  view->selectScale(100);
  testing_support::processPendingEvents();
  EXPECT_DOUBLE_EQ(view->stage().scale(), 9.0 / ratio);
  EXPECT_EQ(scale->text(), QStringLiteral("100%"));
}

TEST_F(PreviewView, ScaleMenuFitAndResetButton) {
  render();
  const double fit = view->stage().scale();
  view->selectScale(200);
  testing_support::processPendingEvents();
  EXPECT_DOUBLE_EQ(view->stage().scale(), 2.0);
  EXPECT_FALSE(view->stage().followFit());
  auto* scale = view->findChild<QToolButton*>(QStringLiteral("prPreviewScale"));
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->text(), QStringLiteral("200%"));
  EXPECT_EQ(scale->menu()->actions().size(), 9);
  EXPECT_EQ(scale->menu()->actions().first()->text(), QStringLiteral("合适"));
  saveScreenshot(view.get(), QStringLiteral("pr_preview/05_zoom_200"));
  view->selectScale(0);
  EXPECT_DOUBLE_EQ(view->stage().scale(), fit);

  int resets = 0;
  const auto handle = bus().on(QString::fromLatin1(events::kPrResetAllEffects), [&](const std::any&) { ++resets; });
  auto* reset = view->findChild<QToolButton*>(QStringLiteral("prPreviewReset"));
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->toolTip(), QStringLiteral("重置所有效果"));
  reset->click();
  bus().off(QString::fromLatin1(events::kPrResetAllEffects), handle);
  EXPECT_EQ(resets, 1);
  auto* presets = view->findChild<QToolButton*>(QStringLiteral("prPreviewPresets"));
  ASSERT_NE(presets, nullptr);
  presets->click();
  EXPECT_TRUE(view->presetPanelVisible());
  // The column's first read runs on the database worker; reads queue there,
  // so one more read ending means the first has too, before the process exits.
  EXPECT_TRUE(testing_support::awaitFuture(view->presets().loadPresets()));
}

TEST(PrOriginalImage, RawPhotoShowsItsCachedPreviewWithoutTheEngine) {
  QTemporaryDir dir;
  QImage jpeg(60, 40, QImage::Format_RGB32);
  jpeg.fill(Qt::white);
  ASSERT_TRUE(jpeg.save(dir.filePath(QStringLiteral("7_raw_preview.jpg")), "JPG"));
  int engineDecodes = 0;
  setCameraRawPreviewDecoderForTesting([&engineDecodes](const QString&, quint32, quint8) {
    ++engineDecodes;
    return QtFuture::makeReadyFuture(QByteArray());
  });
  const auto restore = qScopeGuard([] { setCameraRawPreviewDecoderForTesting({}); });
  PrOriginalImage original;
  original.setSource(dir.filePath(QStringLiteral("shot.CR2")), 7, dir.path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !original.loading(); }, 5000));
  EXPECT_FALSE(original.failed());
  EXPECT_EQ(original.image().size(), QSize(60, 40));
  EXPECT_EQ(engineDecodes, 0);
}

// Photos decoded ahead are not decoded again when they become current; what
// leaves the ahead list is let go; a damaged file fails and stops loading.
TEST(PrOriginalImage, DecodesAheadOnAWorkerAndDropsWhatIsNoLongerWanted) {
  QTemporaryDir dir;
  QStringList paths;
  for (int i = 0; i < 3; ++i) {
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(QColor::fromHsv(i * 100, 200, 200));
    paths << dir.filePath(QStringLiteral("p%1.jpg").arg(i));
    ASSERT_TRUE(photo.save(paths.last(), "JPG"));
  }
  QFile broken(dir.filePath(QStringLiteral("broken.png")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write(QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(500, 'x'));
  broken.close();

  PrOriginalImage original;
  original.precache({{paths[0], 1, {}}, {paths[1], 2, {}}});
  EXPECT_EQ(original.decodesStarted(), 2);
  original.setSource(paths[0], 1, {});
  EXPECT_EQ(original.decodesStarted(), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !original.loading(); }, 10000));
  EXPECT_EQ(original.image().size(), QSize(2000, 1333));  // long side 2000

  // The neighbour decoded ahead becomes current without a decode of its own.
  original.setSource(paths[1], 2, {});
  EXPECT_EQ(original.decodesStarted(), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !original.loading(); }, 10000));
  EXPECT_LT(std::abs(original.image().pixelColor(10, 10).hue() - 100), 8);

  // Leaving the ahead list drops a photo: coming back decodes it again.
  original.precache({{paths[1], 2, {}}, {paths[2], 3, {}}});
  EXPECT_EQ(original.decodesStarted(), 3);
  original.setSource(paths[0], 1, {});
  EXPECT_EQ(original.decodesStarted(), 4);

  original.setSource(dir.filePath(QStringLiteral("broken.png")), 9, {});
  EXPECT_TRUE(original.loading());
  EXPECT_TRUE(original.image().isNull());
  ASSERT_TRUE(QTest::qWaitFor([&] { return original.failed(); }, 10000));
  EXPECT_FALSE(original.loading());
}

// What the histogram waits on: the current photo's picture once decoded,
// for every caller, and cancelled when the photo is let go.
TEST(PrOriginalImage, PictureOfTheCurrentPhotoReachesEveryWaiterOrIsCancelled) {
  QTemporaryDir dir;
  QList<std::shared_ptr<QPromise<QByteArray>>> decodes;
  setCameraRawPreviewDecoderForTesting([&decodes](const QString&, quint32, quint8) {
    decodes << std::make_shared<QPromise<QByteArray>>();
    decodes.last()->start();
    return decodes.last()->future();
  });
  const auto restore = qScopeGuard([] { setCameraRawPreviewDecoderForTesting({}); });
  const QString a = dir.filePath(QStringLiteral("a.CR2")), b = dir.filePath(QStringLiteral("b.CR2"));
  PrOriginalImage original;
  original.setSource(a, 1, dir.path());
  EXPECT_FALSE(original.picture(b).has_value());
  const std::optional<QFuture<QImage>> first = original.picture(a), second = original.picture(a);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(QTest::qWaitFor([&] { return decodes.size() == 1; }, 5000));
  EXPECT_FALSE(first->isFinished());
  QImage jpeg(60, 40, QImage::Format_RGB32);
  jpeg.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && jpeg.save(&buffer, "JPG"));
  decodes[0]->addResult(bytes);
  decodes[0]->finish();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->isFinished() && second->isFinished(); }, 5000));
  EXPECT_EQ(first->result().size(), QSize(60, 40));
  EXPECT_EQ(second->result().size(), QSize(60, 40));
  const std::optional<QFuture<QImage>> later = original.picture(a);
  ASSERT_TRUE(later && later->isFinished());
  EXPECT_EQ(later->result().size(), QSize(60, 40));

  original.setSource(b, 2, dir.path());
  const std::optional<QFuture<QImage>> left = original.picture(b);
  ASSERT_TRUE(left);
  original.setSource(a, 1, dir.path());
  EXPECT_TRUE(left->isCanceled());

  // The decodes still asked for end here: left running, they would call
  // this test's decoder after it is gone, or the next test's.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const auto& d : decodes) {
          if (d->future().isFinished()) continue;
          d->addResult(bytes);
          d->finish();
        }
        return !original.loading();
      },
      5000));
  EXPECT_EQ(original.image().size(), QSize(60, 40));
}

TEST(PrPreviewContent, OriginalSizeIsLimitedAndTurnsSwapSides) {
  EXPECT_EQ(prPreviewSizeFromOriginal(4000, 3000, 1), QSizeF(2000, 1500));
  EXPECT_EQ(prPreviewSizeFromOriginal(400, 300, 2), QSizeF(200, 150));
  PrPreviewInputs in;
  in.photoSize = QSize(400, 300);
  in.awaitingFirstImage = true;
  EXPECT_FALSE(resolvePrPreviewContent(in).has_value());
  in.awaitingFirstImage = false;
  in.appliedCrop = {0.25, 0, 0.75, 1, 0, true, false, 3};
  const auto content = resolvePrPreviewContent(in);
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(content->size(), QSizeF(150, 400));
  in.cropMode = true;  // crop mode shows the whole turned photo
  in.liveCrop = in.appliedCrop;
  EXPECT_EQ(resolvePrPreviewContent(in)->size(), QSizeF(300, 400));
}

}  // namespace
}  // namespace zv

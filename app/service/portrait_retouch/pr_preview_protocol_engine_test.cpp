// The preview protocol on the application's retouch engine service and the
// real engine library (small test models): the newest of two overlapping
// renders is the one shown, thumbnails land in the cache folder, and an
// export's memory request closes the open session.
#include "service/portrait_retouch/pr_preview_protocol.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine_call_waits.h"
#include "preview_engine_models.h"
#include "future_wait.h"
#include "model/model_test_env.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "service/portrait_retouch/portrait_retouching_service.h"
#include "service/portrait_retouch/pr_preview_support.h"

namespace zv {
namespace {

using testing_engine::await;
using testing_engine::engineError;

// Largest difference of one channel between two images of the same size.
int maxChannelDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 256;
  const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
  const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
  int worst = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int i = 0; i < x.width() * 4; ++i) worst = std::max(worst, std::abs(int(p[i]) - int(q[i])));
  }
  return worst;
}

QImage blockImage(const PrPreviewBlock& block) {
  const auto view = parsePrPreviewBlock(block);
  return view ? prPreviewBlockImage(*view).copy() : QImage();
}

// The service, counting the renders asked of it.
class CountingEngine : public RetouchPreviewEngine {
 public:
  explicit CountingEngine(PortraitRetouchingService& service) : service_(service) {}
  QFuture<PrPreviewBlock> initPreviewSession(qint64 id, const QString& path) override {
    return service_.initPreviewSession(id, path);
  }
  QFuture<PrPreviewBlock> updatePreview(qint64 id, const bridge::PortraitRetouchParams& params) override {
    ++updates;
    return service_.updatePreview(id, params);
  }
  QFuture<QString> savePreviewThumbnail(const QString& dir, qint64 id) override {
    return service_.savePreviewThumbnail(dir, id);
  }
  QFuture<void> releasePreviewSession(qint64 id) override { return service_.releasePreviewSession(id); }
  QFuture<bridge::ImageDimensions> getImageDimensions(const QString& path) override {
    return service_.getImageDimensions(path);
  }
  int updates = 0;

 private:
  PortraitRetouchingService& service_;
};

class PreviewProtocolOnTheEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing_support::loadPreviewEngineModels(); }
  static void TearDownTestSuite() { testing_support::releasePreviewEngineModels(); }
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    await(service.releaseAllPreviewSessions());
    on(events::kPrThumbnailUpdated, [this](const std::any& p) { thumbnails << std::any_cast<qint64>(p); });
    writePhoto(1, QSize(320, 240), QColor(90, 140, 200));
    writePhoto(2, QSize(240, 320), QColor(120, 170, 110));
  }
  void TearDown() override {
    preview.reset();
    for (const auto& [name, h] : handles) bus().off(name, h);
    await(service.releaseAllPreviewSessions());
  }
  void on(const char* name, EventBus::Listener l) {
    handles.append({QString::fromLatin1(name), bus().on(QString::fromLatin1(name), std::move(l))});
  }
  QString photoPath(qint64 id) const { return dir.filePath(QStringLiteral("photo%1.jpg").arg(id)); }
  QString cacheDir() const { return dir.filePath(QStringLiteral("cache")); }
  void writePhoto(qint64 id, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(photoPath(id), "JPG", 92));
  }
  static RetouchParams params(double exposure) {
    return prStateToRetouchParams(PrAdjustState::defaults().copyWith(PrAdjustEdit().exposure(exposure)));
  }
  void send(qint64 id, double exposure) {
    PrPreviewUpdateEvent e;
    e.imagePath = photoPath(id);
    e.imageId = id;
    e.params = params(exposure);
    e.cacheDir = cacheDir();
    bus().emitEvent(QString::fromLatin1(events::kPrPreviewUpdate), prEventPayload(e));
  }
  bool waitIdle() {
    return QTest::qWaitFor([&] { return !preview->loading() && !preview->previewInFlight(); }, 60000);
  }
  // The engine's render of photo `id` at `exposure`, from a session of its own.
  QImage renderedApart(qint64 id, double exposure) {
    constexpr qint64 kApart = 9001;
    await(service.initPreviewSession(kApart, photoPath(id)));
    const QImage image = blockImage(await(service.updatePreview(kApart, toEngineRetouchParams(params(exposure)))));
    await(service.releasePreviewSession(kApart));
    return image;
  }

  QTemporaryDir dir;
  PortraitRetouchingService service;
  CountingEngine engine{service};
  std::unique_ptr<PrPreviewProtocol> preview = std::make_unique<PrPreviewProtocol>(engine);
  QList<qint64> thumbnails;
  QList<QPair<QString, EventBus::Handle>> handles;
};

TEST_F(PreviewProtocolOnTheEngine, NewestOfOverlappingRendersIsShownAndAnExportRequestClosesTheSession) {
  const QImage dim = renderedApart(1, 0.2);
  const QImage bright = renderedApart(1, 1.0);
  ASSERT_EQ(dim.size(), QSize(320, 240));
  ASSERT_GT(maxChannelDifference(dim, bright), 20) << "the two looks must be told apart";

  send(1, 0.2);
  ASSERT_TRUE(waitIdle());
  EXPECT_TRUE(preview->sessionInitialized());
  EXPECT_LE(maxChannelDifference(preview->previewImage(), dim), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnails.contains(1); }, 20000));
  EXPECT_TRUE(QFileInfo::exists(cacheDir() + QStringLiteral("/1_thumb_full.jpg")));
  EXPECT_TRUE(QFileInfo::exists(cacheDir() + QStringLiteral("/1_preview_full.jpg")));

  // Two changes within one frame: both go to the engine, the later is shown,
  // also after the earlier's result has had every chance to arrive.
  const int before = engine.updates;
  send(1, 0.6);
  send(1, 1.0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.updates == before + 2; }, 20000));
  ASSERT_TRUE(waitIdle());
  testing_support::processPendingEvents();  // whatever is still queued for the earlier change
  EXPECT_LE(maxChannelDifference(preview->previewImage(), bright), 1);
  EXPECT_EQ(preview->lastParams()->exposure(), 1.0);

  // Another photo: its own render. Photo 1's session is left to the
  // engine's limit of five; an export's memory request closes photo 2's.
  send(2, 1.0);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(preview->previewImage().size(), QSize(240, 320));
  EXPECT_EQ(preview->imageId(), std::optional<qint64>(2));
  EXPECT_EQ(blockImage(await(service.updatePreview(1, toEngineRetouchParams(params(1.0))))).size(), QSize(320, 240));
  bus().emitEvent(QString::fromLatin1(events::kPrExportMemoryPrepare));
  EXPECT_FALSE(preview->sessionInitialized());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return engineError(service.updatePreview(2, toEngineRetouchParams(params(1.0)))) ==
               QStringLiteral("预览会话不存在: 2");
      },
      20000));
  EXPECT_EQ(preview->previewImage().size(), QSize(240, 320));  // the picture stays
}

}  // namespace
}  // namespace zv
